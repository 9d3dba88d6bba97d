// fuzz_format.cpp: the format module over arbitrary rows.
//
// The first four input bytes choose the options, the rest are the rows:
//   byte 0: bits 0-1 the format (text, HTML, HTML fragment, SVG), bit 2 a
//           vertical gradient, bit 3 a light background, bit 4 24-bit
//           escape codes, bit 5 no escape codes (ansi off), bit 6 trim,
//           bit 7 a palette (kPaletteLine);
//   byte 1: the colours, an entry of kColours (effects, lists, bad values);
//   byte 2: rows per banner line, byte % 10 - 1 (0 and -1: all rows are one);
//   byte 3: the largest piece handed to the formatter at once (0: all).
// The rows go once through tvl_format and once through a formatter in
// pieces, which must write the same bytes, each banner line by the time its
// last row is in. With trim or a palette, the rows the output is read back
// against are the input's banner lines (told apart on the rows as given)
// each trimmed and mapped by tvl_format_trim and tvl_palette_map. Then the
// output is read back: text with its escape codes
// taken out must be the rows; HTML must parse (libxml2's HTML parser) and
// SVG must be well-formed XML (libxml2, no recovery), with the text of the
// <pre> or of one <text> per row equal to the rows as markup carries them
// (see cellsof), every visible cell coloured when colours apply and no
// space or tab coloured, one colour per column (or row) in a banner line,
// and a list of colours given by hand running from its first colour to its
// last across the line (a list of two: each column the colour between them
// that its place in the line gives). In SVG the block elements
// (U+2580..U+259F) are spaces in the text and drawn as <rect>s instead:
// the rectangles of a row, laid on a grid of eighths of a cell, must cover
// exactly what each block element fills (the shades at their opacity), in
// the colour its cell has, none overlapping another and none that could
// have been merged with its neighbour along the row.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "format.h"
#include "fuzz_support.h"
#include "palette.h"

namespace {

// ---- The options ----

struct Colours {
    const char *value;
    const char *first, *last;  // a list given by hand: its end colours; else null
    bool bad;                  // refused when colours apply
    long from, to;             // a list of two colours: both as 0xrrggbb; else -1
};
const Colours kColours[] = {
    {nullptr, nullptr, nullptr, false, -1, -1},
    {"", nullptr, nullptr, false, -1, -1},
    {"rainbow", nullptr, nullptr, false, -1, -1},
    {"fire", nullptr, nullptr, false, -1, -1},
    {"ice", nullptr, nullptr, false, -1, -1},
    {"mono", nullptr, nullptr, false, -1, -1},
    {"sunset", nullptr, nullptr, false, -1, -1},
    {"ocean", nullptr, nullptr, false, -1, -1},
    {"forest", nullptr, nullptr, false, -1, -1},
    {"neon", nullptr, nullptr, false, -1, -1},
    {"red", "#ff0000", "#ff0000", false, 0xff0000, 0xff0000},
    {"RED,blue", "#ff0000", "#0000ff", false, 0xff0000, 0x0000ff},
    {"#000000,#ff0000,#ffffff", "#000000", "#ffffff", false, -1, -1},
    {" lime , #123456 ", "#00ff00", "#123456", false, 0x00ff00, 0x123456},
    {"red,green,blue,white,black", "#ff0000", "#000000", false, -1, -1},
    {"octarine", nullptr, nullptr, true, -1, -1},
    {"red,,blue", nullptr, nullptr, true, -1, -1},
    {"#12345g", nullptr, nullptr, true, -1, -1},
};
constexpr size_t kColourCount = sizeof kColours / sizeof kColours[0];

// ASCII ink shown as a full block, a half block, box drawing, a shade and a
// Braille pattern, so that rows of ASCII reach the rectangles of SVG too.
const char kPaletteLine[] = "palette: #=\u2588 _=\u2584 \"=\u2580 |=\u2502 /=\u2591 .=\u2801";
tvl_palette kPalette;

struct Case {
    tvl_format_options o;
    const Colours *colours;
    size_t piece;     // largest piece for the formatter; 0: all at once
    bool coloured;    // colours apply to this format
    size_t height;    // rows per banner line; 0: all rows are one
    std::vector<size_t> groups;  // rows of each banner line as formatted
};

Case readcase(const uint8_t *data, size_t size)
{
    uint8_t b[4] = {0, 0, 0, 0};
    memcpy(b, data, size < 4 ? size : 4);
    Case c;
    tvl_format_defaults(&c.o);
    c.o.format = b[0] & 3;
    c.o.vertical = (b[0] >> 2) & 1;
    c.o.background = (b[0] >> 3) & 1 ? TVL_BACKGROUND_LIGHT : TVL_BACKGROUND_DARK;
    c.o.truecolor = (b[0] >> 4) & 1;
    c.o.ansi = !((b[0] >> 5) & 1);
    c.colours = &kColours[b[1] % kColourCount];
    c.o.colors = c.colours->value;
    c.o.lineheight = b[2] % 10 - 1;
    c.piece = b[3];
    bool given = c.o.colors != nullptr && c.o.colors[0] != '\0';
    c.coloured = given && (c.o.format != TVL_FORMAT_TEXT || c.o.ansi);
    c.height = c.o.lineheight > 0 ? (size_t)c.o.lineheight : 0;
    c.o.trim = (b[0] >> 6) & 1;
    c.o.palette = (b[0] >> 7) & 1 ? &kPalette : nullptr;
    return c;
}

// ---- The rows ----

// The rows: the text cut at each '\n'; a last row without one counts when
// it is not empty.
std::vector<std::string> rowsof(const std::string &text)
{
    std::vector<std::string> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            rows.push_back(text.substr(at));
            break;
        }
        rows.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return rows;
}

