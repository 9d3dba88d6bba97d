// bdf2tvg_test.cpp: the font converter, run as a child process on BDF fonts
// written by the test, and the shipped font it made. Expected fonts are
// written out glyph by glyph; a converted font is also loaded by the engine,
// which is the reader it is made for.
#include "engine_fixture.h"
#include "process_fixture.h"

#include <gtest/gtest.h>

#include "zipio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Each case hands BDF text to convert(), which stores it in the test's directory, starts the
// converter there and returns exit status, output and error text in an Outcome. Good output is
// compared as a whole: text() turns an ExpectedFont into the exact bytes and expectfont() compares
// them, so a slip in order, padding or end marks fails. Bad input is judged by status, empty
// output and the error text. The engine cases go through loadfont(), whose results land in globals
// such as charheight, fcharlist and hardblank, so the load has to come before any line that reads
// those.
typedef std::vector<std::string> Rows;

// ---- Expected fonts ----

// A .tvg as bdf2tvg writes it: header, comment, the 102 required glyphs
// (those missing from `required` drawn as the mark), the mark as code 0,
// then the tagged glyphs in the order given.
struct ExpectedFont {
    // Held without its line end, which text() adds.
    std::string header;
    // One element per comment line. Tests patch single lines by index (1 is the conversion line, 4
    // the options), so the order matters, and the count has to agree with the fifth number in the
    // header.
    std::vector<std::string> comment;
    // Keyed by character code. text() looks up just the 102 required codes, so an entry under
    // another code would be left out without notice; such glyphs belong in `tagged`.
    std::map<int, Rows> required;
    Rows mark;
    std::vector<std::pair<std::string, Rows>> tagged; // code line, rows
    char endmark = '@';
};

const fcharnode *glyphof(inchr c);

// Ends each row with one end mark and the last row with two, which is how a reader finds the end
// of the glyph. Rows {"AB", "CD"} with '@' become "AB@" and "CD@@". Empty rows write nothing at
// all, which would shift each glyph after them.
void putrows(std::string &out, const Rows &rows, char endmark)
{
    for (size_t r = 0; r < rows.size(); r++)
        out += rows[r] + std::string(r + 1 == rows.size() ? 2 : 1, endmark) + "\n";
}

// Required glyphs carry no code line, so their position alone tells which character they are. The
// order of the codes below is therefore part of the format, and each slot has to be filled.
std::string text(const ExpectedFont &f)
{
    std::string out = f.header + "\n";
    for (const std::string &c : f.comment)
        out += c + "\n";
    std::vector<int> codes;
    // 95 printable ASCII codes; with the seven below they make the 102 required glyphs.
    for (int c = 32; c <= 126; c++)
        codes.push_back(c);
    // The order is fixed by the format, not numeric: 223 comes last although it is the smallest
    // code but two.
    for (int c : {196, 214, 220, 228, 246, 252, 223})
        codes.push_back(c);
    for (int c : codes) {
        auto it = f.required.find(c);
        // A code absent from `required` still gets its slot, filled with the mark. oddfull()
        // supplies five glyphs, so 97 of the 102 slots hold the mark.
        putrows(out, it != f.required.end() ? it->second : f.mark, f.endmark);
    }
    out += "0 replacement mark\n";
    putrows(out, f.mark, f.endmark);
    // Each tagged glyph is preceded by a line with its code, since position says nothing beyond
    // the required set.
    for (const auto &t : f.tagged) {
        out += t.first + "\n";
        putrows(out, t.second, f.endmark);
    }
    return out;
}

// ---- Fixtures ----

// Glyphs on both sides of the origin: a descender, a glyph reaching left of
// its origin, a dot inside a wider advance, an ink-less space, a glyph the
// loader cannot hold (unencoded), a NUL that the mark replaces, and one
// beyond the required codes. CR LF line ends, as BDF files from elsewhere
// may have.
const char kOddFont[] =
    "STARTFONT 2.1\r\n"
    "COMMENT offsets on both sides of the origin\r\n"
    "FONT -test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1\r\n"
    "SIZE 6 75 75\r\n"
    "FONTBOUNDINGBOX 5 6 -1 -2\r\n"
    "STARTPROPERTIES 3\r\n"
    "COPYRIGHT \"Drawn for the test, \"\"no rights\"\"\"\r\n"
    "NOTICE \"Free to use\"\r\n"
    "CHARSET_REGISTRY \"ISO10646\"\r\n"
    "ENDPROPERTIES\r\n"
    "CHARS 8\r\n"
    "STARTCHAR nul\r\nENCODING 0\r\nDWIDTH 2 0\r\nBBX 1 1 0 0\r\nBITMAP\r\n80\r\nENDCHAR\r\n"
    "STARTCHAR space\r\nENCODING 32\r\nDWIDTH 3 0\r\nBBX 0 0 0 0\r\nBITMAP\r\nENDCHAR\r\n"
    "STARTCHAR A\r\nENCODING 65\r\nSWIDTH 666 0\r\nDWIDTH 4 0\r\nBBX 3 4 0 0\r\nBITMAP\r\n"
    "40\r\nA0\r\nE0\r\nA0\r\nENDCHAR\r\n"
    "STARTCHAR g\r\nENCODING 103\r\nDWIDTH 4 0\r\nBBX 3 5 0 -2\r\nBITMAP\r\n"
    "60\r\nA0\r\n60\r\n20\r\nC0\r\nENDCHAR\r\n"
    "STARTCHAR j\r\nENCODING 106\r\nDWIDTH 2 0\r\nBBX 2 6 -1 -2\r\nBITMAP\r\n"
    "40\r\n00\r\n40\r\n40\r\n40\r\n80\r\nENDCHAR\r\n"
    "STARTCHAR period\r\nENCODING 46\r\nDWIDTH 3 0\r\nBBX 1 1 1 0\r\nBITMAP\r\n80\r\nENDCHAR\r\n"
    "STARTCHAR unencoded\r\nENCODING -1 7\r\nDWIDTH 3 0\r\nBBX 1 1 0 0\r\nBITMAP\r\n80\r\nENDCHAR\r\n"
    "STARTCHAR upblock\r\nENCODING 9600\r\nDWIDTH 3 0\r\nBBX 2 2 0 2\r\nBITMAP\r\n"
    "C0\r\nC0\r\nENDCHAR\r\n"
    "ENDFONT\r\n";

// The 104 counts glyphs written, not the 8 in the BDF: 102 required slots, the mark as code 0, and
// the tagged 9600.
const char kOddComment2[] =
    "Converted from the BDF font -test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1 "
    "(odd.bdf), 104 glyphs.";

ExpectedFont oddfull()
{
    ExpectedFont f;
    f.header = "tvg2a$ 6 4 7 -1 6 0 0";
    f.comment = {"odd: -test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1, full style",
                 kOddComment2,
                 "BDF property COPYRIGHT: Drawn for the test, \"no rights\"",
                 "BDF property NOTICE: Free to use",
                 "palette: #=\u2588",
                 "Options: --style full --char #"};
    // No DEFAULT_CHAR: the mark is a box from the top of the cell down to
    // the baseline.
    f.mark = {"#### ", "#  # ", "#  # ", "#### ", "     ", "     "};
    f.required[' '] = {"$$$", "$$$", "$$$", "$$$", "$$$", "$$$"};
    f.required['A'] = {" #  ", "# # ", "### ", "# # ", "    ", "    "};
    f.required['g'] = {"    ", " ## ", "# # ", " ## ", "  # ", "##  "};
    f.required['j'] = {" # ", "   ", " # ", " # ", " # ", "#  "};
    f.required['.'] = {"   ", "   ", "   ", " # ", "   ", "   "};
    f.tagged = {{"9600", {"## ", "## ", "   ", "   ", "   ", "   "}}};
    return f;
}

