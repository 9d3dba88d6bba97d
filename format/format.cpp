// format/format.cpp: the banner text cut into banner lines, rows and
// character cells, each visible cell given its colour, then written out as
// coloured text, HTML or SVG. The three writers walk the same runs: the
// longest stretches of a row whose cells share one paint (a colour, or none
// for plain text). Nothing is kept per cell: a banner line is read once for
// the extent of its gradient and once more as it is written, and its
// output goes to the writer before the next banner line is read.
#include "format.h"

#include "format_color.h"
#include "palette.h"
#include "utf8seq.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>

// ---- Option values ----

static void seterror(char *error, size_t errorsize, const std::string &message)
{
    if (error == nullptr || errorsize == 0)
        return;
    size_t n = message.size() < errorsize - 1 ? message.size() : errorsize - 1;
    memcpy(error, message.data(), n);
    error[n] = '\0';
}

// A value out of a table of names; the names double as the accepted forms.
struct Choice {
    const char *name;
    int value;
};

static int choose(const char *what, const Choice *choices, size_t count, const char *value,
                  int *out, char *error, size_t errorsize)
{
    std::string forms;
    for (size_t i = 0; i < count; i++) {
        if (value != nullptr && strcmp(value, choices[i].name) == 0) {
            *out = choices[i].value;
            return 0;
        }
        forms += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        forms += choices[i].name;
    }
    seterror(error, errorsize,
             std::string("unknown ") + what + " '" + (value ? value : "") + "'; expected " + forms);
    return 1;
}

void tvl_format_defaults(tvl_format_options *options)
{
    *options = tvl_format_options{};
    options->format = TVL_FORMAT_TEXT;
    options->background = TVL_BACKGROUND_DARK;
}

int tvl_format_parse_format(const char *value, int *format, char *error, size_t errorsize)
{
    static const Choice formats[] = {{"text", TVL_FORMAT_TEXT},
                                     {"html", TVL_FORMAT_HTML},
                                     {"html-fragment", TVL_FORMAT_HTML_FRAGMENT},
                                     {"svg", TVL_FORMAT_SVG}};
    return choose("format", formats, 4, value, format, error, errorsize);
}

int tvl_format_parse_background(const char *value, int *background, char *error,
                                size_t errorsize)
{
    static const Choice backgrounds[] = {{"dark", TVL_BACKGROUND_DARK},
                                         {"light", TVL_BACKGROUND_LIGHT}};
    return choose("background", backgrounds, 2, value, background, error, errorsize);
}

int tvl_format_parse_gradient(const char *value, int *vertical, char *error, size_t errorsize)
{
    static const Choice gradients[] = {{"horizontal", 0}, {"vertical", 1}};
    return choose("gradient", gradients, 2, value, vertical, error, errorsize);
}

int tvl_format_check_colors(const char *colors, char *error, size_t errorsize)
{
    try {
        Palette palette;
        std::string message;
        if (readpalette(colors != nullptr ? colors : "", &palette, &message))
            return 0;
        seterror(error, errorsize, message);
    } catch (const std::bad_alloc &) {
        seterror(error, errorsize, "out of memory");
    }
    return 1;
}

int tvl_format_truecolor(const char *colorterm)
{
    return colorterm != nullptr &&
           (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0);
}

// ---- Cells ----

// A cell is one UTF-8 character, or one byte that is not part of one. No
// sequence takes in a '\n', so a row's cells never reach past its end.
static inline size_t celllength(const unsigned char *p, size_t n)
{
    if (p[0] < 0x80)
        return 1;
    unsigned long cp;
    size_t len = utf8_sequence(p, n, &cp);
    return len != 0 ? len : 1;
}

// Spaces and tabs are the cells that stay plain.
static inline bool visible(unsigned char c)
{
    return c != ' ' && c != '\t';
}

static size_t countcells(const unsigned char *p, size_t n)
{
    size_t cells = 0;
    for (size_t i = 0; i < n; i += celllength(p + i, n - i))
        cells++;
    return cells;
}

// Where the banner line of `rows` rows that starts text[0..length) ends:
// just after its last '\n', or at length when fewer rows are complete
// (*found: how many are).
static size_t afterrows(const char *text, size_t length, size_t rows, size_t *found)
{
    size_t at = 0, n = 0;
    while (n < rows && at < length) {
        const char *nl = (const char *)memchr(text + at, '\n', length - at);
        if (nl == nullptr)
            break;
        at = (size_t)(nl - text) + 1;
        n++;
    }
    *found = n;
    return n < rows ? length : at;
}

// ---- Output ----

// Bytes gathered in one growing block: the formatted output, and the rows
// a formatter holds. realloc grows it; for large blocks it moves pages
// rather than copying them, and a block handed back whole (tvl_format's
// result) is never copied again. Past GROW_STEP a block grows by a quarter
// rather than doubling, so that the address space it reserves beyond its
// bytes (which a limit on it counts) stays small against a result of
// gigabytes.
struct Buffer {
    char *data;
    size_t used, size;
    bool nomemory;  // a growth failed; nothing is appended any more
};

