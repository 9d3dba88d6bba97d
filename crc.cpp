// crc.cpp: placeholder.
#include "crc.h"
extern "C" uint64_t CrcUpdate(uint64_t crc, const unsigned char *, int64_t) { return crc; }
