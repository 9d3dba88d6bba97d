// tvg_write.cpp: the .tvg half of the converter. It chooses the glyphs the
// options keep, the rows of the font and the glyph drawn for missing codes,
// works out the size of the font before drawing anything (so a font beyond
// Options.maxoutput is refused before memory is spent on it), and then
// draws every glyph into one buffer of that size.
//
// All cells share one grid of pixel rows: from the highest row that any
// glyph written inks down to the lowest. Rows of the FONTBOUNDINGBOX that no
// glyph inks are left out, at the top and at the bottom alike, so the
// baseline stays where it is among the rows that remain; a font converted
// from a kind that gives a line its ascent and descent (an outline font)
// keeps those rows as well. Horizontally a cell spans the glyph's advance
// width (DWIDTH), widened to take in its ink.
#include "bdf2tvg.h"

#include <algorithm>
#include <cstdio>

namespace {

[[noreturn]] void fail(int line, const std::string &what)
{
    throw BadInput{line, what};
}

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

// The characters of the half style for the four top/bottom pairs of pixels.
// A lit top pixel alone is '"' and a lit bottom one alone '_': each keeps its
// ink at its own edge of the cell, so it touches the cell above or below it
// where the stroke goes on, and '_' runs on into its neighbours as a line. A
// diagonal becomes steps of '"' and '_'. Both lit are the fill character,
// which the strokes of two pixels' height pass through.
const char kTopOnly = '"';
const char kBottomOnly = '_';

// The quadrant style's characters for the sixteen ways a 2x2 block of
// pixels is lit, by the bits upper left 1, upper right 2, lower left 4,
// lower right 8; 15, all four, is the fill character. Each stand-in keeps
// its ink where the pixels are: the marks ` ' , . in their corners, the
// halves as '"' '_' '[' ']', the diagonals as '\' and '/', and three
// quadrants as the letters and digit whose strokes take the same corner
// away (F 7 L J).
const char kQuadrants[16] = {' ', '`', '\'', '"', ',', '[', '/', 'F',
                             '.', '\\', ']', '7', '_', 'L', 'J', 0};

// What each character means in a terminal that shows Unicode: the block
// element of the same pixels, indexed as kQuadrants.
const char *const kQuadrantBlocks[16] = {
    "", "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588"};

// y counts up from the baseline, as in BDF: the rows of a cell run from top
// (the highest y) down to bottom.
struct Grid {
    int top, bottom; // y of the highest and the lowest pixel row of a cell
};

// A cell as it is drawn: a glyph's pixels, or the outline of a box for the
// mark of a font that names no DEFAULT_CHAR.
struct Cell {
    int left = 0, width = 0;
    int line = 0;                 // the BDF line it comes from
    const Font *font = nullptr;
    const Glyph *glyph = nullptr; // null: the box
    int boxright = 0, boxlow = 0, boxhigh = 0; // the box's last column and rows