enum : size_t { GROW_STEP = (size_t)64 << 20 };

static bool grow(Buffer &b, size_t more)
{
    if (b.nomemory)
        return false;
    size_t size = b.size < 4096 ? 4096 : b.size;
    while (size - b.used < more) {
        size_t step = size < GROW_STEP ? size : size / 4;
        if (size > SIZE_MAX - step) {
            b.nomemory = true;
            return false;
        }
        size += step;
    }
    char *data = (char *)realloc(b.data, size);
    if (data == nullptr) {
        b.nomemory = true;
        return false;
    }
    b.data = data;
    b.size = size;
    return true;
}

static inline void append(Buffer &b, const char *bytes, size_t n)
{
    if (n == 0 || (b.size - b.used < n && !grow(b, n)))
        return;
    memcpy(b.data + b.used, bytes, n);
    b.used += n;
}

static inline void append(Buffer &b, const char *s)
{
    append(b, s, strlen(s));
}

static void appendnumber(Buffer &b, unsigned long long v)
{
    char digits[24];
    int n = snprintf(digits, sizeof digits, "%llu", v);
    append(b, digits, (size_t)n);
}

// ---- The formatter ----

struct Box;

// A formatter with a writer hands its output on at the end of each banner
// line, and within one whenever FLUSH_SIZE bytes wait, so what it holds of
// the output stays below that whatever the size of the banner.
enum { FLUSH_SIZE = 1 << 16 };

struct tvl_formatter {
    tvl_format_options o;      // as given; colors and palette are not kept, see below
    bool coloured;             // a colour palette applies
    bool index256;             // escape codes name entries of the 256-colour palette
    bool passthrough;          // text without colour or trim: the rows (mapped) are the output
    Palette palette;           // the colours
    bool mapping;              // ink shows with the font's palette in `ink`
    tvl_palette ink;
    Buffer trimmed, mapped;    // a banner line as prepare makes it
    size_t height;             // rows per banner line; 0: all rows are one
    tvl_format_writer writer;  // null for tvl_format, which keeps all the output
    void *context;
    Buffer out;                // formatted, not yet written

    // Rows not formatted yet: the start of the banner line being filled,
    // or every row for SVG (its size heads the image) and for one banner
    // line of all rows.
    Buffer held;
    size_t heldrows;           // complete rows in held

    bool started;              // the document's head is in out
    size_t row;                // rows formatted so far; places SVG's next <text>

    // The banner line's gradient: paints[at - lo] is the paint of column
    // (or row) at, for lo <= at < lo + npaints; lo is -1 when nothing in
    // it is visible.
    long lo;
    long *paints;
    size_t npaints, paintsize;

    // The block elements of the SVG row being written, as boxes.
    Box *boxes;
    size_t boxsize;

    int result;                // TVL_FORMAT_OK until the first failure
};

// Hands out to the writer; a formatter of tvl_format keeps it.
static void flush(tvl_formatter *f)
{
    if (f->out.nomemory && f->result == TVL_FORMAT_OK)
        f->result = TVL_FORMAT_NO_MEMORY;
    if (f->writer == nullptr || f->result != TVL_FORMAT_OK)
        return;
    if (f->out.used > 0 && f->writer(f->context, f->out.data, f->out.used) != 0)
        f->result = TVL_FORMAT_WRITE_FAILED;
    f->out.used = 0;
}

static inline void spill(tvl_formatter *f)
{
    if (f->writer != nullptr && f->out.used >= FLUSH_SIZE)
        flush(f);
}

// ---- A banner line made ready ----

// The banner line text[0..length) trimmed and mapped with the font's
// palette as the options say, in *length bytes at the pointer returned
// (text itself when neither applies; else a buffer of the formatter's,
// valid until the next call). Null when memory runs out.
static const char *prepare(tvl_formatter *f, const char *text, size_t *length)
{
    if (f->o.trim) {
        f->trimmed.used = 0;
        append(f->trimmed, text, *length);
        if (f->trimmed.nomemory)
            return nullptr;
        if (*length == 0)
            return "";
        *length = tvl_format_trim(f->trimmed.data, *length);
        text = f->trimmed.data;
    }
    if (f->mapping && *length > 0) {
        size_t need = tvl_palette_mapped_length(&f->ink, text, *length);
        f->mapped.used = 0;
        if (f->mapped.size < need && !grow(f->mapped, need))
            return nullptr;
        *length = tvl_palette_map(&f->ink, text, *length, f->mapped.data);
        text = f->mapped.data;
    }
    return text;
}

// ---- Paint ----

// How a colour is told apart in the output: the 256-colour index for
// escape codes without 24-bit colour, else the 24-bit value.
static long paintof(Rgb c, bool index256)
{
    if (index256)
        return nearest256(c);
    return (long)c.r << 16 | (long)c.g << 8 | (long)c.b;
}

