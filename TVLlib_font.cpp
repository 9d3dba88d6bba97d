// TVLlib_font.cpp: reading a font file. One walk over the file (walkfont)
// reads the header, the comments and every glyph in file order and hands
// them to its callbacks: the loader keeps the glyphs in the store
// (TVLlib_glyphs.cpp), a host that lists fonts looks at them, and both
// meet the same verdict on a file that cannot be trusted.
//
// Every byte is read through Zgetc, so a font may be a plain file or a zip
// member. A font is trusted as far as its data goes: malformed rows are
// read as they stand, and a file that ends where a glyph would begin
// leaves the glyphs it does not reach to code 0. What is fatal is a file
// that cannot be trusted at all: missing or damaged, a foreign magic, a
// short header, a height the file cannot hold, a too-wide declaration, or
// a file cut short inside its comments or a glyph (see walkfont).
#include "TVLlib_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- The header line ----
// The header reads as the scanf format "%*c%c %d %*d %d %d %d %d %d" would
// read it. It is scanned by hand so that a value out of range has a defined
// result: like the C library, a number saturates at the 64-bit limits and is
// then cut to int.
bool scanheaderint(const char **s, int *out)
{
    const char *p = *s;
    while (isasciispace((unsigned char)*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    uint64_t mag = 0;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (mag > (UINT64_MAX - 9) / 10)
            saturated = true;
        else
            mag = mag * 10 + (uint64_t)(*p - '0');
    }
    int64_t v;
    if (negative)
        v = (saturated || mag > (uint64_t)INT64_MAX + 1) ? INT64_MIN : (int64_t)(0 - mag);
    else
        v = (saturated || mag > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)mag;
    *out = (int)(int32_t)(uint32_t)(uint64_t)v;
    *s = p;
    return true;
}

// The header's values from its line; see fontheader.
static fontheader parseheader(const char *line)
{
    fontheader fh = {};
    const char *s = line;
    if (*s == '\0') {
        fh.numsread = -1; // an input failure before the first conversion
        return fh;
    }
    s++; // the skipped character
    if (*s == '\0')
        return fh;
    fh.hardblank = *s++;
    fh.numsread = 1;
    if (!scanheaderint(&s, &fh.charheight))
        return fh;
    fh.numsread = 2;
    int ignored;
    if (!scanheaderint(&s, &ignored))
        return fh;
    int *rest[] = {&fh.maxlen, &fh.smush, &fh.cmtlines, &fh.ffright2left, &fh.smush2};
    for (int *field : rest) {
        if (!scanheaderint(&s, field))
            return fh;
        fh.numsread++;
    }
    return fh;
}

// A header line that ends the file is parsed as empty, as ever; cut tells
// whether it had its line end.
fontheader readfontheader(ZFILE *fp)
{
    char magic[5];
    readmagic(fp, magic);
    char line[FONT_LINE_LIMIT + 1];
    bool cut = false;
    if (myfgets(line, FONT_LINE_LIMIT, fp) == nullptr) {
        size_t got = strlen(line);
        cut = got == 0 || line[got - 1] != '\n';
        line[0] = '\0';
    }
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n')
        cut = !skiptoeol(fp);
    fontheader fh = parseheader(line);
    memcpy(fh.magic, magic, sizeof magic);
    fh.cut = cut;
    return fh;
}

// The layout of a short header: 0 kerning, negative full width, positive
// the rule bits with smushing.
static int layoutfromsmush(int smush)
{
    if (smush == 0)
        return SM_KERN;
    if (smush < 0)
        return 0;
    return (smush & (SM_RULES & ~SM_HARDBLANK)) | SM_SMUSH;
}

// ---- The glyph being read ----
// Its rows collect in `pending`, back to back, each with its NUL, and
// their lengths in `pendinglengths`, so that the store need not measure
// them again; both buffers are reused from glyph to glyph. A glyph is
// linked only once all its rows are read, so a fatal error that a host
// survives leaves no half-made glyph in the store, only rows in `pending`,
// which the next glyph drops (startglyph).
static char *pending;
static size_t pendingsize, pendingcapacity;
static size_t *pendinglengths;
static size_t pendingrows, pendingrowcapacity;

static void startglyph(void)
{
    pendingsize = 0;
    pendingrows = 0;
}

[[gnu::noinline]] static void growpendinglengths(void)
{
    size_t capacity = pendingrowcapacity > 0 ? pendingrowcapacity * 2 : 64;
    size_t *grown = (size_t *)myalloc(sizeof(size_t) * capacity);
    if (pendingrows > 0)
        memcpy(grown, pendinglengths, sizeof(size_t) * pendingrows);
    free(pendinglengths);
    pendinglengths = grown;
    pendingrowcapacity = capacity;
}

// Makes room for need bytes of pending rows, keeping those there.
[[gnu::noinline]] static void growpending(size_t need)
{
    size_t capacity = pendingcapacity * 2 > need ? pendingcapacity * 2 : need + 256;
    char *grown = (char *)myalloc(capacity);
    if (pendingsize > 0)
        memcpy(grown, pending, pendingsize);
    free(pending);
    pending = grown;
    pendingcapacity = capacity;
}

// Inlined into the row reads: it runs for every row.
static inline void addrow(const char *text, size_t len)
{
    size_t need = pendingsize + len + 1;
    if (need > pendingcapacity)
        growpending(need);
    memcpy(pending + pendingsize, text, len);
    pending[pendingsize + len] = '\0';
    pendingsize = need;
    if (pendingrows == pendingrowcapacity)
        growpendinglengths();
    pendinglengths[pendingrows++] = len;
}

// The length of a row's text: trailing whitespace is stripped, then every
// trailing copy of the end mark, which is whatever the last visible
// character is. *mark is that character (-1 for a row of whitespace only)
// and *marks the number of its copies.
static size_t rowtextlength(const char *line, size_t len, int *mark, size_t *marks)
{
    size_t k = len;
    while (k > 0 && isasciispace((unsigned char)line[k - 1]))
        k--;
    *mark = -1;
    *marks = 0;
    if (k > 0) {
        char endchar = line[k - 1];
        size_t end = k;
        while (k > 0 && line[k - 1] == endchar)
            k--;
        *mark = (unsigned char)endchar;
        *marks = end - k;
    }
    return k;
}


// ---- Rows and glyphs, as the file goes on ----
// How a row read went (readrow).
enum rowend {
    ROW_WHOLE,  // a row with its line end, or ending the file with its end mark
    ROW_BLANK,  // whitespace only, with its line end: whole, and empty
    ROW_NONE,   // the file ended where the row would begin
    ROW_CUT,    // the file ended inside the row, before its line end and end mark
};

// Adds the row line[0..len) to the pending glyph, judged as readrow
// says; ended: the line had its line end (or went on past FONT_LINE_LIMIT
// bytes).
static inline rowend keeprow(const char *line, size_t len, bool ended, int *lastmark)
{
    int mark;
    size_t marks;
    size_t text = rowtextlength(line, len, &mark, &marks);
    if (!ended && (mark < 0 || (*lastmark >= 0 ? mark != *lastmark : marks < 2)))
        return ROW_CUT;
    addrow(line, text);
    if (mark < 0)
        return ROW_BLANK;
    *lastmark = mark;
    return ROW_WHOLE;
}

// A row that is not whole in the stream's buffer, through myfgets.
[[gnu::noinline]] static rowend readrowslowly(ZFILE *file, int *lastmark)
{
    char templine[FONT_LINE_LIMIT + 1];
    bool got = myfgets(templine, FONT_LINE_LIMIT, file) != nullptr;
    size_t len = strlen(templine);
    if (got)
        return keeprow(templine, len, true, lastmark);
    if (len == 0)
        return ROW_NONE;
    return keeprow(templine, len, templine[len - 1] == '\n', lastmark);  // a lone CR ends it
}

// Reads one row and adds its text to the pending glyph, unless the file
// ended first (ROW_NONE, ROW_CUT: nothing added). *lastmark is the end
// mark of the last row read that had one (-1: none yet); a row that ends
// the file without its line end is whole only with that mark, or, with no
// row before it, with its mark doubled, as a glyph's last row carries it.
// Inlined into the loops over a glyph's rows: it runs for every row.
static inline rowend readrow(ZFILE *file, int *lastmark)
{
    const char *line;
    size_t len;
    // Rows are nearly all of a large font's bytes: a row that the stream's
    // buffer holds whole is taken from it in one pass.
    if (TVLbufferedline(file, FONT_LINE_LIMIT, &line, &len))
        return keeprow(line, len, true, lastmark);
    return readrowslowly(file, lastmark);
}

// How a glyph read went (readglyph).
enum glyphend {
    GLYPH_WHOLE,  // all its rows are pending
    GLYPH_NONE,   // the file ended where it would begin, after blank lines at most
    GLYPH_CUT,    // the file ended inside it
};

// Reads a glyph of height rows into the pending rows. A glyph announced by
// a code line must be there; a required one may be missing, the file
// having ended (after blank lines at most) where it would begin.
static glyphend readglyph(ZFILE *file, int height, int *lastmark, bool announced)
{
    startglyph();
    bool blank = true;  // every row so far is blank
    for (int row = 0; row < height; row++) {
        rowend end = readrow(file, lastmark);
        if (end == ROW_CUT)
            return GLYPH_CUT;
        if (end == ROW_NONE)
            return blank && !announced ? GLYPH_NONE : GLYPH_CUT;
        blank = blank && end == ROW_BLANK;
    }
    return GLYPH_WHOLE;
}

// A glyph for one code whatever the file holds: rows it cannot read are
// empty. The loader itself reads through walkfont, which tells a file cut
// short from a whole one.
void readfontchar(ZFILE *file, inchr theord)
{
    int lastmark = -1;
    startglyph();
    for (int row = 0; row < charheight; row++)
        if (readrow(file, &lastmark) >= ROW_NONE)
            addrow("", 0);
    storeglyphalone(theord, pending, pendingsize, pendinglengths);
}

// The value of a hexadecimal digit, or -1.
static inline int hexdigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The usual code of a code line: a sign, then a decimal number of up to 18
// digits without a leading 0, a hexadecimal one of up to 15 digits after
// 0x, or a lone 0; false for anything else, which strtoll reads.
static bool shortcode(const char *p, inchr *code)
{
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t v = 0;
    int digits = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexdigit(p[2]) >= 0) {
        for (p += 2; hexdigit(*p) >= 0; p++, digits++)
            v = v * 16 + (uint64_t)hexdigit(*p);
        if (digits > 15)
            return false;
    } else if (*p >= '1' && *p <= '9') {
        for (; *p >= '0' && *p <= '9'; p++, digits++)
            v = v * 10 + (uint64_t)(*p - '0');
        if (digits > 18)
            return false;
    } else if (*p != '0' || (p[1] >= '0' && p[1] <= '9') || p[1] == 'x' || p[1] == 'X') {
        return false;
    }
    *code = negative ? -(inchr)v : (inchr)v;
    return true;
}

