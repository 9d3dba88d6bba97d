// otf_read.cpp: the FreeType half of otf2tvg. It checks that the file's
// tables lie inside it, opens the face from memory in a FreeType library of
// its own whose allocations are counted and bounded, refuses what is no
// outline font or may not be converted, and renders each glyph the options
// keep into the Font record that bdf2tvg's writer draws.
//
// A glyph is loaded with FreeType's default hinting and rendered as an
// anti-aliased bitmap (embedded bitmap strikes are not used, so every size
// is the outline's), and a pixel is ink when its coverage reaches the
// threshold. Its cell spans its hinted advance, widened to take in its ink,
// as a BDF glyph's spans its DWIDTH. Codes that share a glyph share its
// rendering and its pixels.
#include "otf2tvg.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw BadInput{0, what};
}

std::string hexcode(long code)
{
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04lX", code);
    return buf;
}

std::string mebibytes(size_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}

// ---- FreeType's messages ----

struct FreeTypeMessage {
    int code;
    const char *text;
};

// FreeType's own table of its error codes and their texts, made by
// including its error list once more with these definitions, as fterrors.h
// describes.
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const FreeTypeMessage kFreeTypeMessages[] =
#include FT_ERRORS_H

// ---- Bounded memory ----

// FreeType's allocations, counted. A block carries its size in front of it,
// since FreeType frees a block without saying how large it is; the header is
// as large as malloc's alignment, so the block FreeType sees is aligned too.
struct Pool {
    FT_MemoryRec_ record; // what FreeType calls; record.user is the Pool
    size_t used = 0;
    bool refused = false; // a request was refused for the bound
};

const size_t kHeader = alignof(max_align_t);

Pool *poolof(FT_Memory memory)
{
    return static_cast<Pool *>(memory->user);
}

bool fits(Pool *pool, size_t release, long size)
{
    if (size <= 0 || (size_t)size > kMaxFreeTypeMemory - (pool->used - release)) {
        pool->refused = pool->refused || size > 0;
        return false;
    }
    return true;
}

void *poolalloc(FT_Memory memory, long size)
{
    Pool *pool = poolof(memory);
    if (!fits(pool, 0, size))
        return nullptr;
    unsigned char *block = static_cast<unsigned char *>(malloc(kHeader + (size_t)size));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t *>(block) = (size_t)size;
    pool->used += (size_t)size;
    return block + kHeader;
}

void poolfree(FT_Memory memory, void *p)
{
    if (p == nullptr)
        return;
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    poolof(memory)->used -= *reinterpret_cast<size_t *>(block);
    free(block);
}

void *poolrealloc(FT_Memory memory, long, long size, void *p)
{
    if (p == nullptr)
        return poolalloc(memory, size);
    Pool *pool = poolof(memory);
    unsigned char *block = static_cast<unsigned char *>(p) - kHeader;
    size_t old = *reinterpret_cast<size_t *>(block);
    if (!fits(pool, old, size))
        return nullptr;
    unsigned char *moved = static_cast<unsigned char *>(realloc(block, kHeader + (size_t)size));
    if (moved == nullptr)
        return nullptr;
    *reinterpret_cast<size_t *>(moved) = (size_t)size;
    pool->used = pool->used - old + (size_t)size;
    return moved + kHeader;
}

// A FreeType library and the face it opened, released in reverse order.
// The library takes FreeType's built-in defaults: FREETYPE_PROPERTIES is
// not read, so the same file always gives the same pixels.
struct Session {
    Pool pool;
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Session()
    {
        pool.record.user = &pool;
        pool.record.alloc = poolalloc;
        pool.record.free = poolfree;
        pool.record.realloc = poolrealloc;
        if (FT_New_Library(&pool.record, &library) != 0)
            throw std::bad_alloc();
        FT_Add_Default_Modules(library);
    }
    ~Session()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        FT_Done_Library(library);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // A FreeType error as a message: the bound on memory when that is what
    // failed, else FreeType's text.
    [[noreturn]] void fail(const std::string &what, FT_Error error) const
    {
        if (pool.refused)
            ::fail("FreeType needs more than " + mebibytes(kMaxFreeTypeMemory) +
                   " for this font, the most otf2tvg gives it");
        ::fail(what + ": " + freetypeerror(error));
    }
};

