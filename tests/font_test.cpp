// font_test.cpp: the font loader, the file opener and glyph lookup.
#include "engine_fixture.h"
#include "process_fixture.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Glyphs = std::map<int, std::vector<std::string>>;

// getletter makes c the current glyph and currchar then holds its rows, so the call must come
// before the read. The result is a copy, which stays as it is when a later getletter moves
// currchar on.
std::string row0(inchr c)
{
    getletter(c);
    return currchar[0];
}

class Font : public EngineTest {};

struct HeaderCase {
    const char *what;
    const char *header;
    int override_, presetmode;
    int smushmode, right2left, justification, charheight;
};

TEST_F(Font, HeaderValuesAndLayoutDerivation)
{
    // The first number is the height; the fourth to seventh are smush, comment count, direction
    // and smush2. Smush 33 is binary 100001, whose low five bits are 1, hence SM_SMUSH | SM_EQUAL.
    // Smush2 displaces smush when present: 200 stands although smush is 15. SMUSHOVERRIDE_ADD
    // joins the preset 1 and the font's 128 to 129. A direction of 1 also moves justification to
    // 2.
    const HeaderCase cases[] = {
        {"5 values, smush 0 is kerning", "tvg2a$ 2 1 10 0 0", SMUSHOVERRIDE_FONT, 0, SM_KERN, 0, 0, 2},
        {"5 values, negative is full width", "tvg2a$ 2 1 10 -1 0", SMUSHOVERRIDE_FONT, 0, 0, 0, 0, 2},
        {"5 values, rules with smushing", "tvg2a$ 2 1 10 15 0", SMUSHOVERRIDE_FONT, 0, SM_SMUSH | 15, 0, 0, 2},
        {"5 values, only the low five bits", "tvg2a$ 2 1 10 33 0", SMUSHOVERRIDE_FONT, 0, SM_SMUSH | SM_EQUAL, 0, 0, 2},
        {"6 values keep the direction", "tvg2a$ 2 1 10 0 0 1", SMUSHOVERRIDE_FONT, 0, SM_KERN, 1, 2, 2},
        {"7 values use smush2 as it is", "tvg2a$ 2 1 10 15 0 0 200", SMUSHOVERRIDE_FONT, 0, 200, 0, 0, 2},
        {"override 2 ors the font's bits", "tvg2a$ 2 1 10 0 0 0 128", SMUSHOVERRIDE_ADD, 1, 129, 0, 0, 2},
        {"override 1 keeps the caller's", "tvg2a$ 2 1 10 0 0 0 128", SMUSHOVERRIDE_KEEP, 1, 1, 0, 0, 2},
        {"other overrides keep it too", "tvg2a$ 2 1 10 0 0 0 128", 7, 5, 5, 0, 0, 2},
        {"height 0 becomes 1", "tvg2a$ 0 1 10 0 0", SMUSHOVERRIDE_FONT, 0, SM_KERN, 0, 0, 1},
        {"negative height becomes 1", "tvg2a$ -4 1 10 0 0", SMUSHOVERRIDE_FONT, 0, SM_KERN, 0, 0, 1},
        {"signs and extra blanks", "tvg2a$   +2\t1  10   -1 0 +1 +129 trailing", SMUSHOVERRIDE_FONT, 0, 129, 1, 2, 2},
    };
    // The lambda below captures nothing, so it can reach the case only through a variable of
    // static storage.
    static const HeaderCase *current;
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.what);
        current = &c;
        loadfont(makefont(c.header, 1, {}), [] {
            smushoverride = current->override_;
            smushmode = current->presetmode;
        });
        EXPECT_EQ(smushmode, c.smushmode);
        EXPECT_EQ(right2left, c.right2left);
        EXPECT_EQ(justification, c.justification);
        EXPECT_EQ(charheight, c.charheight);
        EXPECT_EQ(hardblank, '$');
    }
}

TEST_F(Font, CallersDirectionAndJustificationPrevail)
{
    loadfont(makefont("tvg2a$ 1 1 10 0 0 1", 1, {}), [] {
        right2left = 0;
        justification = JUSTIFY_CENTER;
    });
    EXPECT_EQ(right2left, 0);
    EXPECT_EQ(justification, JUSTIFY_CENTER);
}