// Half style: rows pair y = 3 and 2, 1 and 0, -1 and -2, so the baseline
// lies between the second and the third row.
ExpectedFont oddhalf()
{
    ExpectedFont f;
    f.header = "tvg2a$ 3 2 7 -1 6 0 0";
    f.comment = oddfull().comment;
    f.comment[0] = "odd: -test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1, half style";
    f.comment[4] = "palette: \"=\u2580 _=\u2584 #=\u2588";
    f.comment[5] = "Options: --style half --char #";
    f.mark = {"#\"\"# ", "#__# ", "     "};
    f.required[' '] = {"$$$", "$$$", "$$$"};
    f.required['A'] = {"_\"_ ", "#\"# ", "    "};
    f.required['g'] = {" __ ", "\"_# ", "__\" "};
    f.required['j'] = {" \" ", " # ", "_\" "};
    f.required['.'] = {"   ", " _ ", "   "};
    f.tagged = {{"9600", {"## ", "   ", "   "}}};
    return f;
}

// Quadrant style: rows pair as in the half style, columns pair x = 0 and 1,
// 2 and 3, and a glyph of odd width ends in a column whose right half is
// blank. Every character stands for the 2x2 pixels its block element
// shows, as the palette line says.
ExpectedFont oddquadrant()
{
    ExpectedFont f;
    f.header = "tvg2a$ 3 2 5 -1 6 0 0";
    f.comment = oddfull().comment;
    f.comment[0] = "odd: -test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1, quadrant style";
    f.comment[4] = "palette: `=\u2598 '=\u259d \"=\u2580 ,=\u2596 [=\u258c /=\u259e F=\u259b "
                   ".=\u2597 \\=\u259a ]=\u2590 7=\u259c _=\u2584 L=\u2599 J=\u259f #=\u2588";
    f.comment[5] = "Options: --style quadrant --char #";
    f.mark = {"F7 ", "LJ ", "   "};
    f.required[' '] = {"$$", "$$", "$$"};
    f.required['A'] = {"/,", "F[", "  "};
    f.required['g'] = {".,", "\\[", "_`"};
    f.required['j'] = {"' ", "] ", "/ "};
    f.required['.'] = {"  ", ". ", "  "};
    f.tagged = {{"9600", {"# ", "  ", "  "}}};
    return f;
}

// An ISO8859-1 font with a DEFAULT_CHAR, which becomes the mark, and no
// copyright or licence property.
const char kLatinFont[] =
    "STARTFONT 2.1\n"
    "FONT -test-latin-medium-r-normal--3-30-75-75-c-30-iso8859-1\n"
    "FONTBOUNDINGBOX 3 3 0 0\n"
    "STARTPROPERTIES 3\n"
    "CHARSET_REGISTRY \"ISO8859\"\n"
    "CHARSET_ENCODING \"1\"\n"
    "DEFAULT_CHAR 63\n"
    "ENDPROPERTIES\n"
    "CHARS 3\n"
    "STARTCHAR eacute\nENCODING 233\nDWIDTH 3 0\nBBX 3 3 0 0\nBITMAP\n20\nE0\nC0\nENDCHAR\n"
    "STARTCHAR question\nENCODING 63\nDWIDTH 3 0\nBBX 3 3 0 0\nBITMAP\nE0\n20\n40\nENDCHAR\n"
    "STARTCHAR Adieresis\nENCODING 196\nDWIDTH 3 0\nBBX 3 3 0 0\nBITMAP\nA0\n40\nA0\nENDCHAR\n"
    "ENDFONT\n";

ExpectedFont latinstars()
{
    ExpectedFont f;
    f.header = "tvg2a$ 3 3 5 -1 5 0 0";
    f.comment = {"latin: -test-latin-medium-r-normal--3-30-75-75-c-30-iso8859-1, full style",
                 "Converted from the BDF font -test-latin-medium-r-normal--3-30-75-75-c-30-iso8859-1 "
                 "(latin.bdf), 104 glyphs.",
                 "The BDF has no COPYRIGHT, NOTICE or licence property.",
                 "palette: *=\u2588",
                 "Options: --style full --char *"};
    f.mark = {"***", "  *", " * "};
    f.required['?'] = f.mark;
    f.required[196] = {"* *", " * ", "* *"};
    f.tagged = {{"233", {"  *", "***", "** "}}};
    return f;
}

// Adds the converter run to the engine fixture, which supplies `dir` and the file and font
// helpers, so one case can convert a font and then load it.
class Bdf2tvgTest : public EngineTest {
protected:
    // Runs bdf2tvg in the test's directory on `bdf`, written there as `name`.
    Outcome convert(const std::string &bdf, const std::vector<std::string> &options,
                    const std::string &name = "odd.bdf")
    {
        EngineTest::writefile(name, bdf);
        std::vector<std::string> args = options;
        // The file name goes last, after the options. Cases that need another argument list call
        // runprogram() themselves.
        args.push_back(name);
        // With the test's directory as working directory the bare name is enough, and error
        // messages start with that name instead of a temporary path.
        return runprogram(TVL_BDF2TVG_PROGRAM, args, dir, dir);
    }
};

// All three checks are EXPECT, so a failed run shows its status and error text along with the
// difference in output.
void expectfont(const Outcome &got, const ExpectedFont &want)
{
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, text(want));
}

TEST_F(Bdf2tvgTest, FullStylePlacesGlyphsOnTheBaselineFromTheirOffsets)
{
    expectfont(convert(kOddFont, {}), oddfull());
    // Naming the default style has to give the same bytes as leaving it out, down to the recorded
    // options line.
    expectfont(convert(kOddFont, {"--style", "full"}), oddfull());
}

TEST_F(Bdf2tvgTest, HalfStyleDrawsTwoPixelRowsPerRow)
{
    expectfont(convert(kOddFont, {"--style", "half"}), oddhalf());
    // The option is accepted with its value as the next argument and after an equals sign.
    expectfont(convert(kOddFont, {"--style=half"}), oddhalf());
}

TEST_F(Bdf2tvgTest, QuadrantStyleDrawsTwoByTwoPixelsPerCharacter)
{
    expectfont(convert(kOddFont, {"--style", "quadrant"}), oddquadrant());
    Outcome got = convert(kOddFont, {"--style=quadrant"});
    ASSERT_EQ(got.status, 0) << got.err;
    loadfont(got.out);
    EXPECT_EQ(charheight, 3);
    EXPECT_EQ(render("Ag j."), "/,.,  '   \n"
                               "F[\\[  ] . \n"
                               "  _`  /   \n");
}

// The fill character may not be one the style draws with, or the palette
// would show two kinds of pixels alike.
TEST_F(Bdf2tvgTest, FillCharacterOfTheStyleIsRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--style", "half", "--char", "\""}, {"--style", "half", "--char", "_"},
        {"--style", "quadrant", "--char", "L"}, {"--style", "quadrant", "--char", "`"}};
    for (const auto &options : cases) {
        SCOPED_TRACE(options[1] + " " + options[3]);
        Outcome got = convert(kOddFont, options);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
                  "bdf2tvg: --char " + options[3] + " is a character the " + options[1] +
                      " style draws with; choose another");
    }
    for (const char *option : {"--comment", "--title"}) {
        Outcome got = convert(kOddFont, {option, "palette: #=x"});
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.err.substr(0, got.err.find('\n')),
                  std::string("bdf2tvg: ") + option +
                      " may not begin with \"palette:\", which starts the font's palette line");
    }
}

TEST_F(Bdf2tvgTest, Iso8859OneFontKeepsItsCodesAndItsDefaultCharIsTheMark)
{
    expectfont(convert(kLatinFont, {"--char", "*"}, "latin.bdf"), latinstars());
}