// ---- The file's table directory ----

uint32_t be32(const std::string &d, size_t at)
{
    return (uint32_t)(unsigned char)d[at] << 24 | (uint32_t)(unsigned char)d[at + 1] << 16 |
           (uint32_t)(unsigned char)d[at + 2] << 8 | (uint32_t)(unsigned char)d[at + 3];
}

uint32_t be16(const std::string &d, size_t at)
{
    return (uint32_t)(unsigned char)d[at] << 8 | (uint32_t)(unsigned char)d[at + 1];
}

constexpr uint32_t tag(const char (&t)[5])
{
    return (uint32_t)(unsigned char)t[0] << 24 | (uint32_t)(unsigned char)t[1] << 16 |
           (uint32_t)(unsigned char)t[2] << 8 | (uint32_t)(unsigned char)t[3];
}

std::string tagname(uint32_t t)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = (char)(t >> shift & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "'" + s + "'";
}

std::string cut(const std::string &where, uint64_t end, size_t size)
{
    return "truncated: " + where + " ends at byte " + std::to_string(end) + ", but the file has " +
           std::to_string(size) + " bytes";
}

// FreeType reads a table that lies partly beyond the end of the file as far
// as it goes, or finds the fault only in the glyph that needs the missing
// bytes; so the directory is checked first, and a cut file is named as one.
// Empty when the tables lie inside the data or the data is not of a kind
// checked here (then FreeType judges it).
std::string truncation(const std::string &data, long face)
{
    size_t size = data.size();
    if (size < 4)
        return "";
    uint32_t first = be32(data, 0);
    if (first == tag("wOFF") || first == tag("wOF2")) {
        // The header's third field is the length of the whole file.
        if (size < 12)
            return cut("the WOFF header", 12, size);
        uint32_t length = be32(data, 8);
        return length > size ? cut("the font the WOFF header describes", length, size) : "";
    }
    size_t dir = 0;
    if (first == tag("ttcf")) {
        if (size < 12)
            return cut("the collection's header", 12, size);
        uint32_t faces = be32(data, 8);
        if (face < 0 || (uint64_t)face >= faces)
            return "";
        uint64_t entry = 12 + 4 * (uint64_t)face;
        if (entry + 4 > size)
            return cut("the collection's list of faces", entry + 4, size);
        dir = be32(data, entry);
        if ((uint64_t)dir + 4 > size)
            return cut("the table directory of face " + std::to_string(face), (uint64_t)dir + 4, size);
        first = be32(data, dir);
    }
    if (first != 0x00010000 && first != tag("true") && first != tag("OTTO"))
        return "";
    if ((uint64_t)dir + 12 > size)
        return cut("the table directory", (uint64_t)dir + 12, size);
    uint64_t tables = be16(data, dir + 4);
    uint64_t end = dir + 12 + 16 * tables;
    if (end > size)
        return cut("the table directory", end, size);
    uint64_t last = 0;
    uint32_t lasttag = 0;
    for (uint64_t i = 0; i < tables; i++) {
        size_t record = dir + 12 + 16 * i;
        uint64_t tableend = (uint64_t)be32(data, record + 8) + be32(data, record + 12);
        if (tableend > last) {
            last = tableend;
            lasttag = be32(data, record);
        }
    }
    return last > size ? cut("its " + tagname(lasttag) + " table", last, size) : "";
}

// ---- Opening ----

// Whether the data begins as the fonts read here do.
bool hassignature(const std::string &data)
{
    if (data.size() < 4)
        return false;
    uint32_t first = be32(data, 0);
    for (uint32_t t : {0x00010000u, tag("true"), tag("OTTO"), tag("ttcf"), tag("wOFF"), tag("wOF2")})
        if (first == t)
            return true;
    return false;
}