TEST_F(Font, HardblankIsTheCharacterRightAfterTheSkippedOne)
{
    // After the four bytes tvg2 the first blank is the skipped character and the second is the
    // hardblank, so the height 3 follows at once.
    loadfont(makefont("tvg2  3 1 10 0 0", 1, {}));
    EXPECT_EQ(hardblank, ' ');
    EXPECT_EQ(charheight, 3);
}

TEST_F(Font, RowEndMarksAreStripped)
{
    // Trailing white space goes first; then the last character left is the mark, and its whole run
    // goes too. This happens once: "ab##  ##" loses the final ## but keeps the blanks and the ##
    // before them. White space in front of the mark belongs to the row. A byte above 127 can be a
    // mark, and 0xA0 does not count as white space.
    struct {
        const char *file, *row;
    } cases[] = {
        {"abc##", "abc"},     {"abc#  ", "abc"},      {"  #", "  "},    {"##", ""},
        {"     ", ""},        {"a#b#", "a#b"},        {"ab##  ##", "ab##  "},
        {"x\t@", "x\t"},      {"\xc4\xc4", ""},       {"a\xa0@", "a\xa0"},
    };
    // One glyph row per code, so each case's row is written as it stands.
    std::string font = "tvg2a$ 1 1 10 0 0\n";
    // Code 32 gives k = -1 and gets a bare mark, so the ten cases land on codes 33 to 42. The
    // codes after them are bare marks again.
    for (int c = 32; c <= 126; c++) {
        int k = c - 33;
        font += k >= 0 && k < (int)(sizeof cases / sizeof cases[0]) ? cases[k].file : "@";
        font += "\n";
    }
    loadfont(font);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        SCOPED_TRACE(cases[k].file);
        EXPECT_EQ(row0(33 + (inchr)k), cases[k].row);
    }
}

TEST_F(Font, LineEndsOfEveryKindReadAlike)
{
    Glyphs g = {{'A', {"a1", "a2"}}, {'B', {"b1", "b2"}}};
    std::string lf = makefont("tvg2a$ 2 1 10 0 1\ncomment", 2, g);
    for (const char *end : {"\r\n", "\r"}) {
        SCOPED_TRACE(end[1] ? "CR LF" : "CR");
        std::string other;
        for (char ch : lf)
            other += ch == '\n' ? std::string(end) : std::string(1, ch);
        loadfont(other);
        getletter('A');
        EXPECT_STREQ(currchar[0], "a1");
        EXPECT_STREQ(currchar[1], "a2");
        getletter('B');
        EXPECT_STREQ(currchar[1], "b2");
    }
}

// A file cut short cannot be trusted: it is refused with one message, and
// loads only when it ends where a glyph would begin (or after its last
// row's text, which then keeps its end mark). Each case is a font of
// height 2 whose glyphs are "<c>1@" and "<c>2@@", cut or changed at its
// end; a case that loads names a code and the rows it must have.
std::string twolinefont(int glyphs, const std::string &header = "tvg2a$ 2 1 10 0 1")
{
    std::string f = header + "\ncomment line\n";
    for (int i = 0; i < glyphs; i++) {
        char c = (char)(i < 95 ? 32 + i : 'x');
        f += std::string(1, c) + "1@\n" + std::string(1, c) + "2@@\n";
    }
    return f;
}

struct CutCase {
    const char *what;
    std::string file;
    const char *message;  // null: loads
    inchr code;           // when it loads: a code and its two rows
    const char *row0, *row1;
};