// The rows as the formatter formats them: the banner lines of the text (each
// `height` rows, the last one what is left; all of them when height is 0)
// trimmed and mapped as the options say. groups: the rows of each.
std::string prepared(const Case &c, const std::string &text, std::vector<size_t> *groups)
{
    std::string out;
    for (size_t at = 0; at < text.size() || (at == 0 && groups->empty());) {
        size_t end = text.size();
        if (c.height > 0) {
            size_t rows = 0;
            for (size_t i = at; i < text.size() && rows < c.height; i++) {
                if (text[i] == '\n' && ++rows == c.height)
                    end = i + 1;
            }
        }
        std::string line = text.substr(at, end - at);
        if (c.o.trim && !line.empty())
            line.resize(tvl_format_trim(&line[0], line.size()));
        if (c.o.palette != nullptr) {
            std::string shown(line.size() * TVL_PALETTE_GROWTH, '\0');
            shown.resize(tvl_palette_map(c.o.palette, line.data(), line.size(), &shown[0]));
            line = shown;
        }
        groups->push_back(rowsof(line).size());
        out += line;
        at = end;
        if (text.empty())
            break;
    }
    return out;
}

// A cell of a row as markup shows it: the character (as UTF-8) that stands
// in the text, and whether it is visible (coloured when colours apply).
struct Cell {
    std::string shown;
    bool visible;
};