void openface(Session &s, const std::string &data, long face)
{
    FT_Open_Args args = {};
    args.flags = FT_OPEN_MEMORY;
    args.memory_base = reinterpret_cast<const FT_Byte *>(data.data());
    args.memory_size = (FT_Long)data.size();
    FT_Error error = FT_Open_Face(s.library, &args, face, &s.face);
    if (error == 0)
        return;
    s.face = nullptr;
    // FreeType tries every format it knows on a file, and one that is none
    // of them may fail in the middle of a try; the file's first bytes tell
    // a damaged font from something else.
    if (FT_ERROR_BASE(error) == FT_Err_Unknown_File_Format || !hassignature(data))
        fail("not a font: the file begins with no TrueType, OpenType, WOFF or collection signature");
    if (face > 0) {
        // A face beyond the collection: say how many there are.
        FT_Face probe;
        if (FT_Open_Face(s.library, &args, -1, &probe) == 0) {
            long faces = probe->num_faces;
            FT_Done_Face(probe);
            if (face >= faces)
                fail("--face " + std::to_string(face) + ": the file holds " + std::to_string(faces) +
                     (faces == 1 ? " face, number 0" : " faces, 0 to " + std::to_string(faces - 1)));
        }
    }
    s.fail("FreeType cannot open the font", error);
}

// Refuses a face that is no outline font of the kinds read here, or whose
// embedding permissions forbid making a modified font of it.
void checkface(FT_Face face, const std::string &format)
{
    if (!FT_IS_SCALABLE(face))
        fail("a bitmap font (" + format + "), not an outline font: bdf2tvg converts bitmap fonts");
    if (!FT_IS_SFNT(face))
        fail("a " + format + " font: otf2tvg reads TrueType, OpenType and WOFF fonts");
    FT_UShort fstype = FT_Get_FSType_Flags(face);
    if (fstype & FT_FSTYPE_RESTRICTED_LICENSE_EMBEDDING) {
        char buf[8];
        snprintf(buf, sizeof buf, "0x%04X", (unsigned)fstype);
        fail("the font's embedding permissions forbid converting it (OS/2 fsType " + std::string(buf) +
             ": restricted licence embedding)");
    }
}

// ---- Name records ----

// How well a record serves: lower is better, -1 not at all.
int namerank(const FT_SfntName &n)
{
    if (n.platform_id == TT_PLATFORM_MICROSOFT &&
        (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_UCS_4))
        return n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 1;
    if (n.platform_id == TT_PLATFORM_APPLE_UNICODE)
        return 2;
    if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN)
        return n.language_id == TT_MAC_LANGID_ENGLISH ? 3 : 4;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && n.encoding_id == TT_MS_ID_SYMBOL_CS)
        return 5;
    return -1;
}

Names readnames(FT_Face face)
{
    std::string *wanted[256] = {};
    Names names;
    wanted[TT_NAME_ID_COPYRIGHT] = &names.copyright;
    wanted[TT_NAME_ID_FONT_FAMILY] = &names.family;
    wanted[TT_NAME_ID_FONT_SUBFAMILY] = &names.subfamily;
    wanted[TT_NAME_ID_FULL_NAME] = &names.fullname;
    wanted[TT_NAME_ID_VERSION_STRING] = &names.version;
    wanted[TT_NAME_ID_TRADEMARK] = &names.trademark;
    wanted[TT_NAME_ID_LICENSE] = &names.licence;
    wanted[TT_NAME_ID_LICENSE_URL] = &names.licenceurl;
    int best[256];
    std::fill(best, best + 256, -1);
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; i++) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id > 255 || wanted[n.name_id] == nullptr)
            continue;
        int rank = namerank(n);
        if (rank < 0 || (best[n.name_id] >= 0 && best[n.name_id] <= rank))
            continue;
        best[n.name_id] = rank;
        *wanted[n.name_id] = decodename(n.platform_id, n.encoding_id, n.string, n.string_len);
    }
    return names;
}

