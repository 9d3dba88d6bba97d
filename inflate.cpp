// inflate.cpp: placeholder until the decoder lands.
#include "inflate.h"
extern "C" {
void *InflateInitialize(void *, InflatePutBufferCallback, InflateMallocCallback, InflateFreeCallback) { return nullptr; }
int InflatePutBuffer(void *, unsigned char *, int64_t) { return 1; }
int InflateTerminate(void *) { return 1; }
}