// One glyph, an A of 5 by 6 pixels, pinned in both styles and with a fill
// character that is the usual end mark, which then changes.
TEST_F(Bdf2tvgTest, BothStylesOfOneGlyph)
{
    const std::string bdf =
        "STARTFONT 2.1\nFONT a\nFONTBOUNDINGBOX 5 6 0 0\nSTARTCHAR A\nENCODING 65\n"
        "DWIDTH 5 0\nBBX 5 6 0 0\nBITMAP\n20\n50\n88\nF8\n88\n88\nENDCHAR\nENDFONT\n";
    struct Case {
        std::vector<std::string> options;
        std::string glyph; // the A as written, end marks included
    } cases[] = {
        {{"--style", "full"}, "  #  @\n # # @\n#   #@\n#####@\n#   #@\n#   #@@\n"},
        {{"--style", "half"}, " _\"_ @\n#___#@\n#   #@@\n"},
        {{"--style", "full", "--char", "@"}, "  @  #\n @ @ #\n@   @#\n@@@@@#\n@   @#\n@   @##\n"},
        {{"--style", "half", "--char", "@"}, " _\"_ #\n@___@#\n@   @##\n"},
        {{"--style", "quadrant"}, ".\\ @\nL_[@\n[ [@@\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " --char @" : ""));
        Outcome got = convert(bdf, c.options, "a.bdf");
        ASSERT_EQ(got.status, 0) << got.err;
        // The A is the 34th required glyph, after the header, five comment
        // lines, the space and 32 more glyphs.
        int rows = c.options[1] == "full" ? 6 : 3;  // half and quadrant: 3
        size_t start = 0;
        for (int line = 0; line < 6 + 33 * rows; line++)
            start = got.out.find('\n', start) + 1;
        EXPECT_EQ(got.out.substr(start, c.glyph.size()), c.glyph);
    }
}

// The rows a font keeps are those its kept glyphs ink: without the g and
// the j, the two rows below the baseline go.
ExpectedFont toprows(ExpectedFont f, size_t rows)
{
    auto cut = [rows](Rows &r) { r.resize(rows); };
    cut(f.mark);
    for (auto &g : f.required)
        cut(g.second);
    for (auto &t : f.tagged)
        cut(t.second);
    return f;
}

TEST_F(Bdf2tvgTest, RangesLimitTheCodesAndTheirOptionsAreRecorded)
{
    ExpectedFont want = oddfull();
    want.required = {{'A', want.required['A']}};
    want = toprows(want, 4);
    want.header = "tvg2a$ 4 4 7 -1 6 0 0";
    want.comment[1] = "Converted from the BDF font "
                      "-test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1 (odd.bdf), 104 glyphs.";
    want.comment[5] = "Options: --style full --char # --range 0x0041-0x0041 --range 0x2580-0x25FF";
    expectfont(convert(kOddFont, {"--range", "65-0x41", "--range", "U+2580-U+25FF"}), want);

    want.tagged.clear();
    want.comment[1] = "Converted from the BDF font "
                      "-test-odd-medium-r-normal--6-60-75-75-p-40-iso10646-1 (odd.bdf), 103 glyphs.";
    want.comment[5] = "Options: --style full --char # --range 0x0041-0x0041";
    expectfont(convert(kOddFont, {"--range", "0x41"}), want);
}

// The converted font as the engine reads it: full width, the space keeps
// its width, the descender hangs below the baseline.
TEST_F(Bdf2tvgTest, ConvertedFontRendersInTheEngine)
{
    Outcome got = convert(kOddFont, {"--style", "half"});
    ASSERT_EQ(got.status, 0) << got.err;
    loadfont(got.out);
    EXPECT_EQ(smushmode, 0);
    EXPECT_EQ(charheight, 3);
    // Each row is 17 columns, 4 + 4 + 3 + 3 + 3, with trailing blanks kept. The space's hard
    // blanks are printed as blanks.
    EXPECT_EQ(render("Ag j."), "_\"_  __     \"    \n"
                               "#\"# \"_#     #  _ \n"
                               "    __\"    _\"    \n");
}

// ---- Bad input ----

// A valid font whose lines the cases below replace.
const std::vector<std::string> kGoodLines = {
    "STARTFONT 2.1",                 // 1
    "FONT -test-bad",                // 2
    "FONTBOUNDINGBOX 4 4 0 0",       // 3
    "STARTPROPERTIES 1",             // 4
    "CHARSET_REGISTRY \"ISO10646\"", // 5
    "ENDPROPERTIES",                 // 6
    "CHARS 1",                       // 7
    "STARTCHAR A",                   // 8
    "ENCODING 65",                   // 9
    "DWIDTH 4 0",                    // 10
    "BBX 4 4 0 0",                   // 11
    "BITMAP",                        // 12
    "F0",                            // 13
    "90",                            // 14
    "90",                            // 15
    "F0",                            // 16
    "ENDCHAR",                       // 17
    "ENDFONT",                       // 18
};

struct BadCase {
    const char *what;
    std::map<int, std::string> replace; // line number -> its new lines ("" drops it)
    std::string message;                // after "bad.bdf:"
};

std::string firstline(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// n lines "name k" for k from 1 on.
std::string numberedlines(const std::string &name, int n)
{
    std::string out;
    for (int k = 1; k <= n; k++)
        out += (k > 1 ? "\n" : "") + name + " " + std::to_string(k);
    return out;
}

const BadCase kBadCases[] = {
    {"missing ENDCHAR before the next glyph", {{17, "STARTCHAR B"}},
     "17: missing ENDCHAR of glyph \"A\" (STARTCHAR on line 8)"},
    {"missing ENDCHAR before ENDFONT", {{17, ""}},
     "17: missing ENDCHAR of glyph \"A\" (STARTCHAR on line 8)"},
    {"missing ENDCHAR at the end of the file", {{17, ""}, {18, ""}},
     "16: missing ENDCHAR of glyph \"A\" (STARTCHAR on line 8)"},
    {"missing ENDCHAR before BITMAP", {{12, "STARTCHAR B"}},
     "12: missing ENDCHAR of glyph \"A\" (STARTCHAR on line 8)"},
    {"row with more bytes than its BBX width", {{13, "F0F0"}},
     "13: BITMAP row \"F0F0\" is wider than its BBX width 4"},
    {"row with a pixel beyond its BBX width", {{14, "98"}},
     "14: BITMAP row \"98\" sets pixels beyond its BBX width 4"},
    {"BBX right of the font's box", {{11, "BBX 4 4 1 0"}},
     "11: BBX 4 4 1 0 reaches beyond the FONTBOUNDINGBOX"},
    {"BBX below the font's box", {{11, "BBX 4 4 0 -1"}},
     "11: BBX 4 4 0 -1 reaches beyond the FONTBOUNDINGBOX"},
    {"non-hex data", {{15, "9G"}}, "15: BITMAP row \"9G\" is not hexadecimal"},
    {"encoding beyond Unicode", {{9, "ENCODING 1114112"}},
     "9: ENCODING 1114112 is out of range (a Unicode scalar value, 0 to 0x10FFFF)"},
    {"surrogate encoding", {{9, "ENCODING 55296"}},
     "9: ENCODING 55296 is out of range (a Unicode scalar value, 0 to 0x10FFFF)"},
    {"negative encoding", {{9, "ENCODING -2"}},
     "9: ENCODING -2 is out of range (a Unicode scalar value, 0 to 0x10FFFF)"},
    {"encoding beyond 64 bits", {{9, "ENCODING 99999999999999999999"}},
     "9: ENCODING 99999999999999999999 is out of range"},
    {"encoding that is no integer", {{9, "ENCODING 12abc"}}, "9: ENCODING needs an integer"},
    {"encoding beyond ISO8859-1",
     {{4, "STARTPROPERTIES 2"}, {5, "CHARSET_REGISTRY \"ISO8859\"\nCHARSET_ENCODING \"1\""},
      {9, "ENCODING 256"}},
     "10: ENCODING 256 is out of range (0 to 255, a byte of ISO8859-1)"},
    {"encoding beyond KOI8-R",
     {{4, "STARTPROPERTIES 2"}, {5, "CHARSET_REGISTRY \"KOI8\"\nCHARSET_ENCODING \"R\""},
      {9, "ENCODING 256"}},
     "10: ENCODING 256 is out of range (0 to 255, a byte of KOI8-R)"},
    {"registry that iconv does not know",
     {{4, "STARTPROPERTIES 2"}, {5, "CHARSET_REGISTRY \"Bogus\"\nCHARSET_ENCODING \"1\""}},
     "5: CHARSET_REGISTRY \"Bogus\" CHARSET_ENCODING \"1\" is an encoding that iconv does not "
     "know (bdf2tvg reads ISO10646 and single-byte encodings such as ISO8859-2, KOI8-R and CP1251)"},
    {"registry that asks iconv for more than an encoding",
     {{5, "CHARSET_REGISTRY \"KOI8-R//TRANSLIT\""}},
     "5: CHARSET_REGISTRY \"KOI8-R//TRANSLIT\" CHARSET_ENCODING \"\" is an encoding that iconv "
     "does not know (bdf2tvg reads ISO10646 and single-byte encodings such as ISO8859-2, KOI8-R "
     "and CP1251)"},
    {"registry of a multi-byte encoding",
     {{4, "STARTPROPERTIES 2"}, {5, "CHARSET_REGISTRY \"BIG5\"\nCHARSET_ENCODING \"0\""}},
     "5: CHARSET_REGISTRY \"BIG5\" CHARSET_ENCODING \"0\" is not a single-byte encoding "
     "(bdf2tvg reads ISO10646 and single-byte encodings such as ISO8859-2, KOI8-R and CP1251)"},
    {"fewer rows than the BBX height", {{16, ""}},
     "16: glyph \"A\" has 3 BITMAP rows, its BBX height is 4"},
    {"more rows than the BBX height", {{16, "F0\nF0"}},
     "17: more BITMAP rows than the BBX height 4"},
    {"not a BDF font", {{1, "tvg2a$ 4 4 6 -1 0"}},
     "1: not a BDF 2 font: STARTFONT 2.1 expected"},
    {"glyph too wide for a font row", {{3, "FONTBOUNDINGBOX 300 4 0 0"}, {10, "DWIDTH 300 0"}},
     "8: glyph \"A\" is 300 columns wide; a font row holds at most 252"},
    // A font that is not there whole.
    {"end of the file instead of ENDFONT", {{18, ""}},
     "17: missing ENDFONT: the file ends after 1 glyph of the 1 CHARS gives"},
    {"end of the file among the glyphs", {{7, "CHARS 2"}, {18, ""}},
     "17: missing ENDFONT: the file ends after 1 glyph of the 2 CHARS gives"},
    {"end of the file before any glyph", {{7, ""}, {8, ""}, {9, ""}, {10, ""}, {11, ""}, {12, ""},
                                          {13, ""}, {14, ""}, {15, ""}, {16, ""}, {17, ""}, {18, ""}},
     "6: missing ENDFONT: the file ends after 0 glyphs"},
    {"CHARS above the glyphs read", {{7, "CHARS 2"}}, "7: CHARS 2 but the font has 1 glyph"},
    {"CHARS below the glyphs read", {{7, "CHARS 0"}}, "7: CHARS 0 but the font has 1 glyph"},
    {"CHARS that is no count", {{7, "CHARS -1"}},
     "7: CHARS needs a count of glyphs from 0 to 1114112"},
    {"CHARS beyond the glyph limit", {{7, "CHARS 1114113"}},
     "7: CHARS needs a count of glyphs from 0 to 1114112"},
    {"no FONTBOUNDINGBOX and no glyph", {{3, ""}, {7, ""}, {8, ""}, {9, ""}, {10, ""}, {11, ""},
                                         {12, ""}, {13, ""}, {14, ""}, {15, ""}, {16, ""}, {17, ""}},
     "6: no FONTBOUNDINGBOX"},
    {"FONTBOUNDINGBOX after the first glyph", {{17, "ENDCHAR\nFONTBOUNDINGBOX 8 8 0 0"}},
     "18: FONTBOUNDINGBOX after the first glyph"},
    {"font-wide DWIDTH after the first glyph", {{17, "ENDCHAR\nDWIDTH 9 0"}},
     "18: DWIDTH after the first glyph"},
    {"no glyph with ink", {{13, "00"}, {14, "00"}, {15, "00"}, {16, "00"}},
     "3: no glyph has any ink: nothing to draw"},
    // The limits of what is read.
    {"FONTBOUNDINGBOX beyond 1024 pixels", {{3, "FONTBOUNDINGBOX 4096 4096 0 0"}},
     "3: FONTBOUNDINGBOX value 4096 is out of range (-1024 to 1024)"},
    {"BBX offset beyond 1024 pixels", {{11, "BBX 4 4 0 -2000"}},
     "11: BBX value -2000 is out of range (-1024 to 1024)"},
    {"DWIDTH beyond 64 bits", {{10, "DWIDTH 99999999999999999999 0"}},
     "10: DWIDTH value 99999999999999999999 is out of range (-1024 to 1024)"},
    {"DWIDTH that is no integer", {{10, "DWIDTH 4x 0"}}, "10: DWIDTH needs 2 integers"},
    {"more than 1024 properties",
     {{4, "STARTPROPERTIES 1025"}, {5, "CHARSET_REGISTRY \"ISO10646\"\n" + numberedlines("P", 1024)}},
     "1029: more than 1024 properties, the most bdf2tvg reads"},
    {"a line of 65537 bytes", {{2, "FONT " + std::string(65532, 'x')}},
     "2: line is longer than 65536 bytes"},
    {"a line of 65537 bytes that ends the file", {{18, "ENDFONT" + std::string(65530, ' ')}},
     "18: line is longer than 65536 bytes"},
};

TEST_F(Bdf2tvgTest, BadInputIsOneLineWithFileAndLineAndNoFont)
{
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.what);
        std::string bdf;
        for (size_t i = 0; i < kGoodLines.size(); i++) {
            auto it = c.replace.find((int)i + 1);
            if (it == c.replace.end())
                bdf += kGoodLines[i] + "\n";
            else if (!it->second.empty())
                bdf += it->second + "\n";
        }
        Outcome got = convert(bdf, {"--style", "half"}, "bad.bdf");
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "bad.bdf:" + c.message + "\n");
    }
}

