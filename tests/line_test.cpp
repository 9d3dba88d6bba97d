// line_test.cpp: placing glyphs, the word-wrap state table, justification
// and printing, and the whole of line assembly against a plain reference.
#include "engine_fixture.h"

#include <stdlib.h>

#include <random>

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

// Right to left the rows are assembled apart from outputline; they reach it
// when the line is printed, when smushamt is asked, or by syncline, and a
// line the host empties in between starts afresh.
TEST_F(Line, RightToLeftRowsReachOutputlineWhenAsked)
{
    load(11, blockfont("tvg2a$ 1 1 10 -1 0 1", 1, 2));
    render("ab", false);
    syncline();
    EXPECT_STREQ(outputline[0], "bbaa");
    render("c", false);
    smushamt();
    EXPECT_STREQ(outputline[0], "ccbbaa");
    EXPECT_EQ(render("d"), "  ddccbbaa\n");
    render("ef", false);
    clearline();
    EXPECT_EQ(render("g"), "        gg\n");
}

// A line far wider than the first room the rows get, in both directions:
// the same glyphs, in reverse order.
TEST_F(Line, WideLinesInBothDirections)
{
    std::string text, forward, backward;
    for (int i = 0; i < 400; i++) {
        char c = (char)('a' + i % 26);
        text += c;
        forward += std::string(2, c);
        backward = std::string(2, c) + backward;
    }
    load(1000);
    EXPECT_EQ(render(text), forward + "\n");
    right2left = 1;
    justification = JUSTIFY_LEFT;
    EXPECT_EQ(render(text), backward + "\n");
}

