// zipio_member.cpp: the zip-member half of the streams. Zopen comes here
// when the first bytes are a zip local header. The first member is read,
// stored or DEFLATE, with its sizes from the local header, its ZIP64 extra
// field or (when a data descriptor follows the data) the central
// directory; a member we cannot read is refused at open, never served as
// the archive's bytes. Decoding is lazy: a read beyond what has been
// decoded pumps more compressed input through the decoder, and the decoded
// bytes land in memory pages or a temporary file, from which every read is
// served, so nothing is decoded twice. Reaching the end checks the whole.
#define TVLLIB_INTERNAL
#include "zipio.h"

#include "crc.h"
#include "inflate.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Zip fields are little-endian whatever the host.
uint32_t le16(const unsigned char *p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const unsigned char *p) { return le16(p) | le16(p + 2) << 16; }
uint64_t le64(const unsigned char *p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

enum : uint32_t {
    ZIP_CENTRAL_SIGNATURE = 0x02014b50,  // central directory file header
    ZIP_END_SIGNATURE = 0x06054b50,      // end of central directory record
    ZIP64_LOCATOR_SIGNATURE = 0x07064b50,
    ZIP64_END_SIGNATURE = 0x06064b50,
    ZIP_FLAG_ENCRYPTED = 1,   // flag bit 0
    ZIP_FLAG_DESCRIPTOR = 8,  // flag bit 3: sizes and CRC follow the data
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATE = 8,
    ZIP64_EXTRA_TAG = 0x0001,
};
const uint64_t ZIP32_MAX = 0xffffffff;  // a 32-bit size that defers to ZIP64
const int ZIP_END_SIZE = 22, ZIP64_LOCATOR_SIZE = 20, ZIP64_END_SIZE = 56;
const int ZIP_CENTRAL_SIZE = 46;
const uint64_t ZIP_END_SEARCH = 0xffff + ZIP_END_SIZE;  // the end record and its longest comment

// The decoder's output sink. Counting against usiz first means a member
// that decodes to more than its record declares never writes past what
// the store was sized and chosen for. refusal keeps why it said no, and
// errornumber the errno behind it. A large member held in memory because
// its temporary file could not be made fails, when memory runs out, for
// want of that file.
int inflate_putbuffer(void *stream, unsigned char *buffer, int64_t length)
{
    ZipioState *zs = static_cast<ZipioState *>(stream);
    if (length < 0 || static_cast<uint64_t>(length) > zs->usiz - zs->outinf) {
        zs->refusal = ZIO_BAD_SIZE;
        return 1;
    }
    zs->filecrc = CrcUpdate(zs->filecrc, buffer, length);
    if (BufferAppend(zs, buffer, static_cast<uint64_t>(length)) != 0) {
        if (zs->tmpfil != nullptr) {
            zs->refusal = ZIO_STORE_FULL;  // errornumber set by the failed write
        } else if (zs->tmperror != 0) {
            zs->refusal = ZIO_STORE_FULL;
            zs->errornumber = zs->tmperror;
        } else {
            zs->refusal = ZIO_NO_MEMORY;
            zs->errornumber = ENOMEM;
        }
        return 1;
    }
    return 0;
}

void *inflate_malloc(int64_t length)
{
    return length < 0 ? nullptr : std::malloc(static_cast<size_t>(length));
}

void inflate_free(void *buffer) { std::free(buffer); }

// Hands length bytes of member data on: through the decoder for DEFLATE,
// straight to the sink for a stored member, which then passes the same
// size and CRC checks. A failure the sink did not cause is the data's.
int feed(ZipioState *zs, unsigned char *buffer, uint64_t length)
{
    zs->refusal = ZIO_OK;
    zs->errornumber = 0;
    int failed = zs->comp == ZIP_METHOD_DEFLATE
                     ? InflatePutBuffer(zs->inflatestate, buffer, static_cast<int64_t>(length))
                     : inflate_putbuffer(zs, buffer, static_cast<int64_t>(length));
    if (failed)
        zs->errorcode = zs->refusal != ZIO_OK ? zs->refusal : ZIO_BAD_DATA;
    return failed;
}

// Reads and feeds the next chunk of compressed data from where OpenFile
// stands. 1 with errorcode set when the archive ends or fails first.
int feed_chunk(ZipioState *zs)
{
    uint64_t inplen = zs->csiz - zs->inpinf;
    if (inplen > ZIPIO_INPUT)
        inplen = ZIPIO_INPUT;
    errno = 0;
    size_t got = std::fread(zs->inpbuf, 1, inplen, zs->OpenFile);
    if (got != inplen) {
        bool failed = std::ferror(zs->OpenFile);
        zs->errorcode = failed ? ZIO_READ_ERROR : ZIO_TRUNCATED;
        zs->errornumber = failed ? errno : 0;
        return 1;
    }
    zs->inpinf += inplen;
    return feed(zs, zs->inpbuf, inplen);
}

// ---- Sizes kept elsewhere than the local header ----

// The ZIP64 extra field (tag 1) holds, in this order, the uncompressed
// size, the compressed size and the header offset, each only when its
// 32-bit field reads 0xffffffff. 0, or EBADMSG when one is missing.
int zip64_fields(const unsigned char *extra, uint64_t elen, uint64_t *usiz, uint64_t *csiz,
                 uint64_t *offset)
{
    uint64_t *wanted[3] = {usiz, csiz, offset};
    bool needed = false;
    for (uint64_t *w : wanted)
        needed = needed || (w != nullptr && *w == ZIP32_MAX);
    if (!needed)
        return 0;
    for (uint64_t at = 0; at + 4 <= elen;) {
        uint32_t tag = le16(extra + at), size = le16(extra + at + 2);
        if (at + 4 + size > elen)
            break;
        if (tag == ZIP64_EXTRA_TAG) {
            const unsigned char *v = extra + at + 4;
            uint64_t left = size;
            for (uint64_t *w : wanted) {
                if (w == nullptr || *w != ZIP32_MAX)
                    continue;
                if (left < 8)
                    return EBADMSG;
                *w = le64(v);
                v += 8;
                left -= 8;
            }
            return 0;
        }
        at += 4 + size;
    }
    return EBADMSG;
}

// The end of central directory record: the last signature in the tail
// whose comment runs exactly to the end of the file. Gives the offset of
// the central directory, through the ZIP64 end record when the 32-bit
// field defers to it.
int central_directory_offset(FILE *file, uint64_t filesize, uint64_t *cdoffset)
{
    uint64_t n = filesize < ZIP_END_SEARCH ? filesize : ZIP_END_SEARCH;
    if (n < static_cast<uint64_t>(ZIP_END_SIZE))
        return EBADMSG;
    unsigned char *tail = static_cast<unsigned char *>(std::malloc(n));
    if (tail == nullptr)
        return ENOMEM;
    int error = EBADMSG;
    const uint64_t base = filesize - n;
    if (ZipReadAt(file, base, tail, n) == 0) {
        for (uint64_t i = n - ZIP_END_SIZE + 1; i-- > 0;) {
            if (le32(tail + i) != ZIP_END_SIGNATURE || i + ZIP_END_SIZE + le16(tail + i + 20) != n)
                continue;
            *cdoffset = le32(tail + i + 16);
            error = 0;
            if (*cdoffset == ZIP32_MAX) {
                unsigned char loc[ZIP64_LOCATOR_SIZE], end[ZIP64_END_SIZE];
                error = EBADMSG;
                if (base + i >= ZIP64_LOCATOR_SIZE &&
                    ZipReadAt(file, base + i - ZIP64_LOCATOR_SIZE, loc, sizeof loc) == 0 &&
                    le32(loc) == ZIP64_LOCATOR_SIGNATURE &&
                    ZipReadAt(file, le64(loc + 8), end, sizeof end) == 0 &&
                    le32(end) == ZIP64_END_SIGNATURE) {
                    *cdoffset = le64(end + 48);
                    error = 0;
                }
            }
            break;
        }
    }
    std::free(tail);
    return error;
}

// A member written with a data descriptor may carry zeros in its local
// header; its sizes and CRC are then the first central directory entry's,
// which must describe the same member (local header at offset 0, same
// method). 0, EBADMSG or ENOMEM.
int central_record(ZipioState *zs, uint64_t filesize)
{
    uint64_t cdoffset;
    int error = central_directory_offset(zs->OpenFile, filesize, &cdoffset);
    if (error != 0)
        return error;
    unsigned char h[ZIP_CENTRAL_SIZE];
    if (ZipReadAt(zs->OpenFile, cdoffset, h, sizeof h) != 0 || le32(h) != ZIP_CENTRAL_SIGNATURE ||
        le16(h + 10) != zs->comp)
        return EBADMSG;
    uint64_t crc = le32(h + 16), csiz = le32(h + 20), usiz = le32(h + 24), offset = le32(h + 42);
    uint64_t flen = le16(h + 28), elen = le16(h + 30);
    unsigned char *extra = static_cast<unsigned char *>(std::malloc(elen + 1));
    if (extra == nullptr)
        return ENOMEM;
    error = ZipReadAt(zs->OpenFile, cdoffset + ZIP_CENTRAL_SIZE + flen, extra, elen) != 0
                ? EBADMSG
                : zip64_fields(extra, elen, &usiz, &csiz, &offset);
    std::free(extra);
    if (error != 0)
        return error;
    if (offset != 0)
        return EBADMSG;
    zs->crc3 = crc;
    zs->csiz = csiz;
    zs->usiz = usiz;
    return 0;
}

// The name and extra field of the local header, which may run past the
// head that Zopen read. Completes the sizes from the ZIP64 extra field or
// the central directory and tells whether the name is a directory's.
int member_record(ZipioState *zs, uint64_t filesize, bool *directory)
{
    const uint64_t fields = static_cast<uint64_t>(zs->flen) + zs->elen;
    if (zs->dataoffset > filesize)
        return EBADMSG;
    unsigned char *names = static_cast<unsigned char *>(std::malloc(fields + 1));
    if (names == nullptr)
        return ENOMEM;
    int error = 0;
    if (ZipReadAt(zs->OpenFile, ZIP_LOCAL_HEADER_SIZE, names, fields) != 0)
        error = EBADMSG;
    *directory = error == 0 && zs->flen > 0 && names[zs->flen - 1] == '/';
    if (error == 0 && (zs->flag & ZIP_FLAG_DESCRIPTOR) == 0)
        error = zip64_fields(names + zs->flen, zs->elen, &zs->usiz, &zs->csiz, nullptr);
    std::free(names);
    if (error == 0 && (zs->flag & ZIP_FLAG_DESCRIPTOR) != 0)
        error = central_record(zs, filesize);
    return error;
}

// Whether the member can be read at all, before anything is allocated
// for it. 0, or the errno value Zopen documents.
int member_refusal(ZipioState *zs, uint64_t filesize)
{
    if (zs->flag & ZIP_FLAG_ENCRYPTED)
        return ENOKEY;
    if (zs->comp != ZIP_METHOD_STORED && zs->comp != ZIP_METHOD_DEFLATE)
        return ENOTSUP;
    bool directory = false;
    int error = member_record(zs, filesize, &directory);
    if (error != 0)
        return error;
    // Positions are signed 64-bit, so larger sizes cannot be served.
    if (zs->usiz > INT64_MAX || zs->csiz > INT64_MAX)
        return EBADMSG;
    if (zs->comp == ZIP_METHOD_STORED && zs->csiz != zs->usiz)
        return EBADMSG;
    if (directory || zs->usiz == 0)
        return ENODATA;
    return 0;
}

}  // namespace