    bool pixel(int x, int y) const
    {
        if (glyph != nullptr)
            return inked(*font, *glyph, x, y);
        bool inside = x >= 0 && x <= boxright && y >= boxlow && y <= boxhigh;
        return inside && (x == 0 || x == boxright || y == boxlow || y == boxhigh);
    }
};

Cell cellof(const Font &font, const Glyph &g)
{
    if (g.width > kMaxWidth)
        fail(g.line, "glyph " + quoted(glyphname(font, g)) + " is " + std::to_string(g.width) +
                         " columns wide; a font row holds at most " + std::to_string(kMaxWidth));
    Cell c;
    c.left = g.left;
    c.width = g.width;
    c.line = g.line;
    c.font = &font;
    c.glyph = &g;
    return c;
}

// The mark for codes the font lacks, when the font declares no DEFAULT_CHAR:
// the outline of a box one column narrower than the FONTBOUNDINGBOX, but no
// wider than the widest glyph written and at least 3, from the top of the
// grid down to the baseline, or over the whole grid where the baseline lies
// outside it.
Cell boxcell(const Font &font, const Grid &grid, int widest)
{
    int width = std::min(font.bw - 1, std::min(widest, kMaxWidth - 1));
    width = std::max(width, 3);
    Cell c;
    c.width = width + 1;
    c.line = font.bboxline;
    c.boxright = width - 1;
    c.boxhigh = grid.top;
    c.boxlow = grid.top >= 0 && grid.bottom < 0 ? 0 : grid.bottom;
    return c;
}

// The y of the upper pixel row of each output row. Half-style rows pair an
// odd y with the even one below it, so the baseline falls between two
// output rows and the feet of the letters are drawn by '_'.
std::vector<int> rowtops(const Grid &grid, Style style)
{
    std::vector<int> tops;
    if (style == FULL) {
        for (int y = grid.top; y >= grid.bottom; y--)
            tops.push_back(y);
    } else {
        int y = grid.top % 2 != 0 ? grid.top : grid.top + 1;
        for (; y >= grid.bottom; y -= 2)
            tops.push_back(y);
    }
    return tops;
}

struct Ink {
    char fill, hardblank, endmark;
};

// The columns of a cell in the style: the quadrant style takes two pixels
// to a column, the last one half blank when the cell is odd.
int columns(const Cell &cell, Style style)
{
    return style == QUADRANT ? (cell.width + 1) / 2 : cell.width;
}

// The character of the cell's column whose (left) pixel is x, in the row
// whose upper pixel row is y.
char inkat(const Cell &cell, int x, int y, Style style, const Ink &ink)
{
    bool upper = cell.pixel(x, y);
    if (style == FULL)
        return upper ? ink.fill : ' ';
    bool lower = cell.pixel(x, y - 1);
    if (style == HALF)
        return upper && lower ? ink.fill : upper ? kTopOnly : lower ? kBottomOnly : ' ';
    bool right = x + 1 < cell.left + cell.width;
    int bits = upper | (right && cell.pixel(x + 1, y)) << 1 | lower << 2 |
               (right && cell.pixel(x + 1, y - 1)) << 3;
    return bits == 15 ? ink.fill : kQuadrants[bits];
}

// The rows of one cell with their end marks, appended to out.
void drawcell(std::string &out, const Cell &cell, const std::vector<int> &tops, Style style,
              const Ink &ink)
{
    size_t start = out.size();
    bool blank = true;
    int step = style == QUADRANT ? 2 : 1;
    for (int y : tops) {
        for (int x = cell.left; x < cell.left + cell.width; x += step) {
            char c = inkat(cell, x, y, style, ink);
            blank = blank && c == ' ';
            out += c;
        }
        out += ink.endmark;
        if (y == tops.back())
            out += ink.endmark;
        out += '\n';
    }
    // A glyph with no ink (the space and its kin) is drawn with hardblanks,
    // so it keeps its width whatever layout the user chooses.
    if (blank)
        for (size_t i = start; i < out.size(); i++)
            if (out[i] == ' ')
                out[i] = ink.hardblank;
}

// The bytes drawcell appends for the cell.
size_t cellbytes(const Cell &cell, size_t rows, Style style)
{
    return rows * ((size_t)columns(cell, style) + 2) + 1;
}

// A character that none of `used` is.
char pick(const char *candidates, const std::string &used)
{
    for (const char *c = candidates; *c; c++)
        if (used.find(*c) == std::string::npos)
            return *c;
    return candidates[0];
}

std::string basename(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string &path)
{
    std::string base = basename(path);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The comment lines: a one-line description first (font listings show it),
// then where the glyphs come from, the source's copyright and licence
// properties, the caller's own lines and the options used.
std::vector<std::string> commentlines(const Font &font, const Options &opt, size_t glyphcount)
{
    std::vector<std::string> lines;
    std::string style = stylename(opt.style);
    lines.push_back(!opt.title.empty()
                        ? opt.title
                        : stem(font.file) + ": " + font.fontname + ", " + style + " style");
    if (!font.origin.empty()) {
        lines.insert(lines.end(), font.origin.begin(), font.origin.end());
    } else {
        lines.push_back("Converted from the BDF font " + font.fontname + " (" + basename(font.file) +
                        "), " + std::to_string(glyphcount) + " glyphs.");
        bool any = false;
        for (const Property &p : font.properties)
            if (p.name == "COPYRIGHT" || p.name == "NOTICE" || p.name.find("LICEN") != std::string::npos) {
                lines.push_back("BDF property " + p.name + ": " + p.value);
                any = true;
            }
        if (!any)
            lines.push_back("The BDF has no COPYRIGHT, NOTICE or licence property.");
    }
    for (const std::string &c : opt.comments)
        lines.push_back(c);
    for (std::string &l : lines)
        l = cleantext(l);
    // The palette line is written whole after the cleaning, which would keep
    // it as it is anyway: its characters are block elements.
    lines.push_back(paletteline(opt));
    lines.push_back(cleantext("Options: " + opt.used));
    return lines;
}

// The font's own DEFAULT_CHAR glyph, whatever the ranges keep, when it has
// one; else null.
const Glyph *defaultglyph(const Font &font)
{
    const Property *dc = findproperty(font, "DEFAULT_CHAR");
    if (dc == nullptr || dc->value.empty())
        return nullptr;
    char *end;
    long code = strtol(dc->value.c_str(), &end, 10);
    if (*end != '\0' || code < 0)
        return nullptr;
    const Glyph *found = nullptr;
    for (const Glyph &g : font.glyphs)
        if (g.code == code)
            found = &g;
    return found;
}

// The rows that the glyphs written ink: the kept glyphs and the font's
// DEFAULT_CHAR glyph, which is the mark. False when no kept glyph has ink,
// so that the font would be nothing but marks.
bool inkedrows(const std::vector<std::pair<long, const Glyph *>> &kept, const Glyph *dg, Grid *grid)
{
    bool any = false;
    auto take = [&](const Glyph &g) {
        if (g.inkh == 0)
            return;
        int top = g.inky + g.inkh - 1;
        grid->top = any && grid->top > top ? grid->top : top;
        grid->bottom = any && grid->bottom < g.inky ? grid->bottom : g.inky;
        any = true;
    };
    for (const auto &k : kept)
        take(*k.second);
    bool keptink = any;
    if (dg != nullptr)
        take(*dg);
    return keptink;
}

// One glyph of the font as it is laid out: the code line that tags it
// (empty for the required glyphs, which go by their place) and its cell.
struct Entry {
    std::string codeline;
    Cell cell;
};

// The glyphs in the order they are written.
std::vector<Entry> layout(const Font &font, const Options &opt, const Grid &grid,
                          size_t *glyphcount)
{
    std::vector<std::pair<long, const Glyph *>> kept = keptglyphs(font, opt);
    const Glyph *dg = defaultglyph(font);
    int widest = 0;
    for (const auto &k : kept)
        widest = std::max(widest, k.second->width);
    Cell mark = dg != nullptr ? cellof(font, *dg) : boxcell(font, grid, widest);
    std::vector<Entry> entries;
    std::vector<long> required = requiredcodes();
    for (long code : required) {
        auto it = std::lower_bound(kept.begin(), kept.end(), std::make_pair(code, (const Glyph *)nullptr));
        bool have = it != kept.end() && it->first == code;
        entries.push_back({"", have ? cellof(font, *it->second) : mark});
    }
    entries.push_back({"0 replacement mark\n", mark});
    std::vector<long> sortedrequired = required;
    std::sort(sortedrequired.begin(), sortedrequired.end());
    size_t others = 0;
    for (const auto &k : kept) {
        if (k.first == 0 || std::binary_search(sortedrequired.begin(), sortedrequired.end(), k.first))
            continue;
        // Code lines are the bare decimal code: in a font of thousands of
        // glyphs they are a tenth of the bytes, and a smaller font is a
        // faster load (a zipped font of up to 256 KiB is decoded into memory
        // rather than into a temporary file).
        entries.push_back({std::to_string(k.first) + "\n", cellof(font, *k.second)});
        others++;
    }
    *glyphcount = required.size() + 1 + others;
    return entries;
}

std::string mebibytes(size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

} // namespace

bool inranges(const Options &opt, long code)
{
    if (opt.ranges.empty())
        return true;
    for (const auto &r : opt.ranges)
        if (code >= r.first && code <= r.second)
            return true;
    return false;
}

std::string stylename(Style style)
{
    return style == FULL ? "full" : style == HALF ? "half" : "quadrant";
}

std::string stylecharacters(Style style)
{
    if (style == HALF)
        return std::string(1, kTopOnly) + kBottomOnly;
    if (style == QUADRANT)
        return std::string(kQuadrants + 1, 14);
    return "";
}

std::string paletteline(const Options &opt)
{
    std::string line = "palette:";
    if (opt.style == HALF)
        line += std::string(" ") + kTopOnly + "=\u2580 " + kBottomOnly + "=\u2584";
    if (opt.style == QUADRANT)
        for (int bits = 1; bits < 15; bits++)
            line += std::string(" ") + kQuadrants[bits] + "=" + kQuadrantBlocks[bits];
    return line + " " + opt.fill + "=\u2588";
}

// The engine's own list, so that a converted font carries exactly the
// glyphs the loader takes by their place.
std::vector<long> requiredcodes()
{
    std::vector<long> codes;
    for (int i = 0; i < REQUIRED_GLYPHS; i++)
        codes.push_back((long)requiredcode(i));
    return codes;
}

std::vector<std::pair<long, const Glyph *>> keptglyphs(const Font &font, const Options &opt)
{
    std::vector<std::pair<long, const Glyph *>> kept;
    for (const Glyph &g : font.glyphs)
        if (g.code >= 0 && inranges(opt, g.code))
            kept.push_back({g.code, &g});
    // Stable, so that of the definitions of one code the last stays last.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const std::pair<long, const Glyph *> &a,
                        const std::pair<long, const Glyph *> &b) { return a.first < b.first; });
    std::vector<std::pair<long, const Glyph *>> out;
    for (size_t i = 0; i < kept.size(); i++)
        if (i + 1 == kept.size() || kept[i + 1].first != kept[i].first)
            out.push_back(kept[i]);
    return out;
}