// ---- Rendering ----

// One glyph rendered: whether its box was within the limits, and when it
// was, the Glyph record (code, name and cell left to the caller) whose ink
// is in Font.bits.
struct Rendered {
    bool fits = false;
    Glyph glyph;
};

// The box of the loaded outline, in whole pixels, must lie within
// +-kMaxPixels, so the bitmap FreeType renders is at most kMaxPixels
// square, whatever the coordinates in the font.
bool withinlimits(FT_GlyphSlot slot)
{
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const FT_Pos limit = (FT_Pos)kMaxPixels * 64;
    return box.xMin >= -limit && box.xMax <= limit && box.yMin >= -limit && box.yMax <= limit &&
           box.xMax - box.xMin <= limit && box.yMax - box.yMin <= limit &&
           slot->advance.x >= -limit && slot->advance.x <= limit;
}

// The rendered bitmap's inked pixels, as the box of its ink packed into
// font.bits, in the font's coordinates: x to the right of the origin, y up
// from the baseline. A pixel is ink when its coverage reaches threshold.
void keepink(Font &font, Glyph &out, const FT_Bitmap &bm, int left, int top, int threshold)
{
    unsigned maxgray = bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays > 1 ? bm.num_grays - 1 : 1;
    int rows = (int)bm.rows, cols = (int)bm.width;
    auto at = [&](int r, int c) {
        const unsigned char *row = bm.pitch >= 0 ? bm.buffer + (size_t)r * (size_t)bm.pitch
                                                 : bm.buffer + (size_t)(rows - 1 - r) * (size_t)-bm.pitch;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
            return (row[c / 8] & (0x80 >> (c % 8))) != 0;
        return 100u * row[c] >= (unsigned)threshold * maxgray;
    };
    int first = rows, last = -1, lo = cols, hi = -1;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            if (at(r, c)) {
                first = std::min(first, r);
                last = r;
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
    if (last < 0)
        return;
    out.inkx = left + lo;
    out.inkw = hi - lo + 1;
    out.inky = top - 1 - last;
    out.inkh = last - first + 1;
    out.bits = font.bits.size();
    size_t stride = (size_t)(out.inkw + 7) / 8;
    font.bits.resize(out.bits + stride * (size_t)out.inkh, 0);
    uint8_t *dst = font.bits.data() + out.bits;
    for (int r = first; r <= last; r++, dst += stride)
        for (int c = lo; c <= hi; c++)
            if (at(r, c))
                dst[(c - lo) / 8] |= (uint8_t)(0x80 >> ((c - lo) % 8));
}

Rendered render(Session &s, Font &font, FT_UInt index, const std::string &what, int threshold)
{
    Rendered result;
    FT_Error error = FT_Load_Glyph(s.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
    if (error != 0)
        s.fail("FreeType cannot load " + what, error);
    FT_GlyphSlot slot = s.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        fail(what + " is not an outline");
    if (!withinlimits(slot))
        return result;
    error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
    if (error != 0)
        s.fail("FreeType cannot render " + what, error);
    Glyph &g = result.glyph;
    size_t kept = font.bits.size();
    keepink(font, g, slot->bitmap, slot->bitmap_left, slot->bitmap_top, threshold);
    // Hinting leaves whole pixels; an unhinted advance is rounded.
    int advance = std::max(0, (int)((slot->advance.x + 32) >> 6));
    int left = 0, right = advance;
    if (g.inkh > 0) {
        left = std::min(0, g.inkx);
        right = std::max(right, g.inkx + g.inkw);
    }
    g.left = left;
    g.width = right - left;
    result.fits = g.width <= kMaxWidth;
    // A glyph left out keeps no pixels, so the pixels kept are bounded by
    // the font written, however many glyphs are too wide.
    if (!result.fits)
        font.bits.resize(kept);
    return result;
}

std::string named(Font &font, const std::string &name, Glyph &g)
{
    g.name = font.names.size();
    g.namelength = name.size();
    font.names += name;
    return name;
}

bool required(long code)
{
    static const std::vector<long> codes = [] {
        std::vector<long> c = requiredcodes();
        std::sort(c.begin(), c.end());
        return c;
    }();
    return std::binary_search(codes.begin(), codes.end(), code);
}

// The fewest bytes that writetvg writes for a kept glyph: its ink's rows at
// least, each its columns and two end marks, and its code line. The sum is
// checked as the glyphs are rendered, so a font that would pass
// opt.maxoutput is refused before its pixels are all in memory (the packed
// pixels are never more than this).
size_t leastbytes(const Glyph &g, const Options &opt)
{
    size_t rows = opt.style == FULL ? (size_t)g.inkh : (size_t)(g.inkh + 1) / 2;
    size_t cols = opt.style == QUADRANT ? (size_t)(g.width + 1) / 2 : (size_t)g.width;
    return std::max<size_t>(rows, 1) * (cols + 2) + 1 + 8;
}

// The .notdef glyph as the mark, when it has ink and fits; else the writer
// draws a box half an em wide.
void notdef(Session &s, Font &font, const Raster &raster)
{
    font.bw = raster.size / 2 + 1;
    Rendered r = render(s, font, 0, "the .notdef glyph", raster.threshold);
    if (!r.fits || r.glyph.inkh == 0)
        return;
    r.glyph.code = 0;
    named(font, ".notdef", r.glyph);
    font.glyphs.push_back(r.glyph);
    font.properties.push_back({"DEFAULT_CHAR", "0", 0});
}

// Renders the glyph of every code the ranges keep, each glyph once.
void rendercodes(Session &s, Outline &o, const Raster &raster, const Options &opt)
{
    Font &font = o.font;
    FT_Face face = s.face;
    // Per glyph index: -1 not rendered yet, -2 too large, else its place in
    // font.glyphs.
    std::vector<long> done((size_t)std::max<FT_Long>(face->num_glyphs, 0), -1);
    size_t least = 0;
    bool anyink = false;
    FT_UInt index;
    for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0;
         code = FT_Get_Next_Char(face, code, &index)) {
        if (code > (FT_ULong)kMaxUnicode)
            break;
        // Code 0 is the mark, and a surrogate is no character.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || !inranges(opt, (long)code) ||
            index >= done.size())
            continue;
        if (done[index] == -1) {
            Rendered r = render(s, font, index, "the glyph of " + hexcode((long)code), raster.threshold);
            if (r.fits) {
                done[index] = (long)font.glyphs.size();
                font.glyphs.push_back(r.glyph);
            } else {
                done[index] = -2;
            }
        }
        if (done[index] == -2) {
            if (required((long)code))
                fail("the glyph of " + hexcode((long)code) + " at " + std::to_string(raster.size) +
                     " pixels is wider than a font row of " + std::to_string(kMaxWidth) +
                     " columns or reaches beyond " + std::to_string(kMaxPixels) +
                     " pixels: choose a smaller --size");
            o.toolarge.push_back((long)code);
            continue;
        }
        size_t at = (size_t)done[index];
        if (font.glyphs[at].code >= 0) {
            // A second code of the same glyph: the same pixels, a record of its own.
            Glyph copy = font.glyphs[at];
            font.glyphs.push_back(copy);
            at = font.glyphs.size() - 1;
        }
        Glyph &kept = font.glyphs[at];
        kept.code = (long)code;
        named(font, hexcode((long)code), kept);
        anyink = anyink || kept.inkh > 0;
        least += leastbytes(kept, opt);
        if (least > opt.maxoutput)
            fail("the font passes " + mebibytes(opt.maxoutput) + " at the glyph of " +
                 hexcode((long)code) + ", the most otf2tvg writes");
    }
    if (!anyink)
        fail(opt.ranges.empty() ? "no glyph has any ink: nothing to draw"
                                : "no glyph in the ranges given has any ink: nothing to draw");
}

