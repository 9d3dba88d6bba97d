// fontset_test.cpp: every font in fonts/, whatever its name, held to what a
// shipped font promises: the characters it must draw, rectangular glyphs, a
// visible replacement mark, letters a reader can tell apart, and a recording
// of its whole glyph set in tests/golden/fonts/NAME.txt.
//
// The fonts are found by listing fonts/*.tvg, so a new font is tested the
// moment it is added. The engine loads them, through the library's streams,
// so a font stored as a zip archive is read like a plain one.
//
// Making or refreshing a recording after an intended change:
//   TVL_UPDATE_GOLDEN=1 ctest --test-dir <build> -R Fontset
// writes tests/golden/fonts/NAME.txt in the source tree; review the diff.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TVLlib_internal.h"
#include "engine_fixture.h"
#include "golden_fixture.h"
#include "process_fixture.h"
#include "zipio.h"

namespace {

const std::string kFontDir = TVL_SOURCE_DIR "/fonts";

// The fonts that must cover Latin, Greek and Cyrillic, not only Latin-1.
// A name that is not in fonts/ is skipped, so the table may name a font
// before it is added.
const char *const kFullCoverage[] = {
    "standard",        "small",           "tiny",            "cursive",
    "pixel",           "pixel-solid",     "pixel-shadow",    "pixel-outline",
    "pixel-round",     "pixel-segments",  "pixel-italic",    "pixel-half",
    "pixel-bold",      "pixel-serif",     "pixel-3d",        "pixel-condensed",
    "terminal-fixed",  "terminal-smooth", "smooth-sans",     "smooth-serif",
};

// The fonts that must also carry what the languages of those scripts need
// beyond the alphabets: Romanian, Ukrainian and Greek letters and marks, the
// quotes and dashes of their texts, and their currency and numero signs.
const char *const kLanguageCoverage[] = {
    "standard",        "small",           "tiny",            "cursive",
    "pixel",           "pixel-solid",     "pixel-shadow",    "pixel-outline",
    "pixel-round",     "pixel-segments",  "pixel-italic",    "pixel-half",
    "pixel-bold",      "pixel-serif",     "pixel-3d",        "pixel-condensed",
    "terminal-fixed",  "terminal-smooth",
};

// What a converted font's source does not draw, so the font cannot carry
// it: the misc-fixed 6x13 bitmap has no hryvnia or ruble sign, Terminus no
// Greek question mark either.
struct SourceLacks {
    const char *font;
    std::set<inchr> codes;
};

const SourceLacks kSourceLacks[] = {
    {"terminal-fixed", {0x20B4, 0x20BD}},
    {"terminal-smooth", {0x37E, 0x20B4, 0x20BD}},
};

bool sourcelacks(const std::string &font, inchr c)
{
    for (const SourceLacks &s : kSourceLacks)
        if (font == s.font && s.codes.count(c) != 0)
            return true;
    return false;
}

std::vector<std::string> fontnames()
{
    std::vector<std::string> names;
    DIR *d = opendir(kFontDir.c_str());
    if (d == nullptr)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tvg") == 0)
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

template <size_t N>
bool named(const char *const (&table)[N], const std::string &font)
{
    for (const char *name : table)
        if (font == name)
            return true;
    return false;
}

bool fullcoverage(const std::string &font)
{
    return named(kFullCoverage, font);
}

// What every font draws: printable ASCII, the seven letters, and the
// letters of Latin-1.
std::vector<inchr> basiccodes()
{
    std::vector<inchr> codes;
    for (inchr c = 32; c <= 126; c++)
        codes.push_back(c);
    for (inchr c = 0xC0; c <= 0xFF; c++)
        codes.push_back(c);
    return codes;
}

// Greek from U+0386 to U+03CE has three unassigned codes.
bool assignedgreek(inchr c)
{
    return c != 0x38B && c != 0x38D && c != 0x3A2;
}

std::vector<inchr> fullcodes()
{
    std::vector<inchr> codes = basiccodes();
    for (inchr c = 0xA1; c <= 0xBF; c++)
        codes.push_back(c);
    for (inchr c = 0x100; c <= 0x17F; c++)
        codes.push_back(c);
    for (inchr c = 0x386; c <= 0x3CE; c++)
        if (assignedgreek(c))
            codes.push_back(c);
    for (inchr c = 0x400; c <= 0x45F; c++)
        codes.push_back(c);
    for (inchr c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC})
        codes.push_back(c);
    return codes;
}

// Romanian s and t with a comma below (U+0218..U+021B), the Ukrainian
// apostrophe (U+02BC), the Greek question mark (U+037E), the Ukrainian ghe
// with upturn (U+0490, U+0491); the hyphens, the figure dash and the
// horizontal bar (U+2010..U+2015 with the en and em dashes), the low and the
// single angle quotes (U+201A, U+201E, U+2039, U+203A), the hryvnia and
// ruble signs (U+20B4, U+20BD) and the numero sign (U+2116).
std::vector<inchr> languagecodes()
{
    std::vector<inchr> codes = {0x218, 0x219, 0x21A, 0x21B, 0x2BC, 0x37E, 0x490, 0x491};
    for (inchr c = 0x2010; c <= 0x2015; c++)
        codes.push_back(c);
    for (inchr c : {0x201A, 0x201E, 0x2039, 0x203A, 0x20B4, 0x20BD, 0x2116})
        codes.push_back(c);
    return codes;
}

enum Script { kNone, kLatin, kGreek, kCyrillic };

Script scriptof(inchr c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return kLatin;
    if (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7)
        return kLatin;
    if (c >= 0x386 && c <= 0x3CE && c != 0x387 && assignedgreek(c))
        return kGreek;
    if ((c >= 0x400 && c <= 0x45F) || c == 0x490 || c == 0x491)
        return kCyrillic;
    return kNone;
}

// The letter a code writes, whatever its case: the capital and the small
// form of a letter may be drawn alike, two different letters may not.
// Letters go by their capital as Unicode maps them, so dotless i counts as
// a small I and long s as a small S: a font of capitals may draw them so.
inchr letterof(inchr c)
{
    if (c == 0x131)
        return 'I';
    if (c == 0x17F)
        return 'S';
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131)
        return c & ~1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c - ((c & 1) == 0 ? 1 : 0);
    if (c >= 0x14A && c <= 0x177)
        return c & ~1;
    if (c >= 0x3B1 && c <= 0x3C9)
        return c == 0x3C2 ? 0x3A3 : c - 32;
    static const std::map<inchr, inchr> greektonos = {
        {0x3AC, 0x386}, {0x3AD, 0x388}, {0x3AE, 0x389}, {0x3AF, 0x38A}, {0x3CC, 0x38C},
        {0x3CD, 0x38E}, {0x3CE, 0x38F}, {0x3CA, 0x3AA}, {0x3CB, 0x3AB},
    };
    auto t = greektonos.find(c);
    if (t != greektonos.end())
        return t->second;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if (c == 0x491)
        return 0x490;
    return c;
}