// A font of nothing but marks is refused, even where the font's
// DEFAULT_CHAR, the mark, has ink.
TEST_F(Bdf2tvgTest, RangesThatKeepNoInkedGlyphAreRefused)
{
    Outcome got = convert(kLatinFont, {"--range", "0x4E00-0x4EFF"}, "latin.bdf");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "latin.bdf:3: no glyph in the ranges given has any ink: nothing to draw\n");
    got = convert(kLatinFont, {"--range", "0x20"}, "latin.bdf");
    EXPECT_EQ(got.status, 1);
    got = convert(kLatinFont, {"--range", "63"}, "latin.bdf");
    EXPECT_EQ(got.status, 0) << got.err;
}

// The good font, and the same with lines at the limits of what is read: a
// line of 65536 bytes, 1024 properties, a FONTBOUNDINGBOX of 1024 pixels.
TEST_F(Bdf2tvgTest, TheGoodFontOfTheBadCasesConverts)
{
    struct Variant {
        std::map<int, std::string> replace;
        const char *header;
    } variants[] = {
        {{}, "tvg2a$ 4 4 6 -1 5 0 0"},
        {{{2, "FONT " + std::string(65531, 'x')}}, "tvg2a$ 4 4 6 -1 5 0 0"},
        {{{4, "STARTPROPERTIES 1024"}, {5, "CHARSET_REGISTRY \"ISO10646\"\n" + numberedlines("P", 1023)}},
         "tvg2a$ 4 4 6 -1 5 0 0"},
        // The mark, a box, is as wide as the glyph and not as the FONTBOUNDINGBOX.
        {{{3, "FONTBOUNDINGBOX 1024 1024 -1000 -1000"}}, "tvg2a$ 4 4 7 -1 5 0 0"},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.replace.empty() ? "as it is" : v.replace.begin()->second.substr(0, 40));
        std::string bdf;
        for (size_t i = 0; i < kGoodLines.size(); i++) {
            auto it = v.replace.find((int)i + 1);
            bdf += (it == v.replace.end() ? kGoodLines[i] : it->second) + "\n";
        }
        Outcome got = convert(bdf, {}, "bad.bdf");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(firstline(got.out), v.header);
    }
}