// The code point of the shortest well-formed UTF-8 sequence at s[i], and
// its length in *n; -1 when none starts there.
long decode(const std::string &s, size_t i, size_t *n)
{
    static const struct {
        unsigned char mask, lead;
        size_t length;
        long least;
    } forms[] = {{0x80, 0x00, 1, 0}, {0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800},
                 {0xF8, 0xF0, 4, 0x10000}};
    unsigned char c = (unsigned char)s[i];
    for (const auto &f : forms) {
        if ((c & f.mask) != f.lead)
            continue;
        if (s.size() - i < f.length)
            return -1;
        long cp = c & ~f.mask & 0xFF;
        for (size_t k = 1; k < f.length; k++) {
            unsigned char t = (unsigned char)s[i + k];
            if ((t & 0xC0) != 0x80)
                return -1;
            cp = cp << 6 | (t & 0x3F);
        }
        if (cp < f.least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return -1;
        *n = f.length;
        return cp;
    }
    return -1;
}

bool isblock(long cp)
{
    return cp >= 0x2580 && cp <= 0x259F;
}

// The promise of format.h: a cell is a UTF-8 character or a byte that is
// not part of one; '&', '<', '>' come back as themselves after parsing,
// and a control character other than tab, a stray byte and a
// noncharacter become U+FFFD.
std::vector<Cell> cellsof(const std::string &row)
{
    static const std::string replacement = "\xEF\xBF\xBD";
    std::vector<Cell> cells;
    for (size_t i = 0; i < row.size();) {
        size_t n = 1;
        long cp = decode(row, i, &n);
        bool visible = row[i] != ' ' && row[i] != '\t';
        bool control = (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F);
        bool noncharacter = (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
        bool forbidden = cp < 0 || control || noncharacter;
        cells.push_back({forbidden ? replacement : row.substr(i, n), visible});
        i += n;
    }
    return cells;
}

// What a block element fills of the unit (ux, uy) of its cell, on a grid of
// eighths (x from the left, y from the top): 0 nothing, 4 all of it, 1 to 3
// a shade of that many quarters.
int fills(long cp, int ux, int uy)
{
    // Quadrants: bit 0 upper left, 1 upper right, 2 lower left, 3 lower right.
    static const int quadrants[10] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};  // U+2596..U+259F
    if (cp == 0x2580)
        return uy < 4 ? 4 : 0;
    if (cp >= 0x2581 && cp <= 0x2588)
        return uy >= 8 - (cp - 0x2580) ? 4 : 0;
    if (cp >= 0x2589 && cp <= 0x258F)
        return ux < 8 - (cp - 0x2588) ? 4 : 0;
    if (cp == 0x2590)
        return ux >= 4 ? 4 : 0;
    if (cp >= 0x2591 && cp <= 0x2593)
        return (int)(cp - 0x2590);
    if (cp == 0x2594)
        return uy == 0 ? 4 : 0;
    if (cp == 0x2595)
        return ux == 7 ? 4 : 0;
    int bit = (uy >= 4 ? 2 : 0) + (ux >= 4 ? 1 : 0);
    return quadrants[cp - 0x2596] >> bit & 1 ? 4 : 0;
}

// ---- Running the formatter ----

struct Sink {
    std::string out;
};

int collect(void *context, const char *bytes, size_t length)
{
    static_cast<Sink *>(context)->out.append(bytes, length);
    return 0;
}

size_t countnewlines(const std::string &s, size_t from = 0)
{
    size_t n = 0;
    for (size_t i = from; i < s.size(); i++)
        n += s[i] == '\n';
    return n;
}

// The rows in pieces of 1..c.piece bytes (sizes from a small generator
// seeded by the rows' length). After each piece the formatter must have
// written every banner line that is complete, and no row that is not in:
// nothing at all for SVG and for one banner line of all rows (they need
// every row), else the document's head and at least the rows of the whole
// banner lines in (it may write sooner within a long banner line).
// headrows: the '\n's of the head of the whole output.
std::string streamed(const Case &c, const std::string &text, size_t headrows)
{
    Sink sink;
    char error[TVL_FORMAT_ERROR_SIZE] = "";
    tvl_formatter *f = tvl_formatter_open(&c.o, collect, &sink, error, sizeof error);
    FUZZ_CHECK(f != nullptr);
    uint32_t seed = (uint32_t)text.size() * 2654435761u + 1;
    bool passthrough = c.o.format == TVL_FORMAT_TEXT && !c.coloured && !c.o.trim;
    bool waits = c.o.format == TVL_FORMAT_SVG || c.height == 0;
    size_t rowsin = 0, rowsout = 0, counted = 0;
    for (size_t at = 0; at < text.size();) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        size_t n = c.piece == 0 ? text.size() : 1 + seed % c.piece;
        n = n < text.size() - at ? n : text.size() - at;
        FUZZ_CHECK(tvl_formatter_put(f, text.data() + at, n) == TVL_FORMAT_OK);
        rowsin += countnewlines(text.substr(at, n));
        at += n;
        rowsout += countnewlines(sink.out, counted);
        counted = sink.out.size();
        if (passthrough && c.o.palette != nullptr)
            FUZZ_CHECK(sink.out.size() == tvl_palette_mapped_length(c.o.palette, text.data(), at));
        else if (passthrough)
            FUZZ_CHECK(sink.out.size() == at);
        else if (waits)
            FUZZ_CHECK(sink.out.empty());
        else if (c.o.trim)
            continue;  // a trimmed banner line may lose any of its rows
        else if (rowsin >= c.height || !sink.out.empty()) {
            FUZZ_CHECK(rowsout >= headrows);
            FUZZ_CHECK(rowsout - headrows >= rowsin / c.height * c.height);
            FUZZ_CHECK(rowsout - headrows <= rowsin);
        }
    }
    FUZZ_CHECK(tvl_formatter_put(f, nullptr, 0) == TVL_FORMAT_OK);
    FUZZ_CHECK(tvl_formatter_close(f) == TVL_FORMAT_OK);
    return sink.out;
}