static Rgb rgbof(long paint)
{
    return {(unsigned char)(paint >> 16), (unsigned char)(paint >> 8), (unsigned char)paint};
}

// The gradient runs over the visible extent of the banner line, from its
// first coloured column (or row) to its last, so justification spaces and
// empty rows do not stretch it. Each position's colour is worked out here
// once and looked up for every cell there.
static void paintline(tvl_formatter *f, const char *text, size_t length)
{
    const unsigned char *p = (const unsigned char *)text;
    bool vertical = f->o.vertical != 0;
    long lo = -1, hi = -1, r = 0, k = 0;
    for (size_t i = 0; i < length;) {
        if (p[i] == '\n') {
            r++, k = 0, i++;
            continue;
        }
        if (visible(p[i])) {
            long at = vertical ? r : k;
            lo = lo < 0 || at < lo ? at : lo;
            hi = at > hi ? at : hi;
        }
        i += celllength(p + i, length - i);
        k++;
    }
    f->lo = lo;
    f->npaints = 0;
    if (lo < 0)
        return;
    size_t need = (size_t)(hi - lo) + 1;
    if (need > f->paintsize) {
        long *grown = (long *)realloc(f->paints, need * sizeof(long));
        if (grown == nullptr) {
            f->lo = -1;
            f->result = TVL_FORMAT_NO_MEMORY;
            return;
        }
        f->paints = grown;
        f->paintsize = need;
    }
    for (long at = lo; at <= hi; at++) {
        double t = hi > lo ? (double)(at - lo) / (double)(hi - lo) : 0.0;
        f->paints[f->npaints++] = paintof(colourat(f->palette, t), f->index256);
    }
}

// The paint of a cell at column k of row r of the banner line: -1, plain,
// for spaces and when no colours apply.
static inline long cellpaint(const tvl_formatter *f, unsigned char first, long r, long k)
{
    if (!f->coloured || f->lo < 0 || !visible(first))
        return -1;
    return f->paints[(f->o.vertical ? r : k) - f->lo];
}

// ---- Coloured text ----

static void writeescape(Buffer &out, long paint, bool index256)
{
    if (index256) {
        append(out, "\x1b[38;5;");
        appendnumber(out, (unsigned long long)paint);
    } else {
        Rgb c = rgbof(paint);
        append(out, "\x1b[38;2;");
        appendnumber(out, c.r);
        append(out, ";");
        appendnumber(out, c.g);
        append(out, ";");
        appendnumber(out, c.b);
    }
    append(out, "m");
}

// A coloured run starts with its colour; a plain run after a coloured one,
// and a row that ends coloured, start with the reset.
static void writeansirow(tvl_formatter *f, const unsigned char *p, size_t n, long r)
{
    static const char reset[] = "\x1b[0m";
    long current = -1;
    long k = 0;
    for (size_t i = 0; i < n; k++) {
        size_t len = celllength(p + i, n - i);
        long paint = cellpaint(f, p[i], r, k);
        if (paint != current) {
            if (paint >= 0)
                writeescape(f->out, paint, f->index256);
            else
                append(f->out, reset);
            current = paint;
        }
        append(f->out, (const char *)p + i, len);
        i += len;
        spill(f);
    }
    if (current >= 0)
        append(f->out, reset);
}

// ---- Block elements ----