// ---- Limits of size ----


// A BDF whose glyphs all ink one pixel, each as wide as DWIDTH; `tall` of
// them at the top of a 1024-pixel box, the others on the baseline, so the
// font keeps all 1024 rows when any is tall.
std::string widefont(int glyphs, int tall)
{
    std::string bdf = "STARTFONT 2.1\nFONT wide\nFONTBOUNDINGBOX 250 1024 0 0\nDWIDTH 250 0\n"
                      "CHARS " + std::to_string(glyphs) + "\n";
    for (int i = 0; i < glyphs; i++)
        bdf += "STARTCHAR g\nENCODING " + std::to_string(0x4E00 + i) + "\nBBX 1 1 0 " +
               (i < tall ? "1023" : "0") + "\nBITMAP\n80\nENDCHAR\n";
    return bdf + "ENDFONT\n";
}

// Each glyph written is charheight rows of its width and two end marks: 519
// glyphs of 1024 rows and 250 columns pass 128 MiB. The size is known
// before anything is drawn, and the message names the glyph at which the
// font passes the bound.
TEST_F(Bdf2tvgTest, AFontBeyond128MiBIsRefusedAtTheGlyphThatPassesIt)
{
    Outcome got = convert(widefont(555, 1), {}, "wide.bdf");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // The 103 glyphs of the required codes and code 0 come first, then 417
    // glyphs fit; the next starts on line 6 + 6 * 417.
    EXPECT_EQ(got.err, "wide.bdf:2508: the font passes 128 MiB at this glyph, the most bdf2tvg writes\n");

    // The same glyphs without the tall one keep one row, and the font is
    // small.
    got = convert(widefont(555, 0), {}, "wide.bdf");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(firstline(got.out), "tvg2a$ 1 1 252 -1 5 0 0");
    EXPECT_LT(got.out.size(), (658u + 1) * 260);
}

// Rows that no glyph inks are left out at the top and at the bottom of a
// box, however large; the glyphs keep their place on the baseline.
TEST_F(Bdf2tvgTest, RowsNoGlyphInksAreLeftOut)
{
    std::string rows;
    // A 3 by 3 A on the baseline inside a BBX of 400 rows, 200 of them
    // below the baseline, and a g whose tail reaches one row below it.
    for (int r = 0; r < 400; r++) {
        int y = 199 - r;
        rows += y == 2 ? "40\n" : y == 1 ? "E0\n" : y == 0 ? "A0\n" : "00\n";
    }
    std::string font = "STARTFONT 2.1\nFONT tall\nFONTBOUNDINGBOX 8 1024 0 -500\nCHARS 2\n"
                       "STARTCHAR A\nENCODING 65\nDWIDTH 4 0\nBBX 3 400 0 -200\nBITMAP\n" +
                       rows +
                       "ENDCHAR\nSTARTCHAR g\nENCODING 103\nDWIDTH 4 0\nBBX 3 3 0 -1\nBITMAP\n"
                       "E0\nA0\nE0\nENDCHAR\nENDFONT\n";
    Outcome got = convert(font, {}, "tall.bdf");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(firstline(got.out), "tvg2a$ 4 3 7 -1 5 0 0");
    loadfont(got.out);
    EXPECT_EQ(charheight, 4);
    EXPECT_EQ(render("Ag"), " #      \n"
                            "### ### \n"
                            "# # # # \n"
                            "    ### \n");

    // Half style: rows pair y = 3 and 2, 1 and 0, -1 and -2, as they do in
    // any font, so the baseline still falls between two rows.
    got = convert(font, {"--style", "half"}, "tall.bdf");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(firstline(got.out), "tvg2a$ 3 2 7 -1 5 0 0");
    loadfont(got.out);
    EXPECT_EQ(render("Ag"), " _      \n"
                            "#\"# #\"# \n"
                            "    \"\"\" \n");
}

// A shell command run in the test's directory, with bdf2tvg as $B.
Outcome shell(const std::string &dir, const std::string &command)
{
    return runprogram("/bin/sh", {"-c", "B=" + std::string(TVL_BDF2TVG_PROGRAM) + "; " + command},
                      dir, dir);
}

TEST_F(Bdf2tvgTest, StreamsWithoutEndStopAtALimit)
{
    // No line end at all: the line limit stops the read at once.
    Outcome got = shell(dir, "$B /dev/zero");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "/dev/zero:1: line is longer than 65536 bytes\n");

    // Lines without end: 256 MiB are read, no more.
    got = shell(dir, "(echo STARTFONT 2.1; yes \"COMMENT $(printf '%01000d' 0)\") | $B /dev/stdin");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err.compare(0, 11, "/dev/stdin:"), 0) << got.err;
    EXPECT_NE(got.err.find(": the BDF is longer than 256 MiB, the most bdf2tvg reads\n"),
              std::string::npos)
        << got.err;
}

// Which sanitizer this test, and bdf2tvg with it, is built with.
#if defined(__SANITIZE_ADDRESS__)
#define TVL_TEST_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define TVL_TEST_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVL_TEST_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define TVL_TEST_TSAN 1
#endif
#endif

TEST_F(Bdf2tvgTest, MoreGlyphsThanUnicodeHasCodesAreRefused)
{
#ifdef TVL_TEST_TSAN
    GTEST_SKIP() << "four million lines take ThreadSanitizer's debug build close to the child's time";
#endif
    const long limit = 0x110000;
    std::string bdf = "STARTFONT 2.1\nFONTBOUNDINGBOX 1 1 0 0\n";
    bdf.reserve(bdf.size() + (size_t)(limit + 1) * 32);
    for (long i = 0; i <= limit; i++)
        bdf += "STARTCHAR\nENCODING -1\nBBX 0 0 0 0\nENDCHAR\n";
    Outcome got = convert(bdf + "ENDFONT\n", {}, "many.bdf");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    // The glyph after the limit begins on line 3 + 4 * 0x110000.
    EXPECT_EQ(got.err, "many.bdf:4456451: more than 1114112 glyphs, the most bdf2tvg reads\n");
}

// A font within the limits that needs more memory than the process may
// have: the 100 MB of the font cannot be had under a 64 MB address space.
TEST_F(Bdf2tvgTest, OutOfMemoryIsOneLineAndStatusOne)
{
#if defined(TVL_TEST_ASAN) || defined(TVL_TEST_TSAN)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit under the limit";
#endif
    EngineTest::writefile("wide.bdf", widefont(300, 1));
    Outcome got = shell(dir, "ulimit -v 65536 && exec $B wide.bdf");
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "bdf2tvg: out of memory\n");
    // Without the limit the font converts.
    got = shell(dir, "exec $B wide.bdf | wc -c");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_GT(std::stol(got.out), 100000000L);
}

// ---- Comment text ----