// ---- Text ----

// Walks the escape codes of coloured text: each is a colour (38;5;N with N
// in the colour cube or grey ramp, or 38;2;R;G;B) or the reset. A colour
// is followed by the cells it colours, every visible one and nothing else;
// a reset comes only after colour and before a plain cell or the end of a
// row; every row ends plain. Returns the text without them. Rows holding
// an escape byte of their own cannot be told from the codes, so the caller
// checks only rows without one.
std::string stripcodes(const Case &c, const std::string &out)
{
    std::string plain;
    bool colour = false, code = false;  // code: an escape code was the last thing read
    for (size_t i = 0; i < out.size();) {
        char b = out[i];
        if (b != '\x1b') {
            bool space = b == ' ' || b == '\t' || b == '\n';
            FUZZ_CHECK(colour != space);
            plain += b;
            i++;
            code = false;
            continue;
        }
        FUZZ_CHECK(!code);
        code = true;
        size_t end = out.find('m', i);
        FUZZ_CHECK(end != std::string::npos);
        std::string escape = out.substr(i, end + 1 - i);
        i = end + 1;
        if (escape == "\x1b[0m") {
            FUZZ_CHECK(colour);
            colour = false;
            continue;
        }
        unsigned v[3];
        int n = 0;
        if (c.o.truecolor)
            FUZZ_CHECK(sscanf(escape.c_str(), "\x1b[38;2;%u;%u;%um%n", &v[0], &v[1], &v[2], &n) == 3 &&
                       (size_t)n == escape.size() && v[0] < 256 && v[1] < 256 && v[2] < 256);
        else
            FUZZ_CHECK(sscanf(escape.c_str(), "\x1b[38;5;%um%n", &v[0], &n) == 1 &&
                       (size_t)n == escape.size() && v[0] >= 16 && v[0] < 256);
        colour = true;
    }
    FUZZ_CHECK(!colour);
    return plain;
}

void checktext(const Case &c, const std::string &text, const std::string &out)
{
    if (!c.coloured) {
        FUZZ_CHECK(out == text);
        return;
    }
    if (text.find('\x1b') == std::string::npos)
        FUZZ_CHECK(stripcodes(c, out) == text);
}

// ---- Markup ----

// A cell as read back: what it shows and its colour ("" for none).
struct Shown {
    std::string text, colour;
};

// Appends the characters of a text node as cells of the last row, or
// starts a new row at each '\n' (HTML; SVG rows have none).
void addtext(std::vector<std::vector<Shown>> &rows, const char *text, const std::string &colour)
{
    std::string s = text;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\n') {
            FUZZ_CHECK(colour.empty());
            rows.emplace_back();
            i++;
            continue;
        }
        size_t n = 1;
        FUZZ_CHECK(decode(s, i, &n) >= 0);  // the parser hands on only UTF-8
        if (rows.empty())
            rows.emplace_back();
        rows.back().push_back({s.substr(i, n), colour});
        i += n;
    }
}

