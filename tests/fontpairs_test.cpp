// fontpairs_test.cpp: two letters set side by side in a font's own layout
// stay the two letters they are.
//
// Smushing lets neighbours share a column, and most rules keep one of the
// two characters that meet there (an underscore yields to a wall, the
// higher class wins). Two rules make a third character instead: an opening
// and a closing bracket become '|', and '/' with '\' become '|' or 'Y'.
// Inside a word that turns the legs of k, x, λ or ж into strokes neither
// letter has, and the reader sees a new letter. So for every ordered pair
// of letters and digits of one script, each column of the pair's picture
// may show only what the left glyph or the right glyph puts into that
// column, or paper.
//
// Which glyph puts what where: the left glyph is the pair's first letter
// assembled alone (the line drops the blank columns all its rows share, the
// same for the pair), so it fills the picture's first columns; the right
// glyph is appended whole, so its columns are the picture's last ones. In
// the columns where the two overlap, either may supply the character.
//
// The fonts of one pixel grid are held to more: their letters stand apart,
// so in every row some paper must part the left letter's last ink from the
// right letter's first. Smushing walled-in letters into shared walls, or a
// stem set right against the open side of c, takes away no character
// either letter has, yet the reader sees one shape where two letters were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "picture_fixture.h"

namespace {

// The fonts held to it, each in its own default layout: the line-drawn
// ones, those drawn on one pixel grid, and the converted ones.
const char *const kFonts[] = {
    "standard",        "small",           "tiny",            "cursive",
    "pixel",           "pixel-solid",     "pixel-shadow",    "pixel-outline",
    "pixel-round",     "pixel-segments",  "pixel-italic",    "pixel-half",
    "pixel-bold",      "pixel-serif",     "pixel-3d",        "pixel-condensed",
    "terminal-fixed",  "terminal-smooth",
};

// The fonts whose letters are meant to stand apart, each with its own
// walls: a letter drawn of pixels or walled in by them reads only while
// paper parts it from the next. The line-drawn fonts are not among them:
// there neighbours may share a stroke, which the scan above keeps honest.
const char *const kApartFonts[] = {
    "pixel",           "pixel-solid",     "pixel-shadow",    "pixel-outline",
    "pixel-round",     "pixel-segments",  "pixel-italic",    "pixel-half",
    "pixel-bold",      "pixel-serif",     "pixel-3d",        "pixel-condensed",
};

struct Script {
    const char *name;
    std::vector<inchr> letters; // digits first: pairs of two digits count once, under Latin
};

void addrange(std::vector<inchr> *codes, inchr first, inchr last)
{
    for (inchr c = first; c <= last; c++)
        codes->push_back(c);
}

std::vector<inchr> digits()
{
    std::vector<inchr> codes;
    addrange(&codes, '0', '9');
    return codes;
}

// Latin: ASCII, the letters of Latin-1 and Latin Extended-A, and the
// Romanian letters with a comma below.
std::vector<inchr> latin()
{
    std::vector<inchr> codes = digits();
    addrange(&codes, 'A', 'Z');
    addrange(&codes, 'a', 'z');
    for (inchr c = 0xC0; c <= 0xFF; c++)
        if (c != 0xD7 && c != 0xF7)
            codes.push_back(c);
    addrange(&codes, 0x100, 0x17F);
    addrange(&codes, 0x218, 0x21B);
    return codes;
}

// Greek: the letters of the monotonic alphabet, with their tonos and
// dialytika (U+0386..U+03CE less the unassigned codes and the ano teleia).
std::vector<inchr> greek()
{
    std::vector<inchr> codes = digits();
    for (inchr c = 0x386; c <= 0x3CE; c++)
        if (c != 0x387 && c != 0x38B && c != 0x38D && c != 0x3A2)
            codes.push_back(c);
    return codes;
}

// Cyrillic: U+0400..U+045F, Ukrainian ghe with upturn, and the modifier
// apostrophe, which Ukrainian writes inside words.
std::vector<inchr> cyrillic()
{
    std::vector<inchr> codes = digits();
    addrange(&codes, 0x400, 0x45F);
    addrange(&codes, 0x490, 0x491);
    codes.push_back(0x2BC);
    return codes;
}

const Script kScripts[] = {
    {"Latin", latin()},
    {"Greek", greek()},
    {"Cyrillic", cyrillic()},
};

bool isdigitcode(inchr c)
{
    return c >= '0' && c <= '9';
}

// What a pair printed in a column where neither letter has it.
struct Fault {
    size_t row, column;
    char shown, left, right; // the pair's character and what each glyph has there
};

// The first column of the pair's picture that shows a character neither
// glyph puts there; false when there is none (or the pair does not fit).
bool findfault(inchr a, inchr b, Fault *fault)
{
    Picture left = printed(assemble({a}));
    Picture pair = printed(assemble({a, b}));
    Picture right = printed(glyphof(b));
    if (left.empty() || pair.empty())
        return false;
    // Where the right glyph's first column lands; before the picture's
    // start when the glyph overlaps more than the left one is wide (its
    // columns there are blank ones, piled onto column 0).
    long start = (long)pair[0].size() - (long)right[0].size();
    for (size_t r = 0; r < pair.size(); r++) {
        for (size_t c = 0; c < pair[r].size(); c++) {
            char shown = pair[r][c];
            char l = c < left[r].size() ? left[r][c] : ' ';
            long k = (long)c - start;
            char g = k >= 0 && k < (long)right[r].size() ? right[r][(size_t)k] : ' ';
            if (shown != ' ' && shown != l && shown != g) {
                *fault = {r, c, shown, l, g};
                return true;
            }
        }
    }
    return false;
}

// What a scan of letter pairs found: how many it set, the faulty ones as
// text ("kx λλ"), and the first few drawn out in full.
struct Scan {
    int pairs = 0;
    std::vector<std::string> faulty;
    std::string examples;
};

// Every ordered pair of the script's letters that the font draws (digit
// pairs once, under Latin) through fault(a, b, &why), which tells whether
// the pair is faulty and why; the first few are drawn out in full.
template <typename IsFaulty>
Scan scanletterpairs(const Script &script, IsFaulty fault)
{
    std::vector<inchr> drawn;
    for (inchr c : script.letters)
        if (fonthas(c))
            drawn.push_back(c);
    Scan scan;
    bool latin = std::string(script.name) == "Latin";
    for (inchr a : drawn) {
        for (inchr b : drawn) {
            if (!latin && isdigitcode(a) && isdigitcode(b))
                continue;
            scan.pairs++;
            std::string why;
            if (!fault(a, b, &why))
                continue;
            std::string text = textof(a) + textof(b);
            scan.faulty.push_back(text);
            if (scan.faulty.size() <= 4)
                scan.examples += "\n" + text + ": " + why + "\n" + show(printed(assemble({a, b})));
        }
    }
    return scan;
}

Scan scanpairs(const Script &script)
{
    return scanletterpairs(script, [](inchr a, inchr b, std::string *why) {
        Fault f;
        if (!findfault(a, b, &f))
            return false;
        *why = "row " + std::to_string(f.row) + ", column " + std::to_string(f.column) +
               " shows '" + f.shown + "' where the letters have '" + f.left + "' and '" +
               f.right + "'";
        return true;
    });
}

TEST(FontPairs, NoPairOfLettersOfOneScriptPrintsACharacterNeitherLetterHas)
{
    for (const char *font : kFonts) {
        loadwidefont(font);
        for (const Script &script : kScripts) {
            SCOPED_TRACE(std::string(font) + ", " + script.name);
            Scan scan = scanpairs(script);
            EXPECT_GT(scan.pairs, 0) << "the font draws none of the script's letters";
            std::string all;
            for (const std::string &p : scan.faulty)
                all += " " + p;
            EXPECT_TRUE(scan.faulty.empty())
                << scan.faulty.size() << " of " << scan.pairs << " pairs:" << all << "\n"
                << scan.examples;
        }
    }
}

// Where two letters come closest: the row in which the right glyph's first
// ink stands nearest the left glyph's last ink, and the paper between them
// there (negative where they overlap). False when no row holds ink of both.
struct Closest {
    size_t row;
    long paper;
};

bool findclosest(inchr a, inchr b, Closest *closest)
{
    Picture left = printed(assemble({a}));
    Picture pair = printed(assemble({a, b}));
    Picture right = printed(glyphof(b));
    if (left.empty() || pair.empty())
        return false;
    long start = (long)pair[0].size() - (long)right[0].size();
    bool found = false;
    for (size_t r = 0; r < pair.size(); r++) {
        size_t last = left[r].find_last_not_of(' ');
        size_t first = right[r].find_first_not_of(' ');
        if (last == std::string::npos || first == std::string::npos)
            continue;
        long paper = start + (long)first - (long)last - 1;
        if (!found || paper < closest->paper)
            *closest = {r, paper};
        found = true;
    }
    return found;
}

// Every pair of the script's letters that the layout sets with no paper
// between them in some row.
Scan scanmelts(const Script &script)
{
    return scanletterpairs(script, [](inchr a, inchr b, std::string *why) {
        Closest c;
        if (!findclosest(a, b, &c) || c.paper >= 1)
            return false;
        *why = "row " + std::to_string(c.row) + " has " + std::to_string(c.paper) +
               " columns of paper between them";
        return true;
    });
}

// The k of "quick" closing the c, and thin letters melting into one slab
// of walls ("εσκ"), take nothing away that either letter has, so the scan
// above cannot see them; what they lose is the paper between the letters.
TEST(FontPairs, LettersMeantToStandApartKeepPaperBetweenThemInEveryRow)
{
    for (const char *font : kApartFonts) {
        loadwidefont(font);
        for (const Script &script : kScripts) {
            SCOPED_TRACE(std::string(font) + ", " + script.name);
            Scan scan = scanmelts(script);
            EXPECT_GT(scan.pairs, 0) << "the font draws none of the script's letters";
            std::string all;
            for (size_t i = 0; i < scan.faulty.size() && i < 40; i++)
                all += " " + scan.faulty[i];
            EXPECT_TRUE(scan.faulty.empty())
                << scan.faulty.size() << " of " << scan.pairs << " pairs touch:" << all << "\n"
                << scan.examples;
        }
    }
}

// The scan itself, on a font made for it: "\\" ends the first glyph and "/"
// begins the second, which the big-X rule merges into 'Y'; without the
// rule the two only touch.
class FontPairsScan : public EngineTest {
protected:
    void loadpair(int layout)
    {
        header = "tvg2a$ 1 1 4 0 0 0 " + std::to_string(layout);
        loadfont(makefont(header, 1, {{'k', {"|\\"}}, {'x', {"/|"}}, {'H', {"||"}}}));
    }
    std::string header;
};

TEST_F(FontPairsScan, FindsTheYOfTheBigXRuleAndNothingWithoutIt)
{
    loadpair(SM_SMUSH | SM_EQUAL | SM_BIGX);
    Fault f;
    ASSERT_TRUE(findfault('k', 'x', &f)) << show(assemble({'k', 'x'}));
    EXPECT_EQ(f.column, 1u);
    EXPECT_EQ(f.shown, 'Y');
    EXPECT_EQ(f.left, '\\');
    EXPECT_EQ(f.right, '/');
    EXPECT_FALSE(findfault('H', 'H', &f)) << "walls that merge into one are no fault";

    loadpair(SM_SMUSH | SM_EQUAL);
    EXPECT_FALSE(findfault('k', 'x', &f)) << show(assemble({'k', 'x'}));
}

// The closeness check on the same glyphs: smushed, the walls of H and H
// become one (no paper, one column shared); set at full width they keep
// none between them either, and a hardblank column parts them by one.
TEST_F(FontPairsScan, MeasuresThePaperBetweenTwoLetters)
{
    loadpair(SM_SMUSH | SM_EQUAL);
    Closest c;
    ASSERT_TRUE(findclosest('H', 'H', &c)) << show(assemble({'H', 'H'}));
    EXPECT_EQ(c.paper, -1);
    loadfont(makefont("tvg2a$ 1 1 4 -1 0 0 0", 1, {{'H', {"||"}}, {'I', {"||$"}}}));
    ASSERT_TRUE(findclosest('H', 'H', &c));
    EXPECT_EQ(c.paper, 0);
    ASSERT_TRUE(findclosest('I', 'H', &c));
    EXPECT_EQ(c.paper, 1);
}

} // namespace