// Pairs of kept printable ASCII that the kern table moves, in whole pixels
// at this size.
long kernedpairs(FT_Face face, const Options &opt)
{
    if (!FT_HAS_KERNING(face))
        return 0;
    std::vector<FT_UInt> glyphs;
    for (long c = 0x20; c <= 0x7E; c++)
        if (inranges(opt, c))
            if (FT_UInt g = FT_Get_Char_Index(face, (FT_ULong)c))
                glyphs.push_back(g);
    long pairs = 0;
    for (FT_UInt a : glyphs)
        for (FT_UInt b : glyphs) {
            FT_Vector v;
            if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &v) == 0 && v.x / 64 != 0)
                pairs++;
        }
    return pairs;
}

bool hastable(FT_Face face, FT_ULong t)
{
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, t, 0, nullptr, &length) == 0 && length > 0;
}

} // namespace

std::string freetypeerror(int error)
{
    for (const FreeTypeMessage *m = kFreeTypeMessages; m->text != nullptr; m++)
        if (m->code == FT_ERROR_BASE(error))
            return m->text;
    return "FreeType error " + std::to_string(error);
}

std::string freetypeversion()
{
    Session s;
    FT_Int major, minor, patch;
    FT_Library_Version(s.library, &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

Outline readoutline(const std::string &file, const std::string &data, const Raster &raster,
                    const Options &opt)
{
    if (raster.size < 1 || raster.size > kMaxSize)
        fail("the size must be 1 to " + std::to_string(kMaxSize) + " pixels");
    if (raster.threshold < 1 || raster.threshold > 100)
        fail("the threshold must be 1 to 100 percent");
    if (data.empty())
        fail("the file is empty, not a font");
    if (data.size() > kMaxFontFile)
        fail("the file is longer than " + mebibytes(kMaxFontFile) + ", the most otf2tvg reads");
    std::string cutshort = truncation(data, raster.face);
    if (!cutshort.empty())
        fail(cutshort);

    Session s;
    openface(s, data, raster.face);
    Outline o;
    About &about = o.about;
    const char *format = FT_Get_Font_Format(s.face);
    about.format = format != nullptr ? format : "unknown";
    checkface(s.face, about.format);
    uint32_t first = be32(data, 0);
    if (first == tag("wOFF") || first == tag("wOF2"))
        about.format += first == tag("wOFF") ? " in WOFF" : " in WOFF2";
    about.names = readnames(s.face);
    about.fstype = FT_Get_FSType_Flags(s.face);
    about.faces = s.face->num_faces;
    about.glyphs = s.face->num_glyphs;
    about.kerntable = FT_HAS_KERNING(s.face);
    about.gpos = hastable(s.face, TTAG_GPOS);
    for (const std::string *text : {&about.names.copyright, &about.names.trademark, &about.names.licence})
        for (const std::string &name : reservednames(*text))
            if (std::find(about.reserved.begin(), about.reserved.end(), name) == about.reserved.end())
                about.reserved.push_back(name);

    if (FT_Select_Charmap(s.face, FT_ENCODING_UNICODE) != 0)
        fail("the font has no Unicode character map");
    FT_Error error = FT_Set_Pixel_Sizes(s.face, 0, (FT_UInt)raster.size);
    if (error != 0)
        s.fail("FreeType cannot scale the font to " + std::to_string(raster.size) + " pixels", error);

    Font &font = o.font;
    font.file = file;
    font.fontname = !about.names.fullname.empty() ? about.names.fullname : about.names.family;
    // The line's rows, from the scaled ascender and descender, which
    // FreeType rounds outwards to whole pixels.
    const FT_Size_Metrics &m = s.face->size->metrics;
    font.ascent = (int)std::min<FT_Pos>(std::max<FT_Pos>(m.ascender >> 6, 0), kMaxPixels);
    font.descent = (int)std::min<FT_Pos>(std::max<FT_Pos>(-m.descender >> 6, 0), kMaxPixels);
    notdef(s, font, raster);
    rendercodes(s, o, raster, opt);
    about.kernedpairs = kernedpairs(s.face, opt);
    return o;
}
