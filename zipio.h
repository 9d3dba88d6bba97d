/* zipio.h: read-only byte streams over plain files and zip members.
 *
 * Zopen a path and read it like a stdio stream: byte by byte with the inline
 * Zgetc, in blocks with Zread, positioned with Zseek / Ztell, and released
 * with Zclose. The caller cannot tell whether the file was stored plain or
 * as the first member of a zip archive, stored or compressed with DEFLATE:
 * a member is decoded lazily, as reads reach for its bytes, and every byte
 * is decoded once. The stream owns its file, its pages or temporary file and its
 * decoder; Zclose releases all of them. One thread per stream.
 *
 * The library never prints and never exits: every failure is a return
 * value, and a stream that is known bad stays bad until it is closed.
 *
 * A read that fails is never followed by more bytes of the same stream:
 * the first failure (a platform read error, damaged or truncated member
 * data, a full temporary store) marks the stream bad, and from then on
 * Zgetc yields -1 and Zread 0, as at the end. Zerror tells the two apart.
 * A zip member is checked as a whole when a read reaches its end: the
 * rest of its compressed data is fed, the decoder must have finished, and
 * the size and the CRC-32 must match the archive's record. So a caller
 * that reads a stream to its end and then finds Zerror 0 (or Zclose 0)
 * has read every byte exactly as it was stored. */
#ifndef TVL_ZIPIO_H
#define TVL_ZIPIO_H

#include <stddef.h>
#include <stdint.h>

#include "tvllib_api.h"

TVLLIB_BEGIN_DECLS

/* The public face of a stream. While len > 0, ptr points at the next byte
 * and len bytes may be taken from there without entering the library. Both
 * are 0 / null whenever the fast path is off. */
typedef struct ZFILE {
    int32_t len;
    unsigned char *ptr;
} ZFILE;

/* Opens path for reading; mode is "r" or "rb", optionally with "e"
 * (close on exec). Opening never blocks, and only a regular file is
 * served. A file that begins with a zip local header is read as its first
 * member: stored or DEFLATE, sizes and CRC-32 in the local header, in its
 * ZIP64 extra field or, for a member written with a data descriptor, in
 * the central directory. Anything else is served as stored.
 * Returns a new stream, or null with errno set:
 *   EINVAL   mode is not a read mode (the file is not touched)
 *   ENOMEM   no memory for the stream or its decoder
 *   EISDIR   path is a directory
 *   ESPIPE   path is not a regular file (a FIFO, a device, a socket)
 *   ENOKEY   the first member is encrypted
 *   ENOTSUP  the first member uses a compression method other than
 *            stored (0) or DEFLATE (8)
 *   ENODATA  the first member is empty or a directory
 *   EBADMSG  the zip headers cannot be used: cut short (a file of fewer
 *            than 30 bytes that begins with the local header's
 *            signature included), ZIP64 sizes
 *            missing, a data-descriptor member without its central
 *            directory entry, a stored member whose sizes disagree
 *   or what open(2), fstat(2) or read(2) set (ENOENT, EACCES, EIO...). */
TVLLIB_API ZFILE *Zopen(const char *path, const char *mode);

/* The slow path of Zgetc: the next byte 0..255, or -1 at the end of the
 * stream or once it is bad. A page that cannot be read marks the stream
 * bad. Turns the fast path on over the page it read. */
TVLLIB_API int _Zgetc(ZFILE *stream);

/* Reads up to n elements of size bytes into ptr. Returns the number of whole
 * elements read; a partial last element stays unread. 0 on failure (which
 * marks the stream bad), at the end of the stream, or when size is 0. */
TVLLIB_API size_t Zread(void *ptr, size_t size, size_t n, ZFILE *stream);

/* Moves to offset from the start (whence 0), the current position (1) or
 * the end (2). Returns 0, or -1 (position unchanged) for a bad whence, a
 * target outside 0..size, or a bad stream. */
TVLLIB_API int Zseek(ZFILE *stream, int64_t offset, int whence);

/* The current position, or -1 for a bad stream. */
TVLLIB_API int64_t Ztell(ZFILE *stream);

/* Why the stream is bad: ZIO_OK (0) while it is sound, else the first
 * failure, which stays. */
enum {
    ZIO_OK = 0,
    ZIO_READ_ERROR = 1,  /* the file could not be read, or changed under us */
    ZIO_TRUNCATED = 2,   /* the archive ends inside the member's data */
    ZIO_BAD_DATA = 3,    /* the compressed data is malformed or ends early */
    ZIO_BAD_SIZE = 4,    /* the data decodes to another size than recorded */
    ZIO_BAD_CRC = 5,     /* the CRC-32 of the data differs from the record */
    ZIO_NO_MEMORY = 6,   /* no memory for decoded bytes */
    ZIO_STORE_FULL = 7   /* the temporary file could not be written */
};
TVLLIB_API int Zerror(ZFILE *stream);

