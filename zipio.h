/* zipio.h: read-only byte streams over plain files and zip members.
 *
 * Zopen a path and read it like a stdio stream: byte by byte with the inline
 * Zgetc, in blocks with Zread, positioned with Zseek / Ztell, and released
 * with Zclose. The caller cannot tell whether the file was stored plain or
 * as the first member of a zip archive compressed with DEFLATE: a member is
 * decoded lazily, as reads reach for its bytes, and every byte is decoded
 * once. The stream owns its file, its pages or temporary file and its
 * decoder; Zclose releases all of them. One thread per stream.
 *
 * The library never prints and never exits: every failure is a return
 * value, and a stream that is known bad stays bad until it is closed. */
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

/* Opens path with mode (passed to fopen unchanged; use "rb"). Returns a new
 * stream, or null when memory runs out or the file cannot be opened, read
 * or sized by seeking (a directory, a pipe). */
TVLLIB_API ZFILE *Zopen(const char *path, const char *mode);

/* The slow path of Zgetc: the next byte 0..255, or -1 at the end of the
 * stream, when the stream is bad, or when the page cannot be read. Turns the
 * fast path on over the page it read. */
TVLLIB_API int _Zgetc(ZFILE *stream);

/* Reads up to n elements of size bytes into ptr. Returns the number of whole
 * elements read; a partial last element stays unread. 0 on failure, at the
 * end of the stream, or when size is 0. */
TVLLIB_API size_t Zread(void *ptr, size_t size, size_t n, ZFILE *stream);

/* Moves to offset from the start (whence 0), the current position (1) or
 * the end (2). Returns 0, or -1 (position unchanged) for a bad whence, a
 * target outside 0..size, or a bad stream. */
TVLLIB_API int Zseek(ZFILE *stream, int64_t offset, int whence);

/* The current position, or -1 for a bad stream. */
TVLLIB_API int64_t Ztell(ZFILE *stream);

/* Releases the stream and everything it holds. Returns 0 when the stream
 * ended sound (always, for a plain file), 1 when it is known bad: a zip
 * member whose decoder did not finish or whose CRC-32 does not match. The
 * handle is gone afterwards. */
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
 * bytes: the plain file itself, or, for a zip member, memory pages or a
 * temporary file that the decoder fills. Reads copy whole 32768-byte pages
 * into getbuf, and the inline Zgetc walks getbuf without calling in. */
enum {
    ZIPIO_PAGE = 32768,               // bytes in a page and in getbuf
    ZIPIO_PAGE_MASK = ZIPIO_PAGE - 1, // offset within a page
    ZIPIO_PAGES = 2048,               // ptrbuf entries: 2048 x 32768 = 0x4000000
    ZIPIO_INPUT = 8192,               // the head read at open; later, a compressed chunk
};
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

    /* Input. */
    unsigned char inpbuf[ZIPIO_INPUT]; // head of the file at open, then compressed chunks

    /* The store. Entry i of ptrbuf, when not null, holds stream bytes
     * i*32768 .. (i+1)*32768-1; used only while tmpfil is null. */
    unsigned char *ptrbuf[ZIPIO_PAGES];
    /* getbuf is a copy of the page at getoff (a multiple of 32768, or -1
     * for none); the store never changes a byte once present, so the copy
     * stays good for the life of the stream. */
    unsigned char getbuf[ZIPIO_PAGE];
    int64_t getoff;
    FILE *tmpfil;     // plain: OpenFile; member: a temporary file, or null for memory pages
    uint64_t inpinf;  // compressed bytes handed to the decoder (never above csiz)
    uint64_t outinf;  // stream bytes present in the store (never above usiz)

    /* The zip local header as read; usiz is the stream's size in every case. */
    uint64_t sign;    // signature, 0 when fewer than 30 bytes were read
    uint32_t vers, flag, comp, mtim, mdat;
    uint64_t crc3, csiz, usiz;
    uint32_t flen, elen;

    FILE *OpenFile;      // the file Zopen opened
    void *inflatestate;  // decoder of a zip member; null for a plain file
    /* Position. While ptr is null it is fileposition. While ptr is set,
     * getoff == fileposition & ~0x7fff and the position is getoff + (ptr -
     * getbuf); fileposition then holds the offset of the byte _Zgetc last
     * returned, which keeps it inside the page even once ptr has run to
     * the page's end. */
    uint64_t fileposition;
    uint64_t filecrc;        // running CRC register of decoded bytes, seeded 0xffffffff
    uint64_t runtimetypeid2; // second identity word; neither set nor tested
};

static_assert(offsetof(ZipioState, len) == offsetof(ZFILE, len), "len shared with ZFILE");
static_assert(offsetof(ZipioState, ptr) == offsetof(ZFILE, ptr), "ptr shared with ZFILE");
static_assert(sizeof(((ZipioState *)0)->len) == sizeof(((ZFILE *)0)->len), "len width");

/* The store (zipio.cpp, members' half in zipio_member.cpp). Routines with
 * an int result return 0 for success and 1 for failure. */

/* Prepares the store at open. doinflate 0: a plain file served from
 * OpenFile, sized by seeking to its end (1 when it cannot be sized).
 * doinflate 1: a zip member of usiz bytes, held in a temporary file when
 * larger than 262143 bytes and that file can be made, else in memory pages. */
int BufferInitialize(ZipioState *zs, int doinflate);
/* Makes stream bytes 0 .. length-1 present, decoding more of a member. */
int BufferPump(ZipioState *zs, uint64_t length);
/* Copies stream bytes offset .. offset+length-1 into buffer. */
int BufferRead(ZipioState *zs, uint64_t offset, unsigned char *buffer, uint64_t length);
/* Appends decoded bytes at outinf. */
int BufferAppend(ZipioState *zs, const unsigned char *buffer, uint64_t length);
/* Releases the pages or the temporary file (never OpenFile). */
void BufferTerminate(ZipioState *zs);

/* The zip-member half (zipio_member.cpp). */

/* Takes the local header fields from the inplen bytes in inpbuf (sign 0
 * when inplen < 30) and returns 1 when the file is a first member we
 * decode: signature, not encrypted, method 8, data beginning within inpbuf. */
int ZipMemberTest(ZipioState *zs, uint64_t inplen);
/* Finishes Zopen for a member: store, decoder, and the first feed of the
 * compressed bytes already in inpbuf. Marks the stream bad when that feed
 * fails; never fails itself. */
void ZipMemberOpen(ZipioState *zs, uint64_t inplen);
/* Terminates the decoder and checks the CRC; returns Zclose's result. */
int ZipMemberClose(ZipioState *zs);
#endif /* __cplusplus && TVLLIB_INTERNAL */

#endif