// The host turns the direction round in the middle of a line: the glyphs
// already placed stay where they are, and the next ones join the other end.
TEST_F(Line, DirectionTurnedRoundInTheMiddleOfALine)
{
    load(20);
    render("ab", false);
    right2left = 1;
    render("cd", false);
    right2left = 0;
    EXPECT_EQ(render("e"), "ddccaabbee\n");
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

// ---- Against a reference ----
// The engine keeps what it knows of the line between calls, assembles right
// to left in a store of its own and keeps of a snapshot only the columns
// that change. The reference below does none of that: every row is a
// string, a glyph put in front of the line rebuilds the whole row, the
// overlap is found by scanning every row, and the snapshot is a copy of the
// whole line. Random fonts, texts, widths and layouts must give the same
// bytes through both, and the same line after every character.
//
// splitline puts back the snapshot of the line as it stood before its
// latest run of spaces, where adding the first part again from an empty
// line is what it stands for. The two agree unless a host turned the
// direction round in the middle of the line: the snapshot then holds
// glyphs placed both ways. The reference checks that they agree whenever
// the direction stayed put.
//
// It shares only getletter (the glyph state) and smushem with the engine.

namespace ref {

std::vector<std::string> rows;
std::vector<inchr> codes;
int wordbreakmode;
std::string out;
bool flipped; // the host turns the direction round in this run

// The snapshot, with the glyph state that splitline gives back with it:
// the glyph fetched before the space and the widths then. They are those of
// the part's last two codes, unless a glyph too wide for the line was
// printed alone in between; nothing reads the width before the current
// one until another glyph is fetched, so the difference never shows.
struct {
    bool valid;
    size_t codes;
    int direction;
    std::vector<std::string> rows;
    outchr **glyph;
    int glyphwidth, glyphprevious;
} snap;

int width()
{
    return rows.empty() ? 0 : (int)rows[0].size();
}

void clear()
{
    for (std::string &r : rows)
        r.clear();
    codes.clear();
    snap.valid = false;
}

// A glyph row as the engine reads it: exactly currcharwidth columns, blank
// where a ragged row is short.
std::string glyphrow(int r)
{
    std::string g = currchar[r];
    g.resize((size_t)currcharwidth, ' ');
    return g;
}

bool blank(char c)
{
    return c == ' ' || c == '\0';
}

// Column k of s, and NUL at its end, as a C string reads.
char at(const std::string &s, int k)
{
    return k < (int)s.size() ? s[(size_t)k] : '\0';
}

int smushamt(const std::vector<std::string> &glyph)
{
    if (!(smushmode & (SM_KERN | SM_SMUSH)))
        return 0;
    int maxsmush = currcharwidth;
    for (int r = 0; r < charheight; r++) {
        const std::string &line = rows[(size_t)r], &g = glyph[(size_t)r];
        int linebd, charbd, amt;
        char ch1, ch2;
        if (right2left == 0) {
            linebd = (int)line.size();
            ch1 = at(line, linebd);
            while (linebd > 0 && blank(ch1))
                ch1 = at(line, --linebd);
            charbd = 0;
            ch2 = at(g, 0);
            while (ch2 == ' ')
                ch2 = at(g, ++charbd);
            amt = charbd + width() - 1 - linebd;
        } else {
            if ((int)line.size() < maxsmush)
                maxsmush = (int)line.size();
            charbd = (int)g.size();
            ch1 = at(g, charbd);
            while (charbd > 0 && blank(ch1))
                ch1 = at(g, --charbd);
            linebd = 0;
            ch2 = at(line, 0);
            while (ch2 == ' ')
                ch2 = at(line, ++linebd);
            amt = linebd + currcharwidth - 1 - charbd;
        }
        if (blank(ch1))
            amt++;
        else if (ch2 != '\0' && smushem(ch1, ch2) != '\0')
            amt++;
        if (amt < maxsmush)
            maxsmush = amt;
    }
    return maxsmush > 0 ? maxsmush : 0;
}

char merge(char l, char r)
{
    char m = smushem(l, r);
    return m != '\0' ? m : l;
}

int addchar(inchr c)
{
    outchr **glyphbefore = currchar;
    int previousbefore = previouscharwidth;
    getletter(c);
    std::vector<std::string> glyph;
    for (int r = 0; r < charheight; r++)
        glyph.push_back(glyphrow(r));
    int amount = smushamt(glyph);
    if ((long long)width() + currcharwidth - amount > outlinelenlimit)
        return 0;
    if ((long long)codes.size() >= inchrlinelenlimit)
        return 0;
    if (c == ' ' && !codes.empty() && codes.back() != ' ')
        snap = {true, codes.size(), right2left, rows, glyphbefore, previouscharwidth, previousbefore};
    int w = width();
    for (int r = 0; r < charheight; r++) {
        std::string &line = rows[(size_t)r];
        const std::string &g = glyph[(size_t)r];
        if (right2left == 0) {
            for (int k = 0; k < amount && w > 0; k++) {
                int p = w - amount + k < 0 ? 0 : w - amount + k;
                line[(size_t)p] = merge(line[(size_t)p], g[(size_t)k]);
            }
            line += g.substr((size_t)amount);
        } else {
            std::string t = g;
            for (int k = 0; k < amount; k++) {
                size_t q = (size_t)(currcharwidth - amount + k);
                t[q] = merge(t[q], line[(size_t)k]);
            }
            line = t + line.substr((size_t)amount);
        }
    }
    codes.push_back(c);
    return 1;
}

void putstring(const std::string &row)
{
    long long w = outputwidth, n = (long long)row.size();
    if (w > 1) {
        if (n >= w)
            n = w - 1;
        if (justification == JUSTIFY_CENTER)
            out += std::string((size_t)((w - n) / 2), ' ');
        else if (justification == JUSTIFY_RIGHT)
            out += std::string((size_t)(w - n - 1), ' ');
    }
    for (long long k = 0; k < n; k++)
        out += row[(size_t)k] == hardblank ? ' ' : row[(size_t)k];
    out += '\n';
}

void flush()
{
    for (const std::string &r : rows)
        putstring(r);
    clear();
}

void splitline()
{
    int n = (int)codes.size(), lastspace = n - 1;
    while (lastspace >= 0 && codes[(size_t)lastspace] != ' ')
        lastspace--;
    if (lastspace < 0) {
        flush();
        return;
    }
    int i = lastspace;
    while (i >= 0 && codes[(size_t)i] == ' ')
        i--;
    std::vector<inchr> part1(codes.begin(), codes.begin() + (i + 1));
    std::vector<inchr> part2(codes.begin() + (lastspace + 1), codes.end());
    auto before = snap;
    clear();
    for (inchr c : part1)
        addchar(c);

    if (before.valid && before.codes == part1.size() && before.direction == right2left &&
        !part1.empty()) {
        if (!flipped) {
            EXPECT_EQ(rows, before.rows) << "the snapshot is not the first part added again";
        }
        rows = before.rows;
        if (part1.size() > 1)
            previouscharwidth = before.glyphprevious;
        currchar = before.glyph;
        currcharwidth = before.glyphwidth;
    }
    flush();
    for (inchr c : part2)
        addchar(c);
}

void printalone()
{
    for (int r = 0; r < charheight; r++) {
        std::string row = currchar[r];
        if (right2left != 0 && outputwidth > 1) {
            size_t keep = outlinelenlimit > 0 ? (size_t)outlinelenlimit : 0;
            if (row.size() > keep)
                row = row.substr(row.size() - keep);
        }
        putstring(row);
    }
}

void putcode(inchr c)
{
    if (wordbreakmode == -1) {
        if (c == ' ')
            return;
        wordbreakmode = 0;
        if (c == '\n')
            return;
    }
    if (c == '\n') {
        flush();
        wordbreakmode = 0;
        return;
    }
    for (;;) {
        if (addchar(c)) {
            if (c == ' ')
                wordbreakmode = wordbreakmode == 0 ? 0 : 2;
            else
                wordbreakmode = wordbreakmode >= 2 ? 3 : 1;
            return;
        }
        if (width() == 0) {
            printalone();
            wordbreakmode = -1;
            return;
        }
        if (c == ' ') {
            if (wordbreakmode == 2)
                splitline();
            else
                flush();
            wordbreakmode = -1;
            return;
        }
        if (wordbreakmode >= 2) {
            int after = wordbreakmode == 3 ? 1 : 0;
            splitline();
            wordbreakmode = after;
        } else {
            flush();
            wordbreakmode = 0;
        }
    }
}

void start()
{
    rows.assign((size_t)charheight, std::string());
    codes.clear();
    wordbreakmode = 0;
    out.clear();
    snap.valid = false;
}

} // namespace ref

// One random case: its font, settings and codes.
struct RandomCase {
    std::string font;
    int width, mode, direction, just;
    std::vector<inchr> codes;
    std::vector<size_t> flips; // where the host turns the direction round
};

// Characters that the smushing rules treat differently, hardblanks, blanks
// and letters.
const char kPalette[] = " |/\\[]{}()<>_$$abXY";

std::string randomrow(std::mt19937 &rng, int len)
{
    std::string row;
    for (int k = 0; k < len; k++)
        row += kPalette[rng() % (sizeof kPalette - 1)];
    return row;
}

RandomCase randomcase(std::mt19937 &rng)
{
    RandomCase c;
    int height = 1 + (int)(rng() % 4);
    std::map<int, std::vector<std::string>> glyphs;
    for (int code = 33; code <= 126; code++) {
        int w = (int)(rng() % 7);
        std::vector<std::string> g;
        for (int r = 0; r < height; r++) {
            // Now and then a ragged row, shorter or longer than the first.
            int len = r > 0 && rng() % 8 == 0 ? (int)(rng() % 8) : w;
            g.push_back(randomrow(rng, len));
        }
        glyphs[code] = g;
    }
    int spacewidth = 1 + (int)(rng() % 3);
    glyphs[' '] = std::vector<std::string>((size_t)height,
                                           std::string((size_t)spacewidth, rng() % 4 ? ' ' : '$'));
    c.font = makefont("tvg2$ " + std::to_string(height) + " 1 20 -1 0", height, glyphs);

    const int widths[] = {0, 1, 2, 5, 12, 30, 80, 300, 1000};
    c.width = widths[rng() % (sizeof widths / sizeof widths[0])];
    const int modes[] = {0, SM_KERN, SM_SMUSH, SM_SMUSH | SM_KERN, SM_SMUSH | SM_RULES};
    c.mode = rng() % 3 ? modes[rng() % 5] : SM_SMUSH | (int)(rng() % 64);
    c.direction = (int)(rng() % 2);
    c.just = (int)(rng() % 3);
    // Words of letters and runs of spaces, now and then a newline or a code
    // the font lacks (drawn with the empty glyph of code 0).
    size_t n = c.width >= 300 ? 2000 + rng() % 2000 : rng() % 400;
    for (size_t i = 0; i < n; i++) {
        unsigned pick = rng() % 100;
        if (pick < 22)
            c.codes.push_back(' ');
        else if (pick < 24)
            c.codes.push_back('\n');
        else if (pick < 25)
            c.codes.push_back(200);
        else
            c.codes.push_back(33 + (inchr)(rng() % 94));
    }
    if (rng() % 8 == 0)
        for (int k = 0; k < 3 && n > 0; k++)
            c.flips.push_back(rng() % n);
    return c;
}

class AgainstReference : public EngineTest {
protected:
    static const RandomCase *current;
    void load(const RandomCase &c)
    {
        current = &c;
        loadfont(c.font, [] {
            outputwidth = current->width;
            outlinelenlimit = current->width - 1;
            smushoverride = SMUSHOVERRIDE_KEEP;
            smushmode = current->mode;
            right2left = current->direction;
            justification = current->just;
        });
    }
};
const RandomCase *AgainstReference::current;

// 400 cases; TVL_LINE_CASES=N runs N for a deeper look.
TEST_F(AgainstReference, RandomTextsLayoutsAndWidths)
{
    const char *more = getenv("TVL_LINE_CASES");
    unsigned cases = more != nullptr ? (unsigned)strtoul(more, nullptr, 10) : 400;
    for (unsigned seed = 1; seed <= cases; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        RandomCase c = randomcase(rng);
        load(c);
        outchr **glyph = currchar;
        int glyphwidth = currcharwidth, previous = previouscharwidth;
        // Now and then the host looks at the line in the middle of it.
        bool peek = seed % 4 == 0;

        static const RandomCase *now;
        static bool peeking;
        now = &c;
        peeking = peek;
        static std::vector<std::vector<std::string>> seen;
        seen.clear();
        std::string printed = capture([] {
            size_t f = 0;
            for (size_t i = 0; i < now->codes.size(); i++) {
                while (f < now->flips.size() && now->flips[f] == i) {
                    right2left = !right2left;
                    f++;
                }
                tvl_putchar(now->codes[i]);
                if (peeking) {
                    syncline();
                    std::vector<std::string> rows;
                    for (int r = 0; r < charheight; r++)
                        rows.push_back(outputline[r]);
                    seen.push_back(rows);
                }
            }
        });
        syncline();
        std::vector<std::string> rows;
        for (int r = 0; r < charheight; r++)
            rows.push_back(outputline[r]);
        std::vector<inchr> codes(inchrline, inchrline + inchrlinelen);
        int width = outlinelen, endwidth = currcharwidth, endprevious = previouscharwidth;
        printed += capture(tvl_flush);

        right2left = c.direction;
        currchar = glyph;
        currcharwidth = glyphwidth;
        previouscharwidth = previous;
        ref::start();
        ref::flipped = !c.flips.empty();
        size_t f = 0;
        for (size_t i = 0; i < c.codes.size(); i++) {
            while (f < c.flips.size() && c.flips[f] == i) {
                right2left = !right2left;
                f++;
            }
            ref::putcode(c.codes[i]);
            if (peek) {
                ASSERT_EQ(seen[i], ref::rows) << "after code " << i;
            }
        }
        EXPECT_EQ(rows, ref::rows);
        EXPECT_EQ(codes, ref::codes);
        EXPECT_EQ(width, ref::width());
        EXPECT_EQ(endwidth, currcharwidth);
        EXPECT_EQ(endprevious, previouscharwidth);
        ref::flush();
        ASSERT_EQ(printed, ref::out);
    }
}

} // namespace