std::string attribute(xmlNodePtr node, const char *name)
{
    xmlChar *v = xmlGetProp(node, (const xmlChar *)name);
    std::string s = v != nullptr ? (const char *)v : "";
    xmlFree(v);
    return s;
}

bool ishexcolour(const std::string &s)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    for (size_t i = 1; i < 7; i++) {
        if (!strchr("0123456789abcdef", s[i]))
            return false;
    }
    return true;
}

// The children of a <pre> or <text>: text, and coloured runs (<span
// style="color:#rrggbb"> or <tspan fill="#rrggbb">) holding only text.
// Neighbouring runs differ in colour, or the runs would not be the longest.
void readruns(xmlNodePtr parent, bool svg, std::vector<std::vector<Shown>> &rows)
{
    std::string previous;  // colour of the run just before, "" after text
    for (xmlNodePtr n = parent->children; n != nullptr; n = n->next) {
        if (n->type == XML_TEXT_NODE) {
            addtext(rows, (const char *)n->content, "");
            previous.clear();
            continue;
        }
        FUZZ_CHECK(n->type == XML_ELEMENT_NODE);
        FUZZ_CHECK(strcmp((const char *)n->name, svg ? "tspan" : "span") == 0);
        std::string colour = svg ? attribute(n, "fill") : attribute(n, "style");
        if (!svg) {
            FUZZ_CHECK(colour.rfind("color:", 0) == 0);
            colour = colour.substr(6);
        }
        FUZZ_CHECK(ishexcolour(colour));
        FUZZ_CHECK(colour != previous);
        FUZZ_CHECK(n->children != nullptr && n->children->next == nullptr &&
                   n->children->type == XML_TEXT_NODE);
        addtext(rows, (const char *)n->children->content, colour);
        previous = colour;
    }
}

// The colour a fraction t of the way from one colour to another, each
// channel rounded to the nearest level, as "#rrggbb".
std::string between(long from, long to, double t)
{
    char hex[8];
    long channels[3];
    for (int i = 0; i < 3; i++) {
        int shift = 16 - 8 * i;
        double a = (double)(from >> shift & 0xFF), b = (double)(to >> shift & 0xFF);
        channels[i] = lround(a + (b - a) * t);
    }
    snprintf(hex, sizeof hex, "#%02lx%02lx%02lx", channels[0], channels[1], channels[2]);
    return hex;
}

// Rows read back against the rows given: the same cells, coloured as the
// gradient has them.
void checkcells(const Case &c, const std::vector<std::string> &rows,
                const std::vector<std::vector<Shown>> &shown)
{
    FUZZ_CHECK(shown.size() == rows.size());
    size_t first = 0;
    for (size_t height : c.groups) {
        // position (column, or row for a vertical gradient) -> colour
        std::map<size_t, std::string> colours;
        for (size_t r = first; r < rows.size() && r < first + height; r++) {
            std::vector<Cell> cells = cellsof(rows[r]);
            FUZZ_CHECK(shown[r].size() == cells.size());
            for (size_t k = 0; k < cells.size(); k++) {
                const Shown &s = shown[r][k];
                FUZZ_CHECK(s.text == cells[k].shown);
                FUZZ_CHECK(s.colour.empty() == !(c.coloured && cells[k].visible));
                if (s.colour.empty())
                    continue;
                auto got = colours.emplace(c.o.vertical ? r - first : k, s.colour);
                FUZZ_CHECK(got.first->second == s.colour);
            }
        }
        if (c.colours->first != nullptr && !colours.empty()) {
            FUZZ_CHECK(colours.begin()->second == c.colours->first);
            if (colours.size() > 1)
                FUZZ_CHECK(colours.rbegin()->second == c.colours->last);
        }
        if (c.colours->from >= 0 && !colours.empty()) {
            double lo = (double)colours.begin()->first, hi = (double)colours.rbegin()->first;
            for (const auto &at : colours)
                FUZZ_CHECK(at.second == between(c.colours->from, c.colours->to,
                                                hi > lo ? ((double)at.first - lo) / (hi - lo) : 0));
        }
        first += height;
    }
    FUZZ_CHECK(first == rows.size());
}

