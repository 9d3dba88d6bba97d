// format/format.cpp: the banner text cut into rows and character cells,
// each visible cell given its colour, then written out as coloured text,
// HTML or SVG. The three writers walk the same runs: the longest stretches
// of a row whose cells share one paint (a colour, or none for plain text).
#include "format.h"

#include "format_color.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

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

// ---- Rows and cells ----

// One character of a row: its bytes in the text, and its paint (-1: plain).
struct Cell {
    size_t start, length;
    bool visible;
    long paint;
};

struct Row {
    std::vector<Cell> cells;
    bool newline;  // ended by '\n' (only a last row may lack it)
};

// Length of the well-formed UTF-8 sequence at p (n bytes left), or 0. The
// ranges of the second byte rule out overlong forms, surrogates and code
// points past U+10FFFF.
static size_t utf8length(const unsigned char *p, size_t n)
{
    unsigned char c = p[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80)
        return 1;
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
    for (size_t i = 2; i < len; i++) {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    }
    return len;
}

// The cells of each row: one per UTF-8 character, one per byte that is
// not part of one. Spaces and tabs are the cells that stay plain.
static std::vector<Row> readrows(const char *text, size_t length)
{
    std::vector<Row> rows;
    Row row{{}, false};
    const unsigned char *p = (const unsigned char *)text;
    for (size_t i = 0; i < length;) {
        if (p[i] == '\n') {
            row.newline = true;
            rows.push_back(row);
            row = Row{{}, false};
            i++;
            continue;
        }
        size_t len = utf8length(p + i, length - i);
        if (len == 0)
            len = 1;
        bool visible = p[i] != ' ' && p[i] != '\t';
        row.cells.push_back(Cell{i, len, visible, -1});
        i += len;
    }
    if (!row.cells.empty())
        rows.push_back(row);
    return rows;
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
// empty rows do not stretch it.
static void paintline(std::vector<Row> &rows, size_t first, size_t count, const Palette &palette,
                      bool vertical, bool index256)
{
    long lo = -1, hi = -1;
    for (size_t r = first; r < first + count; r++) {
        const std::vector<Cell> &cells = rows[r].cells;
        for (size_t k = 0; k < cells.size(); k++) {
            if (!cells[k].visible)
                continue;
            long at = vertical ? (long)(r - first) : (long)k;
            lo = lo < 0 || at < lo ? at : lo;
            hi = at > hi ? at : hi;
        }
    }
    for (size_t r = first; r < first + count; r++) {
        std::vector<Cell> &cells = rows[r].cells;
        for (size_t k = 0; k < cells.size(); k++) {
            if (!cells[k].visible)
                continue;
            long at = vertical ? (long)(r - first) : (long)k;
            double t = hi > lo ? (double)(at - lo) / (double)(hi - lo) : 0.0;
            cells[k].paint = paintof(colourat(palette, t), index256);
        }
    }
}

static void paintrows(std::vector<Row> &rows, const Palette &palette, const tvl_format_options &o,
                      bool index256)
{
    size_t height = o.lineheight > 0 ? (size_t)o.lineheight : rows.size();
    if (height == 0)
        return;
    for (size_t first = 0; first < rows.size(); first += height) {
        size_t count = rows.size() - first < height ? rows.size() - first : height;
        paintline(rows, first, count, palette, o.vertical != 0, index256);
    }
}

// ---- Runs ----

// Calls run(paint, first cell, end cell) for each run of a row.
template <typename F> static void eachrun(const Row &row, F run)
{
    size_t k = 0;
    while (k < row.cells.size()) {
        size_t end = k + 1;
        while (end < row.cells.size() && row.cells[end].paint == row.cells[k].paint)
            end++;
        run(row.cells[k].paint, k, end);
        k = end;
    }
}

// ---- Coloured text ----

static std::string escapecode(long paint, bool index256)
{
    if (index256)
        return "\x1b[38;5;" + std::to_string(paint) + "m";
    Rgb c = rgbof(paint);
    return "\x1b[38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
           std::to_string(c.b) + "m";
}

// A coloured run starts with its colour; a plain run after a coloured one,
// and a row that ends coloured, start with the reset.
static std::string writeansi(const char *text, const std::vector<Row> &rows, bool index256)
{
    static const char reset[] = "\x1b[0m";
    std::string out;
    for (const Row &row : rows) {
        long current = -1;
        eachrun(row, [&](long paint, size_t k, size_t end) {
            if (paint >= 0)
                out += escapecode(paint, index256);
            else if (current >= 0)
                out += reset;
            current = paint;
            size_t from = row.cells[k].start;
            out.append(text + from, row.cells[end - 1].start + row.cells[end - 1].length - from);
        });
        if (current >= 0)
            out += reset;
        if (row.newline)
            out += '\n';
    }
    return out;
}

// ---- Markup ----

// Characters as markup text: the three that markup reserves as entities,
// and U+FFFD for what neither HTML nor XML may carry (control characters
// other than tab, bytes that are not UTF-8, the two noncharacters U+FFFE
// and U+FFFF).
static void appendescaped(std::string &out, const char *text, const Cell &c)
{
    static const char replacement[] = "\xEF\xBF\xBD";
    const unsigned char *p = (const unsigned char *)text + c.start;
    if (c.length == 1) {
        switch (p[0]) {
        case '&': out += "&amp;"; return;
        case '<': out += "&lt;"; return;
        case '>': out += "&gt;"; return;
        }
        if ((p[0] < 0x20 && p[0] != '\t') || p[0] >= 0x7F)
            out += replacement;
        else
            out += (char)p[0];
        return;
    }
    if (c.length == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) {
        out += replacement;
        return;
    }
    out.append((const char *)p, c.length);
}

// Calls open(paint), each cell, close(paint) for the coloured runs of a
// row, and only the cells for its plain ones.
static void writemarkuprow(std::string &out, const char *text, const Row &row,
                           const char *open, const char *attribute, const char *close)
{
    eachrun(row, [&](long paint, size_t k, size_t end) {
        if (paint >= 0)
            out += std::string(open) + attribute + hexcolour(rgbof(paint)) + "\">";
        for (size_t i = k; i < end; i++)
            appendescaped(out, text, row.cells[i]);
        if (paint >= 0)
            out += close;
    });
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

// The character cell of both HTML and SVG: 15-pixel type, 9 pixels wide
// (0.6 em, the advance of common monospace faces) and 18 pixels high.
static const char fontstack[] =
    "'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', 'Courier New', monospace";
enum { FONT_SIZE = 15, CELL_WIDTH = 9, CELL_HEIGHT = 18, PADDING = 9, BASELINE = 14 };

// The <pre> element. The newline after the start tag is the one HTML drops
// there, so a first row that is empty is kept.
static std::string writepre(const char *text, const std::vector<Row> &rows,
                            const tvl_format_options &o)
{
    const Scheme &s = schemeof(o);
    std::string out = std::string("<pre style=\"display:inline-block;margin:0;padding:") +
                      std::to_string(PADDING) + "px;background:" + s.page + ";color:" + s.ink +
                      ";font-family:" + fontstack + ";font-size:" + std::to_string(FONT_SIZE) +
                      "px;line-height:" + std::to_string(CELL_HEIGHT) + "px\">\n";
    for (const Row &row : rows) {
        writemarkuprow(out, text, row, "<span", " style=\"color:", "</span>");
        if (row.newline)
            out += '\n';
    }
    return out + "</pre>\n";
}

static std::string writehtml(const char *text, const std::vector<Row> &rows,
                             const tvl_format_options &o)
{
    return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>Banner</title>\n</head>\n<body style=\"margin:0;padding:16px;"
                       "background:") +
           schemeof(o).page + "\">\n" + writepre(text, rows, o) + "</body>\n</html>\n";
}

// One <text> per row, its colour runs as <tspan>s. Each row is stretched
// (spacing only) to its columns' width, so the columns line up whatever
// monospace face the viewer picks.
static std::string writesvg(const char *text, const std::vector<Row> &rows,
                            const tvl_format_options &o)
{
    size_t columns = 0;
    for (const Row &row : rows)
        columns = row.cells.size() > columns ? row.cells.size() : columns;
    std::string width = std::to_string(columns * CELL_WIDTH + 2 * PADDING);
    std::string height = std::to_string(rows.size() * CELL_HEIGHT + 2 * PADDING);
    const Scheme &s = schemeof(o);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
                      width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " +
                      height + "\">\n<rect x=\"0\" y=\"0\" width=\"" + width + "\" height=\"" +
                      height + "\" fill=\"" + s.page + "\"/>\n<g font-family=\"" + fontstack +
                      "\" font-size=\"" + std::to_string(FONT_SIZE) + "\" fill=\"" + s.ink +
                      "\">\n";
    for (size_t r = 0; r < rows.size(); r++) {
        out += "<text x=\"" + std::to_string(PADDING) + "\" y=\"" +
               std::to_string(PADDING + r * CELL_HEIGHT + BASELINE) + "\" xml:space=\"preserve\"";
        if (!rows[r].cells.empty())
            out += " textLength=\"" + std::to_string(rows[r].cells.size() * CELL_WIDTH) +
                   "\" lengthAdjust=\"spacing\"";
        out += ">";
        writemarkuprow(out, text, rows[r], "<tspan", " fill=\"", "</tspan>");
        out += "</text>\n";
    }
    return out + "</g>\n</svg>\n";
}

// ---- Formatting ----

static std::string formatted(const char *text, size_t length, const tvl_format_options &o,
                             const Palette *palette)
{
    std::vector<Row> rows = readrows(text, length);
    bool index256 = o.format == TVL_FORMAT_TEXT && !o.truecolor;
    if (palette != nullptr)
        paintrows(rows, *palette, o, index256);
    switch (o.format) {
    case TVL_FORMAT_HTML: return writehtml(text, rows, o);
    case TVL_FORMAT_HTML_FRAGMENT: return writepre(text, rows, o);
    case TVL_FORMAT_SVG: return writesvg(text, rows, o);
    default: return writeansi(text, rows, index256);
    }
}

static char *heapcopy(const std::string &s, size_t *outlength)
{
    char *copy = (char *)malloc(s.size() + 1);
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    if (outlength != nullptr)
        *outlength = s.size();
    return copy;
}

char *tvl_format(const char *text, size_t length, const tvl_format_options *options,
                 size_t *outlength, char *error, size_t errorsize)
{
    try {
        tvl_format_options defaults;
        tvl_format_defaults(&defaults);
        const tvl_format_options &o = options != nullptr ? *options : defaults;
        if (text == nullptr)
            text = "";
        bool coloured = o.colors != nullptr && o.colors[0] != '\0' &&
                        (o.format != TVL_FORMAT_TEXT || o.ansi);
        Palette palette;
        std::string message;
        if (coloured && !readpalette(o.colors, &palette, &message)) {
            seterror(error, errorsize, message);
            return nullptr;
        }
        if (coloured && o.format != TVL_FORMAT_TEXT && o.background == TVL_BACKGROUND_LIGHT)
            shadeforlight(&palette);
        char *result;
        if (o.format == TVL_FORMAT_TEXT && !coloured)
            result = heapcopy(std::string(text, length), outlength);
        else
            result = heapcopy(formatted(text, length, o, coloured ? &palette : nullptr),
                              outlength);
        if (result == nullptr)
            seterror(error, errorsize, "out of memory");
        return result;
    } catch (const std::bad_alloc &) {
        seterror(error, errorsize, "out of memory");
        return nullptr;
    }
}
