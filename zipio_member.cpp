// zipio_member.cpp: the zip-member half of the streams. Zopen comes here
// when the first bytes are a local header we can read. Decoding is lazy:
// a read beyond what has been decoded pumps more compressed input through
// the decoder, and the decoded bytes land in memory pages or a temporary
// file, from which every read is served, so nothing is decoded twice.
#define TVLLIB_INTERNAL
#include "zipio.h"

#include "crc.h"
#include "inflate.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Local header fields are little-endian whatever the host.
uint32_t le16(const unsigned char *p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const unsigned char *p) { return le16(p) | le16(p + 2) << 16; }

// The decoder's output sink. Counting against usiz first means a member
// that decodes to more than its header declares never writes past what
// the store was sized and chosen for.
int inflate_putbuffer(void *stream, unsigned char *buffer, int64_t length)
{
    ZipioState *zs = static_cast<ZipioState *>(stream);
    if (length < 0 || static_cast<uint64_t>(length) > zs->usiz - zs->outinf)
        return 1;
    zs->filecrc = CrcUpdate(zs->filecrc, buffer, length);
    return BufferAppend(zs, buffer, static_cast<uint64_t>(length));
}

void *inflate_malloc(int64_t length)
{
    return length < 0 ? nullptr : std::malloc(static_cast<size_t>(length));
}

void inflate_free(void *buffer) { std::free(buffer); }

// Writing through the stdio buffer would report a full disk only at some
// later seek, after outinf already counted the bytes; flushing each
// delivery makes the failure belong to the delivery that caused it.
int append_to_file(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    if (zs->outinf > INT64_MAX || std::fseek(zs->tmpfil, static_cast<long>(zs->outinf), SEEK_SET) != 0)
        return 1;
    if (std::fwrite(buffer, 1, length, zs->tmpfil) != length)
        return 1;
    return std::fflush(zs->tmpfil) == 0 ? 0 : 1;
}

// Pages are taken only when their first byte arrives, so memory follows
// what was decoded rather than the size the header declares.
int append_to_pages(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    if (zs->outinf + length > ZIPIO_MEMORY_LIMIT)
        return 1;
    uint64_t tmpoff = zs->outinf;
    while (length > 0) {
        unsigned char *&page = zs->ptrbuf[tmpoff / ZIPIO_PAGE];
        if (page == nullptr) {
            page = static_cast<unsigned char *>(std::malloc(ZIPIO_PAGE));
            if (page == nullptr)
                return 1;
        }
        uint64_t within = tmpoff & ZIPIO_PAGE_MASK;
        uint64_t piece = ZIPIO_PAGE - within;
        if (piece > length)
            piece = length;
        std::memcpy(page + within, buffer, piece);
        tmpoff += piece;
        buffer += piece;
        length -= piece;
    }
    return 0;
}

}  // namespace

int ZipMemberTest(ZipioState *zs, uint64_t inplen)
{
    if (inplen < static_cast<uint64_t>(ZIP_LOCAL_HEADER_SIZE)) {
        zs->sign = 0;
        return 0;
    }
    const unsigned char *h = zs->inpbuf;
    zs->sign = le32(h + 0);
    zs->vers = le16(h + 4);
    zs->flag = le16(h + 6);
    zs->comp = le16(h + 8);
    zs->mtim = le16(h + 10);
    zs->mdat = le16(h + 12);
    zs->crc3 = le32(h + 14);
    zs->csiz = le32(h + 18);
    zs->usiz = le32(h + 22);
    zs->flen = le16(h + 26);
    zs->elen = le16(h + 28);
    const uint64_t data = ZIP_LOCAL_HEADER_SIZE + static_cast<uint64_t>(zs->flen) + zs->elen;
    return zs->sign == ZIP_LOCAL_SIGNATURE  // a local header
           && (zs->flag & 1) == 0           // not encrypted
           && zs->comp == 8                 // DEFLATE
           && data < inplen;                // data begins within what was read
}

// The first feed hands over the compressed bytes that came with the head,
// but never more than csiz of them: whatever follows the member (other
// members, the central directory) is not DEFLATE data of ours.
void ZipMemberOpen(ZipioState *zs, uint64_t inplen)
{
    BufferInitialize(zs, 1);
    // A null decoder is caught by the feed below, which then fails.
    zs->inflatestate = InflateInitialize(zs, inflate_putbuffer, inflate_malloc, inflate_free);
    const uint64_t data = ZIP_LOCAL_HEADER_SIZE + static_cast<uint64_t>(zs->flen) + zs->elen;
    uint64_t count = inplen - data;
    if (count > zs->csiz)
        count = zs->csiz;
    if (InflatePutBuffer(zs->inflatestate, zs->inpbuf + data, static_cast<int64_t>(count)) != 0)
        zs->errorencountered = 1;
    zs->inpinf = count;
    zs->fileposition = 0;
}

int BufferAppend(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    int failed = zs->tmpfil != nullptr ? append_to_file(zs, buffer, length)
                                       : append_to_pages(zs, buffer, length);
    if (failed)
        return 1;
    zs->outinf += length;
    return 0;
}

// Called by BufferRead with the end of the bytes it is about to copy. A
// plain file has every byte present, so the loop never runs for one. A
// failure here fails that read only; the decoder keeps its own failure,
// so a later read that needs more bytes fails again.
int BufferPump(ZipioState *zs, uint64_t length)
{
    while (zs->outinf < length) {
        uint64_t inplen = zs->csiz - zs->inpinf;
        if (inplen > ZIPIO_INPUT)
            inplen = ZIPIO_INPUT;
        if (inplen == 0)
            return 1;  // compressed data used up, the bytes still missing
        // OpenFile stays where the previous chunk (or the head) ended.
        if (std::fread(zs->inpbuf, 1, inplen, zs->OpenFile) != inplen)
            return 1;
        zs->inpinf += inplen;
        if (InflatePutBuffer(zs->inflatestate, zs->inpbuf, static_cast<int64_t>(inplen)) != 0)
            return 1;
    }
    return 0;
}

// The register holds the CRC without its final inversion, hence the
// comparison with crc3 inverted.
int ZipMemberClose(ZipioState *zs)
{
    if (InflateTerminate(zs->inflatestate) != 0)
        zs->errorencountered = 1;
    zs->inflatestate = nullptr;
    if (zs->filecrc != (zs->crc3 ^ 0xffffffff))
        zs->errorencountered = 1;
    return zs->errorencountered;
}