// A file that begins with the signature is an archive whatever follows:
// one too short for its local header was cut short, and serving its bytes
// as a plain file would hand a reader the start of an archive as text.
int ZipMemberTest(ZipioState *zs, const unsigned char *head, uint64_t inplen)
{
    if (inplen < static_cast<uint64_t>(ZIP_LOCAL_HEADER_SIZE)) {
        zs->sign = inplen >= 4 ? le32(head) : 0;
        return zs->sign == ZIP_LOCAL_SIGNATURE;
    }
    const unsigned char *h = head;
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
    zs->dataoffset = ZIP_LOCAL_HEADER_SIZE + static_cast<uint64_t>(zs->flen) + zs->elen;
    return zs->sign == ZIP_LOCAL_SIGNATURE;
}

// The first feed hands over the compressed bytes that came with the head,
// but never more than csiz of them: whatever follows the member (other
// members, the central directory) is not member data. OpenFile is left
// just after what was fed, where the pump reads on.
int ZipMemberOpen(ZipioState *zs, uint64_t inplen)
{
    if (inplen < static_cast<uint64_t>(ZIP_LOCAL_HEADER_SIZE))
        return EBADMSG;  // the signature without the rest of its header
    struct stat st;
    if (fstat(fileno(zs->OpenFile), &st) != 0)
        return errno;
    const uint64_t filesize = static_cast<uint64_t>(st.st_size);
    int error = member_refusal(zs, filesize);
    if (error != 0)
        return error;

    zs->member = 1;
    BufferInitializeMember(zs);
    if (zs->comp == ZIP_METHOD_DEFLATE) {
        zs->inflatestate = InflateInitialize(zs, inflate_putbuffer, inflate_malloc, inflate_free);
        if (zs->inflatestate == nullptr) {
            BufferTerminate(zs);
            return ENOMEM;
        }
    }
    uint64_t count = 0;
    if (zs->dataoffset < inplen) {
        count = inplen - zs->dataoffset;
        if (count > zs->csiz)
            count = zs->csiz;
    }
    if (fseeko(zs->OpenFile, static_cast<off_t>(zs->dataoffset + count), SEEK_SET) != 0) {
        error = errno != 0 ? errno : EIO;
        if (zs->inflatestate != nullptr)
            InflateTerminate(zs->inflatestate);
        BufferTerminate(zs);
        return error;
    }
    zs->inpinf = count;
    if (count > 0 && feed(zs, zs->inpbuf + zs->dataoffset, count) != 0)
        ZipioFail(zs, zs->errorcode);
    return 0;
}

