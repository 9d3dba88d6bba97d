// bdf_read.cpp: the BDF half of the converter. The stream is read one line
// at a time, each line and the whole within the limits of bdf2tvg.h, and
// each glyph's BITMAP is decoded into a scratch block of its BBX and then
// kept as the box of its inked pixels only. So the memory a font takes
// follows what its glyphs ink, not the sizes it declares. Every check of a
// value from the file is made here, at the line that gives it, except for
// those that depend on the options (which glyphs are kept), which the
// writer makes.
#include "bdf2tvg.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <iconv.h>

namespace {

[[noreturn]] void fail(int line, const std::string &what)
{
    throw BadInput{line, what};
}

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

std::string mebibytes(int64_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// ---- Lines ----

// The offset of the first LF or CR of the n bytes at p, or n.
size_t lineend(const char *p, size_t n)
{
    const void *lf = memchr(p, '\n', n);
    size_t end = lf != nullptr ? (size_t)((const char *)lf - p) : n;
    const void *cr = memchr(p, '\r', end);
    return cr != nullptr ? (size_t)((const char *)cr - p) : end;
}

// LF, CR LF and a lone CR all end a line. The stream is read in blocks of
// its own buffer; a line is handed out without its line end.
struct LineReader {
    FILE *in;
    int number = 0;     // 1-based number of the line last read
    int64_t total = 0;  // bytes read so far
    char buf[65536];
    size_t pos = 0, len = 0;
    bool ended = false; // the stream gave its last byte

    explicit LineReader(FILE *f) : in(f) {}

    // Whether bytes are waiting in buf; reads the next block when none are.
    bool fill()
    {
        if (pos < len)
            return true;
        if (ended)
            return false;
        len = fread(buf, 1, sizeof buf, in);
        pos = 0;
        if (len == 0) {
            if (ferror(in))
                throw ReadError{errno != 0 ? errno : EIO};
            ended = true;
            return false;
        }
        total += (int64_t)len;
        if (total > kMaxInput)
            fail(number + 1, "the BDF is longer than " + mebibytes(kMaxInput) +
                                 ", the most bdf2tvg reads");
        return true;
    }

    // False at the end of the stream, when no line is left. The bytes up
    // to the line end are taken from the buffer a run at a time.
    bool next(std::string &line)
    {
        line.clear();
        bool any = false;
        while (fill()) {
            any = true;
            size_t end = lineend(buf + pos, len - pos) + pos;
            if (line.size() + (end - pos) > kMaxLine)
                fail(number + 1, "line is longer than " + std::to_string(kMaxLine) + " bytes");
            line.append(buf + pos, end - pos);
            pos = end;
            if (end == len)
                continue;
            // A CR LF is one line end, even when the LF starts the next block.
            if (buf[pos++] == '\r' && fill() && buf[pos] == '\n')
                pos++;
            number++;
            return true;
        }
        if (!any)
            return false;
        number++;
        return true;
    }
};

// ---- Words and numbers ----

bool isblank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// The words of the line into out. Its strings are reused from line to line,
// so that reading a long font does not allocate for every line.
void words(const std::string &line, std::vector<std::string> &out)
{
    size_t n = 0, i = 0;
    while (i < line.size()) {
        while (i < line.size() && isblank(line[i]))
            i++;
        size_t start = i;
        while (i < line.size() && !isblank(line[i]))
            i++;
        if (i > start) {
            if (n == out.size())
                out.emplace_back();
            out[n++].assign(line, start, i - start);
        }
    }
    out.resize(n);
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

// Whether text is an integer in decimal digits, however large.
bool isinteger(const std::string &text)
{
    size_t start = !text.empty() && text[0] == '-';
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

// The integers after a keyword: `count` of them, each within +-kMaxPixels.
std::vector<int> sizes(const std::vector<std::string> &w, size_t count, int line)
{
    std::vector<int> out;
    for (size_t i = 1; i <= count; i++) {
        long v;
        bool number = i < w.size() && parselong(w[i], &v);
        if (!number && !(i < w.size() && isinteger(w[i])))
            fail(line, w[0] + " needs " + std::to_string(count) + " integers");
        if (!number || v < -kMaxPixels || v > kMaxPixels)
            fail(line, w[0] + " value " + w[i] + " is out of range (-" +
                           std::to_string(kMaxPixels) + " to " + std::to_string(kMaxPixels) + ")");
        out.push_back((int)v);
    }
    return out;
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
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

// ---- Encodings ----

// What bdf2tvg reads, for the messages that refuse a registry.
const char kEncodingsRead[] =
    "bdf2tvg reads ISO10646 and single-byte encodings such as ISO8859-2, KOI8-R and CP1251";

// X registries whose encoding iconv knows by a name that neither
// REGISTRY-ENCODING nor ENCODING alone gives.
const struct {
    const char *xlfd, *iconv;
} kEncodingAliases[] = {
    {"ISO646.1991-IRV", "ANSI_X3.4-1968"},
    {"ASCII-0", "ANSI_X3.4-1968"},
    {"VISCII1.1-1", "VISCII"},
};

// A name fit to hand to iconv_open: a word of letters, digits and the
// punctuation of charset names, so that nothing from the font can ask iconv
// for more than an encoding ("//TRANSLIT", or the empty name of the locale's
// own).
bool plainname(const std::string &name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == ':'))
            return false;
    return true;
}

// The names an encoding may be known by to iconv, most likely first:
// ISO8859-2 and KOI8-R as X writes them, CP1251 and PT154 without the
// vendor's registry ("Microsoft", "Paratype"), the aliases above, and the
// registry alone, with and without its year ("BIG5", "GB2312"), so that a
// font of a multi-byte encoding is told as one.
std::vector<std::string> iconvnames(const std::string &registry, const std::string &encoding)
{
    std::string both = encoding.empty() ? registry : registry + "-" + encoding;
    std::vector<std::string> names;
    for (const auto &a : kEncodingAliases)
        if (both == a.xlfd)
            names.push_back(a.iconv);
    names.push_back(both);
    if (encoding.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
        names.push_back(encoding);
    names.push_back(registry);
    size_t dot = registry.find('.');
    if (dot != std::string::npos)
        names.push_back(registry.substr(0, dot));
    return names;
}

enum ByteMapResult { MAPPED, UNKNOWN, MULTIBYTE };

// Each byte of the encoding as iconv converts it alone, to its Unicode
// scalar value or -1 where the encoding defines none. An encoding in which
// some byte only begins a character is not single-byte.
ByteMapResult bytemap(const std::string &name, std::vector<long> &map)
{
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == (iconv_t)-1)
        return UNKNOWN;
    map.assign(256, -1);
    ByteMapResult result = MAPPED;
    for (int b = 0; b < 256 && result == MAPPED; b++) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = (char)b;
        unsigned char out[16];
        char *ip = &in, *op = (char *)out;
        size_t inleft = 1, outleft = sizeof out;
        size_t n = iconv(cd, &ip, &inleft, &op, &outleft);
        if (n == (size_t)-1 && errno == EINVAL) {
            result = MULTIBYTE;
            break;
        }
        if (n != (size_t)-1)
            iconv(cd, nullptr, nullptr, &op, &outleft);
        // One character, and not one that iconv made up for the byte.
        if (n == 0 && sizeof out - outleft == 4) {
            long u = (long)out[0] | (long)out[1] << 8 | (long)out[2] << 16 | (long)out[3] << 24;
            if (u <= kMaxUnicode && !(u >= 0xD800 && u <= 0xDFFF))
                map[(size_t)b] = u;
        }
    }
    iconv_close(cd);
    return result;
}

// ---- The reader ----

// A glyph while it is read: its BBX and the scratch block of its rows.
struct GlyphInput {
    std::string name;
    int line = 0;
    long code = -1;
    int dwidth = 0;
    bool hasdwidth = false;
    int w = 0, h = 0, xoff = 0, yoff = 0; // BBX
};

struct Reader {
    LineReader lines;
    Font font;
    std::string line;             // the line last read
    std::vector<std::string> w;   // its words
    long chars = -1;              // CHARS' count; -1: not given
    int charsline = 0;
    int propertycount = 0;
    std::vector<uint8_t> scratch; // a glyph's rows, (w + 7) / 8 bytes each
    std::vector<long> bytes;      // SINGLEBYTE: each byte's Unicode scalar value, or -1

    explicit Reader(FILE *in) : lines(in) {}

    // The next line and its words; false at the end of the stream.
    bool next()
    {
        if (!lines.next(line))
            return false;
        words(line, w);
        return true;
    }
    int number() const { return lines.number; }

    void readproperties();
    void choosecharset();
    void mapdefaultchar();
    long readencoding();
    void checkbbx(const GlyphInput &g);
    void readrow(const GlyphInput &g, int row);
    void readbitmap(const GlyphInput &g);
    void keepink(Glyph &out, const GlyphInput &g);
    void readglyph();
    void finish();
};

// The conversion needs these properties and no others; those it quotes in
// the font's comment are the copyright and licence texts.
bool propertyused(const std::string &name)
{
    return name == "CHARSET_REGISTRY" || name == "CHARSET_ENCODING" || name == "DEFAULT_CHAR" ||
           name == "COPYRIGHT" || name == "NOTICE" || name.find("LICEN") != std::string::npos;
}

void Reader::readproperties()
{
    while (next()) {
        if (w.empty())
            continue;
        if (w[0] == "ENDPROPERTIES") {
            choosecharset();
            return;
        }
        if (++propertycount > kMaxProperties)
            fail(number(), "more than " + std::to_string(kMaxProperties) +
                               " properties, the most bdf2tvg reads");
        if (propertyused(w[0]))
            font.properties.push_back({w[0], unquote(argument(line)), number()});
    }
    fail(number(), "missing ENDPROPERTIES");
}

// Codes are kept as Unicode scalar values. ISO10646 codes are those
// already, and so are ISO8859-1 ones, its first 256; a font that names no
// registry is taken as Unicode. Any other registry is an encoding of
// single bytes that iconv must know, or the font is refused.
void Reader::choosecharset()
{
    const Property *reg = findproperty(font, "CHARSET_REGISTRY");
    const Property *enc = findproperty(font, "CHARSET_ENCODING");
    if (reg == nullptr)
        return;
    std::string r = upper(reg->value), e = enc ? upper(enc->value) : "";
    std::string named = "CHARSET_REGISTRY " + quoted(reg->value) + " CHARSET_ENCODING " +
                        quoted(enc ? enc->value : "");
    if (r == "ISO10646") {
        font.charset = UNICODE;
        return;
    }
    if (r == "ISO8859" && e == "1") {
        font.charset = LATIN1;
        return;
    }
    for (const std::string &name : iconvnames(r, e)) {
        if (!plainname(name))
            continue;
        ByteMapResult result = bytemap(name, bytes);
        if (result == MULTIBYTE)
            fail(reg->line, named + " is not a single-byte encoding (" + kEncodingsRead + ")");
        if (result == MAPPED) {
            font.charset = SINGLEBYTE;
            font.encoding = name;
            mapdefaultchar();
            return;
        }
    }
    fail(reg->line, named + " is an encoding that iconv does not know (" + kEncodingsRead + ")");
}

// DEFAULT_CHAR is a code of the font's encoding: it becomes the Unicode
// code of its glyph, or names none (the mark is then a box) when it is no
// byte or its byte has no character.
void Reader::mapdefaultchar()
{
    for (Property &p : font.properties) {
        long code;
        if (p.name != "DEFAULT_CHAR")
            continue;
        if (!parselong(p.value, &code) || code < 0 || code > 255 || bytes[(size_t)code] < 0)
            p.value.clear();
        else
            p.value = std::to_string(bytes[(size_t)code]);
    }
}

// ENCODING n, or ENCODING -1 m for a glyph outside the font's encoding,
// which is not kept.
long Reader::readencoding()
{
    long code;
    if (w.size() < 2 || !parselong(w[1], &code))
        fail(number(), w.size() >= 2 && isinteger(w[1]) ? "ENCODING " + w[1] + " is out of range"
                                                        : "ENCODING needs an integer");
    if (code == -1)
        return -1;
    bool bytewise = font.charset != UNICODE;
    long limit = bytewise ? 255 : kMaxUnicode;
    bool surrogate = !bytewise && code >= 0xD800 && code <= 0xDFFF;
    if (code < 0 || code > limit || surrogate) {
        std::string of = font.charset == LATIN1 ? "ISO8859-1" : font.encoding;
        fail(number(), "ENCODING " + w[1] + " is out of range (" +
                           (bytewise ? "0 to 255, a byte of " + of
                                     : std::string("a Unicode scalar value, 0 to 0x10FFFF")) +
                           ")");
    }
    if (font.charset == SINGLEBYTE) {
        code = bytes[(size_t)code];
        if (code < 0)
            font.unmapped++;
    }
    return code;
}

void Reader::checkbbx(const GlyphInput &g)
{
    if (g.w < 0 || g.h < 0)
        fail(number(), "BBX has a negative size");
    if (g.xoff < font.bx || g.yoff < font.by || g.xoff + g.w > font.bx + font.bw ||
        g.yoff + g.h > font.by + font.bh)
        fail(number(), "BBX " + std::to_string(g.w) + " " + std::to_string(g.h) + " " +
                           std::to_string(g.xoff) + " " + std::to_string(g.yoff) +
                           " reaches beyond the FONTBOUNDINGBOX");
}

// One BITMAP row into the scratch block: hexadecimal bytes, most
// significant bit leftmost, padded to a whole byte. A short row is padded
// with blank pixels; a row that is longer than its BBX width needs, or that
// sets a pixel beyond it, is wrong.
void Reader::readrow(const GlyphInput &g, int row)
{
    std::string hex = argument("x " + line);
    if (hex.empty())
        fail(number(), "empty BITMAP row");
    for (char c : hex)
        if (hexvalue(c) < 0)
            fail(number(), "BITMAP row " + quoted(hex) + " is not hexadecimal");
    size_t stride = (size_t)(g.w + 7) / 8;
    size_t allowed = 2 * (stride > 0 ? stride : 1);
    if (hex.size() > allowed)
        fail(number(), "BITMAP row " + quoted(hex) + " is wider than its BBX width " +
                           std::to_string(g.w));
    uint8_t *bits = scratch.data() + (size_t)row * stride;
    for (size_t d = 0; d < hex.size(); d++) {
        int v = hexvalue(hex[d]);
        for (int b = 0; b < 4; b++) {
            if (!(v & (8 >> b)))
                continue;
            size_t x = d * 4 + (size_t)b;
            if (x >= (size_t)g.w)
                fail(number(), "BITMAP row " + quoted(hex) + " sets pixels beyond its BBX width " +
                                   std::to_string(g.w));
            bits[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    }
}

bool endsglyph(const std::string &keyword)
{
    return keyword == "STARTCHAR" || keyword == "ENDFONT";
}

[[noreturn]] void missingendchar(const GlyphInput &g, int line)
{
    fail(line, "missing ENDCHAR of glyph " + quoted(g.name) + " (STARTCHAR on line " +
                   std::to_string(g.line) + ")");
}

// The rows after BITMAP, up to ENDCHAR, into the scratch block, which is
// all blank before.
void Reader::readbitmap(const GlyphInput &g)
{
    scratch.assign((size_t)g.h * (size_t)((g.w + 7) / 8), 0);
    int rows = 0;
    while (next()) {
        if (!w.empty() && w[0] == "ENDCHAR") {
            if (rows != g.h)
                fail(number(), "glyph " + quoted(g.name) + " has " + std::to_string(rows) +
                                   " BITMAP rows, its BBX height is " + std::to_string(g.h));
            return;
        }
        if (!w.empty() && endsglyph(w[0]))
            missingendchar(g, number());
        if (rows == g.h)
            fail(number(), "more BITMAP rows than the BBX height " + std::to_string(g.h));
        readrow(g, rows++);
    }
    missingendchar(g, number());
}

// The inked box of the scratch block, copied to the end of font.bits.
void Reader::keepink(Glyph &out, const GlyphInput &g)
{
    size_t stride = (size_t)(g.w + 7) / 8;
    auto at = [&](int row, int col) {
        return (scratch[(size_t)row * stride + (size_t)col / 8] & (0x80 >> (col % 8))) != 0;
    };
    int top = g.h, bottom = -1, left = g.w, right = -1; // rows and columns of the BBX
    for (int row = 0; row < g.h; row++)
        for (size_t b = 0; b < stride; b++) {
            if (scratch[(size_t)row * stride + b] == 0)
                continue;
            for (int col = (int)b * 8; col < (int)b * 8 + 8 && col < g.w; col++)
                if (at(row, col)) {
                    top = row < top ? row : top;
                    bottom = row;
                    left = col < left ? col : left;
                    right = col > right ? col : right;
                }
        }
    if (bottom < 0)
        return;
    out.inkx = g.xoff + left;
    out.inkw = right - left + 1;
    out.inky = g.yoff + (g.h - 1 - bottom);
    out.inkh = bottom - top + 1;
    out.bits = font.bits.size();
    size_t inkstride = (size_t)(out.inkw + 7) / 8;
    font.bits.resize(out.bits + inkstride * (size_t)out.inkh, 0);
    uint8_t *dst = font.bits.data() + out.bits;
    for (int row = top; row <= bottom; row++, dst += inkstride)
        for (int col = left; col <= right; col++)
            if (at(row, col))
                dst[(col - left) / 8] |= (uint8_t)(0x80 >> ((col - left) % 8));
}

int advance(const Font &font, const GlyphInput &g)
{
    if (g.hasdwidth)
        return g.dwidth;
    if (font.hasdwidth)
        return font.dwidth;
    return g.xoff + g.w;
}

// The glyph from the line after STARTCHAR to ENDCHAR. Its cell spans its
// advance, widened to take in any pixel that it inks outside it.
void Reader::readglyph()
{
    GlyphInput g;
    g.name = argument(line);
    g.line = number();
    bool hasencoding = false, hasbbx = false, done = false;
    while (!done && next()) {
        if (w.empty())
            continue;
        if (w[0] == "ENCODING") {
            g.code = readencoding();
            hasencoding = true;
        } else if (w[0] == "DWIDTH") {
            g.dwidth = sizes(w, 2, number())[0];
            g.hasdwidth = true;
        } else if (w[0] == "BBX") {
            std::vector<int> v = sizes(w, 4, number());
            g.w = v[0], g.h = v[1], g.xoff = v[2], g.yoff = v[3];
            checkbbx(g);
            hasbbx = true;
        } else if (w[0] == "BITMAP" || w[0] == "ENDCHAR") {
            if (!hasencoding)
                fail(number(), "glyph " + quoted(g.name) + " has no ENCODING");
            if (!hasbbx)
                fail(number(), "glyph " + quoted(g.name) + " has no BBX");
            if (w[0] == "ENDCHAR" && g.h != 0)
                fail(number(), "glyph " + quoted(g.name) + " has no BITMAP");
            if (w[0] == "BITMAP")
                readbitmap(g);
            done = true;
        } else if (endsglyph(w[0])) {
            missingendchar(g, number());
        }
    }
    if (!done)
        missingendchar(g, number());
    if ((long)font.glyphs.size() == kMaxGlyphs)
        fail(g.line, "more than " + std::to_string(kMaxGlyphs) + " glyphs, the most bdf2tvg reads");

    Glyph out;
    out.code = g.code;
    out.line = g.line;
    out.name = font.names.size();
    out.namelength = g.name.size();
    font.names += g.name;
    // An unencoded glyph is never drawn, so its pixels need not be kept.
    if (g.code >= 0)
        keepink(out, g);
    int right = advance(font, g), left = 0;
    if (out.inkh > 0) {
        left = out.inkx < 0 ? out.inkx : 0;
        right = out.inkx + out.inkw > right ? out.inkx + out.inkw : right;
    }
    out.left = left;
    out.width = right > left ? right - left : 0;
    font.glyphs.push_back(out);
}

// At ENDFONT: the font must have had its box and as many glyphs as CHARS
// promised, or it was cut short or put together wrongly.
void Reader::finish()
{
    if (font.bboxline == 0)
        fail(number(), "no FONTBOUNDINGBOX");
    if (chars >= 0 && chars != (long)font.glyphs.size())
        fail(charsline, "CHARS " + std::to_string(chars) + " but the font has " +
                            std::to_string(font.glyphs.size()) +
                            (font.glyphs.size() == 1 ? " glyph" : " glyphs"));
}

} // namespace

bool inked(const Font &font, const Glyph &g, int x, int y)
{
    int col = x - g.inkx, row = g.inky + g.inkh - 1 - y;
    if (col < 0 || col >= g.inkw || row < 0 || row >= g.inkh)
        return false;
    size_t stride = (size_t)(g.inkw + 7) / 8;
    return (font.bits[g.bits + (size_t)row * stride + (size_t)col / 8] & (0x80 >> (col % 8))) != 0;
}

const Property *findproperty(const Font &font, const char *name)
{
    for (const Property &p : font.properties)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::string glyphname(const Font &font, const Glyph &g)
{
    return font.names.substr(g.name, g.namelength);
}

// The font-wide keywords come before the first glyph, which is read and
// checked against them.
Font readbdf(const std::string &file, FILE *in)
{
    Reader r(in);
    r.font.file = file;
    bool started = false;
    while (r.next()) {
        const std::vector<std::string> &w = r.w;
        int number = r.number();
        if (w.empty() || w[0] == "COMMENT")
            continue;
        bool global = w[0] == "FONTBOUNDINGBOX" || w[0] == "DWIDTH" || w[0] == "STARTPROPERTIES";
        if (!started) {
            if (w[0] != "STARTFONT" || w.size() < 2 || w[1].compare(0, 2, "2.") != 0)
                fail(number, "not a BDF 2 font: STARTFONT 2.1 expected");
            started = true;
        } else if (global && !r.font.glyphs.empty()) {
            fail(number, w[0] + " after the first glyph");
        } else if (w[0] == "FONT") {
            r.font.fontname = argument(r.line);
        } else if (w[0] == "FONTBOUNDINGBOX") {
            std::vector<int> v = sizes(w, 4, number);
            Font &f = r.font;
            f.bw = v[0], f.bh = v[1], f.bx = v[2], f.by = v[3];
            if (f.bw < 0 || f.bh < 1)
                fail(number, "FONTBOUNDINGBOX needs a width of 0 or more and a height of 1 or more");
            f.bboxline = number;
        } else if (w[0] == "DWIDTH") {
            r.font.dwidth = sizes(w, 2, number)[0];
            r.font.hasdwidth = true;
        } else if (w[0] == "STARTPROPERTIES") {
            r.readproperties();
        } else if (w[0] == "CHARS") {
            long n;
            if (w.size() < 2 || !parselong(w[1], &n) || n < 0 || n > kMaxGlyphs)
                fail(number, "CHARS needs a count of glyphs from 0 to " + std::to_string(kMaxGlyphs));
            r.chars = n;
            r.charsline = number;
        } else if (w[0] == "STARTCHAR") {
            if (r.font.bboxline == 0)
                fail(number, "glyph before FONTBOUNDINGBOX");
            r.readglyph();
        } else if (w[0] == "ENDFONT") {
            r.finish();
            return std::move(r.font);
        }
    }
    if (!started)
        fail(r.number(), "not a BDF 2 font: STARTFONT 2.1 expected");
    size_t n = r.font.glyphs.size();
    fail(r.number(), "missing ENDFONT: the file ends after " + std::to_string(n) +
                         (n == 1 ? " glyph" : " glyphs") +
                         (r.chars >= 0 ? " of the " + std::to_string(r.chars) + " CHARS gives" : ""));
}
