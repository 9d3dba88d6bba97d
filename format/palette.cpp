// format/palette.cpp: reading a font's palette line and applying it to
// finished rows. The reader walks the comment block a line at a time and
// reads at most one line that starts with the keyword; every pair of that
// line is checked at one point (readpair), which is where each message is
// written. Applying and taking back are plain byte loops over the record.
#include "palette.h"
#include "utf8seq.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// The characters a palette may map to: drawing characters that every
// terminal gives one column (none of them is wide or combining; U+25FD and
// U+25FE, wide emoji, are left out of the geometric shapes).
struct Block {
    unsigned long first, last;
};
const Block kAccepted[] = {
    {0x2500, 0x257F},  // box drawing
    {0x2580, 0x259F},  // block elements, shades among them
    {0x25A0, 0x25FC},  // geometric shapes
    {0x25FF, 0x25FF},
    {0x2800, 0x28FF},  // Braille patterns
};
const char kAcceptedText[] =
    "box drawing U+2500-U+257F, block elements U+2580-U+259F, geometric shapes "
    "U+25A0-U+25FC and U+25FF, Braille patterns U+2800-U+28FF";

const size_t kKeywordLength = sizeof TVL_PALETTE_KEYWORD - 1;

// The longest stretch of a bad pair quoted in a message.
const size_t kQuoted = 48;

void message(char *error, size_t errorsize, const char *format, ...)
{
    if (error == nullptr || errorsize == 0)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(error, errorsize, format, args);
    va_end(args);
}