// Called by BufferRead with the end of the bytes it is about to copy. A
// plain file has every byte present, so the loop never runs for one. A
// failure leaves its reason in errorcode; the caller marks the stream.
int BufferPump(ZipioState *zs, uint64_t length)
{
    while (zs->outinf < length) {
        if (zs->inpinf == zs->csiz) {
            // Compressed data used up, the bytes still missing: the member
            // is shorter than its record says.
            zs->errorcode = ZIO_BAD_SIZE;
            return 1;
        }
        if (feed_chunk(zs) != 0)
            return 1;
    }
    return 0;
}

// The register holds the CRC without its final inversion, hence the
// comparison with crc3 inverted. Every check runs only while the stream is
// still sound, so the first fault found is the one reported.
int ZipMemberFinish(ZipioState *zs, int feedrest)
{
    zs->finished = 1;
    while (feedrest && !zs->errorencountered && zs->inpinf < zs->csiz)
        if (feed_chunk(zs) != 0)
            ZipioFail(zs, zs->errorcode);
    int unfinished = 0;
    if (zs->inflatestate != nullptr) {
        unfinished = InflateTerminate(zs->inflatestate);
        zs->inflatestate = nullptr;
    }
    if (zs->errorencountered)
        return 1;
    if (unfinished)
        ZipioFail(zs, ZIO_BAD_DATA);
    else if (zs->outinf != zs->usiz || zs->inpinf != zs->csiz)
        ZipioFail(zs, ZIO_BAD_SIZE);
    else if (zs->filecrc != (zs->crc3 ^ 0xffffffff))
        ZipioFail(zs, ZIO_BAD_CRC);
    return zs->errorencountered;
}