// Any message of the parser fails the check.
void parsererror(void *, xmlErrorPtr error)
{
    fprintf(stderr, "libxml2: line %d: %s", error->line, error->message);
    fuzz_fail(__FILE__, __LINE__, "the parser reports no error");
}

xmlNodePtr child(xmlNodePtr parent, const char *name)
{
    for (xmlNodePtr n = parent->children; n != nullptr; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && strcmp((const char *)n->name, name) == 0)
            return n;
    }
    return nullptr;
}

void checkhtml(const Case &c, const std::string &text, const std::vector<std::string> &rows,
               const std::string &out)
{
    bool whole = c.o.format == TVL_FORMAT_HTML;
    FUZZ_CHECK(out.rfind(whole ? "<!DOCTYPE html>\n" : "<pre ", 0) == 0);
    htmlDocPtr doc = htmlReadMemory(out.data(), (int)out.size(), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED);
    FUZZ_CHECK(doc != nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr pre = root;
    if (whole) {
        xmlNodePtr body = child(root, "body");
        FUZZ_CHECK(body != nullptr);
        pre = child(body, "pre");
    }
    FUZZ_CHECK(pre != nullptr && strcmp((const char *)pre->name, "pre") == 0);
    std::vector<std::vector<Shown>> shown(1);
    readruns(pre, false, shown);
    // The newline after <pre> starts no row of the banner: a browser
    // drops it; libxml2 keeps it as text, and nothing may come before it.
    FUZZ_CHECK(shown.size() > 1 && shown[0].empty());
    shown.erase(shown.begin());
    // The '\n' that ends the last row starts none either.
    if (text.empty() || text.back() == '\n') {
        FUZZ_CHECK(shown.back().empty());
        shown.pop_back();
    }
    checkcells(c, rows, shown);
    xmlFreeDoc(doc);
}

// A <rect> of a block element, in eighths of a cell: x0..x1 across the
// row, y0..y1 down the row it lies in.
struct Rect {
    size_t row;
    long x0, x1, y0, y1;
    std::string fill;  // "" the page's ink
    int shade;         // 4 solid, 1..3 quarters of opacity
};

// A length in eighths of `unit` pixels past `offset`, which must be a whole
// number of them.
long eighths(const std::string &value, double offset, double unit)
{
    FUZZ_CHECK(!value.empty());
    char *end;
    double v = strtod(value.c_str(), &end);
    FUZZ_CHECK(*end == '\0');
    double e = (v - offset) * 8 / unit;
    long n = lround(e);
    FUZZ_CHECK(fabs(e - (double)n) < 1e-6);
    return n;
}

Rect readrect(xmlNodePtr t, size_t row)
{
    Rect r;
    r.row = row;
    r.x0 = eighths(attribute(t, "x"), 9, 9);
    r.x1 = r.x0 + eighths(attribute(t, "width"), 0, 9);
    r.y0 = eighths(attribute(t, "y"), 9, 18) - (long)row * 8;
    r.y1 = r.y0 + eighths(attribute(t, "height"), 0, 18);
    FUZZ_CHECK(r.x0 >= 0 && r.x1 > r.x0 && r.y0 >= 0 && r.y1 > r.y0 && r.y1 <= 8);
    r.fill = attribute(t, "fill");
    FUZZ_CHECK(r.fill.empty() || ishexcolour(r.fill));
    std::string opacity = attribute(t, "fill-opacity");
    r.shade = opacity.empty()       ? 4
              : opacity == "0.25" ? 1
              : opacity == "0.5"  ? 2
              : opacity == "0.75" ? 3
                                  : 0;
    FUZZ_CHECK(r.shade != 0);
    FUZZ_CHECK(attribute(t, "shape-rendering") == "crispEdges");
    return r;
}

// The rectangles against the block elements of the rows: unit by unit on
// the grid of eighths, what they cover is what the cells fill, coloured
// when colours apply; no two overlap, and no two that one could draw lie
// side by side.
void checkrects(const Case &c, const std::vector<std::string> &rows, const std::vector<Rect> &rects)
{
    std::map<std::tuple<size_t, long, long>, std::pair<std::string, int>> covered;
    for (const Rect &r : rects) {
        for (long x = r.x0; x < r.x1; x++) {
            for (long y = r.y0; y < r.y1; y++)
                FUZZ_CHECK(covered.emplace(std::make_tuple(r.row, x, y),
                                           std::make_pair(r.fill, r.shade)).second);
        }
        for (const Rect &o : rects)
            FUZZ_CHECK(!(o.row == r.row && o.y0 == r.y0 && o.y1 == r.y1 && o.fill == r.fill &&
                         o.shade == r.shade && o.x0 == r.x1));
    }
    size_t expected = 0;
    for (size_t row = 0; row < rows.size(); row++) {
        const std::string &text = rows[row];
        size_t k = 0;
        for (size_t i = 0; i < text.size(); k++) {
            size_t n = 1;
            long cp = decode(text, i, &n);
            i += n;
            if (!isblock(cp))
                continue;
            for (int ux = 0; ux < 8; ux++) {
                for (int uy = 0; uy < 8; uy++) {
                    int f = fills(cp, ux, uy);
                    if (f == 0)
                        continue;
                    expected++;
                    auto at = covered.find(std::make_tuple(row, (long)k * 8 + ux, (long)uy));
                    FUZZ_CHECK(at != covered.end());
                    FUZZ_CHECK(at->second.second == f);
                    FUZZ_CHECK(at->second.first.empty() == !c.coloured);
                }
            }
        }
    }
    FUZZ_CHECK(expected == covered.size());
}

void checksvg(const Case &c, const std::vector<std::string> &rows, const std::string &out)
{
    FUZZ_CHECK(out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) == 0);
    xmlDocPtr doc = xmlReadMemory(out.data(), (int)out.size(), "banner.svg", nullptr,
                                  XML_PARSE_NONET);
    FUZZ_CHECK(doc != nullptr);
    xmlNodePtr svg = xmlDocGetRootElement(doc);
    FUZZ_CHECK(svg != nullptr && strcmp((const char *)svg->name, "svg") == 0);
    size_t columns = 0;
    for (const std::string &row : rows)
        columns = cellsof(row).size() > columns ? cellsof(row).size() : columns;
    FUZZ_CHECK(attribute(svg, "width") == std::to_string(columns * 9 + 18));
    FUZZ_CHECK(attribute(svg, "height") == std::to_string(rows.size() * 18 + 18));
    xmlNodePtr g = child(svg, "g");
    FUZZ_CHECK(g != nullptr);
    std::vector<std::vector<Shown>> shown;
    std::vector<Rect> rects;
    for (xmlNodePtr t = g->children; t != nullptr; t = t->next) {
        if (t->type == XML_TEXT_NODE) {  // the newline between two elements
            FUZZ_CHECK(strcmp((const char *)t->content, "\n") == 0);
            continue;
        }
        FUZZ_CHECK(t->type == XML_ELEMENT_NODE);
        if (strcmp((const char *)t->name, "rect") == 0) {
            // A row's rectangles come just before its <text>.
            rects.push_back(readrect(t, shown.size()));
            continue;
        }
        FUZZ_CHECK(strcmp((const char *)t->name, "text") == 0);
        size_t r = shown.size();
        FUZZ_CHECK(r < rows.size());
        FUZZ_CHECK(attribute(t, "y") == std::to_string(9 + r * 18 + 14));
        size_t cells = cellsof(rows[r]).size();
        FUZZ_CHECK(attribute(t, "textLength") == (cells > 0 ? std::to_string(cells * 9) : ""));
        xmlChar *space = xmlGetNsProp(t, (const xmlChar *)"space", XML_XML_NAMESPACE);
        FUZZ_CHECK(space != nullptr && strcmp((const char *)space, "preserve") == 0);
        xmlFree(space);
        std::vector<std::vector<Shown>> one(1);
        readruns(t, true, one);
        FUZZ_CHECK(one.size() == 1);
        shown.push_back(one[0]);
    }
    FUZZ_CHECK(rects.empty() || rects.back().row < shown.size());
    checkrects(c, rows, rects);
    // The text holds each block element as a plain space, and its
    // rectangles (one colour to a cell) show it: the character goes back
    // in with their colour, so that the cells are checked as one row.
    std::map<std::pair<size_t, long>, std::string> fills;
    for (const Rect &r : rects) {
        for (long x = r.x0; x < r.x1; x++) {
            auto got = fills.emplace(std::make_pair(r.row, x / 8), r.fill);
            FUZZ_CHECK(got.first->second == r.fill);
        }
    }
    for (size_t r = 0; r < shown.size(); r++) {
        std::vector<Cell> cells = cellsof(rows[r]);
        for (size_t k = 0; k < cells.size() && k < shown[r].size(); k++) {
            size_t n;
            if (!isblock(decode(cells[k].shown, 0, &n)))
                continue;
            FUZZ_CHECK(shown[r][k].text == " " && shown[r][k].colour.empty());
            shown[r][k] = {cells[k].shown, fills.at(std::make_pair(r, (long)k))};
        }
    }
    checkcells(c, rows, shown);
    xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (tvl_palette_read(kPaletteLine, sizeof kPaletteLine - 1, 1, -1, &kPalette, nullptr, nullptr,
                         0) != TVL_PALETTE_OK)
        fuzz_fail(__FILE__, __LINE__, "the palette reads");
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, parsererror);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Case c = readcase(data, size);
    std::string text(reinterpret_cast<const char *>(data) + (size < 4 ? size : 4),
                     size < 4 ? 0 : size - 4);

    char error[TVL_FORMAT_ERROR_SIZE] = "";
    size_t length = 0;
    char *out = tvl_format(text.data(), text.size(), &c.o, &length, error, sizeof error);
    if (c.coloured && c.colours->bad) {
        // Refused, with one line that names the value, by both ways in.
        FUZZ_CHECK(out == nullptr && error[0] != '\0' && strchr(error, '\n') == nullptr);
        char again[TVL_FORMAT_ERROR_SIZE] = "";
        Sink sink;
        FUZZ_CHECK(tvl_formatter_open(&c.o, collect, &sink, again, sizeof again) == nullptr);
        FUZZ_CHECK(strcmp(error, again) == 0);
        return 0;
    }
    FUZZ_CHECK(out != nullptr && out[length] == '\0');
    std::string whole(out, length);
    free(out);

    // The head of a document: up to the end of its first line that opens
    // the rows (the <pre> start tag; SVG's is written only at the end).
    size_t headrows = 0;
    if (c.o.format == TVL_FORMAT_HTML || c.o.format == TVL_FORMAT_HTML_FRAGMENT) {
        size_t pre = whole.find("<pre ");
        FUZZ_CHECK(pre != std::string::npos);
        headrows = countnewlines(whole.substr(0, whole.find('\n', pre) + 1));
    }
    FUZZ_CHECK(streamed(c, text, headrows) == whole);

    std::string shown = prepared(c, text, &c.groups);
    std::vector<std::string> rows = rowsof(shown);
    switch (c.o.format) {
    case TVL_FORMAT_TEXT: checktext(c, shown, whole); break;
    case TVL_FORMAT_HTML:
    case TVL_FORMAT_HTML_FRAGMENT: checkhtml(c, shown, rows, whole); break;
    default: checksvg(c, rows, whole); break;
    }
    return 0;
}