std::vector<CutCase> cutcases()
{
    const std::string three = twolinefont(3);  // ' ', '!', '"'
    const std::string all = twolinefont(102);
    const char *cut = "t: font file is truncated\n";
    auto drop = [](const std::string &s, size_t n) { return s.substr(0, s.size() - n); };
    return {
        {"inside the magic", "tvg", "t: Not a Tarvel 2 font file\n", 0, "", ""},
        {"the magic alone", "tvg2", cut, 0, "", ""},
        {"inside the header line", "tvg2a$ 2 1", cut, 0, "", ""},
        {"a whole header without its line end", "tvg2a$ 2 1 10 0 1", cut, 0, "", ""},
        {"after the header, no comments", "tvg2a$ 2 1 10 0 1\n", cut, 0, "", ""},
        {"inside the comment", "tvg2a$ 2 1 10 0 1\ncomm", cut, 0, "", ""},
        {"fewer comment lines than declared", "tvg2a$ 2 1 10 0 3\none\ntwo\n", cut, 0, "", ""},
        {"after the comments, no glyph", "tvg2a$ 2 1 10 0 1\ncomment line\n", nullptr, 'A', "", ""},
        {"after a glyph's first row", drop(three, 5), cut, 0, "", ""},
        {"a first row without its line end", drop(three, 6), cut, 0, "", ""},
        {"a first row cut before its mark", drop(three, 7), cut, 0, "", ""},
        {"a last row cut inside its text", drop(three, 4), cut, 0, "", ""},
        {"a last row without its marks", drop(three, 5) + "\"2", cut, 0, "", ""},
        {"exactly between glyphs", three, nullptr, '"', "\"1", "\"2"},
        {"a glyph not reached", three, nullptr, '#', "", ""},
        {"a last row with its marks, no line end", drop(three, 1), nullptr, '"', "\"1", "\"2"},
        {"a last row with one of its marks", drop(three, 2), nullptr, '"', "\"1", "\"2"},
        {"a last row ended by a lone CR", drop(three, 1) + "\r", nullptr, '"', "\"1", "\"2"},
        {"a last row with a mark of its own", drop(three, 5) + "\"2##", cut, 0, "", ""},
        {"blank lines where a glyph would begin", three + "\n  \n\n", nullptr, '#', "", ""},
        {"a blank line without its line end", three + "\n ", cut, 0, "", ""},
        {"all glyphs, then the end", all, nullptr, 223, "x1", "x2"},
        {"a code line ends the file", all + "0x41 LATIN A", cut, 0, "", ""},
        {"a code line cut to its first digit", all + "0", cut, 0, "", ""},
        {"a code line and no rows", all + "0x41\n", cut, 0, "", ""},
        {"a tagged glyph cut after one row", all + "0x41\nhex1@\n", cut, 0, "", ""},
        {"a tagged glyph whole", all + "0x41\nhex1@\nhex2@@\n", nullptr, 'A', "hex1", "hex2"},
        {"a line that is no code line ends the file", all + "the end", nullptr, 'A', "A1", "A2"},
        {"the section ended, then anything", all + "\n0x41\nhe", nullptr, 'A', "A1", "A2"},
    };
}

TEST_F(Font, FileCutShortIsRefusedAndOneEndingBetweenGlyphsLoads)
{
    static std::string file;
    for (const CutCase &c : cutcases()) {
        SCOPED_TRACE(c.what);
        for (bool zip : {false, true}) {
            SCOPED_TRACE(zip ? "zipped" : "plain");
            file = zip ? zipped("t.tvg", c.file) : c.file;
            tvl_init(0, nullptr);
            fontdirname = dir.c_str();
            fontname = "t";
            writefile("t.tvg", file);
            int loaded = tvl_guarded([](void *) { readfont(); }, nullptr);
            if (c.message != nullptr) {
                EXPECT_EQ(loaded, 0);
                EXPECT_STREQ(tvl_fatal_message, c.message);
                continue;
            }
            ASSERT_EQ(loaded, 1) << tvl_fatal_message;
            getletter(c.code);
            EXPECT_STREQ(currchar[0], c.row0);
            EXPECT_STREQ(currchar[1], c.row1);
        }
    }
    fontcache_clear();
}

TEST_F(Font, FontEndingAfterAsciiStillHasTheSevenLetters)
{
    std::string font = "tvg2a$ 1 1 10 0 0\n";
    for (int c = 32; c <= 126; c++)
        font += "xx@\n";
    loadfont(font);
    for (inchr c : deutsch) {
        EXPECT_EQ(row0(c), "");
        EXPECT_EQ(currcharwidth, 0);
    }
    EXPECT_EQ(row0('~'), "xx");
}