// "%li" over a code line: whitespace, then a C integer with its base prefix.
// A value beyond the 64-bit range saturates, as strtol does. Nearly every
// code line is a short number, read without the C library.
bool parsecode(const char *line, inchr *code)
{
    while (isasciispace((unsigned char)*line))
        line++;
    if (shortcode(line, code))
        return true;
    char *end;
    long long v = strtoll(line, &end, 0);
    if (end == line)
        return false;
    *code = (inchr)v;
    return true;
}

void applyfontlayout(fontlayout fl)
{
    if (smushoverride == SMUSHOVERRIDE_FONT)
        smushmode = fl.smush2;
    else if (smushoverride == SMUSHOVERRIDE_ADD)
        smushmode |= fl.smush2;
    if (right2left < 0)
        right2left = fl.ffright2left;
    if (justification < 0) {  // JUSTIFY_UNSET, as is any other negative value
        // A print direction far outside 0..1 must not overflow the doubling.
        long long j = 2LL * right2left;
        justification = j > INT_MAX ? INT_MAX : j < INT_MIN ? INT_MIN : (int)j;
    }
}

// A fault of a damaged file is reported as the damage: the stream is read
// to its end and checked first. A zip member that fails to decode reads
// as a file that ends, so that check comes before "truncated" too.
[[noreturn]] static void fontfatal(ZFILE *fontfile, const char *name, const fatalmessage &fault)
{
    TVLfinish(fontfile, name);
    tvl_fatalas(fault.kind, fault.format, name, "");
}