// The glyphs the font itself defines, by code; where a code is defined
// twice the later definition, the one found first, counts. The engine's own
// empty glyph, the last node, is not the font's.
std::map<inchr, fcharnode *> fontglyphs()
{
    std::map<inchr, fcharnode *> glyphs;
    for (fcharnode *n = fcharlist; n != nullptr && n->next != nullptr; n = n->next)
        glyphs.emplace(n->ord, n);
    return glyphs;
}

std::string picture(const fcharnode *n)
{
    std::string s;
    for (int r = 0; r < charheight; r++)
        s += std::string(n->thechar[r]) + "\n";
    return s;
}

std::string hex(inchr c)
{
    char buf[16];
    snprintf(buf, sizeof buf, "U+%04llX", (unsigned long long)c);
    return buf;
}

// Each check runs over every font found, so a font added to fonts/ is
// checked without a rebuild; a failure names the font.
void checkcoverage(const std::string &font)
{
    loadshippedfont(font.c_str());
    std::map<inchr, fcharnode *> glyphs = fontglyphs();
    std::vector<inchr> must = fullcoverage(font) ? fullcodes() : basiccodes();
    if (named(kLanguageCoverage, font))
        for (inchr c : languagecodes())
            must.push_back(c);
    std::string missing;
    for (inchr c : must)
        if (glyphs.count(c) == 0 && !sourcelacks(font, c))
            missing += " " + hex(c);
    EXPECT_EQ(missing, "") << "font " << font << " lacks these codes";

    auto mark = glyphs.find(0);
    ASSERT_NE(mark, glyphs.end()) << "no glyph for code 0: a missing character would vanish";
    std::string rows = picture(mark->second);
    EXPECT_NE(rows.find_first_not_of(std::string(" \n") + hardblank), std::string::npos)
        << "the code-0 glyph is blank:\n" << rows;
}

void checkrectangles(const std::string &font)
{
    loadshippedfont(font.c_str());
    for (const auto &g : fontglyphs()) {
        size_t width = strlen(g.second->thechar[0]);
        EXPECT_GT(width, 0u) << hex(g.first) << " has no columns";
        for (int r = 1; r < charheight; r++)
            EXPECT_EQ(strlen(g.second->thechar[r]), width)
                << hex(g.first) << " row " << r << ":\n" << picture(g.second);
    }
}

// Capital eth and capital D with stroke are one shape in every typeface,
// so a font converted from another may well draw them alike.
bool oneshape(inchr a, inchr b)
{
    return (a == 0xD0 && b == 0x110) || (a == 0x110 && b == 0xD0);
}

void checkdistinctletters(const std::string &font)
{
    loadshippedfont(font.c_str());
    std::map<std::pair<Script, std::string>, inchr> seen;
    for (const auto &g : fontglyphs()) {
        Script s = scriptof(g.first);
        if (s == kNone)
            continue;
        auto [it, fresh] = seen.emplace(std::make_pair(s, picture(g.second)), g.first);
        if (fresh)
            continue;
        inchr other = it->second;
        EXPECT_TRUE(letterof(other) == letterof(g.first) || oneshape(other, g.first))
            << hex(other) << " and " << hex(g.first) << " are drawn alike:\n" << picture(g.second);
    }
}

