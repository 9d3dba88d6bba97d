// TVLlib_input.cpp: placeholder until input decoding lands.
#include "TVLlib.h"
int Agetchar(void) { return -1; }
inchr iso2022(void) { return -1; }
inchr getinchr(void) { return -1; }
inchr ungetinchr(inchr c) { return c; }
