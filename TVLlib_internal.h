// TVLlib_internal.h: what the engine's sources share among themselves,
// beyond the engine's header: the steps of the file readers, the font
// reader's pieces, the glyph store, line assembly's measures and the
// resets of tvl_reset. Hosts (tvl, libtvl, the host layer) use TVLlib.h
// alone; the engine's own tests and the fuzz targets reach in here.
#ifndef TVL_TVLLIB_INTERNAL_H
#define TVL_TVLLIB_INTERNAL_H

#include "TVLlib.h"

#include <string.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The ASCII whitespace of font rows, headers and control files. Bytes
// 0x80..0xFF never count, whatever the locale says.
inline bool isasciispace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ---- Files (TVLlib_files.cpp) ----
// The one search for name+suffix: fontdirname/name+suffix (unless name
// holds a directory separator), then name+suffix, one stat for each place
// until one stands. The record is the engine's and holds until the next
// search.
tvl_found *TVLfind(const char *name, const char *suffix);
// Zopen of the file the search found; null (errno set, and kept in
// found->error) when it found none or the file does not open.
ZFILE *TVLopenfound(tvl_found *found);
// A fatal error a reader raises, such as what it says of a file that it
// cannot open ("%s: Unable to open ... file\n"): the message and the kind
// of failure it is.
struct fatalmessage {
    const char *format;
    int kind;  // a TVL_FATAL_ value
};
// After the open of what found names failed: fatal, with the message of a
// zip archive refused, else with unable and the host's openfailed hook
// after it. name is the one to print.
[[noreturn]] void TVLopenfailed(const char *name, const tvl_found *found,
                                const fatalmessage &unable);
// A reader's stream of name+suffix, tracked; fatal as TVLopenfailed when
// there is none.
ZFILE *TVLopenreader(const char *name, const char *suffix, const fatalmessage &unable);
// A reader's stream of the file at path, tracked; fatal with the message
// of a refused zip archive or with unable (naming path) when there is
// none. No search, and no hook: the caller found path itself.
ZFILE *TVLopenpath(const char *path, const fatalmessage &unable);
// A reader that a fatal error may leave with its stream open has it
// tracked, and closes it with TVLclose only.
ZFILE *TVLtrack(ZFILE *fp); // records a stream TVLopen handed out; returns fp
void TVLcloseall(void);   // closes the tracked streams still open (after a fatal error)
// Reads the rest of file, closes it, and ends the run with one message
// naming the file when it was damaged (a zip member whose data, size or
// CRC-32 does not check out) or could not be read.
void TVLfinish(ZFILE *file, const char *name);
// Consumes the rest of a line as skiptoeol does, keeping its first
// keep - 1 bytes, NUL-terminated, in line (when not null). True when the
// line ended with its line end (a CR at the very end of the stream
// included), false when the stream ended before one.
bool readtoeol(ZFILE *fp, char *line, size_t keep);
// The next byte of a line, LINE_END once its line end (LF, CR LF or a lone
// CR) is consumed whole, or -1 when the stream ends first. The line
// readers that keep what they read walk lines with it.
enum { LINE_END = -2 };
static inline int linebyte(ZFILE *fp)
{
    int c = Zgetc(fp);
    if (c == '\n')
        return LINE_END;
    if (c == '\r') {
        int next = Zgetc(fp);
        if (next != '\n' && next != -1)
            Zungetc(fp);
        return LINE_END;
    }
    return c;
}
// A line the stream's buffer already holds whole, ended by a lone LF with
// no CR or NUL before it, at most limit bytes with its LF: *line and *len
// (without the LF) point into the buffer, valid until the next read, and
// the stream has moved past it. myfgets with a limit of limit would have
// stored the same characters. False, with nothing read, for any other
// line; it goes through myfgets. Inline, as the font reader asks for every
// row: the buffer is searched sixteen bytes at a time (SSE2), then eight,
// for the first LF, CR or NUL, of which only an LF ends a line taken here.
// A font row is rarely longer than fifteen bytes, so most rows take one
// step.
inline bool TVLbufferedline(ZFILE *file, size_t limit, const char **line, size_t *len)
{
    size_t avail = file->len > 0 ? (size_t)file->len : 0;
    if (avail > limit)
        avail = limit;
    const unsigned char *start = file->ptr;
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= avail; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(start + i));
        __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        unsigned mask = (unsigned)_mm_movemask_epi8(ends);
        if (mask != 0) {
            i += (size_t)__builtin_ctz(mask);
            goto found;
        }
    }
#endif
    for (; i + 8 <= avail; i += 8) {
        uint64_t v;
        memcpy(&v, start + i, 8);
        const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        uint64_t lf = v ^ (ones * '\n'), cr = v ^ (ones * '\r');
        // A zero byte in v, lf or cr sets the high bit of its byte here;
        // bytes above the first one may be marked falsely, the first never.
        uint64_t found = ((v - ones) & ~v) | ((lf - ones) & ~lf) | ((cr - ones) & ~cr);
        found &= highs;
        if (found != 0) {
            i += (size_t)__builtin_ctzll(found) / 8;
            break;
        }
    }
    for (; i < avail && start[i] != '\n' && start[i] != '\r' && start[i] != '\0'; i++)
        continue;