// The comment block of a font file, read through the library's streams so
// that a zipped font is read like a plain one: the header, as the engine
// reads it, gives the number of comment lines that follow it.
std::vector<std::string> commentblock(const std::string &font)
{
    ZFILE *f = Zopen((kFontDir + "/" + font + ".tvg").c_str(), "rb");
    if (f == nullptr)
        return {};
    fontheader header = readfontheader(f);
    std::vector<std::string> lines;
    if (strcmp(header.magic, "tvg2") == 0)
        lines = readlines(f, header.cmtlines);
    Zclose(f);
    return lines;
}

// A font says what it is: a style line first, and the licence it is under.
void checkcomments(const std::string &font)
{
    std::vector<std::string> lines = commentblock(font);
    ASSERT_FALSE(lines.empty()) << "font " << font << " has no comment block";
    EXPECT_FALSE(lines[0].empty()) << "the first comment line names the style";
    bool licence = false;
    for (std::string line : lines) {
        for (char &c : line)
            c = (char)tolower((unsigned char)c);
        licence = licence || line.find("licen") != std::string::npos;
    }
    EXPECT_TRUE(licence) << "font " << font << " names no licence in its comment block";
}

// The recording: every glyph the font defines, in code order, eight to a
// banner line under a line naming the first and last code.
std::string renderglyphset(const std::string &font)
{
    loadshippedfont(font.c_str());
    std::vector<inchr> codes;
    for (const auto &g : fontglyphs())
        codes.push_back(g.first);
    std::string all;
    for (size_t i = 0; i < codes.size(); i += 8) {
        size_t end = std::min(codes.size(), i + 8);
        all += hex(codes[i]) + " .. " + hex(codes[end - 1]) + "\n";
        testing::internal::CaptureStdout();
        for (size_t k = i; k < end; k++)
            tvl_putchar(codes[k]);
        tvl_flush();
        all += testing::internal::GetCapturedStdout();
    }
    return all;
}

void checkrecording(const std::string &font)
{
    std::string actual = renderglyphset(font);
    expect_golden(TVL_SOURCE_DIR "/tests/golden/fonts/" + font + ".txt", actual);
}

void forallfonts(void (*check)(const std::string &))
{
    std::vector<std::string> fonts = fontnames();
    ASSERT_FALSE(fonts.empty()) << "no fonts in " << kFontDir;
    for (const std::string &font : fonts) {
        SCOPED_TRACE("font " + font);
        check(font);
    }
}

TEST(Fontset, EveryFontDefinesTheCodesItMustAndAVisibleMark)
{
    forallfonts(checkcoverage);
}

TEST(Fontset, EveryFontNamesItsStyleAndLicence)
{
    forallfonts(checkcomments);
}

TEST(Fontset, EveryGlyphIsARectangle)
{
    forallfonts(checkrectangles);
}

TEST(Fontset, DifferentLettersOfOneScriptLookDifferent)
{
    forallfonts(checkdistinctletters);
}

TEST(Fontset, WholeGlyphSetOfEveryFontMatchesItsRecording)
{
    forallfonts(checkrecording);
}

// A copy of standard whose replacement mark is a row of '%', a character no
// glyph of the font uses elsewhere: wherever the mark is printed, a '%'
// shows. A glyph defined again later in the file wins.
std::string markedstandard(const std::string &dir)
{
    std::string font = readfile(kFontDir + "/standard.tvg");
    EXPECT_EQ(font.find('%'), std::string::npos);
    // The code-tagged section ends at the first line that is not a code,
    // so the new mark goes right after the last glyph.
    font += "0\n";
    for (int r = 0; r < 6; r++)
        font += "%%%%@\n";
    std::string path = dir + "/marked.tvg";
    writefile(path, font);
    return dir + "/marked";
}

// One directory per test, as ctest may run them side by side.
std::string scratchdir()
{
    std::string dir = TVL_BINARY_DIR "/tests/fontset_";
    dir += testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0777);
    return dir;
}

TEST(FontsetEndToEnd, UnicodeTextInStandardShowsNoReplacementMark)
{
    std::string dir = scratchdir();
    std::string font = markedstandard(dir);
    Outcome o = runprogram(TVL_PROGRAM, {"-w", "1000", "-f", font,
                                         "Grüße, naïve café — Ελληνικά, Кириллица"},
                           dir, dir, "", "C.UTF-8");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out, "");
    EXPECT_EQ(o.out.find('%'), std::string::npos) << o.out;
}

TEST(FontsetEndToEnd, CharacterOutsideEveryFontShowsTheMark)
{
    std::string dir = scratchdir();
    std::string font = markedstandard(dir);
    Outcome o = runprogram(TVL_PROGRAM, {"-f", font, "a\xF0\x9F\x98\x80" "b"}, dir,
                           dir, "", "C.UTF-8");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("%%%%"), std::string::npos) << o.out;
}

} // namespace