// The copyright and licence texts are copied into the comment without what
// would break a line or turn the text around for a reader: C0 and C1
// controls (raw Latin-1 bytes or UTF-8), DEL and the bidirectional marks.
// Other UTF-8 stays, and a tab becomes a space.
TEST_F(Bdf2tvgTest, CommentTextDropsControlsAndBidirectionalMarks)
{
    struct Case {
        const char *what, *value, *want;
    } cases[] = {
        {"plain", "Free font", "Free font"},
        {"escape, DEL, tab", "a\x1b[31mb\x7f\tc", "a[31mb c"},
        {"C1 as UTF-8 and as raw bytes", "a\xc2\x85" "b\xc2\x9f\x85" "c\x9b", "abc"},
        {"right-to-left override and embedding",
         "a\xe2\x80\xae" "b\xe2\x80\xab" "c\xe2\x80\xac" "d", "abcd"},
        {"isolates", "a\xe2\x81\xa6" "b\xe2\x81\xa7" "c\xe2\x81\xa8" "d\xe2\x81\xa9" "e", "abcde"},
        {"marks", "a\xe2\x80\x8e" "b\xe2\x80\x8f" "c\xd8\x9c" "d", "abcd"},
        {"other UTF-8 and Latin-1", "\xc2\xa9 caf\xc3\xa9 \xe2\x82\xac \xa9", "\xc2\xa9 caf\xc3\xa9 \xe2\x82\xac \xa9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bdf;
        for (const std::string &l : kGoodLines)
            bdf += (l == "STARTPROPERTIES 1" ? "STARTPROPERTIES 2\nCOPYRIGHT \"" + std::string(c.value) + "\""
                                             : l) + "\n";
        Outcome got = convert(bdf, {"--title", std::string("t\x1b") + "\xe2\x80\xaeitle"}, "c.bdf");
        ASSERT_EQ(got.status, 0) << got.err;
        std::vector<std::string> lines;
        for (size_t at = 0; lines.size() < 5; at = got.out.find('\n', at) + 1)
            lines.push_back(got.out.substr(at, got.out.find('\n', at) - at));
        EXPECT_EQ(lines[1], "title");
        EXPECT_EQ(lines[3], std::string("BDF property COPYRIGHT: ") + c.want);
    }
}

// ---- What the engine loads ----

// Every font written loads with one glyph for each code the BDF keeps (its
// encoded glyphs in the ranges, each code once), the required codes and
// code 0, and no other: the count the comment gives.
TEST_F(Bdf2tvgTest, ConvertedFontsLoadWithTheGlyphsTheBdfKeeps)
{
    struct Case {
        const char *what;
        const char *bdf;
        std::vector<std::string> options;
        std::vector<inchr> extra; // kept codes beyond the required ones and 0
    } cases[] = {
        {"offsets, full", kOddFont, {}, {9600}},
        {"offsets, half", kOddFont, {"--style", "half"}, {9600}},
        {"a range", kOddFont, {"--range", "65"}, {}},
        {"ISO8859-1", kLatinFont, {}, {233}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome got = convert(c.bdf, c.options, "k.bdf");
        ASSERT_EQ(got.status, 0) << got.err;
        loadfont(got.out);
        size_t nodes = 0;
        for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
            nodes++;
        size_t want = 102 + 1 + c.extra.size();
        EXPECT_EQ(nodes, want + 1); // and the loader's own empty glyph 0
        EXPECT_NE(got.out.find(", " + std::to_string(want) + " glyphs."), std::string::npos);
        for (inchr code : c.extra) {
            bool found = false;
            for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
                found = found || n->ord == code;
            EXPECT_TRUE(found) << code;
        }
    }
}

TEST_F(Bdf2tvgTest, UsageErrorsAndMissingFilesWriteNothing)
{
    const std::vector<std::string> cases[] = {
        {"--style", "third", "odd.bdf"}, {"--char", "ab", "odd.bdf"}, {"--char", " ", "odd.bdf"},
        {"--range", "9-3", "odd.bdf"},   {"--range", "0x110000", "odd.bdf"},
        {"--bogus", "odd.bdf"},          {"odd.bdf", "other.bdf"},
        {"--style"},                     {"missing.bdf"},
        {"odd.bdf", "-o"},               {"odd.bdf", "--output="},
        {"-o", "a.tvg", "-o", "b.tvg", "odd.bdf"}, {"-", "odd.bdf"},
    };
    writefile("odd.bdf", kOddFont);
    for (const auto &args : cases) {
        std::string line;
        for (const std::string &a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, args, dir, dir);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err.compare(0, 9, "bdf2tvg: "), 0) << got.err;
    }
}

// ---- Output file and standard input ----

// The names in the directory that start with prefix.
std::vector<std::string> filesstarting(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (const dirent *e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// -o writes the font to the file and nothing to standard output; the
// temporary file it is written to is gone afterwards, success or not. A
// conversion that fails leaves no file, and the one it would have replaced
// as it was.
TEST_F(Bdf2tvgTest, OutputFileIsWrittenWholeOrNotAtAll)
{
    writefile("odd.bdf", kOddFont);
    const std::string want = text(oddhalf());
    const struct {
        const char *what;
        std::vector<std::string> args;
        bool ok;         // a font is written
        std::string err; // on failure: standard error
    } cases[] = {
        {"-o FILE", {"--style", "half", "odd.bdf", "-o", "out.tvg"}, true, ""},
        {"-oFILE", {"--style", "half", "-oout.tvg", "odd.bdf"}, true, ""},
        {"--output FILE", {"--output", "out.tvg", "--style", "half", "odd.bdf"}, true, ""},
        {"--output=FILE", {"--style=half", "--output=out.tvg", "odd.bdf"}, true, ""},
        {"a path", {"--style", "half", "odd.bdf", "-o", "./sub/../out.tvg"}, true, ""},
        {"bad input", {"--style", "half", "bad.bdf", "-o", "out.tvg"}, false,
         "bad.bdf:1: not a BDF 2 font: STARTFONT 2.1 expected\n"},
        {"a missing BDF", {"missing.bdf", "-o", "out.tvg"}, false,
         "bdf2tvg: missing.bdf: No such file or directory\n"},
        {"a directory that is not there", {"odd.bdf", "-o", "nowhere/out.tvg"}, false,
         "bdf2tvg: nowhere/out.tvg: cannot write a temporary file beside it: "
         "No such file or directory\n"},
    };
    mkdir((dir + "/sub").c_str(), 0755);
    writefile("bad.bdf", "STARTFONT 1.0\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
            unlink((dir + "/out.tvg").c_str());
            if (replacing) {
                writefile("out.tvg", "old font");
                chmod((dir + "/out.tvg").c_str(), 0640);
            }
            Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, c.args, dir, dir);
            EXPECT_EQ(got.status, c.ok ? 0 : 1);
            EXPECT_EQ(got.out, "");
            EXPECT_EQ(got.err, c.err);
            if (c.ok) {
                EXPECT_EQ(readfile(dir + "/out.tvg"), want);
            } else if (replacing) {
                EXPECT_EQ(readfile(dir + "/out.tvg"), "old font");
            } else {
                EXPECT_FALSE(exists(dir + "/out.tvg"));
            }
            struct stat st;
            if (replacing && stat((dir + "/out.tvg").c_str(), &st) == 0) {
                EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its mode";
            }
            EXPECT_EQ(filesstarting(dir, ".out.tvg"), std::vector<std::string>());
        }
    }
    // A new file takes the mode that the umask leaves, as one made by ">".
    unlink((dir + "/out.tvg").c_str());
    Outcome got = runprogram("/bin/sh", {"-c", "umask 027 && exec \"$0\" odd.bdf -o out.tvg",
                                         TVL_BDF2TVG_PROGRAM},
                             dir, dir);
    ASSERT_EQ(got.status, 0) << got.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/out.tvg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A directory in the way: the temporary file is made, but cannot take the
// directory's place, and goes again.
TEST_F(Bdf2tvgTest, OutputOntoADirectoryFailsAndLeavesNothing)
{
    writefile("odd.bdf", kOddFont);
    mkdir((dir + "/out.tvg").c_str(), 0755);
    Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, {"odd.bdf", "-o", "out.tvg"}, dir, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "bdf2tvg: out.tvg: Is a directory\n");
    EXPECT_EQ(filesstarting(dir, ".out.tvg"), std::vector<std::string>());
}

// Only a regular file is replaced. A symbolic link to one is followed, so
// the file it names gets the font (keeping its mode) and the link stays;
// a link that names no file yet makes that file. A device or a pipe is
// written into and stays what it was: here a link to /dev/null, and a
// FIFO with a reader.
TEST_F(Bdf2tvgTest, OutputThroughALinkOrIntoADeviceLeavesThemInPlace)
{
    writefile("odd.bdf", kOddFont);
    const std::string want = text(oddfull());
    writefile("font.tvg", "old font");
    chmod((dir + "/font.tvg").c_str(), 0640);
    ASSERT_EQ(symlink("font.tvg", (dir + "/link.tvg").c_str()), 0);
    ASSERT_EQ(symlink("made.tvg", (dir + "/dangling.tvg").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/null.tvg").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.tvg").c_str(), 0644), 0);
    // Open for reading without waiting for a writer, so the converter's
    // open finds a reader; the font is far smaller than a pipe's buffer.
    int reader = open((dir + "/pipe.tvg").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    for (const char *name : {"link.tvg", "dangling.tvg", "null.tvg", "pipe.tvg"}) {
        SCOPED_TRACE(name);
        Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, {"odd.bdf", "-o", name}, dir, dir);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, "");
        struct stat st;
        ASSERT_EQ(lstat((dir + "/" + name).c_str(), &st), 0);
        bool kept = std::string(name) == "pipe.tvg" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode);
        EXPECT_TRUE(kept) << name << " was replaced by a file";
    }
    std::string piped;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;)
        piped.append(buf, (size_t)n);
    close(reader);
    EXPECT_EQ(piped, want);
    EXPECT_EQ(readfile(dir + "/font.tvg"), want);
    EXPECT_EQ(readfile(dir + "/made.tvg"), want);
    struct stat st;
    ASSERT_EQ(stat((dir + "/font.tvg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file behind the link keeps its mode";
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    std::vector<std::string> hidden = filesstarting(dir, ".");
    std::sort(hidden.begin(), hidden.end());
    EXPECT_EQ(hidden, (std::vector<std::string>{".", ".."})) << "a temporary file is left behind";
}

// "-", or no file at all, reads the BDF from standard input, which the
// messages and the comment call "standard input"; -o - writes to standard
// output.
TEST_F(Bdf2tvgTest, StandardInputIsReadForMinusOrNoFile)
{
    std::string want = text(oddfull());
    auto replace = [](std::string s, const std::string &from, const std::string &to) {
        for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    want = replace(want, "odd: -test", "standard input: -test");
    want = replace(want, "(odd.bdf)", "(standard input)");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "no file" : "-");
        Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, args, dir, dir, kOddFont);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.out, want);

        got = runprogram(TVL_BDF2TVG_PROGRAM, args, dir, dir, "STARTFONT 2.1\nFONT x\n");
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out, "");
        EXPECT_EQ(got.err, "standard input:2: missing ENDFONT: the file ends after 0 glyphs\n");
    }
    Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, {"-", "-o", "piped.tvg"}, dir, dir, kOddFont);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(readfile(dir + "/piped.tvg"), want);
    // -o - is standard output, not a file named "-".
    got = runprogram(TVL_BDF2TVG_PROGRAM, {"-o", "-", "-"}, dir, dir, kOddFont);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want);
    EXPECT_FALSE(exists(dir + "/-"));
}

