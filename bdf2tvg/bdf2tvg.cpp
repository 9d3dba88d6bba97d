// bdf2tvg.cpp: turns an X11 bitmap font in BDF 2.1 into a tvl font (.tvg).
//
//   bdf2tvg [options] FONT.bdf > NAME.tvg
//
// The program works in three steps, each a group of functions below: read
// the whole BDF into a font record (every error is found here or while
// drawing, before anything is written), draw each kept glyph as rows of
// characters, and write the .tvg text into a buffer that goes to standard
// output only once it is complete. Bad input is one line "FILE:LINE: what is
// wrong" on standard error and exit status 1, with nothing on standard
// output.
//
// Every glyph cell of the font has the height of FONTBOUNDINGBOX; a glyph's
// bitmap sits in it at the height its BBX offsets give, so all glyphs share
// the font's baseline. Horizontally a cell spans the glyph's advance width
// (DWIDTH), widened to take in any pixel that falls outside it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- Limits ----

// The loader reads a glyph row of at most 255 characters including its line
// end, and the widest row ends in two end marks: 252 columns of picture.
const int kMaxWidth = 252;
// A bound on every size a BDF declares, far above any bitmap font, so that
// a corrupt number cannot ask for gigabytes.
const int kMaxPixels = 4096;
const long kMaxUnicode = 0x10FFFF;

// The required glyphs of a .tvg come first, in this order: the printable
// ASCII codes, then the seven codes of the German table.
const long kGermanCodes[7] = {196, 214, 220, 228, 246, 252, 223};

std::vector<long> requiredcodes()
{
    std::vector<long> codes;
    for (long c = 32; c <= 126; c++)
        codes.push_back(c);
    codes.insert(codes.end(), kGermanCodes, kGermanCodes + 7);
    return codes;
}

// ---- Errors ----

// Bad input, reported as "FILE:LINE: what"; line 0 means no line.
struct BadInput {
    int line;
    std::string what;
};

[[noreturn]] void fail(int line, const std::string &what)
{
    throw BadInput{line, what};
}

// ---- The font record ----

struct Glyph {
    std::string name; // STARTCHAR's argument
    int line = 0;     // line of STARTCHAR
    long code = -1;   // Unicode scalar value; -1: unencoded, not kept
    int dwidth = 0;   // advance width in pixels
    bool hasdwidth = false;
    int w = 0, h = 0, xoff = 0, yoff = 0; // BBX
    std::vector<std::vector<bool>> bits;  // h rows of w pixels, top row first
};

struct Property {
    std::string name, value; // value unquoted
    int line;
};

enum Charset { UNICODE, LATIN1 };

struct Font {
    std::string file;       // as named on the command line
    std::string fontname;   // FONT's argument
    bool hasbbox = false;
    int bw = 0, bh = 0, bx = 0, by = 0; // FONTBOUNDINGBOX
    int dwidth = 0;                     // font-wide DWIDTH, when given
    bool hasdwidth = false;
    Charset charset = UNICODE;
    std::vector<Property> properties;
    std::vector<Glyph> glyphs;
};

