// TVLlib_usage.cpp: placeholder until usage output lands.
#include "TVLlib.h"
void printusage(FILE *) {}
void printinfo(int) {}
int suffixcmp(const char *, const char *) { return 0; }
