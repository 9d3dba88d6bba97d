// zipio_member.cpp: the zip-member half of the streams. Until the member
// path lands every file is read plain.
#define TVLLIB_INTERNAL
#include "zipio.h"

int ZipMemberTest(ZipioState *zs, uint64_t inplen)
{
    (void)inplen;
    zs->sign = 0;
    return 0;
}

void ZipMemberOpen(ZipioState *, uint64_t) {}

int ZipMemberClose(ZipioState *zs) { return zs->errorencountered; }

// A plain file has every byte present from the start.
int BufferPump(ZipioState *zs, uint64_t length) { return zs->outinf >= length ? 0 : 1; }

int BufferAppend(ZipioState *, const unsigned char *, uint64_t) { return 1; }