// The block elements U+2580..U+259F as the boxes they fill, in eighths of
// the cell: x from the left, y from the top, each box [x0, x1) x [y0, y1).
// A shape of two boxes is cut at half height, so that shapes side by side
// share the boxes of each half and merge along the row. The shades (light,
// medium, dark) are the full cell at a quarter, a half and three quarters
// opacity: their dot patterns are a font's own drawing, and a plain tint
// joins without seams as the solid blocks do.
struct BlockShape {
    unsigned char boxes;           // 1 or 2
    unsigned char shade;           // 0 solid, 1..3 quarters of opacity
    unsigned char box[2][4];       // x0, x1, y0, y1
};
static const BlockShape blockshapes[32] = {
    {1, 0, {{0, 8, 0, 4}}},                // U+2580 upper half
    {1, 0, {{0, 8, 7, 8}}},                // U+2581 lower one eighth
    {1, 0, {{0, 8, 6, 8}}},                // U+2582 lower one quarter
    {1, 0, {{0, 8, 5, 8}}},                // U+2583 lower three eighths
    {1, 0, {{0, 8, 4, 8}}},                // U+2584 lower half
    {1, 0, {{0, 8, 3, 8}}},                // U+2585 lower five eighths
    {1, 0, {{0, 8, 2, 8}}},                // U+2586 lower three quarters
    {1, 0, {{0, 8, 1, 8}}},                // U+2587 lower seven eighths
    {1, 0, {{0, 8, 0, 8}}},                // U+2588 full block
    {1, 0, {{0, 7, 0, 8}}},                // U+2589 left seven eighths
    {1, 0, {{0, 6, 0, 8}}},                // U+258A left three quarters
    {1, 0, {{0, 5, 0, 8}}},                // U+258B left five eighths
    {1, 0, {{0, 4, 0, 8}}},                // U+258C left half
    {1, 0, {{0, 3, 0, 8}}},                // U+258D left three eighths
    {1, 0, {{0, 2, 0, 8}}},                // U+258E left one quarter
    {1, 0, {{0, 1, 0, 8}}},                // U+258F left one eighth
    {1, 0, {{4, 8, 0, 8}}},                // U+2590 right half
    {1, 1, {{0, 8, 0, 8}}},                // U+2591 light shade
    {1, 2, {{0, 8, 0, 8}}},                // U+2592 medium shade
    {1, 3, {{0, 8, 0, 8}}},                // U+2593 dark shade
    {1, 0, {{0, 8, 0, 1}}},                // U+2594 upper one eighth
    {1, 0, {{7, 8, 0, 8}}},                // U+2595 right one eighth
    {1, 0, {{0, 4, 4, 8}}},                // U+2596 quadrant lower left
    {1, 0, {{4, 8, 4, 8}}},                // U+2597 quadrant lower right
    {1, 0, {{0, 4, 0, 4}}},                // U+2598 quadrant upper left
    {2, 0, {{0, 4, 0, 4}, {0, 8, 4, 8}}},  // U+2599 upper left, lower left and right
    {2, 0, {{0, 4, 0, 4}, {4, 8, 4, 8}}},  // U+259A upper left and lower right
    {2, 0, {{0, 8, 0, 4}, {0, 4, 4, 8}}},  // U+259B upper left and right, lower left
    {2, 0, {{0, 8, 0, 4}, {4, 8, 4, 8}}},  // U+259C upper left and right, lower right
    {1, 0, {{4, 8, 0, 4}}},                // U+259D quadrant upper right
    {2, 0, {{4, 8, 0, 4}, {0, 4, 4, 8}}},  // U+259E upper right and lower left
    {2, 0, {{4, 8, 0, 4}, {0, 8, 4, 8}}},  // U+259F upper right, lower left and right
};

// The index into blockshapes of the cell p[0..len), or -1 when it is not a
// block element. In UTF-8 they are E2 96 80..9F.
static inline int blockelement(const unsigned char *p, size_t len)
{
    if (len != 3 || p[0] != 0xE2 || p[1] != 0x96 || p[2] < 0x80 || p[2] > 0x9F)
        return -1;
    return p[2] - 0x80;
}

// A box of an SVG row, x in eighths of a column from the row's start.
struct Box {
    unsigned long x0, x1;
    unsigned char y0, y1, shade;
    long paint;  // -1: the ink of the page
};

// Boxes that one <rect> can draw together come together, left to right.
static bool boxbefore(const Box &a, const Box &b)
{
    if (a.y0 != b.y0)
        return a.y0 < b.y0;
    if (a.y1 != b.y1)
        return a.y1 < b.y1;
    if (a.shade != b.shade)
        return a.shade < b.shade;
    if (a.paint != b.paint)
        return a.paint < b.paint;
    return a.x0 < b.x0;
}

// ---- Markup ----

// Whether a cell of more than one byte is a character that HTML counts
// as an error in its input: a C1 control (U+0080..U+009F) or a
// noncharacter (U+FDD0..U+FDEF, and the last two code points of every
// plane, U+FFFE and U+FFFF among them, which XML refuses as well).
static bool forbiddenmultibyte(const unsigned char *p, size_t length)
{
    switch (length) {
    case 2: return p[0] == 0xC2 && p[1] <= 0x9F;
    case 3:
        return (p[0] == 0xEF && p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF) ||
               (p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE);
    case 4: return (p[1] & 0x0F) == 0x0F && p[2] == 0xBF && p[3] >= 0xBE;
    default: return false;
    }
}

// A cell as markup text: the three characters that markup reserves as
// entities, and U+FFFD for what HTML or XML may not carry: control
// characters other than tab, bytes that are not UTF-8, and the characters
// of forbiddenmultibyte.
static void appendescaped(Buffer &out, const unsigned char *p, size_t length)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    if (length == 1) {
        switch (p[0]) {
        case '&': append(out, "&amp;"); return;
        case '<': append(out, "&lt;"); return;
        case '>': append(out, "&gt;"); return;
        }
        if ((p[0] < 0x20 && p[0] != '\t') || p[0] >= 0x7F)
            append(out, replacement);
        else
            append(out, (const char *)p, 1);
        return;
    }
    if (forbiddenmultibyte(p, length))
        append(out, replacement);
    else
        append(out, (const char *)p, length);
}