static const fatalmessage truncatedfont = {"%s: font file is truncated\n", TVL_FATAL_DAMAGED};
static const fatalmessage toowide = {"%s: character is too wide\n", TVL_FATAL_NOT_A_FONT};
static const fatalmessage notafont = {"%s: Not a Tarvel 2 font file\n", TVL_FATAL_NOT_A_FONT};

// Whether the file has at least count bytes in all. Every row of a glyph
// takes at least its line end, so a height above the file's size promises
// rows that are not there, and the store (charheight rows for every glyph)
// would claim memory the file cannot account for. The byte is read, not
// only sought: a zip member's recorded size is believed only once decoded.
static bool holdsbytes(ZFILE *file, int64_t count)
{
    if (count <= 1)
        return true;
    int64_t here = Ztell(file);
    if (here < 0 || Zseek(file, count - 1, 0) != 0)
        return false;
    bool there = Zgetc(file) != -1;
    return Zseek(file, here, 0) == 0 && there;
}

const fatalmessage *fontheaderfault(ZFILE *fp, const fontheader &fh)
{
    if (fh.numsread >= 3 && fh.maxlen > FONT_LINE_LIMIT)
        return &toowide;
    if (memcmp(fh.magic, "tvg2", 4) == 0 && fh.cut)
        return &truncatedfont;
    if (memcmp(fh.magic, "tvg2", 4) != 0 || fh.numsread <= 4 || !holdsbytes(fp, fh.charheight))
        return &notafont;
    return nullptr;
}