TEST_F(Bdf2tvgTest, VersionAndHelp)
{
    Outcome got = runprogram(TVL_BDF2TVG_PROGRAM, {"--version"}, dir, dir);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "bdf2tvg " TVL_VERSION "\nLicense: MIT <https://opensource.org/licenses/MIT>\n");
    got = runprogram(TVL_BDF2TVG_PROGRAM, {"--help"}, dir, dir);
    EXPECT_EQ(got.status, 0);
    for (const char *option : {"-o, --output FILE", "--style", "--char", "--range", "--title",
                               "--comment", "--version", "- or none reads standard input"})
        EXPECT_NE(got.out.find(option), std::string::npos) << option;
}

// The manual page formats without a warning and documents every option
// of the usage text.
TEST(Bdf2tvgManualPage, FormatsWithoutWarningsAndNamesEveryOption)
{
    if (access("/usr/bin/man", X_OK) != 0 || access("/bin/bash", X_OK) != 0)
        GTEST_SKIP() << "no man";
    std::string tmp = testing::TempDir();
    Outcome r = runprogram("/bin/bash", {"-c", "MANWIDTH=80 man --warnings -l \"$1\"", "bash",
                                         TVL_SOURCE_DIR "/bdf2tvg/bdf2tvg.1"},
                           tmp, tmp);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *option : {"-o", "--output", "--style", "--char", "--range", "--title",
                               "--comment", "--help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    for (const char *section : {"OPTIONS", "DIAGNOSTICS", "EXIT STATUS", "SEE ALSO"})
        EXPECT_NE(r.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

// ---- Single-byte encodings ----

// A font of one encoding: an A, and glyphs at the bytes given, the first of
// them the DEFAULT_CHAR.
std::string bytefont(const std::string &registry, const std::string &encoding,
                     const std::vector<int> &bytes)
{
    std::string bdf = "STARTFONT 2.1\nFONT -test-" + registry + "-" + encoding +
                      "\nFONTBOUNDINGBOX 3 3 0 0\nSTARTPROPERTIES 3\nCHARSET_REGISTRY \"" +
                      registry + "\"\nCHARSET_ENCODING \"" + encoding + "\"\nDEFAULT_CHAR " +
                      std::to_string(bytes[0]) + "\nENDPROPERTIES\nCHARS " +
                      std::to_string(bytes.size() + 1) + "\n" +
                      "STARTCHAR A\nENCODING 65\nDWIDTH 3 0\nBBX 3 3 0 0\nBITMAP\n40\nA0\nE0\nENDCHAR\n";
    for (int b : bytes)
        bdf += "STARTCHAR b" + std::to_string(b) + "\nENCODING " + std::to_string(b) +
               "\nDWIDTH 3 0\nBBX 3 3 0 0\nBITMAP\nE0\nA0\nE0\nENDCHAR\n";
    return bdf + "ENDFONT\n";
}

// Each byte becomes the Unicode character the encoding gives it, and so
// does the DEFAULT_CHAR, whose glyph is the mark; a byte the encoding
// leaves undefined is left out and counted in the comment. The names are
// as X fonts give them.
TEST_F(Bdf2tvgTest, SingleByteEncodingsAreMappedToUnicode)
{
    const struct {
        const char *registry, *encoding;
        int byte;                 // a defined byte...
        long unicode;             // ...and its character
        std::vector<int> undefined;
        const char *note;         // the comment line
    } cases[] = {
        {"ISO8859", "2", 0xA3, 0x141, {}, "Codes mapped from ISO8859-2 to Unicode."},
        {"ISO8859", "5", 0xC0, 0x420, {}, "Codes mapped from ISO8859-5 to Unicode."},
        {"ISO8859", "7", 0xC1, 0x391, {0xAE},
         "Codes mapped from ISO8859-7 to Unicode; 1 glyph at a byte that ISO8859-7 leaves "
         "undefined is left out."},
        {"ISO8859", "15", 0xA4, 0x20AC, {}, "Codes mapped from ISO8859-15 to Unicode."},
        {"KOI8", "R", 0xC1, 0x430, {}, "Codes mapped from KOI8-R to Unicode."},
        {"koi8", "u", 0xA4, 0x454, {}, "Codes mapped from KOI8-U to Unicode."},
        {"Microsoft", "CP1251", 0xC0, 0x410, {0x98},
         "Codes mapped from CP1251 to Unicode; 1 glyph at a byte that CP1251 leaves undefined "
         "is left out."},
        {"Microsoft", "CP1252", 0x80, 0x20AC, {0x81, 0x8D},
         "Codes mapped from CP1252 to Unicode; 2 glyphs at bytes that CP1252 leaves undefined "
         "are left out."},
        {"Paratype", "PT154", 0x80, 0x496, {}, "Codes mapped from PT154 to Unicode."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.registry) + "-" + c.encoding);
        std::vector<int> bytes = {c.byte};
        bytes.insert(bytes.end(), c.undefined.begin(), c.undefined.end());
        Outcome got = convert(bytefont(c.registry, c.encoding, bytes), {}, "enc.bdf");
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_NE(got.out.find("\n" + std::string(c.note) + "\n"), std::string::npos) << got.out;
        // The mark is the DEFAULT_CHAR's glyph, a ring; the A keeps its code.
        EXPECT_NE(got.out.find("0 replacement mark\n###@\n# #@\n###@@\n"), std::string::npos);
        EXPECT_NE(got.out.find("\n" + std::to_string(c.unicode) + "\n###@\n# #@\n###@@\n"),
                  std::string::npos);
        loadfont(got.out);
        EXPECT_NE(glyphof((inchr)c.unicode), nullptr);
        EXPECT_EQ(glyphof(c.byte), nullptr) << "the byte is not kept as a code of its own";
        EXPECT_EQ(render("A"), " # \n# #\n###\n");
        size_t nodes = 0;
        for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
            nodes++;
        EXPECT_EQ(nodes, 102u + 1 + 1 + 1); // required, code 0, the mapped byte, the loader's 0
    }
}

// A DEFAULT_CHAR at a byte the encoding leaves undefined names no glyph,
// so the mark is the box, as in a font without one.
TEST_F(Bdf2tvgTest, DefaultCharAtAnUndefinedByteGivesTheBox)
{
    Outcome got = convert(bytefont("Microsoft", "CP1251", {0x98, 0xC0}), {}, "enc.bdf");
    ASSERT_EQ(got.status, 0) << got.err;
    // The box spans the cell and a column beside it; the ring is the cell.
    EXPECT_NE(got.out.find("0 replacement mark\n### @\n# # @\n### @@\n"), std::string::npos)
        << got.out;
    EXPECT_NE(got.out.find("; 1 glyph at a byte that CP1251 leaves undefined is left out."),
              std::string::npos);
}

// Debian's Terminus fonts come in a dozen encodings; each converts, read
// through pcf2bdf on a pipe, and holds a letter of its script.
TEST_F(Bdf2tvgTest, TerminusConvertsInEveryEncoding)
{
    const std::string misc = "/usr/share/fonts/X11/misc/";
    if (access("/usr/bin/pcf2bdf", X_OK) != 0 || !exists(misc + "ter-u12n_unicode.pcf.gz"))
        GTEST_SKIP() << "needs pcf2bdf and xfonts-terminus";
    const struct {
        const char *encoding;
        long letter;
    } cases[] = {
        {"unicode", 0x416},     {"iso-8859-1", 0xE9},  {"iso-8859-2", 0x141},
        {"iso-8859-5", 0x416},  {"iso-8859-7", 0x3A9}, {"iso-8859-9", 0x11E},
        {"iso-8859-13", 0x160}, {"iso-8859-15", 0x20AC}, {"iso-8859-16", 0x218},
        {"koi8-r", 0x416},      {"koi8-u", 0x404},     {"cp1251", 0x416},
        {"pt154", 0x496},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        std::string pcf = misc + "ter-u12n_" + c.encoding + ".pcf.gz";
        if (!exists(pcf)) {
            ADD_FAILURE() << pcf << " is not installed";
            continue;
        }
        Outcome got = runprogram("/bin/sh", {"-c", "zcat \"$1\" | pcf2bdf | \"$0\" -",
                                             TVL_BDF2TVG_PROGRAM, pcf},
                                 dir, dir);
        ASSERT_EQ(got.status, 0) << got.err;
        EXPECT_EQ(got.err, "");
        loadfont(got.out);
        EXPECT_EQ(charheight, 12);
        EXPECT_NE(glyphof((inchr)c.letter), nullptr);
    }
}

TEST_F(Bdf2tvgTest, WriteErrorIsReported)
{
    writefile("odd.bdf", kOddFont);
    // Opening /dev/full succeeds and each write to it fails with ENOSPC. With buffered output the
    // failure may appear only at the final flush, so the result of that flush has to be checked
    // too.
    Outcome got = runprogram("/bin/sh", {"-c", std::string(TVL_BDF2TVG_PROGRAM) + " odd.bdf >/dev/full"},
                             dir, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "bdf2tvg: standard output: No space left on device\n");
    // The help text is short enough to sit in a buffer until exit, and its loss has to be reported
    // as well.
    got = runprogram("/bin/sh", {"-c", std::string(TVL_BDF2TVG_PROGRAM) + " --help >/dev/full"}, dir, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "bdf2tvg: standard output: No space left on device\n");
}

// ---- The shipped font ----

const char kScripts[] = "Ελληνικά Кириллица עברית Հայերեն ქართული ┌─┐";

// Decodes UTF-8 without checks, so it takes well-formed text only; a sequence cut short would be
// read past its end.
std::vector<inchr> codepoints(const std::string &utf8)
{
    std::vector<inchr> out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = (unsigned char)utf8[i];
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. CE 95 gives 0x0E, then 0x0E << 6 | 0x15 = 0x395.
        inchr c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; k++)
            c = c << 6 | ((unsigned char)utf8[i + k] & 0x3F);
        out.push_back(c);
        i += (size_t)n;
    }
    return out;
}

