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

#ifndef TVLLIB_API
#if defined(TVLLIB_BUILDING)
#define TVLLIB_API __attribute__((visibility("default")))
#else
#define TVLLIB_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The public face of a stream. While len > 0, ptr points at the next byte
 * and len bytes may be taken from there without entering the library. Both
 * are 0 / null whenever the fast path is off. */
typedef struct ZFILE {
    int32_t len;
    unsigned char *ptr;
} ZFILE;

/* Opens path with mode (passed to fopen unchanged; use "rb"). Returns a new
 * stream, or null when the file cannot be opened or memory runs out. */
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

#ifdef __cplusplus
}
#endif

#endif