#ifdef __SSE2__
found:
#endif
    if (i >= avail || start[i] != '\n')
        return false;
    *line = (const char *)start;
    *len = i;
    file->ptr += i + 1;
    file->len -= (int32_t)(i + 1);
    return true;
}
// tvl_fatal, then the host's openfailed hook with found.
[[noreturn]] void tvl_fatalopen(int kind, const char *format, const char *name,
                                const tvl_found *found);

// The control-file reader's lexical steps.
void skipws(ZFILE *fp);              // skips ASCII whitespace, line ends included
void readnum(ZFILE *fp, inchr *nump); // [-]decimal, 0octal or 0xhex, wrapped to 32 bits
inchr readTchar(ZFILE *fp);          // one character, escapes decoded; a line end reads as 0 and stays
inchr charsetname(ZFILE *fp);        // the character naming a set; a line end names 0
void charset(int n, ZFILE *fp);      // the rest of a 'gN' line: designates Gn

// ---- Font reading (TVLlib_font.cpp) and the cache's side of it ----
// What a font's header decides besides charheight and hardblank.
struct fontlayout {
    int smush2;       // the full layout value
    int ffright2left; // the print direction
};
// Reads the font file the search found (fontname's) into a new glyph store
// (fcharlist, charheight, hardblank) and returns its layout, which it does
// not apply; fatal on failure.
fontlayout readfontfile(tvl_found *found);
void applyfontlayout(fontlayout fl);  // smushmode, right2left, justification as the settings ask
// One "%d" of a font's header line, as the C library reads it but with a
// defined result out of range: whitespace skipped, the number saturated at
// the 64-bit limits, then cut to int. Advances *s past it; false (and *s
// unchanged) when no number starts there.
bool scanheaderint(const char **s, int *out);
fontheader readfontheader(ZFILE *fp);
// Why the loader refuses a font whose header fh it has just read from fp:
// the message ("%s: character is too wide\n", "%s: font file is
// truncated\n" for a file with the magic that ends inside its header line,
// or "%s: Not a Tarvel 2 font file\n") with its kind, or null when it goes
// on to the glyphs. A height beyond the file's size in bytes is refused, as
// no file that short holds its rows.
const fatalmessage *fontheaderfault(ZFILE *fp, const fontheader &fh);
// Walks the font file open in fp (tracked, so that a fatal error a host
// survives closes it), reads it to its end and closes it. Returns the
// header as begin saw it.
fontheader walkfont(ZFILE *fp, const char *name, const fontwalk *walk);
// "%li" over a glyph's code line: whitespace, then a C integer with its base
// prefix, saturated as strtol saturates; false when the line holds none.
bool parsecode(const char *line, inchr *code);

// ---- The glyph store (TVLlib_glyphs.cpp) ----
// The glyphs of a font read live in its arena, which is freed whole.
struct glypharena;
// An empty store (fcharlist null) with a new arena, for a read to fill;
// an arena not taken over before is abandoned.
void startstore(void);
// A glyph of code ord at the head of fcharlist, in the arena being filled:
// charheight rows back to back in rows, each NUL-terminated, size bytes in
// all, copied. lengths: the rows' lengths without their NULs; null
// measures them.
void storeglyph(inchr ord, const char *rows, size_t size, const size_t *lengths);
// The same for a glyph added to a font already read (readfontchar): in a
// block of its own, kept for the life of the process.
void storeglyphalone(inchr ord, const char *rows, size_t size, const size_t *lengths);
// Hands the arena being filled over to its new owner (the font cache) and
// forgets it; null when there is none.
glypharena *takestore(void);
// Frees the arena being filled, when a read stopped before it was taken
// over, emptying fcharlist and the index; nothing otherwise.
void dropstore(void);
void freefontstore(glypharena *arena);  // frees an arena and every glyph in it; null: nothing
void resetglyphindex(void);           // drops the glyph index; a later lookup rebuilds it
// getletter walks a list for its first WALKED_LOOKUPS lookups and then
// builds the index for it.
enum { WALKED_LOOKUPS = 8 };

// ---- Line assembly (TVLlib_line.cpp, TVLlib_smush.cpp) ----
// What addchar keeps known about one row of the line: its width, the column
// of its last character that is not blank (-1: none) and of its first that
// is not a space (len: none).
struct linerow {
    int len, last, lead;
};
// smushamt over the line rows `lines`, for a caller that already knows
// every row and the length of every current glyph row (charheight entries
// each); null measures them.
int smushamt_known(outchr *const *lines, const linerow *rows, const int *glyphlen);
linerow measurerow(const outchr *line);  // what is known of a row, by scanning it

// ---- State resets of tvl_reset, one for each module's own state ----
void resetglyph(void);          // no current glyph, no hardblank: the font module as at process start
void resetline(void);           // line assembly's own state as at process start
void resetinput(void);          // the word reader's position as at process start
inchr iso2022(void);           // next code under ISO 2022, or -1 (getinchr's mode 0)

#endif