size_t encode(unsigned long cp, char out[4])
{
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | cp >> 6);
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | cp >> 12);
        out[1] = (char)(0x80 | (cp >> 6 & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | cp >> 18);
    out[1] = (char)(0x80 | (cp >> 12 & 0x3F));
    out[2] = (char)(0x80 | (cp >> 6 & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// p[0..n) as a message may show it: printable ASCII and the characters a
// palette accepts as they are, every other byte as \xNN; cut with "..."
// past kQuoted bytes. out has room for 4 * kQuoted + 4 bytes.
void quote(const unsigned char *p, size_t n, char *out)
{
    size_t o = 0;
    for (size_t i = 0; i < n && i < kQuoted;) {
        unsigned long cp;
        size_t len = utf8_sequence(p + i, n - i, &cp);
        if (len == 1 && cp >= 0x20 && cp < 0x7F) {
            out[o++] = (char)cp;
        } else if (len > 1 && tvl_palette_accepts(cp)) {
            memcpy(out + o, p + i, len);
            o += len;
        } else {
            snprintf(out + o, 5, "\\x%02X", p[i]);
            o += 4;
            len = 1;
        }
        i += len;
    }
    if (n > kQuoted) {
        memcpy(out + o, "...", 3);
        o += 3;
    }
    out[o] = '\0';
}

// A character as a message names it: 'c'.
struct Named {
    char text[8];
};

Named named(int c)
{
    Named n;
    snprintf(n.text, sizeof n.text, "'%c'", c);
    return n;
}

// The character U of a pair, u[0..n): U+ and 4 to 6 hexadecimal digits, or
// the character itself. Returns its code point, or writes why not (after
// the quoted pair, which the caller puts first) and returns -1.
long readtarget(const unsigned char *u, size_t n, char *why, size_t whysize)
{
    unsigned long cp = 0;
    if (n >= 2 && u[0] == 'U' && u[1] == '+') {
        size_t digits = n - 2;
        bool hex = digits >= 4 && digits <= 6;
        for (size_t i = 2; hex && i < n; i++) {
            unsigned char c = u[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            hex = d >= 0;
            cp = cp << 4 | (unsigned long)(d >= 0 ? d : 0);
        }
        if (!hex) {
            message(why, whysize, "U+ must be followed by 4 to 6 hexadecimal digits");
            return -1;
        }
    } else {
        size_t len = utf8_sequence(u, n, &cp);
        if (len == 0) {
            message(why, whysize, "the character it is shown as is not well-formed UTF-8");
            return -1;
        }
        if (len < n) {
            message(why, whysize, "what follows '=' must be one character");
            return -1;
        }
    }
    if (!tvl_palette_accepts(cp)) {
        message(why, whysize, "U+%04lX is not a character a palette may use (%s)", cp,
                kAcceptedText);
        return -1;
    }
    return (long)cp;
}

// One pair X=U, p[0..n), into *palette; false with the message in error.
bool readpair(const unsigned char *p, size_t n, int hardblank, tvl_palette *palette, char *error,
              size_t errorsize)
{
    char shown[4 * kQuoted + 4];
    char why[TVL_PALETTE_ERROR_SIZE];
    quote(p, n, shown);
    why[0] = '\0';
    unsigned char x = p[0];
    long cp = -1;
    if (x <= ' ' || x > '~')
        message(why, sizeof why,
                "the ink must be one printable ASCII character other than the space");
    else if (n < 3 || p[1] != '=')
        message(why, sizeof why,
                "expected X=U: an ASCII ink character, '=' and the character it is shown as");
    else if ((int)x == hardblank)
        message(why, sizeof why, "%s is the font's hardblank, which prints as a space",
                named(x).text);
    else if (palette->length[x] != 0)
        message(why, sizeof why, "%s is mapped twice", named(x).text);
    else
        cp = readtarget(p + 2, n - 2, why, sizeof why);
    if (cp >= 0) {
        char utf8[4];
        size_t len = encode((unsigned long)cp, utf8);
        for (int c = 0; c < 128; c++) {
            if (palette->length[c] == len && memcmp(palette->utf8[c], utf8, len) == 0) {
                message(why, sizeof why, "U+%04lX is already what %s is shown as",
                        (unsigned long)cp, named(c).text);
                cp = -1;
                break;
            }
        }
        if (cp >= 0) {
            memcpy(palette->utf8[x], utf8, len);
            palette->length[x] = (unsigned char)len;
            palette->count++;
            return true;
        }
    }
    message(error, errorsize, "palette pair \"%s\": %s", shown, why);
    return false;
}

// The pairs after the keyword, p[0..n), each ended by a space, a tab or the
// end of the line.
bool readline(const unsigned char *p, size_t n, int hardblank, tvl_palette *palette, char *error,
              size_t errorsize)
{
    size_t i = 0;
    while (i < n) {
        if (p[i] == ' ' || p[i] == '\t') {
            i++;
            continue;
        }
        size_t start = i;
        while (i < n && p[i] != ' ' && p[i] != '\t')
            i++;
        if (!readpair(p + start, i - start, hardblank, palette, error, errorsize))
            return false;
    }
    if (palette->count == 0) {
        message(error, errorsize,
                "the palette line has no pairs; expected X=U pairs after \"%s\"",
                TVL_PALETTE_KEYWORD);
        return false;
    }
    return true;
}

} // namespace

void tvl_palette_init(tvl_palette *palette)
{
    memset(palette, 0, sizeof *palette);
}

int tvl_palette_accepts(unsigned long codepoint)
{
    for (const Block &b : kAccepted) {
        if (codepoint >= b.first && codepoint <= b.last)
            return 1;
    }
    return 0;
}

int tvl_palette_read(const char *comments, size_t length, int firstline, int hardblank,
                     tvl_palette *palette, int *line, char *error, size_t errorsize)
{
    tvl_palette_init(palette);
    if (error != nullptr && errorsize > 0)
        error[0] = '\0';
    const unsigned char *p = (const unsigned char *)comments;
    int number = firstline, found = 0;
    for (size_t at = 0; comments != nullptr && at < length; number++) {
        const unsigned char *nl = (const unsigned char *)memchr(p + at, '\n', length - at);
        size_t end = nl != nullptr ? (size_t)(nl - p) : length;
        size_t n = end - at;
        if (n > 0 && p[at + n - 1] == '\r')
            n--;
        if (n >= kKeywordLength && memcmp(p + at, TVL_PALETTE_KEYWORD, kKeywordLength) == 0) {
            bool good = found == 0;
            if (!good)
                message(error, errorsize, "a second palette line; the first is line %d", found);
            else
                good = readline(p + at + kKeywordLength, n - kKeywordLength, hardblank, palette,
                                error, errorsize);
            if (!good) {
                tvl_palette_init(palette);
                if (line != nullptr)
                    *line = number;
                return TVL_PALETTE_BAD;
            }
            found = number;
        }
        at = end + 1;
    }
    return TVL_PALETTE_OK;
}

size_t tvl_palette_mapped_length(const tvl_palette *palette, const char *row, size_t length)
{
    size_t n = length;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)row[i];
        if (c < 128 && palette->length[c] != 0)
            n += palette->length[c] - 1u;
    }
    return n;
}

size_t tvl_palette_map(const tvl_palette *palette, const char *row, size_t length, char *out)
{
    size_t o = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)row[i];
        size_t len = c < 128 ? palette->length[c] : 0;
        if (len == 0) {
            out[o++] = (char)c;
        } else {
            memcpy(out + o, palette->utf8[c], len);
            o += len;
        }
    }
    return o;
}

size_t tvl_palette_unmap(const tvl_palette *palette, const char *row, size_t length, char *out)
{
    // Every mapping is a UTF-8 sequence of two or more bytes: its first byte
    // never stands alone, so a match is a whole character of the row.
    const unsigned char *p = (const unsigned char *)row;
    size_t o = 0;
    for (size_t i = 0; i < length;) {
        int match = -1;
        if (p[i] >= 0xC2) {
            for (int c = 0; c < 128 && match < 0; c++) {
                size_t len = palette->length[c];
                if (len > 1 && len <= length - i && memcmp(palette->utf8[c], p + i, len) == 0)
                    match = c;
            }
        }
        if (match >= 0) {
            out[o++] = (char)match;
            i += palette->length[match];
        } else {
            out[o++] = (char)p[i++];
        }
    }
    return o;
}