// ---- The walk ----

// The comment lines a walk keeps (fontwalk.keep) collect here, in the
// layout the kept callback gets; the buffer is reused from walk to walk.
static char *keptlines;
static size_t keptsize, keptcapacity;

[[gnu::noinline]] static void growkept(void)
{
    size_t capacity = keptcapacity > 0 ? keptcapacity * 2 : 256;
    char *grown = (char *)myalloc(capacity);
    if (keptsize > 0)
        memcpy(grown, keptlines, keptsize);
    free(keptlines);
    keptlines = grown;
    keptcapacity = capacity;
}

static inline void keepbyte(char c)
{
    if (keptsize == keptcapacity)
        growkept();
    keptlines[keptsize++] = c;
}

// One comment line, consumed as readtoeol consumes it; false when the
// stream ended before its line end. Its first firstsize - 1 bytes go to
// first, NUL-terminated, when firstsize > 0. A line that begins with the
// prefix (plen bytes, at least one) is added whole to the kept lines,
// after an empty line for each of the `skipped` lines since the kept line
// before it; *kept says whether it was. Only a line whose first byte is the
// prefix's first byte is ever copied, so a font without such lines costs a
// comparison a line.
static bool readcomment(ZFILE *fp, char *first, size_t firstsize, const char *prefix, size_t plen,
                        int skipped, bool *kept)
{
    size_t n = 0, stored = 0, mark = keptsize;
    bool keeping = true;
    int c;
    while ((c = linebyte(fp)) >= 0) {
        if (stored + 1 < firstsize)
            first[stored++] = (char)c;
        if (keeping && n < plen && c != (unsigned char)prefix[n]) {
            keeping = false;
        } else if (keeping) {
            for (; n == 0 && skipped > 0; skipped--)
                keepbyte('\n');
            keepbyte((char)c);
        }
        n++;
    }
    if (firstsize > 0)
        first[stored] = '\0';
    *kept = keeping && n >= plen;
    if (*kept)
        keepbyte('\n');
    else
        keptsize = mark;
    return c == LINE_END;
}

// The comment block: count lines, each with its line end. The first one is
// kept for the walk's comment callback, and the lines that begin with the
// walk's keep for its kept callback (keptlines, keptsize). A walk that
// keeps no lines skips them unread, as ever.
static void readcomments(ZFILE *fp, const char *name, int count, const fontwalk *walk)
{
    keptsize = 0;
    const char *prefix = walk->kept != nullptr ? walk->keep : nullptr;
    size_t plen = prefix != nullptr ? strlen(prefix) : 0;
    int skipped = 0;  // lines since the last kept one
    for (int i = 0; i < count; i++) {
        char line[FONT_LINE_LIMIT + 1];
        bool first = i == 0 && walk->comment != nullptr;
        bool ended, kept = false;
        if (plen > 0)
            ended = readcomment(fp, first ? line : nullptr, first ? sizeof line : 0, prefix, plen,
                                skipped, &kept);
        else
            ended = readtoeol(fp, first ? line : nullptr, first ? sizeof line : 0);
        if (!ended)
            fontfatal(fp, name, truncatedfont);
        skipped = kept ? 0 : skipped + 1;
        if (first)
            walk->comment(walk->arg, line);
    }
}

// The values of a header the loader accepted, as it uses them.
static void completeheader(fontheader *fh)
{
    if (fh->numsread == 5)
        fh->ffright2left = 0;
    if (fh->numsread == 5 || fh->numsread == 6)
        fh->smush2 = layoutfromsmush(fh->smush);
    if (fh->charheight < 1)
        fh->charheight = 1;
}

static void walkglyph(const fontwalk *walk, inchr code)
{
    if (walk->glyph != nullptr)
        walk->glyph(walk->arg, code, pending, pendingsize);
}