const Property *findproperty(const Font &font, const char *name)
{
    for (const Property &p : font.properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

// ---- Reading BDF ----

struct Lines {
    std::vector<std::string> text;
    size_t next = 0; // index of the next line to read
    int number() const { return (int)next; } // 1-based number of the line last read
    bool atend() const { return next >= text.size(); }
};

// LF, CR LF and a lone CR all end a line.
Lines splitlines(const std::string &data)
{
    Lines lines;
    std::string line;
    for (size_t i = 0; i < data.size(); i++) {
        char c = data[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                i++;
            lines.text.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.text.push_back(line);
    return lines;
}

bool isblank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isblank(line[i]))
            i++;
        size_t start = i;
        while (i < line.size() && !isblank(line[i]))
            i++;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// What follows the keyword, without surrounding blanks.
std::string argument(const std::string &line)
{
    size_t i = 0;
    while (i < line.size() && isblank(line[i]))
        i++;
    while (i < line.size() && !isblank(line[i]))
        i++;
    while (i < line.size() && isblank(line[i]))
        i++;
    size_t end = line.size();
    while (end > i && isblank(line[end - 1]))
        end--;
    return line.substr(i, end - i);
}

// A property value: a string in double quotes, in which "" stands for one
// quote, or a bare word or number taken as it is.
std::string unquote(const std::string &value)
{
    if (value.size() < 2 || value[0] != '"')
        return value;
    std::string out;
    for (size_t i = 1; i < value.size(); i++) {
        if (value[i] == '"') {
            if (i + 1 < value.size() && value[i + 1] == '"')
                i++;
            else
                break;
        }
        out += value[i];
    }
    return out;
}

bool parselong(const std::string &text, long *value)
{
    if (text.empty())
        return false;
    char *end;
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

// The integers after a keyword: `count` of them, each within +-kMaxPixels.
std::vector<int> sizes(const std::vector<std::string> &w, size_t count, int line)
{
    std::vector<int> out;
    for (size_t i = 1; i <= count; i++) {
        long v;
        if (i >= w.size() || !parselong(w[i], &v))
            fail(line, w[0] + " needs " + std::to_string(count) + " integers");
        if (v < -kMaxPixels || v > kMaxPixels)
            fail(line, w[0] + " value " + w[i] + " is out of range");
        out.push_back((int)v);
    }
    return out;
}

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// Codes are kept as Unicode scalar values; only registries whose codes are
// Unicode ones (ISO10646, and ISO8859-1, which is its first 256) can be
// taken over. A font that names no registry is taken as Unicode.
void choosecharset(Font &font)
{
    const Property *reg = findproperty(font, "CHARSET_REGISTRY");
    const Property *enc = findproperty(font, "CHARSET_ENCODING");
    if (reg == nullptr)
        return;
    std::string r = upper(reg->value), e = enc ? upper(enc->value) : "";
    if (r == "ISO10646")
        font.charset = UNICODE;
    else if (r == "ISO8859" && e == "1")
        font.charset = LATIN1;
    else
        fail(reg->line, "CHARSET_REGISTRY " + quoted(reg->value) + " CHARSET_ENCODING " +
                            quoted(enc ? enc->value : "") +
                            " does not map to Unicode (ISO10646 and ISO8859-1 do)");
}

void readproperties(Font &font, Lines &lines)
{
    while (!lines.atend()) {
        const std::string &line = lines.text[lines.next++];
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "ENDPROPERTIES") {
            choosecharset(font);
            return;
        }
        font.properties.push_back({w[0], unquote(argument(line)), lines.number()});
    }
    fail(lines.number(), "missing ENDPROPERTIES");
}

// ENCODING n, or ENCODING -1 m for a glyph outside the font's encoding,
// which is not kept.
long readencoding(const Font &font, const std::vector<std::string> &w, int line)
{
    long code;
    if (w.size() < 2 || !parselong(w[1], &code)) {
        // A well-formed integer that parselong refuses is too large for it.
        bool digits = w.size() >= 2 && w[1].find_first_not_of("0123456789", w[1][0] == '-') ==
                                           std::string::npos && w[1].size() > (w[1][0] == '-');
        fail(line, digits ? "ENCODING " + w[1] + " is out of range" : "ENCODING needs an integer");
    }
    if (code == -1)
        return -1;
    long limit = font.charset == LATIN1 ? 255 : kMaxUnicode;
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (code < 0 || code > limit || surrogate)
        fail(line, "ENCODING " + w[1] + " is out of range (" +
                       (font.charset == LATIN1 ? "0 to 255 in an ISO8859-1 font"
                                               : "a Unicode scalar value, 0 to 0x10FFFF") +
                       ")");
    return code;
}

void checkbbx(const Font &font, const Glyph &g, int line)
{
    if (g.w < 0 || g.h < 0)
        fail(line, "BBX has a negative size");
    if (g.xoff < font.bx || g.yoff < font.by || g.xoff + g.w > font.bx + font.bw ||
        g.yoff + g.h > font.by + font.bh)
        fail(line, "BBX " + std::to_string(g.w) + " " + std::to_string(g.h) + " " +
                       std::to_string(g.xoff) + " " + std::to_string(g.yoff) +
                       " reaches beyond the FONTBOUNDINGBOX");
}

int hexvalue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One BITMAP row: hexadecimal bytes, most significant bit leftmost, padded
// to a whole byte. A short row is padded with blank pixels; a row that is
// longer than its BBX width needs, or that sets a pixel beyond it, is wrong.
std::vector<bool> readrow(const std::string &line, int width, int number)
{
    std::string hex = argument("x " + line);
    if (hex.empty())
        fail(number, "empty BITMAP row");
    for (char c : hex)
        if (hexvalue(c) < 0)
            fail(number, "BITMAP row " + quoted(hex) + " is not hexadecimal");
    size_t allowed = 2 * (size_t)((width + 7) / 8 > 0 ? (width + 7) / 8 : 1);
    if (hex.size() > allowed)
        fail(number, "BITMAP row " + quoted(hex) + " is wider than its BBX width " +
                         std::to_string(width));
    std::vector<bool> bits(width, false);
    for (size_t d = 0; d < hex.size(); d++) {
        int v = hexvalue(hex[d]);
        for (int b = 0; b < 4; b++) {
            if (!(v & (8 >> b)))
                continue;
            size_t x = d * 4 + (size_t)b;
            if (x >= (size_t)width)
                fail(number, "BITMAP row " + quoted(hex) + " sets pixels beyond its BBX width " +
                                 std::to_string(width));
            bits[x] = true;
        }
    }
    return bits;
}

bool endsglyph(const std::string &keyword)
{
    return keyword == "STARTCHAR" || keyword == "ENDFONT";
}

[[noreturn]] void missingendchar(const Glyph &g, int line)
{
    fail(line, "missing ENDCHAR of glyph " + quoted(g.name) + " (STARTCHAR on line " +
                   std::to_string(g.line) + ")");
}

// The rows after BITMAP, up to ENDCHAR.
void readbitmap(const Glyph &g, Lines &lines, std::vector<std::vector<bool>> &bits)
{
    while (!lines.atend()) {
        const std::string &line = lines.text[lines.next++];
        std::vector<std::string> w = words(line);
        if (!w.empty() && w[0] == "ENDCHAR") {
            if ((int)bits.size() != g.h)
                fail(lines.number(), "glyph " + quoted(g.name) + " has " +
                                         std::to_string(bits.size()) +
                                         " BITMAP rows, its BBX height is " + std::to_string(g.h));
            return;
        }
        if (!w.empty() && endsglyph(w[0]))
            missingendchar(g, lines.number());
        if ((int)bits.size() == g.h)
            fail(lines.number(), "more BITMAP rows than the BBX height " + std::to_string(g.h));
        bits.push_back(readrow(line, g.w, lines.number()));
    }
    missingendchar(g, lines.number());
}

// From the line after STARTCHAR to ENDCHAR.
Glyph readglyph(const Font &font, Lines &lines, const std::string &name)
{
    Glyph g;
    g.name = name;
    g.line = lines.number();
    bool hasencoding = false, hasbbx = false;
    while (!lines.atend()) {
        const std::string &line = lines.text[lines.next++];
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        int number = lines.number();
        if (w[0] == "ENCODING") {
            g.code = readencoding(font, w, number);
            hasencoding = true;
        } else if (w[0] == "DWIDTH") {
            g.dwidth = sizes(w, 2, number)[0];
            g.hasdwidth = true;
        } else if (w[0] == "BBX") {
            std::vector<int> v = sizes(w, 4, number);
            g.w = v[0], g.h = v[1], g.xoff = v[2], g.yoff = v[3];
            checkbbx(font, g, number);
            hasbbx = true;
        } else if (w[0] == "BITMAP" || w[0] == "ENDCHAR") {
            if (!hasencoding)
                fail(number, "glyph " + quoted(g.name) + " has no ENCODING");
            if (!hasbbx)
                fail(number, "glyph " + quoted(g.name) + " has no BBX");
            if (w[0] == "ENDCHAR") {
                if (g.h != 0)
                    fail(number, "glyph " + quoted(g.name) + " has no BITMAP");
                return g;
            }
            readbitmap(g, lines, g.bits);
            return g;
        } else if (endsglyph(w[0])) {
            missingendchar(g, number);
        }
    }
    missingendchar(g, lines.number());
}

Font readbdf(const std::string &file, const std::string &data)
{
    Font font;
    font.file = file;
    Lines lines = splitlines(data);
    bool started = false;
    while (!lines.atend()) {
        const std::string &line = lines.text[lines.next++];
        std::vector<std::string> w = words(line);
        int number = lines.number();
        if (w.empty() || w[0] == "COMMENT")
            continue;
        if (!started) {
            if (w[0] != "STARTFONT" || w.size() < 2 || w[1].compare(0, 2, "2.") != 0)
                fail(number, "not a BDF 2 font: STARTFONT 2.1 expected");
            started = true;
        } else if (w[0] == "FONT") {
            font.fontname = argument(line);
        } else if (w[0] == "FONTBOUNDINGBOX") {
            std::vector<int> v = sizes(w, 4, number);
            font.bw = v[0], font.bh = v[1], font.bx = v[2], font.by = v[3];
            if (font.bw < 0 || font.bh < 1)
                fail(number, "FONTBOUNDINGBOX needs a width of 0 or more and a height of 1 or more");
            font.hasbbox = true;
        } else if (w[0] == "DWIDTH") {
            font.dwidth = sizes(w, 2, number)[0];
            font.hasdwidth = true;
        } else if (w[0] == "STARTPROPERTIES") {
            readproperties(font, lines);
        } else if (w[0] == "STARTCHAR") {
            if (!font.hasbbox)
                fail(number, "glyph before FONTBOUNDINGBOX");
            font.glyphs.push_back(readglyph(font, lines, argument(line)));
        } else if (w[0] == "ENDFONT") {
            return font;
        }
    }
    if (!started)
        fail(lines.number(), "not a BDF 2 font: STARTFONT 2.1 expected");
    return font;
}

// ---- Drawing ----

enum Style { FULL, HALF };

struct Options {
    Style style = FULL;
    char fill = '#';
    std::vector<std::pair<long, long>> ranges; // inclusive; empty: all codes
    std::string title;                         // first comment line; empty: made up
    std::vector<std::string> comments;         // further comment lines
    std::string used;                          // the options as recorded in the font
};

// The characters of the half style for the four top/bottom pairs of pixels.
// A lit top pixel alone is '"' and a lit bottom one alone '_': each keeps its
// ink at its own edge of the cell, so it touches the cell above or below it
// where the stroke goes on, and '_' runs on into its neighbours as a line. A
// diagonal becomes steps of '"' and '_'. Both lit are the fill character,
// which the strokes of two pixels' height pass through.
const char kTopOnly = '"';
const char kBottomOnly = '_';

// A glyph as it is written: rows of equal length.
typedef std::vector<std::string> Picture;

// The font's pixels as cells on a common grid. y counts up from the
// baseline, as in BDF: the cell's rows run from top (the highest y) down to
// bottom, and its columns from left to left + width - 1.
struct Grid {
    int top, bottom; // y of the highest and the lowest pixel row of a cell
};

Grid fontgrid(const Font &font)
{
    return {font.by + font.bh - 1, font.by};
}

struct Cell {
    int left = 0, width = 0;
    const Glyph *glyph = nullptr;
    bool pixel(int x, int y) const
    {
        const Glyph &g = *glyph;
        int col = x - g.xoff, row = g.yoff + g.h - 1 - y;
        return col >= 0 && col < g.w && row >= 0 && row < g.h && g.bits[row][col];
    }
};

int advance(const Font &font, const Glyph &g)
{
    if (g.hasdwidth)
        return g.dwidth;
    if (font.hasdwidth)
        return font.dwidth;
    return g.xoff + g.w;
}

Cell cellof(const Font &font, const Glyph &g)
{
    Cell c;
    c.glyph = &g;
    int right = advance(font, g);
    if (g.xoff + g.w > right)
        right = g.xoff + g.w;
    c.left = g.xoff < 0 ? g.xoff : 0;
    c.width = right > c.left ? right - c.left : 0;
    if (c.width > kMaxWidth)
        fail(g.line, "glyph " + quoted(g.name) + " is " + std::to_string(c.width) +
                         " columns wide; a font row holds at most " + std::to_string(kMaxWidth));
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
    char fill, hardblank;
};

Picture draw(const Cell &cell, const std::vector<int> &tops, Style style, const Ink &ink)
{
    Picture pic;
    bool blank = true;
    for (int y : tops) {
        std::string row;
        for (int x = cell.left; x < cell.left + cell.width; x++) {
            bool upper = cell.pixel(x, y);
            bool lower = style == HALF && cell.pixel(x, y - 1);
            char c = upper && (lower || style == FULL) ? ink.fill
                     : upper                           ? kTopOnly
                     : lower                           ? kBottomOnly
                                                       : ' ';
            blank = blank && c == ' ';
            row += c;
        }
        pic.push_back(row);
    }
    // A glyph with no ink (the space and its kin) is drawn with hardblanks,
    // so it keeps its width whatever layout the user chooses.
    if (blank)
        for (std::string &row : pic)
            row.assign(row.size(), ink.hardblank);
    return pic;
}

// The mark for codes the font lacks, when the font declares no DEFAULT_CHAR:
// the outline of a box from the top of the cell to the baseline.
Picture drawbox(const Font &font, const std::vector<int> &tops, Style style, const Ink &ink)
{
    Glyph box;
    box.name = "box";
    int width = font.bw > kMaxWidth ? kMaxWidth - 1 : font.bw > 3 ? font.bw - 1 : 3;
    box.w = width;
    box.xoff = 0;
    box.yoff = 0;
    box.h = font.by + font.bh > 3 ? font.by + font.bh : 3;
    for (int r = 0; r < box.h; r++) {
        std::vector<bool> bits(width, r == 0 || r == box.h - 1);
        bits[0] = bits[width - 1] = true;
        box.bits.push_back(bits);
    }
    box.dwidth = width + 1;
    box.hasdwidth = true;
    return draw(cellof(font, box), tops, style, ink);
}

// ---- Writing ----

// Comment text comes from the BDF; control characters would break the
// line structure of the font and are shown as '?'.
std::string printable(const std::string &s)
{
    std::string out = s;
    for (char &c : out)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04lX", code);
    return buf;
}

bool inranges(const Options &opt, long code)
{
    if (opt.ranges.empty())
        return true;
    for (const auto &r : opt.ranges)
        if (code >= r.first && code <= r.second)
            return true;
    return false;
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
// properties verbatim, the caller's own lines and the options used.
std::vector<std::string> commentlines(const Font &font, const Options &opt, size_t glyphcount)
{
    std::vector<std::string> lines;
    std::string style = opt.style == FULL ? "full" : "half";
    lines.push_back(!opt.title.empty()
                        ? opt.title
                        : stem(font.file) + ": " + font.fontname + ", " + style + " style");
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
    for (const std::string &c : opt.comments)
        lines.push_back(c);
    lines.push_back("Options: " + opt.used);
    for (std::string &l : lines)
        l = printable(l);
    return lines;
}

void writepicture(std::string &out, const Picture &pic, char endmark)
{
    for (size_t r = 0; r < pic.size(); r++) {
        out += pic[r];
        out += endmark;
        if (r + 1 == pic.size())
            out += endmark;
        out += '\n';
    }
}

// The glyphs that are written: the last definition of a code wins, as it
// does in the loader.
std::map<long, const Glyph *> keptglyphs(const Font &font, const Options &opt)
{
    std::map<long, const Glyph *> kept;
    for (const Glyph &g : font.glyphs)
        if (g.code >= 0 && inranges(opt, g.code))
            kept[g.code] = &g;
    return kept;
}

// The font's own DEFAULT_CHAR glyph, whatever the ranges keep, when it has
// one; else null.
const Glyph *defaultglyph(const Font &font)
{
    const Property *dc = findproperty(font, "DEFAULT_CHAR");
    long code;
    if (dc == nullptr || !parselong(dc->value, &code))
        return nullptr;
    const Glyph *found = nullptr;
    for (const Glyph &g : font.glyphs)
        if (g.code == code)
            found = &g;
    return found;
}

struct Drawing {
    std::vector<int> tops;
    Style style;
    Ink ink;
    char endmark;
    size_t widest = 0; // longest row drawn
};

Picture drawglyph(const Font &font, const Glyph &g, Drawing &d)
{
    Picture p = draw(cellof(font, g), d.tops, d.style, d.ink);
    if (!p.empty() && p[0].size() > d.widest)
        d.widest = p[0].size();
    return p;
}

// The whole .tvg: header, comment, the required glyphs, the replacement mark
// as code 0, then every other kept glyph in code order. A required code
// that is not kept gets the replacement mark too.
std::string writetvg(const Font &font, const Options &opt)
{
    Drawing d;
    d.tops = rowtops(fontgrid(font), opt.style);
    d.style = opt.style;
    std::string used(1, opt.fill);
    if (opt.style == HALF)
        used += std::string(1, kTopOnly) + kBottomOnly;
    d.ink = {opt.fill, pick("$%&~^*", used)};
    d.endmark = pick("@#!|", used + d.ink.hardblank);

    std::map<long, const Glyph *> kept = keptglyphs(font, opt);
    const Glyph *dg = defaultglyph(font);
    Picture mark = dg != nullptr ? drawglyph(font, *dg, d) : drawbox(font, d.tops, d.style, d.ink);
    if (!mark.empty() && mark[0].size() > d.widest)
        d.widest = mark[0].size();

    std::string body;
    std::vector<long> required = requiredcodes();
    for (long code : required) {
        auto it = kept.find(code);
        writepicture(body, it != kept.end() ? drawglyph(font, *it->second, d) : mark, d.endmark);
        kept.erase(code);
    }
    body += "0 replacement mark\n";
    writepicture(body, mark, d.endmark);
    kept.erase(0);
    // Code lines are the bare decimal code: in a font of thousands of
    // glyphs they are a tenth of the bytes, and a smaller font is a faster
    // load (a zipped font of up to 256 KiB is decoded into memory rather
    // than into a temporary file).
    for (const auto &entry : kept) {
        body += std::to_string(entry.first) + "\n";
        writepicture(body, drawglyph(font, *entry.second, d), d.endmark);
    }

    int above = 0;
    for (int y : d.tops)
        above += (opt.style == FULL ? y : y - 1) >= 0;
    std::vector<std::string> comment =
        commentlines(font, opt, required.size() + 1 + kept.size());
    // Full width layout: the short layout value -1 and the full one 0.
    std::string out = "tvg2a" + std::string(1, d.ink.hardblank) + " " +
                      std::to_string(d.tops.size()) + " " + std::to_string(above) + " " +
                      std::to_string(d.widest + 2) + " -1 " + std::to_string(comment.size()) +
                      " 0 0\n";
    for (const std::string &l : comment)
        out += l + "\n";
    return out + body;
}

// ---- Command line ----

const char kUsage[] =
    "usage: bdf2tvg [options] FONT.bdf > NAME.tvg\n"
    "  --style full|half  one output row per pixel row (full, the default), or\n"
    "                     two pixel rows per output row (half)\n"
    "  --char C           the character of a lit pixel (default '#')\n"
    "  --range A-B        keep only codes A to B (decimal, 0x hex or U+hex);\n"
    "                     may be given more than once\n"
    "  --title TEXT       the font's one-line description (first comment line)\n"
    "  --comment TEXT     one more comment line; may be given more than once\n";

struct UsageError {
    std::string what;
};

bool parsecodepoint(std::string text, long *value)
{
    int base = 0;
    if (text.size() > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+') {
        text = text.substr(2);
        base = 16;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end;
    errno = 0;
    long v = strtol(text.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || v > kMaxUnicode)
        return false;
    *value = v;
    return true;
}

std::pair<long, long> parserange(const std::string &text)
{
    size_t dash = text.find('-');
    std::string a = text.substr(0, dash), b = dash == std::string::npos ? a : text.substr(dash + 1);
    long lo, hi;
    if (!parsecodepoint(a, &lo) || !parsecodepoint(b, &hi) || lo > hi)
        throw UsageError{"--range " + text + ": expected A-B with 0 <= A <= B <= 0x10FFFF"};
    return {lo, hi};
}

// Returns the BDF file's name; fills opt.
std::string parseargs(int argc, char **argv, Options &opt)
{
    std::string file;
    std::string style = "full", ranges;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i], value;
        bool takesvalue = arg == "--style" || arg == "--char" || arg == "--range" ||
                          arg == "--title" || arg == "--comment";
        size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (takesvalue) {
            if (i + 1 >= argc)
                throw UsageError{arg + " needs a value"};
            value = argv[++i];
        }
        if (arg == "--style") {
            if (value != "full" && value != "half")
                throw UsageError{"--style must be full or half"};
            opt.style = value == "full" ? FULL : HALF;
            style = value;
        } else if (arg == "--char") {
            if (value.size() != 1 || value[0] <= ' ' || value[0] > '~')
                throw UsageError{"--char needs one printable ASCII character other than the space"};
            opt.fill = value[0];
        } else if (arg == "--range") {
            opt.ranges.push_back(parserange(value));
            ranges += " --range " + hexcode(opt.ranges.back().first) + "-" +
                      hexcode(opt.ranges.back().second);
        } else if (arg == "--title") {
            opt.title = value;
        } else if (arg == "--comment") {
            opt.comments.push_back(value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option " + arg};
        } else if (!file.empty()) {
            throw UsageError{"one BDF file only"};
        } else {
            file = arg;
        }
    }
    if (file.empty())
        throw UsageError{"no BDF file given"};
    opt.used = "--style " + style + " --char " + std::string(1, opt.fill) + ranges;
    return file;
}

bool readfile(const std::string &path, std::string &data)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    std::string file;
    try {
        if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
            if (fputs(kUsage, stdout) == EOF || fflush(stdout) != 0) {
                fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
                return 1;
            }
            return 0;
        }
        file = parseargs(argc, argv, opt);
    } catch (const UsageError &e) {
        fprintf(stderr, "bdf2tvg: %s\n%s", e.what.c_str(), kUsage);
        return 1;
    }

    std::string data;
    if (!readfile(file, data)) {
        fprintf(stderr, "bdf2tvg: %s: %s\n", file.c_str(), strerror(errno));
        return 1;
    }
    std::string tvg;
    try {
        tvg = writetvg(readbdf(file, data), opt);
    } catch (const BadInput &e) {
        fprintf(stderr, "%s:%d: %s\n", file.c_str(), e.line, e.what.c_str());
        return 1;
    }
    if (fwrite(tvg.data(), 1, tvg.size(), stdout) != tvg.size() || fflush(stdout) != 0) {
        fprintf(stderr, "bdf2tvg: standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
