// smush_test.cpp: merging two characters and the overlap of a glyph with
// the line, in both directions.
#include "engine_fixture.h"

#include <string.h>

namespace {

// Checks how two characters merge, how far a glyph may slide into the line, and what the engine
// prints as a result. The tests go from the inside out: smushem on single pairs, smushamt on rows
// set up by hand, then whole fonts loaded and rendered. The engine keeps its state in globals such
// as smushmode, right2left and the two character widths, so the fixtures set these before each
// call. A wanted '\0' means that the pair does not merge.
struct SmushCase {
    const char *what;
    int mode;
    char l, r, want;
};

// No font is loaded here, so the globals that smushem depends on are given by hand, after the base
// class and tvl_init have run. Widths of 2 matter: with a width of 1 on either side, visible
// characters would not merge and most rule cases would fail.
class Smush : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        tvl_init(0, nullptr);
        hardblank = '$';
        right2left = 0;
        previouscharwidth = currcharwidth = 2;
    }
};

TEST_F(Smush, Rules)
{
    // SM_SMUSH without a rule bit is universal merging; with one, only pairs that the rule accepts
    // merge. The rule cases set a single bit where they can, so that no other rule can produce the
    // expected character.
    const SmushCase cases[] = {
        {"space on the left yields", 0, ' ', 'x', 'x'},
        {"space on the right yields", 0, 'x', ' ', 'x'},
        {"full width merges nothing else", 0, 'x', 'x', '\0'},
        {"kerning merges nothing else", SM_KERN, 'x', 'x', '\0'},
        {"universal: the right-hand wins", SM_SMUSH, '|', '/', '/'},
        {"universal: a hardblank yields", SM_SMUSH, 'a', '$', 'a'},
        {"universal: a hardblank yields left", SM_SMUSH, '$', 'a', 'a'},
        {"equal characters", SM_SMUSH | SM_EQUAL, '|', '|', '|'},
        {"equal rule does not merge others", SM_SMUSH | SM_EQUAL, 'a', 'b', '\0'},
        {"underscore yields to a border", SM_SMUSH | SM_LOWLINE, '_', '/', '/'},
        {"underscore yields on the right", SM_SMUSH | SM_LOWLINE, '{', '_', '{'},
        {"underscore does not yield to a letter", SM_SMUSH | SM_LOWLINE, '_', 'a', '\0'},
        {"higher class wins", SM_SMUSH | SM_HIERARCHY, '|', '/', '/'},
        {"higher class wins from the left", SM_SMUSH | SM_HIERARCHY, '>', '[', '>'},
        {"same class is no merge", SM_SMUSH | SM_HIERARCHY, '(', ')', '\0'},
        {"opposite brackets", SM_SMUSH | SM_PAIR, '[', ']', '|'},
        {"opposite brackets reversed", SM_SMUSH | SM_PAIR, ']', '[', '|'},
        {"opposite braces and parens", SM_SMUSH | SM_PAIR, '}', '{', '|'},
        {"opposite rule ignores mixed", SM_SMUSH | SM_PAIR, '|', '/', '\0'},
        {"slash then backslash", SM_SMUSH | SM_BIGX, '/', '\\', '|'},
        {"backslash then slash", SM_SMUSH | SM_BIGX, '\\', '/', 'Y'},
        {"greater then less", SM_SMUSH | SM_BIGX, '>', '<', 'X'},
        {"less then greater does not merge", SM_SMUSH | SM_BIGX, '<', '>', '\0'},
        {"two hardblanks with the rule", SM_SMUSH | SM_HARDBLANK, '$', '$', '$'},
        {"two hardblanks without it", SM_SMUSH | SM_EQUAL, '$', '$', '\0'},
        {"hardblank against a visible char", SM_SMUSH | SM_RULES, '$', '|', '\0'},
        {"higher bits change nothing", 256 | SM_SMUSH | SM_EQUAL, 'q', 'q', 'q'},
    };
    for (const SmushCase &c : cases) {
        SCOPED_TRACE(c.what);
        smushmode = c.mode;
        EXPECT_EQ(smushem(c.l, c.r), c.want);
    }
}

// Left to right the right-hand character wins, as '|' with '/' gives '/' above. Right to left a
// new glyph is placed on the left, so here the left-hand 'y' wins.
TEST_F(Smush, UniversalFavoursTheGlyphRightToLeft)
{
    smushmode = SM_SMUSH;
    right2left = 1;
    EXPECT_EQ(smushem('y', 'a'), 'y');
}

// Of the four width pairs only 2 and 2 lets the equal bars merge. A blank yields at every width,
// since that is kerning and loses nothing visible.
TEST_F(Smush, NarrowGlyphsAreOnlyKerned)
{
    smushmode = SM_SMUSH | SM_RULES;
    for (int prev : {1, 2})
        for (int cur : {1, 2}) {
            previouscharwidth = prev;
            currcharwidth = cur;
            EXPECT_EQ(smushem('|', '|'), prev == 2 && cur == 2 ? '|' : '\0');
            EXPECT_EQ(smushem(' ', '|'), '|');
        }
}

// One-row line and glyph, set up by hand.
class Overlap : public EngineTest {
protected:
    // A row holds at most 63 characters and its terminator; overlap copies without checking the
    // length.
    char linebuf[3][64];
    char glyphbuf[3][64];
    // The engine takes a line and a glyph as arrays of row pointers, so these stand in for its own
    // allocations.
    char *linerows[3] = {linebuf[0], linebuf[1], linebuf[2]};
    char *glyphrows[3] = {glyphbuf[0], glyphbuf[1], glyphbuf[2]};