// The required glyphs in their order, as far as the file reaches; false
// when it ended before the last of them. A glyph that would begin after
// the end of the file is not made: its code falls back to code 0, and
// memory stays with what the file holds.
static bool walkrequired(ZFILE *fp, const char *name, const fontwalk *walk, int height,
                         int *lastmark)
{
    for (int i = 0; i < REQUIRED_GLYPHS; i++) {
        glyphend end = readglyph(fp, height, lastmark, false);
        if (end == GLYPH_CUT)
            fontfatal(fp, name, truncatedfont);
        if (end == GLYPH_NONE)
            return false;
        walkglyph(walk, requiredcode(i));
    }
    return true;
}

// A code line as myfgets with the limit maxlen + 1 reads it into line,
// which holds maxlen + 2 bytes; false when the file ended in it or before
// it. A line the stream's buffer holds whole is copied from there.
static bool readcodeline(ZFILE *fp, char *line, int maxlen)
{
    const char *text;
    size_t len;
    if (TVLbufferedline(fp, (size_t)maxlen + 1, &text, &len)) {
        memcpy(line, text, len);
        line[len] = '\n';
        line[len + 1] = '\0';
        return true;
    }
    return myfgets(line, maxlen + 1, fp) != nullptr;
}

// Code-tagged glyphs, up to the first line that is no code line. A code
// line that ends the file has lost its glyph. maxlen is at most
// FONT_LINE_LIMIT + 100, as the header's is at most FONT_LINE_LIMIT.
static void walktagged(ZFILE *fp, const char *name, const fontwalk *walk, int height, int maxlen,
                       int *lastmark)
{
    char line[FONT_LINE_LIMIT + 100 + 2];
    for (;;) {
        bool got = readcodeline(fp, line, maxlen);
        inchr code;
        if (!parsecode(line, &code))
            return;
        if (!got || readglyph(fp, height, lastmark, true) != GLYPH_WHOLE)
            fontfatal(fp, name, truncatedfont);
        walkglyph(walk, code);
    }
}

fontheader walkfont(ZFILE *fp, const char *name, const fontwalk *walk)
{
    fontheader fh = readfontheader(fp);
    if (const fatalmessage *fault = fontheaderfault(fp, fh))
        fontfatal(fp, name, *fault);
    readcomments(fp, name, fh.cmtlines, walk);
    completeheader(&fh);
    if (walk->begin != nullptr)
        walk->begin(walk->arg, fh);
    if (keptsize > 0)
        walk->kept(walk->arg, keptlines, keptsize);
    int lastmark = -1;
    if (walkrequired(fp, name, walk, fh.charheight, &lastmark))
        walktagged(fp, name, walk, fh.charheight, (fh.maxlen > 1 ? fh.maxlen : 1) + 100, &lastmark);
    TVLfinish(fp, name);
    return fh;
}

// ---- Loading ----

// The store begins afresh, with the empty glyph of code 0 that every code
// without a glyph falls back on; the store of an earlier readfont belongs
// to the font cache.
static void beginstore(void *, const fontheader &fh)
{
    hardblank = fh.hardblank;
    charheight = fh.charheight;
    startstore();
    startglyph();
    for (int row = 0; row < charheight; row++)
        addrow("", 0);
    storeglyph(0, pending, pendingsize, pendinglengths);
}

// rows are the pending ones, whose lengths are known.
static void keepglyph(void *, inchr code, const char *rows, size_t size)
{
    storeglyph(code, rows, size, rows == pending ? pendinglengths : nullptr);
}

const char *fontcommentprefix;
const char *fontcomments;
size_t fontcommentslength;

// The kept comment lines of the font being read, for the cache to own
// with its store.
static void keepcomments(void *, const char *lines, size_t length)
{
    char *copy = (char *)myalloc(length);
    memcpy(copy, lines, length);
    fontcomments = copy;
    fontcommentslength = length;
}

static const fatalmessage unablefont = {"%s: Unable to open font file\n", TVL_FATAL_FONT_MISSING};

// A font without kept lines has none: the lines of the font read before
// it belong to the cache.
fontlayout readfontfile(tvl_found *found)
{
    fontcomments = nullptr;
    fontcommentslength = 0;
    ZFILE *fontfile = TVLtrack(TVLopenfound(found));
    if (fontfile == nullptr)
        TVLopenfailed(fontname, found, unablefont);
    const fontwalk load = {nullptr, beginstore, nullptr, keepglyph, fontcommentprefix,
                           keepcomments};
    fontheader fh = walkfont(fontfile, fontname, &load);
    return fontlayout{fh.smush2, fh.ffright2left};
}

fontheader walkfontfile(const char *path, const fontwalk *walk)
{
    return walkfont(TVLopenpath(path, unablefont), path, walk);
}