/* The errno value behind the failure Zerror reports, when the platform
 * gave one: why the file could not be read (ZIO_READ_ERROR), or why the
 * temporary file of a large member could not be made or written
 * (ZIO_STORE_FULL; a member whose temporary file could not be made is
 * held in memory instead, and fails so only when that memory runs out).
 * 0 while the stream is sound, for failures of the data itself, and for
 * a file that ended or changed under the stream. */
TVLLIB_API int Zerrno(ZFILE *stream);

/* Releases the stream and everything it holds. Returns 0 when the stream
 * ended sound, 1 when it is known bad: any read failed, or a zip member
 * did not decode completely to its recorded size and CRC-32 (a member
 * closed before its end was read is checked on what was fed so far, so a
 * large member not read to its end closes with 1). The handle is gone
 * afterwards. */
TVLLIB_API int Zclose(ZFILE *stream);

/* The next byte 0..255, or -1. Enters the library only when the current
 * page is used up. */
static inline int Zgetc(ZFILE *stream)
{
    if (--stream->len >= 0)
        return *stream->ptr++;
    return _Zgetc(stream);
}

/* Pushes back the byte the last Zgetc returned. Allowed once, directly after
 * a Zgetc that did not return -1. */
static inline void Zungetc(ZFILE *stream)
{
    stream->ptr--;
    stream->len++;
}

TVLLIB_END_DECLS

#if defined(__cplusplus) && defined(TVLLIB_INTERNAL)
/* ---- Library-internal: the stream state behind a ZFILE handle ---------- */
#include <cstddef>
#include <cstdio>

/* Everything a stream is served from is a paged store of the stream's
 * bytes: the plain file itself, or, for a zip member, 32768-byte memory
 * pages or a temporary file that the decoder fills. Reads copy a whole
 * 8192-byte window of it into getbuf, and the inline Zgetc walks getbuf
 * without calling in. The window is small so that a small file's stream
 * touches little memory: a plain file's head, read at open, is its first
 * window. */
enum {
    ZIPIO_PAGE = 32768,                   // bytes in a memory page
    ZIPIO_PAGE_MASK = ZIPIO_PAGE - 1,     // offset within a page
    ZIPIO_PAGES = 2048,                   // ptrbuf entries: 2048 x 32768 = 0x4000000
    ZIPIO_WINDOW = 8192,                  // bytes in getbuf
    ZIPIO_WINDOW_MASK = ZIPIO_WINDOW - 1, // offset within a window
    ZIPIO_INPUT = 8192,                   // the head read at open; later, a compressed chunk
};
static_assert(ZIPIO_INPUT <= ZIPIO_WINDOW, "the head fits the first window");
static const uint64_t ZIPIO_MEMORY_LIMIT = (uint64_t)ZIPIO_PAGES * ZIPIO_PAGE;
/* Members above this size go to a temporary file rather than memory. */
static const uint64_t ZIPIO_MEMORY_MEMBER_MAX = 0x3ffff;
static const uint64_t ZIP_LOCAL_SIGNATURE = 0x04034b50;
static const int ZIP_LOCAL_HEADER_SIZE = 30;

struct ZipioState {
    /* The public record; a ZFILE * handle points here. */
    int32_t len;        // bytes left for the fast path at ptr; 0 when it is off
    unsigned char *ptr; // next byte in getbuf, or null when the fast path is off
    uint64_t runtimetypeid1; // identity word; neither set nor tested
    int32_t errorencountered; // 1 once the stream is known bad; stays 1
    int32_t errorcode;        // ZIO_* of the first failure; 0 while sound
    int32_t errornumber;      // errno behind errorcode, when the platform gave one; else 0

    /* The store; its pages and getbuf are at the end of the record.
     * getbuf is a copy of the window at getoff (a multiple of 8192, or -1
     * for none); the store never changes a byte once present, so the copy
     * stays good for the life of the stream. */
    int64_t getoff;
    FILE *tmpfil;     // plain: OpenFile; member: a temporary file, or null for memory pages
    int32_t tmperror; // errno of a temporary file wanted but not made; 0 otherwise
    uint64_t inpinf;  // compressed bytes handed to the decoder (never above csiz)
    uint64_t outinf;  // stream bytes present in the store (never above usiz)

    /* The zip local header as read, with the sizes and CRC completed from
     * the ZIP64 extra field or the central directory where the local
     * header defers to them; usiz is the stream's size in every case. */
    uint64_t sign;    // signature, 0 when fewer than 30 bytes were read
    uint32_t vers, flag, comp, mtim, mdat;
    uint64_t crc3, csiz, usiz;
    uint32_t flen, elen;

    /* The member's life. member is 1 for a zip member (stored or DEFLATE)
     * and 0 for a plain file. finished is 1 once the member was checked as
     * a whole (its decoder is then gone and errorencountered holds the
     * verdict). refusal is why the output sink last refused bytes. */
    int32_t member, finished, refusal;
    uint64_t dataoffset; // file offset of the member's first data byte