TEST_F(Font, OverlongRowLosesOneCharacterAndShiftsTheRest)
{
    // 300 characters: 255 kept as the row, the 256th lost, the rest is the
    // next row, which belongs to the next glyph in a one-row font.
    std::string longrow = std::string(254, 'a') + "@Z" + std::string(43, 'b');
    // longrow is 254 + 2 + 43 = 299 characters, and the end mark from makefont makes it 300.
    // Without that mark the run of b would itself be taken as the mark and stripped. The long row
    // fills two rows, so "unused" slides from B to C.
    Glyphs g = {{'A', {longrow}}, {'B', {"unused"}}};
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, g));
    EXPECT_EQ(row0('A'), std::string(254, 'a'));
    EXPECT_EQ(row0('B'), std::string(43, 'b'));
    EXPECT_EQ(row0('C'), "unused");
}

TEST_F(Font, RowOf255WithCrLfGetsAnExtraEmptyRow)
{
    // The 255 characters fill the limit, the CR is the 256th byte and is dropped, and the LF left
    // over reads as a row. With a plain LF the dropped byte would be the line end itself and the
    // rows would stay in step.
    std::string font = "tvg2a$ 1 1 10 0 0\n";
    for (int c = 32; c <= 126; c++)
        font += c == 'A' ? std::string(254, 'a') + "@\r\n" : std::string("x@\n");
    loadfont(font);
    EXPECT_EQ(row0('A'), std::string(254, 'a'));
    EXPECT_EQ(row0('B'), ""); // the lone LF
    EXPECT_EQ(row0('C'), "x");
}

TEST_F(Font, OverlongHeaderIsSkippedAndCommentsCountFromTheNextLine)
{
    std::string header = "tvg2a$ 1 1 10 0 1 " + std::string(300, ' ');
    std::string font = makefont(header + "\ncomment", 1, {{'!', {"ok"}}});
    loadfont(font);
    EXPECT_EQ(row0('!'), "ok");
}

TEST_F(Font, HeaderOfExactly255CharactersSwallowsTheNextLine)
{
    // The limited read takes the LF as its 256th byte and drops it, so the
    // skip of the rest of the header removes the following line.
    std::string header = "tvg2a$ 1 1 10 0 0";
    // The four magic bytes are read apart from the limited read and do not count. The header has
    // 17 characters, 13 after the magic, so 242 blanks fill it to 255.
    header += std::string(255 - (header.size() - 4), ' ');
    ASSERT_EQ(header.size() - 4, 255u);
    // makefont with an empty header starts with a line end, which substr removes to leave the
    // glyph rows alone. A line kept before them would become the glyph of code 32.
    loadfont(header + "\nswallowed\n" + makefont("", 1, {{' ', {"sp"}}}).substr(1));
    EXPECT_EQ(row0(' '), "sp");
}

TEST_F(Font, CodeTaggedGlyphs)
{
    // Codes are read as C numbers: 0x41 is 65, 0102 is octal 66, and a sign or leading blanks are
    // allowed. Text after the number is ignored. A is defined once in the ASCII part and twice
    // here, and the last definition wins.
    std::string tail = "0x41 LATIN A\nhex@\n"
                       "0102\noctal@\n"
                       "-5\nminus@\n"
                       "  67 blank before\nC!@\n"
                       "0x41\nnewest@\n";
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {{'A', {"plain"}}}, tail));
    EXPECT_EQ(row0('A'), "newest");
    EXPECT_EQ(row0(66), "octal");
    EXPECT_EQ(row0(-5), "minus");
    EXPECT_EQ(row0('C'), "C!");
}

TEST_F(Font, CodeZeroBecomesTheDefaultGlyph)
{
    // A code the font lacks, 5000 here, is drawn with the glyph of code 0. Without such a glyph it
    // would be empty, as in MissingGlyphIsEmptyAndWidthsMove.
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {}, "0\nqq@\n"));
    EXPECT_EQ(row0(0), "qq");
    EXPECT_EQ(row0(5000), "qq");
}

