// line_test.cpp: placing glyphs, the word-wrap state table, justification
// and printing.
#include "engine_fixture.h"

namespace {

// Every printable character c is "cc"; the space is two blanks.
const std::string kBlocks = blockfont("tvg2a$ 1 1 10 -1 0", 1, 2);

class Line : public EngineTest {
protected:
    static int width;
    void load(int w, const std::string &font = kBlocks)
    {
        width = w;
        loadfont(font, [] {
            outputwidth = width;
            outlinelenlimit = width - 1;
        });
    }
};
int Line::width;

TEST_F(Line, WrapsAtTheLastSpaceAndCarriesThePartialWord)
{
    load(11);
    EXPECT_EQ(render("ab cde", false), "aabb\n");
    EXPECT_EQ(inchrlinelen, 3);
    EXPECT_EQ(capture(tvl_flush), "ccddee\n");
}

TEST_F(Line, SpaceThatDoesNotFit)
{
    struct {
        const char *what;
        int width;
        const char *text, *printed;
    } cases[] = {
        {"in a word: the line is printed, the space dropped", 10, "abcd e", "aabbccdd\n"},
        {"after a space: printed without its trailing spaces", 10, "ab   c", "aabb\n"},
        {"in a word after a space: printed whole", 12, "ab cd e", "aabb  ccdd\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        load(c.width);
        EXPECT_EQ(render(c.text, false), c.printed);
        // Spaces right after the break are skipped: the next line starts
        // with the next word.
        EXPECT_EQ(outputline[0][0], c.text[strlen(c.text) - 1]);
    }
}

TEST_F(Line, WordLongerThanTheLineBreaksWhereItFills)
{
    load(7);
    EXPECT_EQ(render("abcdefg"), "aabbcc\nddeeff\ngg\n");
}

TEST_F(Line, NewlinePrintsEvenAnEmptyLine)
{
    load(20);
    EXPECT_EQ(render("a\n\nb", false), "aa\n\n");
    EXPECT_EQ(capture(tvl_flush), "bb\n");
}

TEST_F(Line, NewlineRightAfterABreakPrintsNothing)
{
    load(7);
    EXPECT_EQ(render("abc \nd"), "aabbcc\ndd\n");
}

TEST_F(Line, GlyphWiderThanTheLinePrintsAlone)
{
    std::map<int, std::vector<std::string>> g = {{'W', {"0123456789ABCDEFGHIJ"}}, {'a', {"aa"}}};
    std::string font = makefont("tvg2a$ 1 1 30 -1 0", 1, g);
    load(10, font);
    EXPECT_EQ(render("W", false), "012345678\n");
    EXPECT_EQ(outlinelen, 0);
    right2left = 1;
    EXPECT_EQ(render("W", false), "BCDEFGHIJ\n");
    // The state is -1: a space is skipped, the next word starts the line.
    EXPECT_EQ(render(" a"), "aa\n");
}

TEST_F(Line, AfterAFullLineGlyphNothingElseIsLost)
{
    std::map<int, std::vector<std::string>> g = {{'W', {"0123456789ABCDEFGHIJ"}}, {'a', {"aa"}}};
    load(10, makefont("tvg2a$ 1 1 30 -1 0", 1, g));
    EXPECT_EQ(render("aW"), "aa\n012345678\n\n");
}

TEST_F(Line, CodeLimitStopsEvenZeroWidthCharacters)
{
    load(80);
    EXPECT_EQ(inchrlinelenlimit, 420);
    for (int i = 0; i < 420; i++)
        tvl_putchar(1); // no glyph: zero columns, still recorded
    EXPECT_EQ(inchrlinelen, 420);
    EXPECT_EQ(capture([] { tvl_putchar('a'); }), "aa\n");
    EXPECT_EQ(inchrlinelen, 420);
}

TEST_F(Line, SplitLeavesTheGlyphStateOfTheFirstPart)
{
    // A space that does not fit after a space breaks the line and adds
    // nothing: the glyph state is that of the first part's last character,
    // as if the part had been added again from an empty line.
    std::map<int, std::vector<std::string>> g = {{'a', {"aaa"}}, {'b', {"bb"}}, {' ', {"  "}}};
    struct {
        const char *text, *printed;
        int current, previous;
    } cases[] = {
        {"ab    ", "aaabb\n", 2, 3},
        {"a     ", "aaa\n", 3, 2}, // one code: the width before it, the space's
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        load(10, makefont("tvg2a$ 1 1 10 -1 0", 1, g));
        EXPECT_EQ(render(c.text, false), c.printed);
        EXPECT_EQ(currcharwidth, c.current);
        EXPECT_EQ(previouscharwidth, c.previous);
        EXPECT_EQ(outlinelen, 0);
    }
}

TEST_F(Line, SplitWithoutASpacePrintsTheLineAsItStands)
{
    load(7);
    render("a ", false); // state: a space after a word
    clearline();
    EXPECT_EQ(render("bcde", false), "bbccdd\n");
    EXPECT_EQ(capture(tvl_flush), "ee\n");
}

TEST_F(Line, RightToLeftBuildsFromTheRightAndJustifiesRight)
{
    load(11, blockfont("tvg2a$ 1 1 10 -1 0 1", 1, 2));
    EXPECT_EQ(justification, JUSTIFY_RIGHT);
    EXPECT_EQ(render("ab"), "      bbaa\n");
}

TEST_F(Line, BytesAboveAsciiRenderTheirGlyph)
{
    std::map<int, std::vector<std::string>> g = {{228, {"ae"}}};
    load(80, makefont("tvg2a$ 1 1 10 -1 0", 1, g));
    EXPECT_EQ(render("\xe4"), "ae\n");
    EXPECT_EQ(render("", false), "");
}

TEST_F(Line, ClearlineEmptiesWithoutPrinting)
{
    load(80);
    render("ab", false);
    EXPECT_EQ(capture(clearline), "");
    EXPECT_EQ(outlinelen, 0);
    EXPECT_EQ(inchrlinelen, 0);
    EXPECT_STREQ(outputline[0], "");
}

TEST_F(Line, LineallocSizesTheBuffers)
{
    load(80, blockfont("tvg2a$ 4 1 10 -1 0", 4, 2));
    EXPECT_EQ(charheight, 4);
    EXPECT_EQ(inchrlinelenlimit, 420);
    for (int r = 0; r < 4; r++)
        EXPECT_STREQ(outputline[r], "");
    // A full line of 79 columns fits; the 80th does not.
    std::string text(39, 'x');
    render(text, false);
    EXPECT_EQ(outlinelen, 78);
}

struct PutCase {
    const char *what;
    int width, just;
    std::string row, printed;
};

TEST_F(Line, PutstringJustifiesAndCuts)
{
    load(80);
    std::string r20(20, 'r'), r79(79, 'r'), r85(85, 'r');
    const PutCase cases[] = {
        {"left", 80, JUSTIFY_LEFT, r20, r20},
        {"centred", 80, JUSTIFY_CENTER, r20, std::string(30, ' ') + r20},
        {"right", 80, JUSTIFY_RIGHT, r20, std::string(59, ' ') + r20},
        {"too long: cut, no padding", 80, JUSTIFY_CENTER, r85, r79},
        {"exactly 79: no padding right", 80, JUSTIFY_RIGHT, r79, r79},
        {"exactly 79: no padding centred", 80, JUSTIFY_CENTER, r79, r79},
        {"empty row still padded", 80, JUSTIFY_RIGHT, "", std::string(79, ' ')},
        {"width 1: whole, unjustified", 1, JUSTIFY_RIGHT, r85, r85},
        {"width 0: whole", 0, JUSTIFY_CENTER, r85, r85},
        {"hardblanks print as spaces", 80, JUSTIFY_LEFT, "a$b$", "a b "},
        {"negative justification is left", 80, -1, "ab", "ab"},
        {"justification above 2 is left", 80, 5, "ab", "ab"},
    };
    static const PutCase *current;
    for (const PutCase &c : cases) {
        SCOPED_TRACE(c.what);
        current = &c;
        outputwidth = c.width;
        justification = c.just;
        EXPECT_EQ(capture([] { putstring(current->row.c_str()); }), c.printed + "\n");
    }
}

} // namespace
