/* format/utf8seq.h: one well-formed UTF-8 sequence, for the format module's
 * own sources. Rows and palette lines are checked byte by byte in hot
 * loops, so the decoder is inline here rather than a call into the stream
 * library's converters, which work on whole wide-character buffers. */
#ifndef TVL_FORMAT_UTF8SEQ_H
#define TVL_FORMAT_UTF8SEQ_H

#include <stddef.h>

/* Length of the well-formed UTF-8 sequence at p (n bytes left, at least 1)
 * and its code point in *cp, or 0 when the bytes there are no such
 * sequence. The ranges of the second byte rule out overlong forms,
 * surrogates and code points past U+10FFFF. */
static inline size_t utf8_sequence(const unsigned char *p, size_t n, unsigned long *cp)
{
    unsigned char c = p[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF)
        len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    unsigned long v = c & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        if (i >= 2 && (p[i] < 0x80 || p[i] > 0xBF))
            return 0;
        v = v << 6 | (p[i] & 0x3F);
    }
    *cp = v;
    return len;
}

#endif
