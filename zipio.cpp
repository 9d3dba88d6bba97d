// zipio.cpp: placeholder until the stream module lands.
#include "zipio.h"
extern "C" {
ZFILE *Zopen(const char *, const char *) { return nullptr; }
int _Zgetc(ZFILE *) { return -1; }
size_t Zread(void *, size_t, size_t, ZFILE *) { return 0; }
int Zseek(ZFILE *, int64_t, int) { return -1; }
int64_t Ztell(ZFILE *) { return -1; }
int Zclose(ZFILE *) { return 1; }
}