// Looks for the exact code and returns null when there is none, so a character the engine would
// draw as the mark is noticed.
const fcharnode *glyphof(inchr c)
{
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == c)
            return n;
    return nullptr;
}

// Every character of the line has a glyph of its own, and tvl, reading the
// line as UTF-8, prints exactly those glyphs side by side (in the font's
// own ASCII ink: the palette would show them in block elements).
TEST_F(Bdf2tvgTest, ShippedFixedCoversTheScriptsWithoutTheMark)
{
    loadfont(readfile(std::string(TVL_SOURCE_DIR) + "/fonts/terminal-fixed.tvg"));
    ASSERT_EQ(charheight, 7);
    std::vector<std::string> want((size_t)charheight);
    for (inchr c : codepoints(kScripts)) {
        const fcharnode *g = glyphof(c);
        ASSERT_NE(g, nullptr) << "no glyph for U+" << std::hex << c;
        for (int r = 0; r < charheight; r++) {
            std::string row = g->thechar[r];
            for (char &ch : row)
                if (ch == hardblank)
                    ch = ' ';
            want[(size_t)r] += row;
        }
    }
    std::string banner;
    for (const std::string &row : want)
        banner += row + "\n";
    Outcome got = runprogram(TVL_PROGRAM, {"-d", std::string(TVL_SOURCE_DIR) + "/fonts", "-f",
                                           "terminal-fixed", "--charset=ascii", "-w", "1000", kScripts},
                             dir, dir, "", "C.UTF-8");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, banner);
}

// The first lines of a font, read through the streams as the engine reads
// them (the shipped font is zipped).
std::vector<std::string> headlines(const std::string &path, int count)
{
    // A file that does not open gives an empty list, which the caller's size check reports.
    ZFILE *f = Zopen(path.c_str(), "rb");
    if (f == nullptr)
        return {};
    std::vector<std::string> lines = readlines(f, count);
    Zclose(f);
    return lines;
}

TEST_F(Bdf2tvgTest, ShippedFixedNamesItsSourceAndLicence)
{
    std::string path = std::string(TVL_SOURCE_DIR) + "/fonts/terminal-fixed.tvg";
    std::vector<std::string> head = headlines(path, 8);
    ASSERT_EQ(head.size(), 8u);
    EXPECT_EQ(head[0], "tvg2a$ 7 6 8 -1 6 0 0");
    EXPECT_EQ(head[1].compare(0, 16, "terminal-fixed: "), 0) << head[1];
    EXPECT_EQ(head[2], "Converted from the BDF font "
                       "-Misc-Fixed-Medium-R-SemiCondensed--13-120-75-75-C-60-ISO10646-1 "
                       "(6x13.bdf), 4121 glyphs.");
    EXPECT_EQ(head[3], "BDF property COPYRIGHT: Public domain font.  Share and enjoy.");
    EXPECT_NE(head[4].find("xfonts-base"), std::string::npos) << head[4];
    EXPECT_NE(head[4].find("font-misc-misc/COPYING: \"Public domain font.  Share and enjoy.\""),
              std::string::npos)
        << head[4];
    EXPECT_EQ(head[5], "palette: \"=\u2580 _=\u2584 #=\u2588");
    EXPECT_EQ(head[6], "Options: --style half --char #");

    loadfont(readfile(path));
    size_t glyphs = 0;
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        glyphs++;
    EXPECT_EQ(glyphs, 4121u + 1); // and the loader's own empty glyph
}

} // namespace