    FILE *OpenFile;      // the file Zopen opened
    void *inflatestate;  // decoder of a DEFLATE member; null otherwise
    /* Position. While ptr is null it is fileposition. While ptr is set,
     * getoff == fileposition & ~0x1fff and the position is getoff + (ptr -
     * getbuf); fileposition then holds the offset of the byte _Zgetc last
     * returned, which keeps it inside the window even once ptr has run to
     * the window's end. */
    uint64_t fileposition;
    uint64_t filecrc;        // running CRC register of decoded bytes, seeded 0xffffffff
    uint64_t runtimetypeid2; // second identity word; neither set nor tested

    /* The buffers, last: they are nearly all of the record, and each is
     * written before it is read, so Zopen zeroes only the fields above
     * them and a small file's stream touches only the pages it uses. */
    unsigned char getbuf[ZIPIO_WINDOW]; // the window at getoff; at open, the head
    unsigned char inpbuf[ZIPIO_INPUT];  // a member's head, then its compressed chunks
    /* Entry i, when not null, holds stream bytes i*32768 .. (i+1)*32768-1;
     * used only while tmpfil is null. Set to null for a member only
     * (BufferInitializeMember): a plain file never looks at it. */
    unsigned char *ptrbuf[ZIPIO_PAGES];
};

static_assert(offsetof(ZipioState, len) == offsetof(ZFILE, len), "len shared with ZFILE");
static_assert(offsetof(ZipioState, ptr) == offsetof(ZFILE, ptr), "ptr shared with ZFILE");
static_assert(sizeof(((ZipioState *)0)->len) == sizeof(((ZFILE *)0)->len), "len width");

/* Marks the stream bad for reason code (a ZIO_* value) with the errno in
 * errornumber; the first reason stays. Turns the fast path off. */
void ZipioFail(ZipioState *zs, int code);
/* Reads length bytes at offset of file, from its descriptor (its stdio
 * position and buffer are left alone): 0, or 1 when the read fails (errno
 * says why) or fewer bytes are there. */
int ZipReadAt(FILE *file, uint64_t offset, unsigned char *buffer, uint64_t length);

/* The store (zipio.cpp; BufferPump, which decodes, in zipio_member.cpp).
 * Routines with an int result return 0 for success and 1 for failure; a
 * failure leaves its reason in errorcode when it knows one, with the errno
 * behind it in errornumber. */

/* Prepares the store of a plain file of size bytes (as fstat gave it at
 * open) at open: served from OpenFile. The inplen bytes of the head in
 * getbuf are its first window when they are all of it. */
void BufferInitializePlain(ZipioState *zs, uint64_t size, uint64_t inplen);
/* Prepares the store of a zip member of usiz bytes at open: held in a
 * temporary file (in TMPDIR, else /tmp; it has no name, or loses it at
 * once) when larger than 262143 bytes and that file can be made, else in
 * memory pages. It cannot fail: without the file, the pages serve, and
 * tmperror keeps why the file could not be made. */
void BufferInitializeMember(ZipioState *zs);
/* Makes stream bytes 0 .. length-1 present, decoding more of a member. */
int BufferPump(ZipioState *zs, uint64_t length);
/* Copies stream bytes offset .. offset+length-1 into buffer. */
int BufferRead(ZipioState *zs, uint64_t offset, unsigned char *buffer, uint64_t length);
/* Appends decoded bytes at outinf. */
int BufferAppend(ZipioState *zs, const unsigned char *buffer, uint64_t length);
/* Releases the pages or the temporary file (never OpenFile). */
void BufferTerminate(ZipioState *zs);

/* The zip-member half (zipio_member.cpp). */

/* Takes the local header fields from the inplen bytes of the head and
 * returns 1 when they begin with a zip local header's signature, which
 * makes the file a zip archive rather than a plain file. With inplen < 30
 * only sign is taken (0 for fewer than 4 bytes), and ZipMemberOpen
 * refuses the archive as cut short. */
int ZipMemberTest(ZipioState *zs, const unsigned char *head, uint64_t inplen);
/* Finishes Zopen for an archive: completes the sizes, refuses a member
 * that cannot be read, prepares store and decoder and feeds the compressed
 * bytes of the head, which the caller put in inpbuf (inplen bytes).
 * Returns 0, or the errno value for Zopen (with nothing left allocated but
 * the state and OpenFile). A first feed that fails marks the stream bad;
 * that is not a failure of the open. */
int ZipMemberOpen(ZipioState *zs, uint64_t inplen);
/* Checks the member as a whole, once: with feedrest 1 it first feeds the
 * compressed data not fed yet. Terminates the decoder, compares size and
 * CRC, marks the stream bad for what does not match and returns Zclose's
 * result (errorencountered). */
int ZipMemberFinish(ZipioState *zs, int feedrest);
#endif /* __cplusplus && TVLLIB_INTERNAL */

#endif