TEST_F(Font, CodeSectionEndsAtTheFirstLineWithoutANumber)
{
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {}, "300\nyes@\n\n301\nno@\n"));
    EXPECT_EQ(row0(300), "yes");
    EXPECT_EQ(row0(301), "");
}

TEST_F(Font, CodeBeyondSixtyFourBitsSaturates)
{
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {},
                      "99999999999999999999999\nbig@\n-99999999999999999999999\nsmall@\n"));
    EXPECT_EQ(row0(INT64_MAX), "big");
    EXPECT_EQ(row0(INT64_MIN), "small");
}

TEST_F(Font, MissingGlyphIsEmptyAndWidthsMove)
{
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {{'A', {"abc"}}}));
    getletter('A');
    getletter(9999);
    EXPECT_EQ(currcharwidth, 0);
    EXPECT_EQ(previouscharwidth, 3);
    EXPECT_STREQ(currchar[0], "");
}

// ---- the file opener ----

TEST_F(Font, HasDirSep)
{
    EXPECT_EQ(hasdirsep("a/b"), 1);
    EXPECT_EQ(hasdirsep("a\\b"), 1);
    EXPECT_EQ(hasdirsep("ab"), 0);
    EXPECT_EQ(hasdirsep(""), 0);
}

// Runs each test from inside the scratch directory, so that relative names reach the files the
// test wrote. The working directory belongs to the whole process, hence the saved cwd.
class Opener : public EngineTest {
protected:
    std::string cwd;
    void SetUp() override
    {
        EngineTest::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        cwd = buf;
        ASSERT_EQ(mkdir(path("fonts").c_str(), 0755), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        tvl_init(0, nullptr);
        fontdirname = "fonts/";
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        EngineTest::TearDown();
    }
    // Takes over the stream and closes it. Each test file holds a different letter, which tells
    // the files apart; -1 stands for no stream.
    static int firstbyte(ZFILE *f)
    {
        if (f == nullptr)
            return -1;
        int c = Zgetc(f);
        Zclose(f);
        return c;
    }
};

TEST_F(Opener, LooksInTheFontDirectoryFirstThenTheBareName)
{
    // The doubled slash names the same file as the single one removed below. Both files exist at
    // first, so D proves the order of the search.
    writefile("fonts//small.tvg", "D");
    writefile("small.tvg", "B");
    EXPECT_EQ(firstbyte(TVLopen("small", ".tvg")), 'D');
    unlink(path("fonts/small.tvg").c_str());
    EXPECT_EQ(firstbyte(TVLopen("small", ".tvg")), 'B');
    unlink(path("small.tvg").c_str());
    EXPECT_EQ(TVLopen("small", ".tvg"), nullptr);
}

TEST_F(Opener, NameWithASeparatorIsOnlyTriedAsGiven)
{
    ASSERT_EQ(mkdir(path("fonts/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    // This file would be found if the font directory were tried for names with a separator. A
    // backslash counts as a separator too.
    writefile("fonts/sub/x.tvc", "D");
    EXPECT_EQ(TVLopen("sub/x", ".tvc"), nullptr);
    writefile("sub/x.tvc", "B");
    EXPECT_EQ(firstbyte(TVLopen("sub/x", ".tvc")), 'B');
    EXPECT_EQ(TVLopen("sub\\x", ".tvc"), nullptr);
}

TEST_F(Opener, SuffixIsAlwaysAppended)
{
    writefile("fonts/x.tvg", "D");
    EXPECT_EQ(TVLopen("x.tvg", ".tvg"), nullptr);
    EXPECT_EQ(firstbyte(TVLopen("x", ".tvg")), 'D');
}

// A stream of TVLopen closed with Zclose, as a caller may, is not left
// behind for the close after a fatal error: that would close freed memory,
// which the sanitizer build reports.
TEST_F(Opener, StreamsClosedByTheCallerAreNotClosedAgainAfterAFatalError)
{
    writefile("fonts/x.tvg", "D");
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(firstbyte(TVLopen("x", ".tvg")), 'D');
    fontname = "nosuch";
    EXPECT_EQ(tvl_guarded([](void *) { readfont(); }, nullptr), 0);
    // The reader's own stream, which "D" (no font) leaves open at its fatal
    // error, is still closed after it.
    fontname = "x";
    EXPECT_EQ(tvl_guarded([](void *) { readfont(); }, nullptr), 0);
}

// Rows of every length up to past the limit, some with a NUL, a CR LF or a
// lone CR, in a font far larger than one page of the stream, read plain and
// zipped: each row must come out as myfgets and the row rule give it, row
// by row from the same bytes, wherever the row falls in the stream's pages.
TEST_F(Font, LargeFontRowsReadAsMyfgetsReadsThem)
{
    const int height = 3;
    std::string body;
    unsigned seed = 7;
    // 95 ASCII glyphs, the seven letters, then 2000 glyphs with a code line each. Their codes are
    // 1000 + g, from 1102 to 3101, and the read back below uses the same sum.
    for (int g = 0; g < 95 + 7 + 2000; g++) {
        if (g >= 102)
            body += std::to_string(1000 + g) + "\n";
        for (int r = 0; r < height; r++) {
            // Lines of up to 255 bytes, line end included: the longest
            // that myfgets keeps whole.
            seed = seed * 1103515245u + 12345u;
            const char *ends[] = {"@\n", "@@\n", "@  \n", "@\r\n", "@\r"};
            const char *end = ends[(seed >> 24) % 5];
            // Keeps text and line end together within 255 bytes: with "@\n" len is at most 253.
            size_t len = (seed >> 8) % (256 - strlen(end));
            std::string text(len, (char)('a' + g % 26));
            // strlen in the oracle stops at this NUL. What is left is a run of one letter, which
            // the row rule takes for the mark: ten letters with a NUL at index 5 come out as an
            // empty row.
            if ((seed >> 20) % 17 == 0 && len > 2)
                text[len / 2] = '\0';
            body += text + end;
        }
    }
    const std::string font = "tvg2a$ 3 2 255 0 0\n" + body;
    writefile("oracle", font);

    // The oracle: the rows read one by one through myfgets.
    std::vector<std::string> want;
    ZFILE *f = Zopen(path("oracle").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[300];
    myfgets(line, 255, f); // the header
    for (int g = 0; g < 95 + 7 + 2000; g++) {
        if (g >= 102)
            myfgets(line, 300, f);
        for (int r = 0; r < height; r++) {
            if (myfgets(line, 255, f) == nullptr)
                line[0] = '\0';
            size_t k = strlen(line);
            while (k > 0 && strchr(" \t\n\v\f\r", line[k - 1]) != nullptr)
                k--;
            char mark = k > 0 ? line[k - 1] : 0;
            while (k > 0 && line[k - 1] == mark)
                k--;
            want.push_back(std::string(line, k));
        }
    }
    Zclose(f);

    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zipped" : "plain");
        loadfont(zip ? zipped("t.tvg", font) : font);
        std::vector<std::string> got;
        // The comma makes getletter run before currchar is read. Glyphs are fetched in file order,
        // ASCII, then deutsch, then the tagged codes, because want was filled in that order.
        for (int c = 32; c <= 126; c++)
            for (int r = 0; r < height; r++)
                got.push_back((getletter(c), currchar[r]));
        for (inchr c : deutsch)
            for (int r = 0; r < height; r++)
                got.push_back((getletter(c), currchar[r]));
        for (int g = 102; g < 95 + 7 + 2000; g++)
            for (int r = 0; r < height; r++)
                got.push_back((getletter(1000 + g), currchar[r]));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(got[i], want[i]) << "row " << i;
    }
}

// A glyph may be larger than the blocks the store takes for many glyphs
// at a time: each of these is tens of kilobytes, its row pointers alone
// more than the first block.
TEST_F(Font, GlyphsTallerThanAStoreBlockKeepEveryRow)
{
    const int height = 3000;
    std::vector<std::string> a, b;
    for (int r = 0; r < height; r++) {
        a.push_back("a" + std::to_string(r));
        b.push_back(std::string((size_t)(r % 40), 'b'));
    }
    std::string tail = "70000\nz@\n";
    for (int r = 1; r < height; r++)
        tail += r + 1 < height ? "@\n" : "@@\n";
    loadfont(makefont("tvg2a$ 3000 1 50 0 0", height, {{'A', a}, {'B', b}}, tail));
    for (const auto &[code, rows] : std::map<inchr, std::vector<std::string>>{{'A', a}, {'B', b}}) {
        getletter(code);
        for (int r = 0; r < height; r++)
            ASSERT_EQ(currchar[r], rows[(size_t)r]) << "code " << code << ", row " << r;
    }
    getletter(70000);
    EXPECT_STREQ(currchar[0], "z");
    EXPECT_STREQ(currchar[height - 1], "");
}

// ---- line readers ----

class Reader : public EngineTest {
protected:
    // The caller closes the stream. EXPECT_NE is used because ASSERT_NE returns without a value,
    // which a function with a result cannot do.
    ZFILE *open(const std::string &content)
    {
        writefile("r", content);
        ZFILE *f = Zopen(path("r").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        return f;
    }
};

TEST_F(Reader, MyfgetsTurnsEveryLineEndIntoOneLf)
{
    // The byte after a CR is taken with it only if it is an LF, so the d after "c\r" must open the
    // next line.
    ZFILE *f = open("a\nb\r\nc\rd\re");
    char line[16];
    const char *want[] = {"a\n", "b\n", "c\n", "d\n"};
    for (const char *w : want) {
        ASSERT_NE(myfgets(line, 10, f), nullptr);
        EXPECT_STREQ(line, w);
    }
    EXPECT_EQ(myfgets(line, 10, f), nullptr); // "e" ends the file
    EXPECT_STREQ(line, "e");
    Zclose(f);
}

TEST_F(Reader, MyfgetsAtTheEndAfterALoneCr)
{
    ZFILE *f = open("x\r");
    char line[16];
    // The search for an LF after the CR meets the end of the file, so the call returns null
    // although the buffer holds a finished line.
    EXPECT_EQ(myfgets(line, 10, f), nullptr);
    EXPECT_STREQ(line, "x\n");
    Zclose(f);
}

TEST_F(Reader, MyfgetsDropsTheByteBeyondTheLimit)
{
    ZFILE *f = open("abcdefg\n");
    // The limit counts characters without the terminator, unlike that of fgets, so a limit of 3
    // needs four bytes.
    char line[4];
    ASSERT_NE(myfgets(line, 3, f), nullptr);
    EXPECT_STREQ(line, "abc"); // 'd' lost
    ASSERT_NE(myfgets(line, 3, f), nullptr);
    EXPECT_STREQ(line, "efg"); // LF lost
    EXPECT_EQ(myfgets(line, 3, f), nullptr);
    Zclose(f);
}

TEST_F(Reader, SkiptoeolAndReadmagic)
{
    // The magic is four raw bytes, so its CR is not taken as a line end. Read at the end of the
    // file, each of the four becomes 0xFF, and the fifth is still the terminator.
    ZFILE *f = open("tv\rX\r\nY\nZ");
    char magic[5];
    readmagic(f, magic);
    EXPECT_EQ(std::string(magic, 4), "tv\rX");
    skiptoeol(f); // the CR LF after X
    EXPECT_EQ(Zgetc(f), 'Y');
    skiptoeol(f);
    EXPECT_EQ(Zgetc(f), 'Z');
    skiptoeol(f);
    readmagic(f, magic);
    EXPECT_EQ(std::string(magic, 4), "\xff\xff\xff\xff");
    EXPECT_EQ(magic[4], '\0');
    Zclose(f);

    f = open("a\rb");
    skiptoeol(f);
    EXPECT_EQ(Zgetc(f), 'b'); // a lone CR ends the line
    Zclose(f);
}

// skiptoeol tells a line that had its line end from one the stream ended,
// so that the loader can tell a whole comment block from a cut one.
TEST_F(Reader, SkiptoeolIsFalseOnlyWhenTheStreamEndsFirst)
{
    struct { const char *file; bool ended; } cases[] = {
        {"x\n", true}, {"x\r\n", true}, {"x\r", true}, {"\n", true},
        {"x", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ZFILE *f = open(c.file);
        EXPECT_EQ(skiptoeol(f), c.ended);
        Zclose(f);
    }
}

} // namespace
