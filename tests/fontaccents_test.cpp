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
    int paper; // blank rows between a mark and the letter it is over
};

const FontGap kFonts[] = {
    {"standard", 0},
    {"small", 0},
    {"mini", 0},
    {"script", 0},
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
std::string fault(const Picture &accented, const Picture &base, int paper)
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
    if (inked.size() != 1)
        return "the mark takes " + std::to_string(inked.size()) + " rows";
    long gap = (long)top - 1 - (long)inked[0];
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
    size_t dots = top > 0 && !blankrow(accented[top - 1]) ? top - 1 : top;
    long shift = shiftof(accented, base, dots);
    if (shift < 0)
        return "rows besides the one of the dots changed";
    std::string row = accented[dots], was = std::string((size_t)shift, ' ') + base[dots];
    was.resize(row.size(), ' ');
    std::vector<size_t> marks;
    for (size_t c = 0; c < row.size(); c++)
        if (row[c] != ' ' && row[c] != '_' && row[c] != was[c])
            marks.push_back(c);
    if (marks.size() != 2 || row[marks[0]] != row[marks[1]])
        return "not two like marks in one row";
    for (size_t c : marks)
        if (c > 0 && c + 1 < row.size() && row[c - 1] == '_' && row[c + 1] == '_')
            return "a dot stands inside the bar";
    std::string letter = std::string((size_t)shift, ' ') + base[top];
    size_t first = letter.find_first_not_of(' '), last = letter.find_last_not_of(' ');
    if (marks[0] + marks[1] != first + last)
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
            EXPECT_EQ(fault(accented, drawn, f.paper), "")
                << "font " << f.font << ": " << a.letter << " over " << a.base << "\n"
                << show(accented) << "\n" << show(drawn);
        }
    }
}

TEST(FontAccents, AMarkUnderALetterStandsBelowItsFoot)
{
    for (const FontGap &f : kFonts) {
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
}

} // namespace