// The cells of a row, each coloured run inside open, its colour, "\">"
// and close; plain runs bare. With noblocks, a block element is a plain
// space: SVG draws those cells as rectangles.
static void writemarkuprow(tvl_formatter *f, const unsigned char *p, size_t n, long r,
                           const char *open, const char *close, bool noblocks = false)
{
    long current = -1;
    long k = 0;
    for (size_t i = 0; i < n; k++) {
        size_t len = celllength(p + i, n - i);
        bool asspace = noblocks && blockelement(p + i, len) >= 0;
        long paint = asspace ? -1 : cellpaint(f, p[i], r, k);
        if (paint != current) {
            if (current >= 0)
                append(f->out, close);
            if (paint >= 0) {
                char hex[8];
                hexcolour(rgbof(paint), hex);
                append(f->out, open);
                append(f->out, hex, 7);
                append(f->out, "\">");
            }
            current = paint;
        }
        if (asspace)
            append(f->out, " ");
        else
            appendescaped(f->out, p + i, len);
        i += len;
        spill(f);
    }
    if (current >= 0)
        append(f->out, close);
}

struct Scheme {
    const char *page, *ink;
};
static const Scheme schemes[2] = {
    {"#1e1e1e", "#e6e6e6"},  // TVL_BACKGROUND_DARK
    {"#ffffff", "#1e1e1e"},  // TVL_BACKGROUND_LIGHT
};

static const Scheme &schemeof(const tvl_format_options &o)
{
    return schemes[o.background == TVL_BACKGROUND_LIGHT ? 1 : 0];
}

// The character cell of SVG: 15-pixel type, 9 pixels wide (0.6 em, the
// advance of common monospace faces) and 18 pixels high. HTML rows are 18
// pixels apart too, with 16-pixel type: the faces of the stack draw their
// block elements from descender to ascender, 1.13 em (Liberation Mono,
// Courier New) to 1.17 em (DejaVu Sans Mono, Menlo, Consolas), so at 16
// pixels a block is 18.1 pixels or more and the rows of a banner in blocks
// overlap a little instead of leaving a hairline between them. The faces
// come first in the stack because their block elements fill the cell.
static const char fontstack[] =
    "'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', 'Courier New', monospace";
enum { FONT_SIZE = 15, CELL_WIDTH = 9, CELL_HEIGHT = 18, PADDING = 9, BASELINE = 14 };
enum { HTML_FONT_SIZE = 16 };

// The <pre> element's start tag. The newline after it is the one HTML
// drops there, so a first row that is empty is kept.
static void writeprehead(tvl_formatter *f)
{
    const Scheme &s = schemeof(f->o);
    append(f->out, "<pre style=\"display:inline-block;margin:0;padding:");
    appendnumber(f->out, PADDING);
    append(f->out, "px;background:");
    append(f->out, s.page);
    append(f->out, ";color:");
    append(f->out, s.ink);
    append(f->out, ";font-family:");
    append(f->out, fontstack);
    append(f->out, ";font-size:");
    appendnumber(f->out, HTML_FONT_SIZE);
    append(f->out, "px;line-height:");
    appendnumber(f->out, CELL_HEIGHT);
    append(f->out, "px\">\n");
}

static void writehtmlhead(tvl_formatter *f)
{
    append(f->out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                   "<title>Banner</title>\n</head>\n<body style=\"margin:0;padding:16px;"
                   "background:");
    append(f->out, schemeof(f->o).page);
    append(f->out, "\">\n");
    writeprehead(f);
}

// The rows of text[0..length) and the cells of its widest row, added to
// *rows and taken into *columns.
static void measurerows(const char *text, size_t length, size_t *rows, size_t *columns)
{
    const unsigned char *p = (const unsigned char *)text, *end = p + length;
    while (p < end) {
        const unsigned char *nl = (const unsigned char *)memchr(p, '\n', (size_t)(end - p));
        size_t n = (size_t)((nl != nullptr ? nl : end) - p);
        size_t cells = countcells(p, n);
        *columns = cells > *columns ? cells : *columns;
        ++*rows;
        p += n + (nl != nullptr ? 1 : 0);
    }
}

// The size of the SVG image: its rows, and the cells of its widest row,
// each banner line as it will be written (trimmed; a palette keeps the
// cells as they are). False when memory runs out.
static bool measure(tvl_formatter *f, const char *text, size_t length, size_t *rows,
                    size_t *columns)
{
    *rows = 0;
    *columns = 0;
    if (!f->o.trim) {
        measurerows(text, length, rows, columns);
        return true;
    }
    for (size_t at = 0; at < length;) {
        size_t found, n = f->height > 0 ? afterrows(text + at, length - at, f->height, &found)
                                        : length - at;
        size_t trimmed = n;
        const char *line = prepare(f, text + at, &trimmed);
        if (line == nullptr)
            return false;
        measurerows(line, trimmed, rows, columns);
        at += n;
    }
    return true;
}

