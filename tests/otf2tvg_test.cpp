// otf2tvg_test.cpp: the outline font converter, run as a child process on
// a Debian font (DejaVu Sans of fonts-dejavu-core; the tests that need it
// are skipped when it is absent) and on damaged, patched and rewrapped
// copies of it that the tests make. FreeType, called here directly, is the
// oracle for the pixels and advances; the engine loads the fonts written.
// The converter's text functions (name records, reserved names, comment
// lines) are tested through its library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "otf2tvg.h"
#include "process_fixture.h"

namespace {

const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool havesans()
{
    return access(kSans, R_OK) == 0;
}

#define NEED_SANS()                                                                   \
    do {                                                                              \
        if (!havesans())                                                              \
            GTEST_SKIP() << kSans << " is not installed (Debian's fonts-dejavu-core)"; \
    } while (0)

// ---- A .tvg read back ----

struct Tvg {
    char hardblank = 0;
    int height = 0, above = 0; // rows, and rows from the top down to the baseline
    std::vector<std::string> comment;
    std::map<long, std::vector<std::string>> glyphs; // rows without end marks
};

std::vector<std::string> splitlines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::string stripped(const std::string &row)
{
    if (row.empty())
        return row;
    size_t end = row.size();
    char mark = row[end - 1];
    while (end > 0 && row[end - 1] == mark)
        end--;
    return row.substr(0, end);
}

// The font as otf2tvg writes it: the header, the comment, the required
// glyphs in their order, code 0 and the tagged glyphs.
Tvg parsetvg(const std::string &text)
{
    Tvg t;
    std::vector<std::string> lines = splitlines(text);
    if (lines.empty() || lines[0].compare(0, 5, "tvg2a") != 0)
        return t;
    int maxlen, smush, comments;
    t.hardblank = lines[0][5];
    if (sscanf(lines[0].c_str() + 6, "%d %d %d %d %d", &t.height, &t.above, &maxlen, &smush,
               &comments) != 5)
        return t;
    size_t at = 1;
    for (int i = 0; i < comments && at < lines.size(); i++)
        t.comment.push_back(lines[at++]);
    auto glyph = [&](long code) {
        std::vector<std::string> rows;
        for (int r = 0; r < t.height && at < lines.size(); r++)
            rows.push_back(stripped(lines[at++]));
        t.glyphs[code] = rows;
    };
    for (long code : requiredcodes())
        glyph(code);
    while (at < lines.size()) {
        long code = strtol(lines[at++].c_str(), nullptr, 10);
        glyph(code);
    }
    return t;
}

bool commentholds(const Tvg &t, const std::string &line)
{
    return std::find(t.comment.begin(), t.comment.end(), line) != t.comment.end();
}

// ---- FreeType as the oracle ----

// A glyph as FreeType renders it with the converter's settings: hinted, no
// embedded bitmaps, anti-aliased and thresholded.
struct Oracle {
    int advance = 0;
    std::vector<std::pair<int, int>> ink; // (x, y), y up from the baseline
    int inkleft = 0, inkright = 0;        // leftmost x, one past the rightmost
};

class FreeTypeFont {
public:
    FreeTypeFont(const char *path, int size)
    {
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0 &&
             FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size) == 0;
    }
    ~FreeTypeFont()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    FreeTypeFont(const FreeTypeFont &) = delete;
    FreeTypeFont &operator=(const FreeTypeFont &) = delete;

