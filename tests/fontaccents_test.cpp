// fontaccents_test.cpp: marks sit where the font means them to, and leave
// the letter they mark as it is.
//
// Each case is an accented letter and the letter it is built on.
//   * A mark over a small letter: the accented glyph keeps every row of the
//     base letter from the letter's top down, and holds one row of ink above
//     that top, the mark. Between the mark and the letter's top lie exactly
//     the rows of paper the font intends. In the line-drawn fonts that is
//     none: a small letter's top is an underscore at the bottom of its row,
//     so a mark in the row right above it already stands clear of the
//     letter, and a mark one row higher floats loose of it.
//   * A mark under a letter (cedilla, comma, ogonek): the letter keeps every
//     row down to its foot, and the mark stands below that foot, not beside
//     it.
//   * Two dots laid into a capital's top row: the rest of the capital stays,
//     the dots stand level and centred over the letter's top, and neither
//     stands inside its bar, where it would read as a broken line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture_fixture.h"

namespace {

struct FontGap {
    const char *font;
    int paper;    // blank rows between a mark and the letter it is over
    int markrows; // the most rows a mark over a small letter takes
    bool dots;    // two dots over a capital stand level in one row of their own
    bool below;   // a mark under a letter leaves the letter's rows as they are
};

// The line-drawn fonts draw every mark in one row, right over the small
// letter's top. The pixel fonts draw marks one to three pixels tall (a dot,
// an acute, a ring) with a pixel row of paper between mark and letter, as
// their accent drawings mean (shadow casts no shadow into it); outline
// spends that row on the mark's floor, and pixel-half holds it in the upper
// half of the letter's top row. Over a capital the pixel fonts set the dots
// in the row above the letter, where slant's shear moves them a column
// right of the letter's top and outline draws them as boxes of two rows:
// those two are left out of the check of the dots. A mark under a letter
// touches its foot, and in outline it shares the row of the foot's floor,
// in shadow the row of the letter's shadow: those two are left out of the
// check of the marks below.
const FontGap kFonts[] = {
    {"standard", 0, 1, true, true},  {"small", 0, 1, true, true},
    {"mini", 0, 1, true, true},      {"script", 0, 1, true, true},
    {"banner", 1, 3, true, true},    {"block", 1, 3, true, true},
    {"big", 1, 3, true, true},       {"digital", 1, 3, true, true},
    {"slant", 1, 3, false, true},    {"shadow", 1, 3, true, false},
    {"outline", 0, 4, false, false}, {"pixel-half", 0, 2, true, true},
    {"pixel-bold", 1, 3, true, true}, {"pixel-serif", 1, 3, true, true},
    {"pixel-condensed", 1, 3, true, true}, {"pixel-3d", 0, 4, false, false},
};

struct Accented {
    const char *letter, *base;
};

// One-row marks of every kind over letters of every height the x-line
// holds: round, with stems, with a descender, the dotless i.
const Accented kLetters[] = {
    {"á", "a"}, {"à", "a"}, {"â", "a"}, {"ä", "a"}, {"ã", "a"}, {"å", "a"},
    {"ā", "a"}, {"ă", "a"}, {"ė", "e"}, {"ě", "e"}, {"ő", "o"}, {"ö", "o"},
    {"ó", "o"}, {"č", "c"}, {"ć", "c"}, {"ň", "n"}, {"ñ", "n"}, {"ř", "r"},
    {"š", "s"}, {"ś", "s"}, {"ž", "z"}, {"ż", "z"}, {"ü", "u"}, {"ů", "u"},
    {"ű", "u"}, {"ū", "u"}, {"ý", "y"}, {"ÿ", "y"}, {"í", "ı"}, {"ï", "ı"},
    {"ё", "е"}, {"й", "и"}, {"ў", "у"}, {"ѓ", "г"}, {"ќ", "к"}, {"ѝ", "и"},
    {"ї", "ı"}, {"ά", "α"}, {"έ", "ε"}, {"ή", "η"}, {"ό", "ο"}, {"ύ", "υ"},
    {"ώ", "ω"}, {"ϊ", "ι"}, {"ϋ", "υ"},
};

bool blankrow(const std::string &row)
{
    return row.find_first_not_of(' ') == std::string::npos;
}

// The row of the letter's top: its first row with ink.
size_t toprow(const Picture &p)
{
    size_t r = 0;
    while (r < p.size() && blankrow(p[r]))
        r++;
    return r;
}

std::string trimmed(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// What is wrong with the accented glyph, or "" when nothing is.
std::string fault(const Picture &accented, const Picture &base, int paper, int markrows = 1)
{
    size_t top = toprow(base);
    if (top >= base.size())
        return "the base letter is blank";
    for (size_t r = top; r < base.size(); r++)
        if (trimmed(accented[r]) != trimmed(base[r]))
            return "row " + std::to_string(r) + " of the letter changed";
    std::vector<size_t> inked;
    for (size_t r = 0; r < top; r++)
        if (!blankrow(accented[r]))
            inked.push_back(r);
    if (inked.empty() || inked.size() > (size_t)markrows ||
        inked.back() - inked.front() + 1 != inked.size())
        return "the mark takes " + std::to_string(inked.size()) + " rows";
    long gap = (long)top - 1 - (long)inked.back();
    if (gap != paper)
        return std::to_string(gap) + " rows of paper between the mark and the letter";
    return "";
}

// Marks under letters, on letters with no descender of their own.
const Accented kBelow[] = {
    {"ç", "c"}, {"ş", "s"}, {"ș", "s"}, {"ţ", "t"}, {"ț", "t"}, {"ą", "a"},
    {"ę", "e"}, {"ų", "u"}, {"ķ", "k"}, {"ļ", "l"}, {"ņ", "n"}, {"ŗ", "r"},
    {"Ç", "C"}, {"Ş", "S"}, {"Ș", "S"}, {"Ţ", "T"}, {"Ț", "T"}, {"Ą", "A"},
    {"Ę", "E"}, {"Ķ", "K"}, {"Ņ", "N"}, {"Ģ", "G"},
};

// Two dots over capitals, whose top row has no room above it.
const Accented kDiaeresis[] = {
    {"Ä", "A"}, {"Ë", "E"}, {"Ï", "I"}, {"Ö", "O"}, {"Ü", "U"}, {"Ÿ", "Y"},
    {"Ё", "Е"}, {"Ї", "І"}, {"Ϊ", "Ι"}, {"Ϋ", "Υ"},
};

// The last row of the letter: its last row with ink.
size_t footrow(const Picture &p)
{
    size_t r = p.size();
    while (r > 0 && blankrow(p[r - 1]))
        r--;
    return r - 1;
}

std::string belowfault(const Picture &accented, const Picture &base)
{
    size_t foot = footrow(base);
    if (foot >= base.size())
        return "the base letter is blank";
    for (size_t r = 0; r <= foot; r++)
        if (trimmed(accented[r]) != trimmed(base[r]))
            return "row " + std::to_string(r) + " of the letter changed";
    for (size_t r = foot + 1; r < accented.size(); r++)
        if (!blankrow(accented[r]))
            return "";
    return "no mark below the letter's foot";
}

// The columns of the base within the accented glyph, which may have been
// widened on either side to make room for the dots: the shift at which
// every row but the one that holds the dots matches.
long shiftof(const Picture &accented, const Picture &base, size_t dots)
{
    long extra = (long)accented[0].size() - (long)base[0].size();
    for (long s = 0; s <= extra; s++) {
        bool same = true;
        for (size_t r = 0; r < base.size() && same; r++)
            same = r == dots || (trimmed(accented[r].substr((size_t)s)) == trimmed(base[r]) &&
                                 blankrow(accented[r].substr(0, (size_t)s)));
        if (same)
            return s;
    }
    return -1;
}

// The dots go into the capital's top row, or into the row above it where
// that is free.
std::string dotsfault(const Picture &accented, const Picture &base)
{
    size_t top = toprow(base);
    if (top >= base.size())
        return "the base letter is blank";
    size_t dots = top;
    while (dots > 0 && blankrow(accented[dots - 1]))
        dots--;
    dots = dots > 0 ? dots - 1 : top;
    long shift = shiftof(accented, base, dots);
    if (shift < 0)
        return "rows besides the one of the dots changed";
    std::string row = accented[dots], was = std::string((size_t)shift, ' ') + base[dots];
    was.resize(row.size(), ' ');
    // A dot is a run of the characters the letter lacks there: one in a
    // line-drawn font, as many as a pixel takes in a pixel font.
    std::vector<std::pair<size_t, size_t>> runs; // first and last column
    for (size_t c = 0; c < row.size(); c++) {
        if (row[c] == ' ' || row[c] == was[c])
            continue;
        if (!runs.empty() && runs.back().second + 1 == c)
            runs.back().second = c;
        else
            runs.push_back({c, c});
    }
    auto text = [&row](std::pair<size_t, size_t> r) {
        return row.substr(r.first, r.second - r.first + 1);
    };
    if (runs.size() != 2 || text(runs[0]) != text(runs[1]))
        return "not two like marks in one row";
    for (auto r : runs)
        if (r.first > 0 && r.second + 1 < row.size() && row[r.first - 1] == '_' &&
            row[r.second + 1] == '_')
            return "a dot stands inside the bar";
    std::string letter = std::string((size_t)shift, ' ') + base[top];
    size_t first = letter.find_first_not_of(' '), last = letter.find_last_not_of(' ');
    if (runs[0].first + runs[1].second != first + last)
        return "the dots are not centred over the letter's top";
    return "";
}

TEST(FontAccents, AOneRowMarkSitsOverASmallLetterWithTheFontsGap)
{
    for (const FontGap &f : kFonts) {
        loadwidefont(f.font);
        for (const Accented &a : kLetters) {
            inchr letter = codesof(a.letter)[0], base = codesof(a.base)[0];
            ASSERT_TRUE(fonthas(letter) && fonthas(base)) << f.font << " " << a.letter;
            Picture accented = printed(glyphof(letter));
            Picture drawn = printed(glyphof(base));
            EXPECT_EQ(fault(accented, drawn, f.paper, f.markrows), "")
                << "font " << f.font << ": " << a.letter << " over " << a.base << "\n"
                << show(accented) << "\n" << show(drawn);
        }
    }
}

TEST(FontAccents, AMarkUnderALetterStandsBelowItsFoot)
{
    for (const FontGap &f : kFonts) {
        if (!f.below)
            continue;
        loadwidefont(f.font);
        for (const Accented &a : kBelow) {
            Picture accented = printed(glyphof(codesof(a.letter)[0]));
            Picture drawn = printed(glyphof(codesof(a.base)[0]));
            EXPECT_EQ(belowfault(accented, drawn), "")
                << "font " << f.font << ": " << a.letter << " on " << a.base << "\n"
                << show(accented) << "\n" << show(drawn);
        }
    }
}

TEST(FontAccents, TwoDotsOverACapitalStandLevelAndCentredOutsideItsBar)
{
    for (const FontGap &f : kFonts) {
        if (!f.dots)
            continue;
        loadwidefont(f.font);
        for (const Accented &a : kDiaeresis) {
            Picture accented = printed(glyphof(codesof(a.letter)[0]));
            Picture drawn = printed(glyphof(codesof(a.base)[0]));
            EXPECT_EQ(dotsfault(accented, drawn), "")
                << "font " << f.font << ": " << a.letter << " on " << a.base << "\n"
                << show(accented) << "\n" << show(drawn);
        }
    }
}

// The checks themselves, on pictures made for them: a mark right over the letter
// passes, one a row higher, one that touches the letter and a mark of two
// rows do not.
TEST(FontAccents, ChecksTellMarksInPlaceFromFloatingMergedOrLopsidedOnes)
{
    const Picture base = {"    ", "    ", " __ ", "(__)"};
    EXPECT_EQ(fault({"    ", " '  ", " __ ", "(__)"}, base, 0), "");
    EXPECT_EQ(fault({" '  ", "    ", " __ ", "(__)"}, base, 0),
              "1 rows of paper between the mark and the letter");
    EXPECT_EQ(fault({" '  ", "    ", " __ ", "(__)"}, base, 1), "");
    EXPECT_EQ(fault({"    ", "    ", " _' ", "(__)"}, base, 0), "row 2 of the letter changed");
    EXPECT_EQ(fault({" .. ", " '' ", " __ ", "(__)"}, base, 0), "the mark takes 2 rows");

    const Picture c = {" __", "(__", "   "};
    EXPECT_EQ(belowfault({" __", "(__", " ) "}, c), "");
    EXPECT_EQ(belowfault({" __ ", "(__,", "    "}, c), "row 1 of the letter changed");

    const Picture e = {" ____ ", "|     ", "|____ "};
    EXPECT_EQ(dotsfault({".____.", "|     ", "|____ "}, e), "");
    EXPECT_EQ(dotsfault({"..____.", " |     ", " |____ "}, e), "not two like marks in one row");
    EXPECT_EQ(dotsfault({" ._._ ", "|     ", "|____ "}, e), "a dot stands inside the bar");
    EXPECT_EQ(dotsfault({".____ .", "|      ", "|____  "}, e),
              "the dots are not centred over the letter's top");
    EXPECT_EQ(dotsfault({". .", "| |", "|_|"}, {"   ", "| |", "|_|"}), "");

    // A pixel font: a mark of two pixel rows a row of paper above the
    // letter, and dots of two characters each in a row of their own.
    const Picture o = {"     ", "     ", "     ", " ### ", "#   #"};
    EXPECT_EQ(fault({"  #  ", " #   ", "     ", " ### ", "#   #"}, o, 1, 3), "");
    EXPECT_EQ(fault({" # # ", "     ", "     ", " ### ", "#   #"}, o, 1, 3),
              "2 rows of paper between the mark and the letter");
    EXPECT_EQ(fault({"  #  ", "     ", " # # ", " ### ", "#   #"}, o, 1, 3),
              "the mark takes 2 rows");
    const Picture a = {"          ", "          ", "  ######  ", "##      ##"};
    EXPECT_EQ(dotsfault({"  ##  ##  ", "          ", "  ######  ", "##      ##"}, a), "");
    EXPECT_EQ(dotsfault({"  ##   ## ", "          ", "  ######  ", "##      ##"}, a),
              "the dots are not centred over the letter's top");
    EXPECT_EQ(dotsfault({"  ##  #   ", "          ", "  ######  ", "##      ##"}, a),
              "not two like marks in one row");
}

} // namespace