std::string writetvg(const Font &font, const Options &opt)
{
    Grid grid = {0, 0};
    if (!inkedrows(keptglyphs(font, opt), defaultglyph(font), &grid))
        fail(font.bboxline, opt.ranges.empty() ? "no glyph has any ink: nothing to draw"
                                               : "no glyph in the ranges given has any ink: nothing to draw");
    // The rows the font's own metrics give a line, for a font that has
    // them: all of them, from the ascent down to the descent, whatever rows
    // the glyphs ink (which may all lie above the baseline, or below it).
    if (font.ascent > 0 || font.descent > 0) {
        grid.top = std::max(grid.top, font.ascent - 1);
        grid.bottom = std::min(grid.bottom, -font.descent);
    }
    std::vector<int> tops = rowtops(grid, opt.style);
    size_t glyphcount;
    std::vector<Entry> entries = layout(font, opt, grid, &glyphcount);

    std::string used = std::string(1, opt.fill) + stylecharacters(opt.style);
    Ink ink;
    ink.fill = opt.fill;
    ink.hardblank = pick("$%&~^*", used);
    ink.endmark = pick("@#!|", used + ink.hardblank);

    int above = 0;
    for (int y : tops)
        above += (opt.style == FULL ? y : y - 1) >= 0;
    int widest = 0;
    for (const Entry &e : entries)
        widest = std::max(widest, columns(e.cell, opt.style));
    std::vector<std::string> comment = commentlines(font, opt, glyphcount);
    // Full width layout: the short layout value -1 and the full one 0.
    std::string out = "tvg2a" + std::string(1, ink.hardblank) + " " + std::to_string(tops.size()) +
                      " " + std::to_string(above) + " " + std::to_string(widest + 2) + " -1 " +
                      std::to_string(comment.size()) + " 0 0\n";
    for (const std::string &l : comment)
        out += l + "\n";

    size_t size = out.size();
    for (const Entry &e : entries) {
        size += e.codeline.size() + cellbytes(e.cell, tops.size(), opt.style);
        if (size > opt.maxoutput)
            fail(e.cell.line, "the font passes " + mebibytes(opt.maxoutput) +
                                  " at this glyph, the most " + opt.program + " writes");
    }
    out.reserve(size);
    for (const Entry &e : entries) {
        out += e.codeline;
        drawcell(out, e.cell, tops, opt.style, ink);
    }
    return out;
}

// ---- Comment text ----

namespace {

// The length of the UTF-8 sequence at s[i] and its code point, or 0 when
// the bytes there are not one well-formed sequence.
size_t utf8at(const std::string &s, size_t i, long *code)
{
    unsigned char b = (unsigned char)s[i];
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    long c = b & (0x7F >> n);
    for (size_t k = 1; k < n; k++) {
        unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (t & 0x3F);
    }
    static const long kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[n] || c > kMaxUnicode || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *code = c;
    return n;
}

// Marks that change the order or direction in which text is shown.
bool bidicontrol(long c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string cleantext(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        long code;
        size_t n = b >= 0x80 ? utf8at(s, i, &code) : 0;
        if (n > 0) {
            if (!(code >= 0x80 && code <= 0x9F) && !bidicontrol(code))
                out.append(s, i, n);
            i += n;
            continue;
        }
        if (b == '\t')
            out += ' ';
        else if (b >= 0x20 && b != 0x7F && !(b >= 0x80 && b <= 0x9F))
            out += (char)b;
        i++;
    }
    return out;
}