    void SetUp() override
    {
        EngineTest::SetUp();
        tvl_init(0, nullptr);
        hardblank = '$';
        right2left = 0;
        // Only row 0 counts unless a test raises the height and fills the further rows itself.
        charheight = 1;
    }
    // Writes row 0 alone and derives outlinelen and currcharwidth from the two strings, so further
    // rows should be as long as row 0.
    int overlap(int mode, const char *line, const char *glyph, int direction = 0)
    {
        smushmode = mode;
        right2left = direction;
        strcpy(linebuf[0], line);
        strcpy(glyphbuf[0], glyph);
        outputline = linerows;
        outlinelen = (int)strlen(line);
        currchar = glyphrows;
        previouscharwidth = 2;
        currcharwidth = (int)strlen(glyph);
        int amt = smushamt();
        // The globals must not keep pointing at arrays that die with the fixture.
        outputline = nullptr;
        currchar = nullptr;
        return amt;
    }
};

TEST_F(Overlap, Layouts)
{
    // The overlap is the blanks between the facing edges, plus one if the characters that meet can
    // merge, within the glyph's width. Kerning "a  " with " b" finds 2 + 1 = 3 blanks but is
    // capped at 2. Right to left the glyph's end faces the line's start: "xy" before "ab" lets y
    // meet a.
    struct {
        const char *what;
        int mode, dir;
        const char *line, *glyph;
        int want;
    } cases[] = {
        {"full width never overlaps", 0, 0, "a  ", "  b", 0},
        {"kerning: touching glyphs", SM_KERN, 0, "ab", "cd", 0},
        {"kerning: capped at the glyph width", SM_KERN, 0, "a  ", " b", 2},
        {"kerning: blanks on both sides", SM_KERN, 0, "a ", " b", 2},
        {"equal rule merges b with b", 129, 0, "ab", "bd", 1},
        {"equal rule does not merge b with c", 129, 0, "ab", "cd", 0},
        {"universal: bar then slash", SM_SMUSH, 0, "a|", "/x", 1},
        {"universal right to left", SM_SMUSH, 1, "ab", "xy", 1},
        {"hierarchy only", 132, 0, "a|", "/x", 1},
        {"opposite pair only", 136, 0, "a|", "/x", 0},
        {"empty line: the glyph's leading blanks", SM_SMUSH, 0, "", "  ab", 2},
        {"empty line right to left: no overlap", SM_SMUSH, 1, "", "ab  ", 0},
        {"line row of spaces adds one", SM_KERN, 0, "   ", "abcd", 3},
        {"right to left capped by the line row", SM_KERN, 1, "a", "b   ", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(overlap(c.mode, c.line, c.glyph, c.dir), c.want);
    }
}

TEST_F(Overlap, SmallestRowWins)
{
    charheight = 2;
    // Row 1 can be filled first because overlap leaves it alone. Row 0 has a blank on each side, 1
    // + 1 = 2; row 1 has only the line's, so 1.
    strcpy(linebuf[1], "x ");
    strcpy(glyphbuf[1], "yy");
    // Row 0 could overlap by 2, row 1 only by 1.
    EXPECT_EQ(overlap(SM_KERN, "a ", " b"), 1);
}

// Placing glyphs through the whole engine.
class Placing : public EngineTest {};

TEST_F(Placing, MergedColumnsLandOnTheLine)
{
    // The bar of "a|" and the slash of "/x" share a column and the slash wins: "a/x". Right to
    // left "xy" goes before "ab", and the new glyph's y replaces the a: "xyb".
    std::map<int, std::vector<std::string>> g = {
        {'a', {"a|"}}, {'b', {"/x"}}, {'c', {"xy"}}, {'d', {"ab"}}};
    loadfont(makefont("tvg2a$ 1 1 10 0 0 0 128", 1, g));
    EXPECT_EQ(render("ab"), "a/x\n");
    right2left = 1;
    EXPECT_EQ(render("dc"), "xyb\n");
}

TEST_F(Placing, FirstGlyphLosesItsCommonLeadingBlanks)
{
    // The rows start with 2 and 3 blanks, so 2 columns go and the second row keeps one. The
    // trailing blank of the first row stays.
    std::map<int, std::vector<std::string>> g = {{'a', {"  a ", "   a"}}};
    loadfont(makefont("tvg2a$ 2 1 10 0 0 0 64", 2, g));
    EXPECT_EQ(render("a"), "a \n a\n");
}

TEST_F(Placing, RaggedGlyphRowsReadAsBlank)
{
    // A row shorter than the first reads as blank where it is missing; a
    // longer one is cut to the glyph's width, so every line row stays as
    // wide as the line.
    std::map<int, std::vector<std::string>> g = {{'a', {"aaa", "a", "aaaaaa"}}};
    // The first row sets the width to 3: the second reads as "a  " and the third as "aaa", each
    // printed twice.
    loadfont(makefont("tvg2a$ 3 1 10 0 0 0 0", 3, g));
    EXPECT_EQ(render("aa"), "aaaaaa\na  a  \naaaaaa\n");
    // For the merging layouts only the presence of output is checked, not its columns. The mode is
    // set after loading, so one font serves all three.
    const int layouts[] = {SM_KERN, SM_SMUSH, SM_SMUSH | SM_RULES};
    for (int kern : layouts) {
        smushmode = kern;
        std::string out = render("aa");
        EXPECT_FALSE(out.empty());
    }
}

} // namespace