    Oracle glyph(long code, int threshold) const
    {
        Oracle o;
        if (!ok || FT_Load_Char(face, (FT_ULong)code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            return o;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bm = slot->bitmap;
        o.advance = (int)((slot->advance.x + 32) >> 6);
        o.inkleft = 1 << 20;
        o.inkright = -(1 << 20);
        for (unsigned r = 0; r < bm.rows; r++)
            for (unsigned c = 0; c < bm.width; c++)
                if (100u * bm.buffer[r * (unsigned)bm.pitch + c] >= (unsigned)threshold * 255u) {
                    int x = slot->bitmap_left + (int)c, y = slot->bitmap_top - 1 - (int)r;
                    o.ink.push_back({x, y});
                    o.inkleft = std::min(o.inkleft, x);
                    o.inkright = std::max(o.inkright, x + 1);
                }
        return o;
    }

    // The text of name record `id` in the Windows English record, as
    // UTF-16BE decoded to ASCII (the records tested are ASCII).
    std::string name(int id) const
    {
        FT_UInt n = FT_Get_Sfnt_Name_Count(face);
        for (FT_UInt i = 0; i < n; i++) {
            FT_SfntName s;
            if (FT_Get_Sfnt_Name(face, i, &s) == 0 && s.name_id == id && s.platform_id == 3 &&
                s.language_id == 0x409) {
                std::string text;
                for (FT_UInt k = 1; k < s.string_len; k += 2)
                    text += (char)s.string[k];
                return text;
            }
        }
        return "";
    }

    int ascent() const { return (int)(face->size->metrics.ascender >> 6); }
    int descent() const { return (int)(-face->size->metrics.descender >> 6); }

    bool ok = false;

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// The rows a glyph of the full style must have: the oracle's pixels in a
// cell from min(0, leftmost ink) to max(advance, rightmost ink), on the
// font's rows; a glyph without ink is hardblanks.
std::vector<std::string> fullrows(const Oracle &o, const Tvg &t)
{
    int left = o.ink.empty() ? 0 : std::min(0, o.inkleft);
    int right = o.ink.empty() ? o.advance : std::max(o.advance, o.inkright);
    std::vector<std::string> rows((size_t)t.height, std::string((size_t)(right - left), ' '));
    for (const auto &p : o.ink) {
        int row = t.above - 1 - p.second;
        if (row >= 0 && row < t.height)
            rows[(size_t)row][(size_t)(p.first - left)] = '#';
    }
    if (o.ink.empty())
        for (std::string &r : rows)
            std::replace(r.begin(), r.end(), ' ', t.hardblank);
    return rows;
}

// ---- Fixture ----

class Otf2tvgTest : public EngineTest {
protected:
    Outcome run(const std::vector<std::string> &args, const std::string &input = "")
    {
        return runprogram(TVL_OTF2TVG_PROGRAM, args, dir, dir, input);
    }
    // The font converted from `font` with `args`, read back; fails the test
    // when the conversion fails.
    Tvg convert(std::vector<std::string> args, const std::string &font = kSans)
    {
        args.push_back(font);
        last = run(args);
        EXPECT_EQ(last.status, 0) << last.err;
        return parsetvg(last.out);
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    Outcome last;
};

const char kLatinGreekCyrillic[] = "U+0020-U+052F";

// ---- Pixels, advances, baseline ----

// Capitals, small letters with ascender and descender, an accented
// capital, Greek and Cyrillic, and punctuation: each glyph's rows are
// FreeType's own bitmap of it, thresholded, in its cell, on the font's rows.
TEST_F(Otf2tvgTest, GlyphPixelsAreFreeTypesBitmapThresholded)
{
    NEED_SANS();
    for (int size : {11, 24}) {
        for (int threshold : {40, 70}) {
            SCOPED_TRACE("size " + std::to_string(size) + ", threshold " + std::to_string(threshold));
            Tvg t = convert({"--size", std::to_string(size), "--threshold", std::to_string(threshold),
                             "--range", kLatinGreekCyrillic});
            FreeTypeFont ft(kSans, size);
            ASSERT_TRUE(ft.ok);
            for (long code : {0x41L, 0x67L, 0x57L, 0x26L, 0x20L, 0xC9L, 0x3A9L, 0x436L, 0x3B6L}) {
                SCOPED_TRACE("code " + std::to_string(code));
                ASSERT_EQ(t.glyphs.count(code), 1u);
                EXPECT_EQ(t.glyphs[code], fullrows(ft.glyph(code, threshold), t));
            }
        }
    }
}

// The half and quadrant styles draw the same pixels: each character of a
// row stands for the two (or four) pixels its block element shows.
TEST_F(Otf2tvgTest, HalfAndQuadrantStylesDrawTheSamePixels)
{
    NEED_SANS();
    Tvg full = convert({"--size", "20", "--range", "0x20-0x7E"});
    Tvg half = convert({"--size", "20", "--range", "0x20-0x7E", "--style", "half"});
    Tvg quad = convert({"--size", "20", "--range", "0x20-0x7E", "--style", "quadrant"});
    const std::string quadrants = " `'\",[/F.\\]7_LJ#";
    for (long code : {0x52L, 0x67L, 0x78L, 0x40L}) {
        SCOPED_TRACE("code " + std::to_string(code));
        const std::vector<std::string> &f = full.glyphs[code];
        // The half style's first row holds the pixel row above the full
        // style's first when the full style's count above the baseline is odd.
        int shift = full.above % 2;
        auto pixel = [&](int row, int col) {
            int r = row - shift;
            return r >= 0 && r < (int)f.size() && col < (int)f[(size_t)r].size() &&
                   f[(size_t)r][(size_t)col] == '#';
        };
        for (size_t r = 0; r < half.glyphs[code].size(); r++) {
            const std::string &row = half.glyphs[code][r];
            ASSERT_EQ(row.size(), f[0].size());
            for (size_t c = 0; c < row.size(); c++) {
                bool up = pixel(2 * (int)r, (int)c), down = pixel(2 * (int)r + 1, (int)c);
                char want = up && down ? '#' : up ? '"' : down ? '_' : ' ';
                EXPECT_EQ(row[c], want) << "half row " << r << " column " << c;
            }
        }
        for (size_t r = 0; r < quad.glyphs[code].size(); r++) {
            const std::string &row = quad.glyphs[code][r];
            ASSERT_EQ(row.size(), (f[0].size() + 1) / 2);
            for (size_t c = 0; c < row.size(); c++) {
                int x = 2 * (int)c, y = 2 * (int)r;
                int bits = pixel(y, x) | pixel(y, x + 1) << 1 | pixel(y + 1, x) << 2 | pixel(y + 1, x + 1) << 3;
                EXPECT_EQ(row[c], quadrants[(size_t)bits]) << "quadrant row " << r << " column " << c;
            }
        }
    }
}

// Each glyph is as wide as FreeType's hinted advance, widened to its ink:
// the font is proportional, as its source is.
TEST_F(Otf2tvgTest, AdvancesAreTheFontsOwn)
{
    NEED_SANS();
    Tvg t = convert({"--size", "16", "--range", "0x20-0x7E"});
    FreeTypeFont ft(kSans, 16);
    ASSERT_TRUE(ft.ok);
    int widened = 0;
    for (long code = 0x20; code <= 0x7E; code++) {
        SCOPED_TRACE("code " + std::to_string(code));
        Oracle o = ft.glyph(code, kDefaultThreshold);
        int left = o.ink.empty() ? 0 : std::min(0, o.inkleft);
        int right = o.ink.empty() ? o.advance : std::max(o.advance, o.inkright);
        EXPECT_EQ(t.glyphs[code][0].size(), (size_t)(right - left));
        widened += right - left != o.advance;
    }
    // Only a few glyphs reach beyond their advance at this size.
    EXPECT_LT(widened, 10);
    EXPECT_LT(t.glyphs['i'][0].size(), t.glyphs['m'][0].size());
    EXPECT_LT(t.glyphs['l'][0].size(), t.glyphs['W'][0].size());
    EXPECT_EQ(t.glyphs[' '][0].size(), (size_t)ft.glyph(' ', 40).advance);
}

// x stands on the baseline, g hangs below it and É reaches above the E;
// all share the font's rows, the ascent above the baseline and the
// descent below, and the engine sets them side by side on one baseline.
TEST_F(Otf2tvgTest, GlyphsShareOneBaselineWithTheFontsAscentAndDescent)
{
    NEED_SANS();
    Tvg t = convert({"--size", "18", "--range", "0x20-0xFF"});
    FreeTypeFont ft(kSans, 18);
    ASSERT_TRUE(ft.ok);
    EXPECT_EQ(t.above, ft.ascent());
    EXPECT_EQ(t.height, ft.ascent() + ft.descent());
    EXPECT_TRUE(commentholds(t, "Every glyph stands on one baseline, with the font's " +
                                    std::to_string(ft.ascent()) + " pixel rows above it and " +
                                    std::to_string(ft.descent()) +
                                    " below, and is as wide as its advance, widened to its ink."));
    // The first and last rows with ink, from the top.
    auto inkrows = [&](long code) {
        const std::vector<std::string> &rows = t.glyphs[code];
        int first = -1, last = -1;
        for (int r = 0; r < (int)rows.size(); r++)
            if (rows[(size_t)r].find('#') != std::string::npos) {
                first = first < 0 ? r : first;
                last = r;
            }
        return std::make_pair(first, last);
    };
    int baseline = t.above - 1; // the row of y = 0
    EXPECT_EQ(inkrows('x').second, baseline);
    EXPECT_EQ(inkrows('E').second, baseline);
    EXPECT_GT(inkrows('g').second, baseline);
    EXPECT_LT(inkrows(0xC9).first, inkrows('E').first);
    EXPECT_EQ(inkrows(0xC9).second, baseline);
    EXPECT_LT(inkrows('E').first, inkrows('x').first);

    loadfont(last.out);
    std::string banner = render("xg\xC9");
    std::vector<std::string> rows = splitlines(banner);
    ASSERT_EQ(rows.size(), (size_t)t.height);
    for (int r = 0; r < t.height; r++) {
        std::string want = t.glyphs['x'][(size_t)r] + t.glyphs['g'][(size_t)r] + t.glyphs[0xC9][(size_t)r];
        while (!want.empty() && want.back() == ' ')
            want.pop_back();
        std::string got = rows[(size_t)r];
        while (!got.empty() && got.back() == ' ')
            got.pop_back();
        EXPECT_EQ(got, want) << "row " << r;
    }
}

// The writer keeps every row of the font's line, from the ascent down to
// the descent, even where every glyph inks only rows above it: a font whose
// one glyph is a pixel high above the ascent still has its baseline.
TEST(Otf2tvgWriter, TheLineOfTheFontIsKeptWhereverTheGlyphsInk)
{
    Font font;
    font.file = "high.ttf";
    font.ascent = 5;
    font.descent = 2;
    font.bw = 3;
    Glyph g;
    g.code = 'A';
    g.width = 2;
    g.inkx = 0, g.inky = 9, g.inkw = 1, g.inkh = 1;
    g.bits = 0;
    font.bits = {0x80};
    font.glyphs.push_back(g);
    font.origin = {"from a test"};
    Options opt;
    opt.used = "test";
    for (int descent : {0, 2}) {
        font.descent = descent;
        for (Style style : {FULL, HALF}) {
            SCOPED_TRACE(stylename(style) + ", descent " + std::to_string(descent));
            opt.style = style;
            Tvg t = parsetvg(writetvg(font, opt));
            // y = 9 down to -descent; the half style pairs y = 9 with 8,
            // ..., 1 with 0 and -1 with -2.
            EXPECT_EQ(style == FULL ? t.height : 2 * t.height, 10 + descent);
            EXPECT_EQ(t.above, style == FULL ? 10 : 5);
        }
    }
}

// Code 0 is the font's .notdef glyph, a box with ink in DejaVu Sans, and
// every required code the ranges leave out is drawn with it.
TEST_F(Otf2tvgTest, TheMarkIsTheFontsNotdefGlyph)
{
    NEED_SANS();
    Tvg t = convert({"--size", "16", "--range", "0x41-0x5A"});
    ASSERT_EQ(t.glyphs.count(0), 1u);
    const std::vector<std::string> &mark = t.glyphs[0];
    EXPECT_EQ(t.glyphs['a'], mark);
    EXPECT_EQ(t.glyphs[0xDF], mark);
    EXPECT_NE(t.glyphs['A'], mark);
    EXPECT_TRUE(commentholds(t, "Code 0, drawn for every character the font lacks, is the font's .notdef glyph."));
    size_t inked = 0;
    for (const std::string &r : mark)
        inked += (size_t)std::count(r.begin(), r.end(), '#');
    EXPECT_GT(inked, 10u);
}

// A copy of the font whose .notdef glyph is empty: its place in the loca
// table moved to where the next glyph begins.
std::string withemptynotdef(std::string sfnt);

// Where .notdef has no ink, code 0 is a box: its outline from the top of
// the font's rows down to the baseline.
TEST_F(Otf2tvgTest, TheMarkIsABoxWhereNotdefHasNoInk)
{
    NEED_SANS();
    writefile("emptynotdef.ttf", withemptynotdef(readfile(kSans)));
    Tvg t = convert({"--size", "16", "--range", "0x41-0x5A"}, "emptynotdef.ttf");
    EXPECT_TRUE(commentholds(t, "Code 0, drawn for every character the font lacks, is a box: the font's "
                                ".notdef glyph has no ink at this size."));
    const std::vector<std::string> &mark = t.glyphs[0];
    ASSERT_EQ(mark.size(), (size_t)t.height);
    const std::string edge = mark[0];
    EXPECT_EQ(edge.find_first_not_of('#'), edge.size() - 1) << edge; // a blank column follows
    EXPECT_EQ(mark[(size_t)t.above - 1], edge);
    for (int r = 1; r < t.above - 1; r++) {
        const std::string &row = mark[(size_t)r];
        EXPECT_EQ(row, "#" + std::string(edge.size() - 3, ' ') + "# ") << "row " << r;
    }
    for (int r = t.above; r < t.height; r++)
        EXPECT_EQ(mark[(size_t)r].find('#'), std::string::npos) << "row " << r;
    EXPECT_EQ(t.glyphs['a'], mark);
}

// ---- Licence evidence ----

// The copyright, licence and licence URL records are in the comment word
// for word, each line indented under its heading; the reserved names are
// said on standard error and in the comment, and the kerning the format
// cannot hold is said too.
TEST_F(Otf2tvgTest, NameRecordsAreCarriedWordForWord)
{
    NEED_SANS();
    Tvg t = convert({"--size", "16", "--range", "0x20-0x7E", "--title", "mine: test letters"});
    FreeTypeFont ft(kSans, 16);
    ASSERT_TRUE(ft.ok);
    EXPECT_EQ(t.comment[0], "mine: test letters");
    for (int id : {0, 13, 14}) {
        SCOPED_TRACE("name ID " + std::to_string(id));
        std::string record = ft.name(id);
        ASSERT_FALSE(record.empty());
        std::vector<std::string> lines = splitlines(record);
        auto heading = std::find_if(t.comment.begin(), t.comment.end(), [&](const std::string &l) {
            return l.rfind("Name record " + std::to_string(id) + " (", 0) == 0;
        });
        ASSERT_NE(heading, t.comment.end());
        auto at = heading + 1;
        for (std::string line : lines) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
                line.pop_back();
            if (at == t.comment.end() && line.empty())
                break;
            ASSERT_NE(at, t.comment.end());
            EXPECT_EQ(*at, line.empty() ? "" : "  " + line);
            ++at;
        }
    }
    EXPECT_TRUE(commentholds(t, "Embedding permissions (OS/2 fsType 0x0000): installable embedding."));
    EXPECT_NE(last.err.find(kSans + std::string(": warning: the font's name records reserve the names "
                                                "\"Bitstream\", \"Vera\"")),
              std::string::npos)
        << last.err;
    bool kerning = false;
    for (const std::string &l : t.comment)
        kerning = kerning || (l.rfind("Kerning: the font's kern table moves ", 0) == 0 &&
                              l.find("A .tvg holds no spacing for pairs of glyphs, so every glyph is "
                                     "set by its own advance width.") != std::string::npos &&
                              l.find(" moves 0 pairs") == std::string::npos);
    EXPECT_TRUE(kerning);
    // The palette line is the one line of the comment that begins with its
    // keyword, and the options close the comment.
    EXPECT_EQ(std::count_if(t.comment.begin(), t.comment.end(),
                            [](const std::string &l) { return l.rfind("palette:", 0) == 0; }),
              1);
    EXPECT_EQ(t.comment.back(), "Options: --size 16 --style full --threshold 40 --char # --range 0x0020-0x007E");
}

// A title that bears a reserved name is named in the warning.
TEST_F(Otf2tvgTest, ATitleWithAReservedNameIsWarnedOf)
{
    NEED_SANS();
    convert({"--size", "12", "--range", "0x41-0x5A", "--title", "vera-like letters"});
    EXPECT_NE(last.err.find("; the title \"vera-like letters\" contains \"Vera\"\n"), std::string::npos)
        << last.err;
}

struct NameCase {
    const char *what, *text;
    std::vector<std::string> want;
};

TEST(Otf2tvgNames, ReservedNamesAreFoundInTheirUsualPhrasings)
{
    const NameCase cases[] = {
        {"OFL, quoted", "Copyright (c) 2010-2014 Someone,\nwith Reserved Font Name \"Terminus Font\".",
         {"Terminus Font"}},
        {"OFL, a list", "Copyright 2010 Google Corporation with Reserved Font Names Arimo, Tinos and Cousine.",
         {"Arimo", "Tinos", "Cousine"}},
        {"OFL, single quotes", "Copyright 2014 Adobe (http://www.adobe.com/), with Reserved Font Name 'Source'.",
         {"Source"}},
        {"words a name may not contain",
         "only if the fonts are renamed to names not containing either the words \"Bitstream\" or the word\n\"Vera\".",
         {"Bitstream", "Vera"}},
        {"a trademark", "Copyright (c) 2012 Red Hat, Inc. Liberation is a trademark of Red Hat, Inc.",
         {"Liberation"}},
        {"a registered trademark", "Noto is a registered trademark of Google Inc.", {"Noto"}},
        {"a clause is no name",
         "All the fonts and software in this package as a whole and every part of it is a trademark of nobody.",
         {}},
        {"nothing reserved", "Copyright 2015 Google Inc. All Rights Reserved.", {}},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reservednames(c.text), c.want);
    }
}

TEST(Otf2tvgNames, RecordsDecodeFromUtf16AndMacRoman)
{
    struct Case {
        const char *what;
        int platform, encoding;
        std::string bytes, want;
    } cases[] = {
        {"Windows BMP", 3, 1, std::string("\0A\0\xE9\x20\x14", 6), "A\u00E9\u2014"},
        {"a surrogate pair", 3, 10, std::string("\xD8\x3D\xDE\x00", 4), "\U0001F600"},
        {"a lone surrogate", 0, 3, std::string("\xDC\x00\0B", 4), "\uFFFD" "B"},
        {"an odd byte", 3, 1, std::string("\0A\0", 3), "A\uFFFD"},
        {"Mac Roman", 1, 0, "caf\x8E \xA9 \xD0", "caf\u00E9 \u00A9 \u2013"},
        {"another encoding", 3, 2, "\x82\xA0", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodename(c.platform, c.encoding, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                             c.bytes.size()),
                  c.want);
    }
}

// A record's text cannot break the comment: its lines are split where it
// breaks them, cleaned of controls and bidirectional marks, and indented,
// so a line of it that begins "palette:" is no palette line.
TEST(Otf2tvgNames, RecordLinesCannotBreakTheComment)
{
    Outline o;
    o.font.file = "dir/x.ttf";
    o.font.fontname = "X\nSans\x1b[2J";
    o.about.names.version = "Version 1\r\npalette: #=x";
    o.about.format = "TrueType";
    o.about.names.licence = "First line\r\npalette: #=\u2588\rthird \x1b[1m\u202Eline\u2028\n\nlast  ";
    o.about.names.copyright = "\n(c) me\n";
    Raster r;
    r.size = 12;
    Options opt;
    std::vector<std::string> lines = describe(o, r, opt);
    std::vector<std::string> licence;
    for (auto at = std::find(lines.begin(), lines.end(), "Name record 13 (licence), word for word:");
         at != lines.end() && ++at != lines.end() && (at->empty() || at->rfind("  ", 0) == 0);)
        licence.push_back(*at);
    EXPECT_EQ(licence, (std::vector<std::string>{"  First line", "  palette: #=\u2588", "  third [1mline",
                                                 "", "", "  last"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  (c) me"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The font has no trademark record (name ID 7)."),
              lines.end());
    for (const std::string &l : lines) {
        EXPECT_NE(l.rfind("palette:", 0), 0u) << l;
        EXPECT_EQ(l.find_first_of("\r\n\x1b"), std::string::npos) << l;
    }
    EXPECT_EQ(lines[0].rfind("Converted by otf2tvg from the outline font \"XSans[2J\" (x.ttf, TrueType, "
                             "Version 1palette: #=x): ", 0), 0u) << lines[0];
}

// ---- Other wrappings of the same font ----

uint32_t be32(const std::string &d, size_t at)
{
    return (uint32_t)(unsigned char)d[at] << 24 | (uint32_t)(unsigned char)d[at + 1] << 16 |
           (uint32_t)(unsigned char)d[at + 2] << 8 | (uint32_t)(unsigned char)d[at + 3];
}

void put32(std::string &d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        d[at + (size_t)i] = (char)(v >> (24 - 8 * i));
}

std::string be32s(uint32_t v)
{
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

std::string be16s(uint32_t v)
{
    return std::string{(char)(v >> 8), (char)v};
}

// The font as WOFF 1.0: its header, a directory of the same tables and
// each table compressed with zlib where that makes it smaller, padded to
// four bytes.
std::string woff(const std::string &sfnt)
{
    uint32_t tables = (uint32_t)(unsigned char)sfnt[4] << 8 | (unsigned char)sfnt[5];
    std::string dir, data;
    size_t offset = 44 + 20 * (size_t)tables;
    for (uint32_t i = 0; i < tables; i++) {
        size_t rec = 12 + 16 * (size_t)i;
        std::string table = sfnt.substr(be32(sfnt, rec + 8), be32(sfnt, rec + 12));
        uLongf packedsize = compressBound((uLong)table.size());
        std::string packed(packedsize, '\0');
        compress2(reinterpret_cast<Bytef *>(&packed[0]), &packedsize,
                  reinterpret_cast<const Bytef *>(table.data()), (uLong)table.size(), 9);
        packed.resize(packedsize);
        if (packed.size() >= table.size())
            packed = table;
        dir += sfnt.substr(rec, 4) + be32s((uint32_t)(offset + data.size())) + be32s((uint32_t)packed.size()) +
               be32s((uint32_t)table.size()) + sfnt.substr(rec + 4, 4);
        data += packed;
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    std::string out = "wOFF" + sfnt.substr(0, 4) + be32s(0) + be16s(tables) + be16s(0) +
                      be32s((uint32_t)sfnt.size()) + be16s(1) + be16s(0) + be32s(0) + be32s(0) +
                      be32s(0) + be32s(0) + be32s(0) + dir + data;
    put32(out, 8, (uint32_t)out.size());
    return out;
}

// A collection of two faces that are both the font: the header, then the
// font whole, its table offsets moved past the header.
std::string collection(const std::string &sfnt)
{
    const uint32_t header = 20;
    std::string font = sfnt;
    uint32_t tables = (uint32_t)(unsigned char)font[4] << 8 | (unsigned char)font[5];
    for (uint32_t i = 0; i < tables; i++)
        put32(font, 12 + 16 * (size_t)i + 8, be32(font, 12 + 16 * (size_t)i + 8) + header);
    return "ttcf" + be32s(0x00010000) + be32s(2) + be32s(header) + be32s(header) + font;
}

// The glyphs written, without the comment that names the file and its format.
std::string glyphpart(const std::string &tvg)
{
    Tvg t = parsetvg(tvg);
    size_t at = 0;
    for (size_t i = 0; i < t.comment.size() + 1; i++)
        at = tvg.find('\n', at) + 1;
    return tvg.substr(at);
}

TEST_F(Otf2tvgTest, WoffAndCollectionsGiveTheSameGlyphs)
{
    NEED_SANS();
    std::string sfnt = readfile(kSans);
    writefile("sans.woff", woff(sfnt));
    writefile("two.ttc", collection(sfnt));
    const std::vector<std::string> args = {"--size", "14", "--range", kLatinGreekCyrillic};
    convert(args);
    std::string want = last.out;
    convert(args, "sans.woff");
    EXPECT_EQ(glyphpart(last.out), glyphpart(want));
    EXPECT_NE(last.out.find("(sans.woff, TrueType in WOFF, Version "), std::string::npos);
    std::vector<std::string> second = args;
    second.insert(second.end(), {"--face", "1"});
    convert(second, "two.ttc");
    EXPECT_EQ(glyphpart(last.out), glyphpart(want));
    EXPECT_NE(last.out.find("(two.ttc, TrueType, face 1 of 2, Version "), std::string::npos);
    // Standard input, unnamed or as "-", reads as the file does.
    for (const std::vector<std::string> &input : {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        std::vector<std::string> a = args;
        a.insert(a.end(), input.begin(), input.end());
        Outcome got = run(a, sfnt);
        EXPECT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(glyphpart(got.out), glyphpart(want));
        EXPECT_NE(got.out.find("(standard input, TrueType, "), std::string::npos);
    }
}

// ---- Output ----

// -o writes the font whole through a temporary file beside it, with the
// permissions of a new file or of the file it replaces; a run that fails
// leaves the file as it was and no temporary file.
TEST_F(Otf2tvgTest, OutputFileIsReplacedOnlyByAWholeFont)
{
    NEED_SANS();
    Outcome got = run({"--size", "12", "--range", "0x20-0x7E", "--title", "t", "-o", "out.tvg", kSans});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "");
    std::string font = readfile(path("out.tvg"));
    Outcome again = run({"--size", "12", "--range", "0x20-0x7E", "--title", "t", kSans});
    EXPECT_EQ(font, again.out);
    struct stat st;
    ASSERT_EQ(stat(path("out.tvg").c_str(), &st), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    got = run({"--size", "12", "--range", "0xE000-0xE0FF", "-o", "out.tvg", kSans});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(readfile(path("out.tvg")), font);
    for (const std::string &name : files())
        EXPECT_EQ(name.find("out.tvg."), std::string::npos) << name << " is left behind";
    ASSERT_EQ(chmod(path("out.tvg").c_str(), 0640), 0);
    got = run({"--size", "12", "--range", "0x20-0x7E", "--title", "t", "-o", "out.tvg", kSans});
    ASSERT_EQ(got.status, 0) << got.err;
    ASSERT_EQ(stat(path("out.tvg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";

    // -o - is standard output, as without -o; no file named - is made.
    got = run({"--size", "12", "--range", "0x20-0x7E", "--title", "t", "-o", "-", kSans});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, font);
    EXPECT_NE(access(path("-").c_str(), F_OK), 0);
    loadfont(font);
    EXPECT_NE(render("Hi").find('#'), std::string::npos);

    // A link to a font is followed: the file it names is replaced and the
    // link stays. A link to a device is written through, the device left
    // in its place.
    ASSERT_EQ(symlink("out.tvg", path("link.tvg").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path("null.tvg").c_str()), 0);
    for (const char *name : {"link.tvg", "null.tvg"}) {
        SCOPED_TRACE(name);
        got = run({"--size", "10", "--range", "0x41-0x41", "--title", "t", "-o", name, kSans});
        ASSERT_EQ(got.status, 0) << got.err;
        ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(readfile(path("out.tvg")),
              run({"--size", "10", "--range", "0x41-0x41", "--title", "t", kSans}).out);
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    for (const std::string &name : files())
        EXPECT_EQ(name.find(".tvg."), std::string::npos) << name << " is left behind";

    got = run({"--size", "12", "-o", "nodir/out.tvg", kSans});
    EXPECT_EQ(got.status, 1);
    const std::string why = "\notf2tvg: nodir/out.tvg: cannot make a temporary file beside it: No such file or directory\n";
    ASSERT_GE(got.err.size(), why.size());
    EXPECT_EQ(got.err.substr(got.err.size() - why.size()), why) << got.err;
}

TEST_F(Otf2tvgTest, HelpAndVersion)
{
    Outcome got = run({"--help"});
    EXPECT_EQ(got.status, 0);
    for (const char *option : {"--size", "--style", "--threshold", "--char", "--range", "--face",
                               "--title", "--comment", "--output", "--version"})
        EXPECT_NE(got.out.find(option), std::string::npos) << option;
    got = run({"--version"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out.rfind("otf2tvg " TVL_VERSION " (FreeType ", 0), 0u) << got.out;
}

// The manual page formats without warnings and documents every option.
TEST_F(Otf2tvgTest, ManualPageNamesEveryOption)
{
    if (access("/usr/bin/man", X_OK) != 0 || access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no man";
    Outcome r = runprogram("/bin/bash", {"-c", "MANWIDTH=80 man --warnings -l \"$1\"", "bash",
                                         TVL_SOURCE_DIR "/otf2tvg/otf2tvg.1"},
                           dir, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *option : {"--size", "--style", "--threshold", "--char", "--range", "--face",
                               "--title", "--comment", "--output", "--version", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    for (const char *section : {"LIMITS", "DIAGNOSTICS", "EXIT STATUS", "SEE ALSO"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

// ---- Bad input ----

// The offset of the table `tag` in the font, or 0.
size_t tableat(const std::string &sfnt, const char *tag)
{
    uint32_t tables = (uint32_t)(unsigned char)sfnt[4] << 8 | (unsigned char)sfnt[5];
    for (uint32_t i = 0; i < tables; i++)
        if (sfnt.compare(12 + 16 * (size_t)i, 4, tag) == 0)
            return be32(sfnt, 12 + 16 * (size_t)i + 8);
    return 0;
}

std::string withemptynotdef(std::string sfnt)
{
    size_t head = tableat(sfnt, "head"), loca = tableat(sfnt, "loca");
    // head.indexToLocFormat: 0 for offsets of 16 bits (halved), 1 for 32.
    bool longoffsets = sfnt[head + 51] != 0;
    size_t width = longoffsets ? 4 : 2;
    sfnt.replace(loca, width, sfnt.substr(loca + width, width));
    return sfnt;
}

// A copy of the font in which every glyph advances 65535 units, some 32
// em, far beyond what a font row holds.
std::string withhugeadvances(std::string sfnt)
{
    size_t hhea = tableat(sfnt, "hhea"), hmtx = tableat(sfnt, "hmtx");
    size_t metrics = (size_t)(unsigned char)sfnt[hhea + 34] << 8 | (unsigned char)sfnt[hhea + 35];
    for (size_t i = 0; i < metrics; i++)
        sfnt[hmtx + 4 * i] = sfnt[hmtx + 4 * i + 1] = '\xFF';
    return sfnt;
}

// A copy of the font whose OS/2 fsType is `fstype`.
std::string withfstype(std::string sfnt, uint16_t fstype)
{
    uint32_t tables = (uint32_t)(unsigned char)sfnt[4] << 8 | (unsigned char)sfnt[5];
    for (uint32_t i = 0; i < tables; i++) {
        size_t rec = 12 + 16 * (size_t)i;
        if (sfnt.compare(rec, 4, "OS/2") == 0) {
            // version, xAvgCharWidth, usWeightClass, usWidthClass, fsType
            size_t at = be32(sfnt, rec + 8) + 8;
            sfnt[at] = (char)(fstype >> 8);
            sfnt[at + 1] = (char)fstype;
        }
    }
    return sfnt;
}

const char kBdf[] =
    "STARTFONT 2.1\nFONT -x-y-medium-r-normal--2-20-75-75-c-20-iso10646-1\nSIZE 2 75 75\n"
    "FONTBOUNDINGBOX 2 2 0 0\nSTARTPROPERTIES 2\nFONT_ASCENT 2\nFONT_DESCENT 0\nENDPROPERTIES\n"
    "CHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 2 0\nBBX 2 2 0 0\nBITMAP\nC0\n40\n"
    "ENDCHAR\nENDFONT\n";

// Every refusal is one line naming the file, status 1, nothing on standard
// output and no file written.
// The tag of the table that ends last, and where it ends.
std::pair<std::string, uint32_t> lasttable(const std::string &sfnt)
{
    uint32_t tables = (uint32_t)(unsigned char)sfnt[4] << 8 | (unsigned char)sfnt[5];
    std::pair<std::string, uint32_t> last = {"", 0};
    for (uint32_t i = 0; i < tables; i++) {
        size_t rec = 12 + 16 * (size_t)i;
        uint32_t end = be32(sfnt, rec + 8) + be32(sfnt, rec + 12);
        if (end > last.second)
            last = {sfnt.substr(rec, 4), end};
    }
    return last;
}

TEST_F(Otf2tvgTest, BadInputIsOneLineAndNoFont)
{
    NEED_SANS();
    std::string sfnt = readfile(kSans);
    std::pair<std::string, uint32_t> last = lasttable(sfnt);
    ASSERT_EQ(last.second, sfnt.size());
    std::string directoryend = std::to_string(12 + 16 * ((unsigned char)sfnt[4] << 8 | (unsigned char)sfnt[5]));
    writefile("text.ttf", "Not a font at all, only text.\n");
    writefile("empty.ttf", "");
    writefile("half.ttf", sfnt.substr(0, sfnt.size() / 2));
    writefile("lastbyte.ttf", sfnt.substr(0, sfnt.size() - 1));
    writefile("header.ttf", sfnt.substr(0, 8));
    writefile("directory.ttf", sfnt.substr(0, 100));
    writefile("restricted.ttf", withfstype(sfnt, 0x0002));
    writefile("restricted-bitmap.ttf", withfstype(sfnt, 0x0202));
    std::string w = woff(sfnt);
    writefile("cut.woff", w.substr(0, w.size() - 10));
    writefile("bitmap.bdf", kBdf);
    writefile("wide.ttf", withhugeadvances(sfnt));
    writefile("two.ttc", collection(sfnt));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"text.ttf"}, "text.ttf: not a font: the file begins with no TrueType, OpenType, WOFF or "
                       "collection signature\n"},
        {{"empty.ttf"}, "empty.ttf: the file is empty, not a font\n"},
        {{"/dev/zero"}, "/dev/zero: the file is longer than 64 MiB, the most otf2tvg reads\n"},
        {{"half.ttf"}, "half.ttf: truncated: its '" + last.first + "' table ends at byte " + std::to_string(sfnt.size()) +
                           ", but the file has " + std::to_string(sfnt.size() / 2) + " bytes\n"},
        {{"lastbyte.ttf"}, "lastbyte.ttf: truncated: its '" + last.first + "' table ends at byte " +
                               std::to_string(sfnt.size()) + ", but the file has " +
                               std::to_string(sfnt.size() - 1) + " bytes\n"},
        {{"header.ttf"}, "header.ttf: truncated: the table directory ends at byte 12, but the file has 8 bytes\n"},
        {{"directory.ttf"}, "directory.ttf: truncated: the table directory ends at byte " + directoryend +
                                ", but the file has 100 bytes\n"},
        {{"cut.woff"}, "cut.woff: truncated: the font the WOFF header describes ends at byte " +
                           std::to_string(w.size()) + ", but the file has " + std::to_string(w.size() - 10) +
                           " bytes\n"},
        {{"restricted.ttf"}, "restricted.ttf: the font's embedding permissions forbid converting it "
                             "(OS/2 fsType 0x0002: restricted licence embedding)\n"},
        {{"restricted-bitmap.ttf"}, "restricted-bitmap.ttf: the font's embedding permissions forbid "
                                    "converting it (OS/2 fsType 0x0202: restricted licence embedding)\n"},
        {{"bitmap.bdf"}, "bitmap.bdf: a bitmap font (BDF), not an outline font: bdf2tvg converts bitmap fonts\n"},
        {{"--face", "2", "two.ttc"}, "two.ttc: --face 2: the file holds 2 faces, 0 to 1\n"},
        {{"wide.ttf"}, "wide.ttf: the glyph of U+0020 at 16 pixels is wider than a font row of 252 "
                       "columns or reaches beyond 1024 pixels: choose a smaller --size\n"},
        {{"--range", "0xAC00-0xD7A3", kSans},
         kSans + std::string(": no glyph in the ranges given has any ink: nothing to draw\n")},
        {{"--range", "0x20-0x20", kSans},
         kSans + std::string(": no glyph in the ranges given has any ink: nothing to draw\n")},
        {{"--size", "0", kSans}, "otf2tvg: --size 0: expected 1 to 200 pixels\n"},
        {{"--size", "201", kSans}, "otf2tvg: --size 201: expected 1 to 200 pixels\n"},
        {{"--size", "16px", kSans}, "otf2tvg: --size 16px: expected 1 to 200 pixels\n"},
        {{"--threshold", "0", kSans}, "otf2tvg: --threshold 0: expected 1 to 100 percent\n"},
        {{"--threshold=101", kSans}, "otf2tvg: --threshold 101: expected 1 to 100 percent\n"},
        {{"--style", "round", kSans}, "otf2tvg: --style must be full, half or quadrant\n"},
        {{"--style", "half", "--char", "_", kSans},
         "otf2tvg: --char _ is a character the half style draws with; choose another\n"},
        {{"--comment", "palette: #=x", kSans},
         "otf2tvg: --comment may not begin with \"palette:\", which starts the font's palette line\n"},
        {{"--range", "5-3", kSans}, "otf2tvg: --range 5-3: expected A-B with 0 <= A <= B <= 0x10FFFF\n"},
        {{kSans, kSans}, "otf2tvg: one font file only\n"},
        {{"--bold", kSans}, "otf2tvg: unknown option --bold (otf2tvg --help lists them)\n"},
        {{"missing.ttf"}, "otf2tvg: missing.ttf: No such file or directory\n"},
        {{"."}, "otf2tvg: .: Is a directory\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        SCOPED_TRACE(args.back());
        args.insert(args.begin(), {"-o", "font.tvg"});
        Outcome got = run(args);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, c.err);
        EXPECT_EQ(access(path("font.tvg").c_str(), F_OK), -1);
    }
    // The same restricted font with only the bitmap-embedding bit converts:
    // what is written is bitmaps.
    writefile("bitmaponly.ttf", withfstype(sfnt, 0x0200));
    Tvg t = convert({"--range", "0x41-0x5A"}, "bitmaponly.ttf");
    EXPECT_TRUE(commentholds(t, "Embedding permissions (OS/2 fsType 0x0200): installable embedding, "
                                "bitmap embedding only."));
}

// A font every glyph of which passes the bound on the font written is
// refused while it is rendered, at the glyph that passes it.
TEST_F(Otf2tvgTest, AFontBeyondTheOutputBoundIsRefusedWhileItIsRendered)
{
    NEED_SANS();
    std::string sfnt = readfile(kSans);
    Raster r;
    r.size = 64;
    Options opt;
    opt.maxoutput = (size_t)1 << 20;
    try {
        readoutline("sans.ttf", sfnt, r, opt);
        ADD_FAILURE() << "converted";
    } catch (const BadInput &e) {
        EXPECT_EQ(e.what.rfind("the font passes 1 MiB at the glyph of U+", 0), 0u) << e.what;
        EXPECT_NE(e.what.find(", the most otf2tvg writes"), std::string::npos) << e.what;
    }
    // The whole font at the largest size: the glyphs wider than a font row
    // are left out and said to be, the required ones all fit.
    Outcome got = run({"--size", "200", "--style", "quadrant", "--range", "0x20-0x7E", "--range",
                       "0x1C4-0x1C4", "--range", "0x1F1-0x1F1", kSans});
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, kSans + std::string(": warning: the font's name records reserve the names "
                                           "\"Bitstream\", \"Vera\", \"Tavmjong Bah\", \"Arev\", "
                                           "\"Bitstream Vera\": a converted font is a modified font, and "
                                           "must be called by none of them (give it a title and a file "
                                           "name of your own)\n") +
                           kSans + ": warning: 2 glyphs wider than a font row or larger than 1024 "
                                   "pixels left out (the font's comment lists them)\n");
    // The glyphs left out keep no pixels: the pixels held are exactly those
    // of the glyphs kept, each glyph's once.
    r.size = 200;
    Options wide;
    wide.ranges = {{0x20, 0x7E}, {0x1C4, 0x1C4}, {0x1F1, 0x1F1}};
    Outline o = readoutline("sans.ttf", sfnt, r, wide);
    EXPECT_EQ(o.toolarge, (std::vector<long>{0x1C4, 0x1F1}));
    std::map<size_t, size_t> held;
    for (const Glyph &g : o.font.glyphs)
        if (g.inkh > 0)
            held[g.bits] = (size_t)(g.inkw + 7) / 8 * (size_t)g.inkh;
    size_t total = 0;
    for (const auto &h : held)
        total += h.second;
    EXPECT_EQ(total, o.font.bits.size());

    Tvg t = parsetvg(got.out);
    EXPECT_TRUE(commentholds(t, "2 glyphs are left out, wider than a font row of 252 columns or larger "
                                "than 1024 pixels: U+01C4, U+01F1."));
    EXPECT_EQ(t.glyphs.count(0x1C4), 0u);
    EXPECT_EQ(t.glyphs.count('W'), 1u);
}

} // namespace
