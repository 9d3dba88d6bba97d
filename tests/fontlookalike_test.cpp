// fontlookalike_test.cpp: letters that print differently in type are drawn
// differently in each font, by more than a stray stroke.
//
// Each case names two texts a reader may take for each other: two letters
// (c and e), a letter and a digit (O and 0), two letters that a word runs
// together (rn and m), or a Latin letter and the Greek or Cyrillic letter
// that print differently (n and п; y and у are the same shape in type and
// may be drawn alike). Both are assembled in the font's own layout, as a
// word would show them, and compared row by row: their distance is the
// number of characters one must insert, delete or change in the rows of one
// picture to make the other's. Letters of one script a reader confuses must
// lie as far apart as a stroke of the font is long; letters that only must
// not be the same picture (two scripts, two marks) differ at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture_fixture.h"

namespace {

// How far two pictures must lie apart, by what they are.
enum Demand {
    kApart,     // letters or digits of one script a reader confuses: the font's own distance
    kDifferent, // a Latin letter and a Greek or Cyrillic one, or two marks: not the same picture
};

struct Lookalike {
    const char *a, *b;
    Demand demand;
};

// The distance that tells two letters of one script apart at a glance
// grows with the size of the font's strokes: a stroke of the outline fonts
// standard and small is four characters or more, one of the thin-stroked
// script three, one of the four-row mini two.
struct FontDistance {
    const char *font;
    int apart;
};

//
// The fonts of one pixel grid set the pixels a letter is drawn of as text,
// each its own way, and the least two letters of a 5-by-7 grid can differ
// by in type is two pixels: the ascender that parts n from h. So there the
// distance is two pixels, counted in the characters a pixel takes: one in
// banner, slant and pixel-condensed and in pixel-half (whose characters
// hold two pixels one above the other, an ascender's two in one), two in
// block, big, shadow, pixel-bold, pixel-serif and pixel-3d (two or more to
// a pixel), two in outline (a pixel walled in is a wall and a floor). digital asks
// three: it draws strokes as the segments of a display, and a corner of a
// bar, one or two characters, is all that parts a rounded letter from a
// square figure there; a reader needs a segment more.
// The converted fonts are the bitmaps they are converted from, and are held
// only to drawing the letters differently at all.
const FontDistance kFonts[] = {
    {"standard", 4},   {"small", 4},   {"mini", 2},    {"script", 3},
    {"banner", 2},     {"slant", 2},   {"pixel-half", 2}, {"block", 4},
    {"big", 4},        {"shadow", 4},  {"outline", 4}, {"digital", 3},
    {"pixel-condensed", 2}, {"pixel-bold", 4}, {"pixel-serif", 4}, {"pixel-3d", 4},
    {"fixed", 1},      {"terminal-smooth", 1},
};

// What a converted font's source draws as one bitmap: the font shows it as
// its source does.
struct SourceAlike {
    const char *font, *a, *b;
};

const SourceAlike kSourceAlike[] = {
    {"fixed", "ş", "ș"},           // misc-fixed 6x13 draws the comma as the cedilla
    {"terminal-smooth", "З", "3"}, // Terminus draws ze as the figure three
    {"terminal-smooth", "u", "и"}, // and small i as u
};

bool drawnalikebysource(const char *font, const char *a, const char *b)
{
    for (const SourceAlike &s : kSourceAlike)
        if (std::string(font) == s.font && std::string(a) == s.a && std::string(b) == s.b)
            return true;
    return false;
}

const Lookalike kCases[] = {
    // Digits and the letters and bars they are taken for.
    {"O", "0", kApart}, {"O", "Q", kApart}, {"0", "Q", kApart}, {"Ø", "0", kApart},
    {"I", "l", kApart}, {"I", "1", kApart}, {"l", "1", kApart}, {"1", "|", kApart},
    {"i", "!", kApart}, {"б", "6", kApart},
    // Small letters that differ by one stroke in type, alone and where a
    // word runs them together or a neighbour closes them.
    {"c", "e", kApart}, {"с", "е", kApart}, {"u", "v", kApart}, {"a", "d", kApart},
    {"n", "h", kApart}, {"b", "h", kApart}, {"r", "v", kApart}, {"rn", "m", kApart},
    {"ice", "iee", kApart}, {"brown", "bvown", kApart}, {"add", "aaa", kApart},
    {"ь", "ъ", kApart}, {"ь", "ы", kApart}, {"ъ", "ы", kApart}, {"й", "и", kApart},
    {"Й", "И", kDifferent},
    // Letters told apart by their marks alone.
    {"Â", "Ä", kDifferent}, {"Â", "Å", kDifferent}, {"Â", "Ã", kDifferent},
    {"Ä", "Å", kDifferent}, {"Ä", "Ã", kDifferent}, {"Å", "Ã", kDifferent},
    {"Č", "Ć", kDifferent}, {"Ő", "Ö", kDifferent}, {"Ő", "Õ", kDifferent},
    {"Ö", "Õ", kDifferent}, {"ş", "ș", kDifferent}, {"ţ", "ț", kDifferent},
    {"ю", "ıo", kDifferent}, {"З", "3", kDifferent},
    // Letters of two scripts that print differently (y and у, c and с,
    // p and ρ print alike and may be drawn alike).
    {"n", "п", kDifferent}, {"r", "г", kDifferent}, {"w", "ш", kDifferent},
    {"w", "ω", kDifferent}, {"ш", "ω", kDifferent}, {"y", "γ", kDifferent},
    {"x", "χ", kDifferent}, {"b", "ь", kDifferent}, {"n", "η", kDifferent},
    {"i", "ι", kDifferent}, {"k", "κ", kDifferent}, {"u", "μ", kDifferent},
    {"u", "и", kDifferent}, {"u", "ч", kDifferent}, {"a", "я", kDifferent},
    {"N", "И", kDifferent}, {"R", "Я", kDifferent}, {"γ", "у", kDifferent},
    {"4", "Ч", kDifferent}, {"Y", "У", kDifferent},
};

// Levenshtein distance of two rows, blanks at their ends left out.
int rowdistance(std::string a, std::string b)
{
    a.erase(a.find_last_not_of(' ') + 1);
    b.erase(b.find_last_not_of(' ') + 1);
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        prev[j] = (int)j;
    for (size_t i = 1; i <= a.size(); i++) {
        cur[0] = (int)i;
        for (size_t j = 1; j <= b.size(); j++)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1,
                               prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

int distance(const Picture &a, const Picture &b)
{
    int d = 0;
    for (size_t r = 0; r < a.size() && r < b.size(); r++)
        d += rowdistance(a[r], b[r]);
    return d;
}

TEST(FontLookalikes, EveryPairIsDrawnApart)
{
    for (const FontDistance &f : kFonts) {
        loadwidefont(f.font);
        for (const Lookalike &c : kCases) {
            if (drawnalikebysource(f.font, c.a, c.b))
                continue;
            Picture a = printed(assemble(codesof(c.a)));
            Picture b = printed(assemble(codesof(c.b)));
            int want = c.demand == kApart ? f.apart : 1;
            EXPECT_GE(distance(a, b), want)
                << "font " << f.font << ": " << c.a << " and " << c.b << "\n"
                << show(a) << "\n" << show(b);
        }
    }
}

// The distance itself: rows compared as text, their ends' blanks left out.
TEST(FontLookalikes, DistanceCountsEditsRowByRow)
{
    EXPECT_EQ(distance({" __ ", "/ _)", "\\__|"}, {" ___ ", "/ __)", "\\___|"}), 3);
    EXPECT_EQ(distance({" _ ", "| |"}, {" _   ", "| |  "}), 0);
    EXPECT_EQ(distance({"ab", "cd"}, {"ba", "cd"}), 2);
}

} // namespace