static void writesvghead(tvl_formatter *f, size_t rows, size_t columns)
{
    unsigned long long width = (unsigned long long)columns * CELL_WIDTH + 2 * PADDING;
    unsigned long long height = (unsigned long long)rows * CELL_HEIGHT + 2 * PADDING;
    const Scheme &s = schemeof(f->o);
    append(f->out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
    appendnumber(f->out, width);
    append(f->out, "\" height=\"");
    appendnumber(f->out, height);
    append(f->out, "\" viewBox=\"0 0 ");
    appendnumber(f->out, width);
    append(f->out, " ");
    appendnumber(f->out, height);
    append(f->out, "\">\n<rect x=\"0\" y=\"0\" width=\"");
    appendnumber(f->out, width);
    append(f->out, "\" height=\"");
    appendnumber(f->out, height);
    append(f->out, "\" fill=\"");
    append(f->out, s.page);
    append(f->out, "\"/>\n<g font-family=\"");
    append(f->out, fontstack);
    append(f->out, "\" font-size=\"");
    appendnumber(f->out, FONT_SIZE);
    append(f->out, "\" fill=\"");
    append(f->out, s.ink);
    append(f->out, "\">\n");
}

// v / 8, with the decimals it needs (v is in eighths of a pixel).
static void appendeighths(Buffer &b, unsigned long long v)
{
    static const char *const fractions[8] = {"", ".125", ".25", ".375", ".5", ".625", ".75", ".875"};
    appendnumber(b, v / 8);
    append(b, fractions[v % 8]);
}

// The block elements of the row, boxes in f->boxes; returns how many.
static size_t rowboxes(tvl_formatter *f, const unsigned char *p, size_t n, long r)
{
    size_t count = 0;
    long k = 0;
    for (size_t i = 0; i < n; k++) {
        size_t len = celllength(p + i, n - i);
        int shape = blockelement(p + i, len);
        i += len;
        if (shape < 0)
            continue;
        const BlockShape &b = blockshapes[shape];
        if (f->boxsize - count < 2) {
            size_t size = f->boxsize < 64 ? 64 : f->boxsize * 2;
            Box *grown = (Box *)realloc(f->boxes, size * sizeof(Box));
            if (grown == nullptr) {
                f->result = TVL_FORMAT_NO_MEMORY;
                return 0;
            }
            f->boxes = grown;
            f->boxsize = size;
        }
        long paint = f->coloured ? cellpaint(f, p[i - len], r, k) : -1;
        for (int j = 0; j < b.boxes; j++) {
            const unsigned char *e = b.box[j];
            f->boxes[count++] = {(unsigned long)k * 8 + e[0], (unsigned long)k * 8 + e[1], e[2],
                                 e[3], b.shade, paint};
        }
    }
    return count;
}

// The block elements of a row as <rect>s, each the longest run of boxes of
// one height, shade and colour that touch along the row. Their edges lie on
// eighths of the cell; crispEdges keeps renderers from smoothing the edges
// that two rectangles share, so they join without a seam at any zoom.
static void writesvgrects(tvl_formatter *f, const unsigned char *p, size_t n, long r)
{
    static const char *const opacity[4] = {"", "0.25", "0.5", "0.75"};
    size_t count = rowboxes(f, p, n, r);
    std::sort(f->boxes, f->boxes + count, boxbefore);
    unsigned long long top = ((unsigned long long)PADDING + f->row * CELL_HEIGHT) * 8;
    for (size_t i = 0; i < count;) {
        const Box &first = f->boxes[i];
        unsigned long x1 = first.x1;
        size_t j = i + 1;
        for (; j < count; j++) {
            const Box &b = f->boxes[j];
            if (b.y0 != first.y0 || b.y1 != first.y1 || b.shade != first.shade ||
                b.paint != first.paint || b.x0 != x1)
                break;
            x1 = b.x1;
        }
        append(f->out, "<rect x=\"");
        appendeighths(f->out, (unsigned long long)PADDING * 8 + (unsigned long long)first.x0 * CELL_WIDTH);
        append(f->out, "\" y=\"");
        appendeighths(f->out, top + (unsigned long long)first.y0 * CELL_HEIGHT);
        append(f->out, "\" width=\"");
        appendeighths(f->out, (unsigned long long)(x1 - first.x0) * CELL_WIDTH);
        append(f->out, "\" height=\"");
        appendeighths(f->out, (unsigned long long)(first.y1 - first.y0) * CELL_HEIGHT);
        if (first.paint >= 0) {
            char hex[8];
            hexcolour(rgbof(first.paint), hex);
            append(f->out, "\" fill=\"");
            append(f->out, hex, 7);
        }
        if (first.shade != 0) {
            append(f->out, "\" fill-opacity=\"");
            append(f->out, opacity[first.shade]);
        }
        append(f->out, "\" shape-rendering=\"crispEdges\"/>\n");
        spill(f);
        i = j;
    }
}

// One <text> per row, its colour runs as <tspan>s, after the rectangles of
// its block elements, which the text holds as spaces. Each row is stretched
// (spacing only) to its columns' width, so the columns line up whatever
// monospace face the viewer picks.
static void writesvgrow(tvl_formatter *f, const unsigned char *p, size_t n, long r)
{
    writesvgrects(f, p, n, r);
    append(f->out, "<text x=\"");
    appendnumber(f->out, PADDING);
    append(f->out, "\" y=\"");
    appendnumber(f->out, PADDING + (unsigned long long)f->row * CELL_HEIGHT + BASELINE);
    append(f->out, "\" xml:space=\"preserve\"");
    size_t cells = countcells(p, n);
    if (cells > 0) {
        append(f->out, " textLength=\"");
        appendnumber(f->out, (unsigned long long)cells * CELL_WIDTH);
        append(f->out, "\" lengthAdjust=\"spacing\"");
    }
    append(f->out, ">");
    writemarkuprow(f, p, n, r, "<tspan fill=\"", "</tspan>", true);
    append(f->out, "</text>\n");
}

// ---- The document ----

// The head, before the first row: for SVG it takes the size of all the
// rows, text[0..length).
static void begin(tvl_formatter *f, const char *text, size_t length)
{
    if (f->started)
        return;
    f->started = true;
    switch (f->o.format) {
    case TVL_FORMAT_HTML: writehtmlhead(f); break;
    case TVL_FORMAT_HTML_FRAGMENT: writeprehead(f); break;
    case TVL_FORMAT_SVG: {
        size_t rows, columns;
        if (!measure(f, text, length, &rows, &columns))
            f->result = TVL_FORMAT_NO_MEMORY;
        writesvghead(f, rows, columns);
        break;
    }
    default: break;
    }
}

static void writetail(tvl_formatter *f)
{
    switch (f->o.format) {
    case TVL_FORMAT_HTML: append(f->out, "</pre>\n</body>\n</html>\n"); break;
    case TVL_FORMAT_HTML_FRAGMENT: append(f->out, "</pre>\n"); break;
    case TVL_FORMAT_SVG: append(f->out, "</g>\n</svg>\n"); break;
    default: break;
    }
}

// Row r of its banner line, p[0..n); newline: the row was ended by '\n'.
static void writerow(tvl_formatter *f, const unsigned char *p, size_t n, long r, bool newline)
{
    switch (f->o.format) {
    case TVL_FORMAT_HTML:
    case TVL_FORMAT_HTML_FRAGMENT:
        writemarkuprow(f, p, n, r, "<span style=\"color:", "</span>");
        if (newline)
            append(f->out, "\n");
        break;
    case TVL_FORMAT_SVG: writesvgrow(f, p, n, r); break;
    default:
        writeansirow(f, p, n, r);
        if (newline)
            append(f->out, "\n");
        break;
    }
    f->row++;
}

// One banner line, text[0..length): rows each ended by '\n' but perhaps
// the last. The document's head goes before the first one (SVG's was
// written already, as it needs every row).
static void formatline(tvl_formatter *f, const char *text, size_t length)
{
    begin(f, nullptr, 0);
    text = prepare(f, text, &length);
    if (text == nullptr) {
        f->result = TVL_FORMAT_NO_MEMORY;
        return;
    }
    if (f->coloured)
        paintline(f, text, length);
    const unsigned char *p = (const unsigned char *)text, *end = p + length;
    for (long r = 0; p < end && f->result == TVL_FORMAT_OK; r++) {
        const unsigned char *nl = (const unsigned char *)memchr(p, '\n', (size_t)(end - p));
        size_t n = (size_t)((nl != nullptr ? nl : end) - p);
        writerow(f, p, n, r, nl != nullptr);
        p += n + (nl != nullptr ? 1 : 0);
    }
}

// Formats the complete banner lines at the start of text[0..length) and
// returns the bytes they took; with last, what follows them is the last
// banner line and is formatted too.
static size_t formatlines(tvl_formatter *f, const char *text, size_t length, bool last)
{
    size_t taken = 0;
    while (f->height > 0 && f->result == TVL_FORMAT_OK) {
        size_t found, end = afterrows(text + taken, length - taken, f->height, &found);
        if (found < f->height)
            break;
        formatline(f, text + taken, end);
        taken += end;
    }
    if (last && taken < length && f->result == TVL_FORMAT_OK) {
        formatline(f, text + taken, length - taken);
        taken = length;
    }
    return taken;
}

// Keeps text[0..length) in held, as rows not formatted yet.
static void hold(tvl_formatter *f, const char *text, size_t length)
{
    append(f->held, text, length);
    if (f->held.nomemory)
        f->result = TVL_FORMAT_NO_MEMORY;
    f->heldrows += (size_t)std::count(text, text + length, '\n');
}

// The rows of a put: they first complete the banner line held, then
// whole banner lines are formatted where they lie, and the start of the
// next one is held.
static void take(tvl_formatter *f, const char *text, size_t length)
{
    if (f->passthrough) {
        const char *shown = prepare(f, text, &length);
        if (shown == nullptr)
            f->result = TVL_FORMAT_NO_MEMORY;
        else if (length > 0 && f->writer(f->context, shown, length) != 0)
            f->result = TVL_FORMAT_WRITE_FAILED;
        return;
    }
    if (f->o.format == TVL_FORMAT_SVG || f->height == 0) {
        hold(f, text, length);
        return;
    }
    size_t taken = 0;
    if (f->held.used > 0) {
        size_t found;
        taken = afterrows(text, length, f->height - f->heldrows, &found);
        hold(f, text, taken);
        if (f->heldrows < f->height || f->result != TVL_FORMAT_OK)
            return;
        formatline(f, f->held.data, f->held.used);
        f->held.used = 0;
        f->heldrows = 0;
    }
    taken += formatlines(f, text + taken, length - taken, false);
    hold(f, text + taken, length - taken);
    flush(f);
}

// The rest at the end: the rows held and the document's tail.
static void finish(tvl_formatter *f)
{
    if (f->passthrough || f->result != TVL_FORMAT_OK)
        return;
    begin(f, f->held.data, f->held.used);
    formatlines(f, f->held.data, f->held.used, true);
    writetail(f);
    flush(f);
}

// ---- Formatting ----

// The formatter for the options; a null writer keeps the output in out.
static tvl_formatter *openformatter(const tvl_format_options *options, tvl_format_writer writer,
                                    void *context, char *error, size_t errorsize)
{
    try {
        tvl_format_options defaults;
        tvl_format_defaults(&defaults);
        const tvl_format_options &o = options != nullptr ? *options : defaults;
        bool coloured = o.colors != nullptr && o.colors[0] != '\0' &&
                        (o.format != TVL_FORMAT_TEXT || o.ansi);
        tvl_formatter *f = new tvl_formatter();
        f->o = o;
        f->o.colors = nullptr;
        std::string message;
        if (coloured && !readpalette(o.colors, &f->palette, &message)) {
            seterror(error, errorsize, message);
            delete f;
            return nullptr;
        }
        if (coloured && o.format != TVL_FORMAT_TEXT && o.background == TVL_BACKGROUND_LIGHT)
            shadeforlight(&f->palette);
        f->coloured = coloured;
        f->index256 = o.format == TVL_FORMAT_TEXT && !o.truecolor;
        f->passthrough = o.format == TVL_FORMAT_TEXT && !coloured && !o.trim;
        f->o.palette = nullptr;
        f->mapping = o.palette != nullptr && o.palette->count > 0;
        if (f->mapping)
            f->ink = *o.palette;
        f->height = o.lineheight > 0 ? (size_t)o.lineheight : 0;
        f->writer = writer;
        f->context = context;
        f->lo = -1;
        f->result = TVL_FORMAT_OK;
        return f;
    } catch (const std::bad_alloc &) {
        seterror(error, errorsize, "out of memory");
        return nullptr;
    }
}

static void release(tvl_formatter *f)
{
    free(f->out.data);
    free(f->held.data);
    free(f->paints);
    free(f->boxes);
    free(f->trimmed.data);
    free(f->mapped.data);
    delete f;
}

char *tvl_format(const char *text, size_t length, const tvl_format_options *options,
                 size_t *outlength, char *error, size_t errorsize)
{
    tvl_formatter *f = openformatter(options, nullptr, nullptr, error, errorsize);
    if (f == nullptr)
        return nullptr;
    if (text == nullptr)
        length = 0;
    char *result = nullptr;
    size_t resultlength = 0;
    if (f->passthrough) {
        size_t shown = f->mapping ? tvl_palette_mapped_length(&f->ink, text, length) : length;
        result = (char *)malloc(shown + 1);
        if (result != nullptr) {
            if (f->mapping)
                tvl_palette_map(&f->ink, text, length, result);
            else if (length > 0)
                memcpy(result, text, length);
            result[shown] = '\0';
            resultlength = shown;
        }
    } else {
        begin(f, text, length);
        formatlines(f, text, length, true);
        writetail(f);
        append(f->out, "", 1);
        flush(f);
        if (f->result == TVL_FORMAT_OK) {
            resultlength = f->out.used - 1;
            char *shrunk = (char *)realloc(f->out.data, f->out.used);
            result = shrunk != nullptr ? shrunk : f->out.data;
            f->out.data = nullptr;
        }
    }
    release(f);
    if (result == nullptr)
        seterror(error, errorsize, "out of memory");
    else if (outlength != nullptr)
        *outlength = resultlength;
    return result;
}

tvl_formatter *tvl_formatter_open(const tvl_format_options *options, tvl_format_writer writer,
                                  void *context, char *error, size_t errorsize)
{
    if (writer == nullptr) {
        seterror(error, errorsize, "no writer given for the formatted output");
        return nullptr;
    }
    return openformatter(options, writer, context, error, errorsize);
}

int tvl_formatter_put(tvl_formatter *formatter, const char *text, size_t length)
{
    if (formatter->result == TVL_FORMAT_OK && text != nullptr && length > 0)
        take(formatter, text, length);
    return formatter->result;
}

int tvl_formatter_close(tvl_formatter *formatter)
{
    if (formatter == nullptr)
        return TVL_FORMAT_OK;
    finish(formatter);
    int result = formatter->result;
    release(formatter);
    return result;
}
