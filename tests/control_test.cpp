// control_test.cpp: control files and character mapping. Each case writes
// its control file into a fresh directory that fontdirname points at, so
// the files are found the way the engine finds them; the lexical readers
// are run over streams opened on such files.
#include "TVLlib_internal.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The cases write control files, let the engine read them and compare what it leaves in its
// globals: the list of mapping and freeze nodes at commandlist, and the decoding settings. Those
// globals outlive a case and reading adds to the list, so resetengine() comes before each
// independent read, and cases that use the scratch directory then set fontdirname again.
// ControlFiles owns that directory; LexicalReaders and Commands add loops over tables of input and
// expected result. commands() copies the list into plain values for comparison, and the later
// cases send codes through handlemapping() and a whole banner.
char progname[] = "control_test";
// An argument vector with just the program name, ended by a null pointer. The name opens the
// engine's error messages, as the last test expects.
char *progargv[] = {progname, nullptr};

// Releases what earlier cases left on the lists, then starts the engine
// afresh with the decoding settings at their defaults.
void resetengine()
{
    while (commandlist != nullptr) {
        comnode *next = commandlist->next;
        free(commandlist);
        commandlist = next;
    }
    clearcfilelist();
    tvl_init(1, progargv);
    resetdecoding();
}

// An ASSERT leaves just this function, not the calling test, which carries on after the failure is
// recorded.
void writefile(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps CR, LF and NUL exactly as the case spells them.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
}

// A scratch directory for the case's files, removed with them afterwards.
class ControlFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "tvl_control_XXXXXX";
        // mkdtemp() replaces the six X's in place, so it needs a writable buffer with its own
        // terminating NUL.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name.data();
        resetengine();
        // Set after the reset, and it points into `dir`, which therefore must not change while the
        // engine may use it.
        fontdirname = dir.c_str();
    }

    void TearDown() override
    {
        // The files go first, because rmdir() removes only an empty directory. A path written
        // several times is listed several times; the later unlink() calls fail and are ignored.
        for (const std::string &f : files)
            unlink(f.c_str());
        rmdir(dir.c_str());
        resetengine();
    }

    // Writes name.tvc into the scratch directory.
    void control(const std::string &name, const std::string &bytes)
    {
        std::string path = dir + "/" + name + ".tvc";
        writefile(path, bytes);
        // Recorded for TearDown(), which deletes nothing that is not on the list.
        files.push_back(path);
    }

    // A stream over bytes, for the lexical readers.
    ZFILE *stream(const std::string &bytes)
    {
        // The list grows with each file, so its size gives each stream a new name.
        std::string path = dir + "/lex" + std::to_string(files.size());
        writefile(path, bytes);
        files.push_back(path);
        ZFILE *fp = Zopen(path.c_str(), "rb");
        EXPECT_NE(fp, nullptr);
        // The caller closes the stream. It may be null after a failed open, since the check above
        // does not end the test.
        return fp;
    }

    // Reads one control file with the given contents.
    void readone(const std::string &bytes)
    {
        control("case", bytes);
        readcontrol("case");
    }

    // Path of the scratch directory, without a final slash.
    std::string dir;
    // Full paths to delete, including a file that a test puts outside `dir`.
    std::vector<std::string> files;
};

// ---- the lexical readers ----

// What a reader returned and the byte it left for the next read.
struct LexCase {
    std::string input;
    inchr want;
    int next;  // the next Zgetc afterwards; -1 at the end of the file
};

using LexReader = inchr (*)(ZFILE *);

// Runs one reader over a table, with a new stream for each row so that no row sees the leftovers
// of another.
class LexicalReaders : public ControlFiles {
protected:
    void runcases(LexReader reader, const std::vector<LexCase> &cases)
    {
        for (const LexCase &c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.input));
            ZFILE *fp = stream(c.input);
            ASSERT_NE(fp, nullptr);
            EXPECT_EQ(reader(fp), c.want);
            // Follows the reader on the same stream, so it shows exactly how far the reader went:
            // a byte too many or too few consumed fails here even when the value is right.
            EXPECT_EQ(Zgetc(fp), c.next);
            Zclose(fp);
        }
    }
};

// Gives readnum(), which stores its result through a pointer, the shape of a LexReader.
inchr readnumvalue(ZFILE *fp)
{
    // A start value that no row expects, so a reader that left it unset on empty or bad input
    // would not pass for one that stored 0.
    inchr n = 12345;
    readnum(fp, &n);
    return n;
}

TEST_F(LexicalReaders, NumberSyntax)
{
    // A leading 0 selects octal and 0x hexadecimal, after an optional minus. A sign or prefix
    // without digits yields 0 but stays consumed: "-x" leaves the x, and "0x-5" leaves the second
    // minus sign's place, the '-', unread.
    runcases(readnumvalue, {
        {"65 ", 65, ' '},
        {"0x41;", 65, ';'},
        {"0X41", 65, -1},
        {"0xff", 255, -1},
        {"0101", 65, -1},
        {"-1", -1, -1},
        {"-0x41", -65, -1},
        {"-0101", -65, -1},
        {" \t\r\n\v\f 7,", 7, ','},  // whitespace before the number, across lines
        {"12g", 12, 'g'},
        {"0", 0, -1},
        {"0 5", 0, ' '},
        {"0x", 0, -1},
        {"0xg", 0, 'g'},
        {"0x-5", 0, '-'},
        {"", 0, -1},
        {"-", 0, -1},
        {"-x", 0, 'x'},
        {"--5", 0, '-'},
        {"x", 0, 'x'},
        {"\xA0" "5", 0, 0xA0},  // bytes above 0x7F are no whitespace
        {std::string("7\0" "8", 3), 7, 0},  // a NUL is no digit
    });
}

TEST_F(LexicalReaders, DigitsKeepTheirTableValueInEveryBase)
{
    // The base sets only the multiplier, while a digit keeps its value from 0 to 15. "1A" is 1 *
    // 10 + 10 = 20, "FF" is 15 * 10 + 15 = 165, and "09" is 0 * 8 + 9 = 9.
    runcases(readnumvalue, {
        {"1A", 20, -1},
        {"1a", 20, -1},
        {"09", 9, -1},
        {"0F", 15, -1},
        {"0x1g", 1, 'g'},
        {"FF", 165, -1},  // letters are digits even in first place
    });
}

TEST_F(LexicalReaders, NumbersWrapAtThirtyTwoBits)
{
    // Results are kept modulo 2^32 and read as signed: 2147483648 becomes INT32_MIN, and
    // 4294967297 becomes 1. A minus applies to the wrapped value.
    runcases(readnumvalue, {
        {"2147483647", INT32_MAX, -1},
        {"2147483648", INT32_MIN, -1},
        {"-2147483648", INT32_MIN, -1},
        {"-0x80000000", INT32_MIN, -1},
        {"0xFFFFFFFF", -1, -1},
        {"4294967296", 0, -1},
        {"4294967297", 1, -1},
        {"0xFFFFFFFFFF", -1, -1},
        {"99999999999999999999", 1661992959, -1},
        {"-99999999999999999999", -1661992959, -1},
        {"099999999999", -1840700271, -1},
    });
    // Overflow must not end the number early: all thousand digits are consumed and the x is next.
    ZFILE *fp = stream(std::string(1000, '1') + "x");
    EXPECT_EQ(readnumvalue(fp), -954437177);
    EXPECT_EQ(Zgetc(fp), 'x');
    Zclose(fp);
}

TEST_F(LexicalReaders, CharactersAndEscapes)
{
    // A plain high byte is unsigned, but after a backslash it is signed: C4 is 196 alone and 196 -
    // 256 = -60 escaped. Number escapes follow the number syntax, so \101 is decimal 101 and \0101
    // octal 65. A bare line end reads as 0 and stays unread, while the end of the file gives -1.
    runcases(readTchar, {
        {"A", 65, -1},
        {" x", 32, 'x'},
        {"\xC4", 196, -1},
        {"\\\xC4", -60, -1},
        {"\\\xFF", -1, -1},
        {"\\\x80", -128, -1},
        {"\\a", 7, -1}, {"\\b", 8, -1}, {"\\e", 27, -1}, {"\\f", 12, -1},
        {"\\n", 10, -1}, {"\\r", 13, -1}, {"\\t", 9, -1}, {"\\v", 11, -1},
        {"\\q", 'q', -1},
        {"\\N", 'N', -1},  // escape letters are lower case only
        {"\\\\", '\\', -1},
        {"\\\nX", 10, 'X'},  // the LF after the backslash is consumed
        {"\\\rX", 13, 'X'},
        {"\\65 x", 65, ' '},
        {"\\0101", 65, -1},
        {"\\0x41", 65, -1},
        {"\\101", 101, -1},
        {"\\-5;", -5, ';'},
        {"\\1A", 20, -1},
        {"\\x41", 65, -1},
        {"\\x4g", 4, 'g'},
        {"\\xg", 0, 'g'},
        {"\\x", 0, -1},
        {"\\x1F600", 0x1F600, -1},
        {"\\xFFFFFFFF", -1, -1},
        {"\\x123456789", 0x23456789, -1},
        {"\n", 0, '\n'},
        {"\r\n", 0, '\r'},
        {"", -1, -1},
        {"\\", -1, -1},
    });
}

TEST_F(LexicalReaders, SetNamesOfTenOrThirteenBecomeZero)
{
    // A name of 10 or 13 counts as a line end and becomes 0. With a letter escape the last byte is
    // put back, so \nX leaves the n. The values decide, not the spelling: \015 is 13 and becomes
    // 0, while \013 is 11 and stays.
    runcases(charsetname, {
        {"B", 66, -1},
        {"\\x41", 65, -1},
        {"\n", 0, '\n'},  // a line end reads as 0 and stays unread
        {"\\nX", 0, 'n'},  // the escape letter is read again
        {"\\rX", 0, 'r'},
        {"\\\nX", 0, '\n'},  // the line end after the backslash too
        {"\\\rX", 0, '\r'},
        {"\\014X", 12, 'X'},
        // A number escape has already left its end unread: the position
        // stays there instead of stepping back a second time.
        {"\\10X", 0, 'X'},
        {"\\013X", 11, 'X'},
        {"\\015X", 0, 'X'},
        {"\\0xAX", 0, 'X'},
        {"\\xdX", 0, 'X'},
        {"\\10", 0, -1},
        {"\\x0D", 0, -1},
    });
}

TEST_F(LexicalReaders, SkipWsStopsAtTheFirstOtherByte)
{
    // skipws() returns nothing, so the wrapper returns a constant 0 and only the last column tests
    // anything. Neither NUL nor A0 counts as whitespace.
    runcases([](ZFILE *fp) -> inchr { skipws(fp); return 0; }, {
        {" \t\n\v\f\rX", 0, 'X'},
        {"X ", 0, 'X'},
        {"\xA0", 0, 0xA0},
        {std::string("\0", 1), 0, 0},
        {"   ", 0, -1},
    });
}

// ---- the commands ----

struct Node {
    // A copy of a command node without its link, so that whole lists can be compared as vectors.
    // Zero marks a freeze.
    int thecommand;
    inchr rangelo, rangehi, offset;
};

// Two freezes are equal whatever their other fields hold, since a freeze has no range or offset to
// compare.
bool operator==(const Node &a, const Node &b)
{
    if (a.thecommand != b.thecommand)
        return false;
    return a.thecommand == 0 ||
           (a.rangelo == b.rangelo && a.rangehi == b.rangehi && a.offset == b.offset);
}

// googletest finds this by argument-dependent lookup, so a failed comparison prints ranges and
// offsets instead of raw bytes.
void PrintTo(const Node &n, std::ostream *os)
{
    if (n.thecommand == 0)
        *os << "{freeze}";
    else
        *os << "{" << n.rangelo << ".." << n.rangehi << " by " << n.offset << "}";
}

const Node kFreeze = {0, 0, 0, 0};

// The offset is the target minus the low end of the range: a-z to A-Z is 65 - 97 = -32.
Node map(inchr lo, inchr hi, inchr offset)
{
    return {1, lo, hi, offset};
}

// Takes a snapshot, which stays valid after the engine's list is freed.
std::vector<Node> commands()
{
    std::vector<Node> nodes;
    for (const comnode *cm = commandlist; cm != nullptr; cm = cm->next)
        nodes.push_back({cm->thecommand, cm->rangelo, cm->rangehi, cm->offset});
    return nodes;
}

// Decoding settings as a case expects them; defaults unless a setter says
// otherwise.
struct Settings {
    // The setters return the object itself, so a case can name just its differences in one
    // expression, as in Settings().set(2, C, 1).left(1).
    int multibyte = MULTIBYTE_ISO2022;
    inchr gn[4] = {0, 128, 0, 0};
    int gndbl[4] = {0, 0, 0, 0};
    int gl = 0;
    int gr = 1;

    Settings &mb(int m) { multibyte = m; return *this; }
    // Value and flag are given together, so a case cannot state a new set and forget whether it is
    // a double one.
    Settings &set(int n, inchr v, int dbl) { gn[n] = v; gndbl[n] = dbl; return *this; }
    Settings &left(int v) { gl = v; return *this; }
    Settings &right(int v) { gr = v; return *this; }
};

// Compares each setting, not just the one a case is about, so a command that disturbs another
// setting fails too.
void expectsettings(const Settings &s)
{
    EXPECT_EQ(multibyte, s.multibyte);
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(gn[n], s.gn[n]) << "gn[" << n << "]";
        EXPECT_EQ(gndbl[n], s.gndbl[n]) << "gndbl[" << n << "]";
    }
    EXPECT_EQ(gl, s.gl);
    EXPECT_EQ(gr, s.gr);
}

// An empty pair of braces for the settings means the defaults; an empty `want` means that the file
// adds nothing after its leading freeze.
struct CommandCase {
    const char *what;
    std::string file;
    std::vector<Node> want;  // after the file's own leading freeze node
    Settings settings;
};

class Commands : public ControlFiles {
protected:
    void runcases(const std::vector<CommandCase> &cases)
    {
        for (const CommandCase &c : cases) {
            SCOPED_TRACE(c.what);
            // Without a reset for each row, nodes would pile up from row to row and a mode or set
            // would leak into the next case.
            resetengine();
            fontdirname = dir.c_str();
            readone(c.file);
            std::vector<Node> want = c.want;
            // Reading a file starts by adding a freeze node, even when the file holds no command;
            // it is put in here so the tables need not repeat it.
            want.insert(want.begin(), kFreeze);
            EXPECT_EQ(commands(), want);
            expectsettings(c.settings);
        }
    }
};

TEST_F(Commands, NumberMappings)
{
    // A missing target reads as 0, so a lone 65 gets offset -65. Wrapping comes before the
    // subtraction: 4294967361 is 65 and -4294967200 is 96, which gives 31. The offset itself is
    // not wrapped, as the last row shows with 2^31 - 1 + 2^31 = 4294967295.
    runcases({
        {"decimal", "65 97\n", {map(65, 65, 32)}, {}},
        {"hexadecimal", "0x41 0x61\n", {map(65, 65, 32)}, {}},
        {"octal", "0101 0141\n", {map(65, 65, 32)}, {}},
        {"negative source", "-1 65\n", {map(-1, -1, 66)}, {}},
        {"digit table", "1A 0\n", {map(20, 20, -20)}, {}},
        {"rest of the line skipped", "65 97 98 t a b\n66 67\n", {map(65, 65, 32), map(66, 66, 1)}, {}},
        {"target from the next non-blank line", "65\n\n \t\n97 98\n66 67\n",
         {map(65, 65, 32), map(66, 66, 1)}, {}},
        {"no final line end", "65 66", {map(65, 65, 1)}, {}},
        {"target missing at the end", "65", {map(65, 65, -65)}, {}},
        {"wrapped numbers", "4294967361 -4294967200\n", {map(65, 65, 31)}, {}},
        {"extreme offsets stay exact", "-2147483648 2147483647\n",
         {map(INT32_MIN, INT32_MIN, 4294967295LL)}, {}},
    });
}

TEST_F(Commands, TranslationsAndFreezes)
{
    // The low ends alone give the offset, so the target's high end has no effect. Characters are
    // taken literally once a range has begun: in "t a- A" the blank is the high end, 32, and a
    // line end there is 0. At the end of the file a character reads as -1, so "t A" gets -1 - 65 =
    // -66.
    runcases({
        {"a range", "t a-z A-Z\n", {map(97, 122, -32)}, {}},
        {"one character", "t A B\n", {map(65, 65, 1)}, {}},
        {"reversed range is kept", "t z-a A\n", {map(122, 97, -57)}, {}},
        {"decimal escape", "t \\65 x\n", {map(65, 65, 55)}, {}},
        {"octal escape", "t \\0101 x\n", {map(65, 65, 55)}, {}},
        {"hex number escape", "t \\0x41 x\n", {map(65, 65, 55)}, {}},
        {"hex escape", "t \\x41 x\n", {map(65, 65, 55)}, {}},
        {"\\101 is decimal", "t \\101 x\n", {map(101, 101, 19)}, {}},
        {"escape letter", "t \\n A\n", {map(10, 10, 55)}, {}},
        {"escaped high byte", "t \\\xC4 A\n", {map(-60, -60, 125)}, {}},
        {"plain high byte", "t \xC4 A\n", {map(196, 196, -131)}, {}},
        {"blank after the dash", "t a- A\n", {map(97, 32, -32)}, {}},
        {"whitespace before the first character crosses lines", "t\n\n  A B\n",
         {map(65, 65, 1)}, {}},
        {"target from the next line", "t A\nB C\n", {map(65, 65, 1)}, {}},
        {"line end as the last character", "t A-\nB\n", {map(65, 0, 1)}, {}},
        {"ends after the first character", "t A", {map(65, 65, -66)}, {}},
        {"ends at once", "t", {map(-1, -1, 0)}, {}},
        {"ends after the dash", "t A-", {map(65, -1, -66)}, {}},
        {"freeze", "f\n", {kFreeze}, {}},
        {"freeze skips its line", "f 65 66\nt A B\n", {kFreeze, map(65, 65, 1)}, {}},
        {"stages", "t a-z A-Z\nf\nt A-Z a-z\n",
         {map(97, 122, -32), kFreeze, map(65, 90, 32)}, {}},
        {"comments and unknown commands", "# 65 66\n 65 66\n\t65 66\nT A B\nx\n", {}, {}},
    });
}

TEST_F(Commands, ModeLetters)
{
    // A mode letter consumes only itself, so the next byte starts a new command even on the same
    // line: "bu65 66" sets two modes and adds a mapping. After a blank, the rest of the line is
    // skipped as a comment.
    runcases({
        {"b", "b\n", {}, Settings().mb(MULTIBYTE_DOUBLEBYTE)},
        {"u", "u\n", {}, Settings().mb(MULTIBYTE_UTF8)},
        {"h", "h\n", {}, Settings().mb(MULTIBYTE_HZ)},
        {"j", "j\n", {}, Settings().mb(MULTIBYTE_DOUBLEBYTE_J)},
        {"the last one wins", "b\nu\nh\n", {}, Settings().mb(MULTIBYTE_HZ)},
        {"the letter alone is consumed", "uf\n", {kFreeze}, Settings().mb(MULTIBYTE_UTF8)},
        {"a blank makes the rest a comment", "u 65 66\n", {}, Settings().mb(MULTIBYTE_UTF8)},
        {"letters run on", "bu65 66\n", {map(65, 65, 1)}, Settings().mb(MULTIBYTE_UTF8)},
        {"any g line resets the mode", "u\ng\n", {}, Settings()},
    });
}

TEST_F(Commands, Designations)
{
    // A set's name is stored above the low 16 bits. A 96 set adds 128 below it, so "g1 96A" gives
    // 65 * 65536 + 128 = 4259968; the 94 forms add nothing.
    const inchr A = 65 * 65536, B = 66 * 65536, C = 67 * 65536;
    // The forms differ in what they consume. 96 takes the very next byte as the name and then
    // skips the line; 94 skips whitespace, even line ends, before the name and stops right after
    // it, so what follows is read as a new command. A form that breaks off is dropped together
    // with the rest of the line it stopped in, which may be the next one.
    runcases({
        {"96 set", "g1 96A\n", {}, Settings().set(1, A + 128, 0)},
        {"96 set C", "g1 96C\n", {}, Settings().set(1, C + 128, 0)},
        {"96: the blank is the name", "g1 96 A\n", {}, Settings().set(1, 32 * 65536 + 128, 0)},
        {"96: a line end is name 0", "g1 96\n65 66\n", {map(65, 65, 1)}, Settings().set(1, 128, 0)},
        {"96 skips the rest of the line", "g2 96B 65 66\n", {}, Settings().set(2, B + 128, 0)},
        {"94 set", "g0 94 B\n", {}, Settings().set(0, B, 0)},
        {"94 set C", "g0 94 C\n", {}, Settings().set(0, C, 0)},
        {"94x94 set", "g2 94x94 C\n", {}, Settings().set(2, C, 1)},
        {"94x94 set B", "g2 94x94 B\n", {}, Settings().set(2, B, 1)},
        {"94x94 replaces a 94 set", "g3 94 A\ng3 94x94 B\n", {}, Settings().set(3, B, 1)},
        {"94 replaces a 94x94 set", "g3 94x94 B\ng3 94 A\n", {}, Settings().set(3, A, 0)},
        {"95 designates nothing", "u\ng3 95 C\n", {}, Settings()},
        {"94 consumes nothing after the name", "g0 94 Cf\n", {kFreeze}, Settings().set(0, C, 0)},
        {"94: the name comes from the next line", "g0 94\n\nC 65 66\n", {},
         Settings().set(0, C, 0)},
        {"set number from the next line", "g\n1 96A\n", {}, Settings().set(1, A + 128, 0)},
        {"form from the next line", "g0\n94 B\n", {}, Settings().set(0, B, 0)},
        {"94x94 name from the next line", "g0 94x94\nC\n65 66\n", {map(65, 65, 1)},
         Settings().set(0, C, 1)},
        {"incomplete 9 swallows the next line", "g0 9\nt A B\n65 66\n", {map(65, 65, 1)}, {}},
        {"94x then a line end", "g0 94x9\n65 66\n67 68\n", {map(67, 67, 1)}, {}},
        {"94x with a wrong digit", "g0 94x84 B\n65 66\n", {map(65, 65, 1)}, {}},
        // The X is the name, and "94 B" after it a number mapping.
        {"94X is no 94x94", "g0 94X94 B\n", {map(94, 94, 11 - 94)}, Settings().set(0, 88 * 65536, 0)},
        {"number escape as the name", "g0 94 \\65\n", {}, Settings().set(0, A, 0)},
        {"negative name", "g0 94 \\-1\n", {}, Settings().set(0, -65536, 0)},
        {"escaped high byte as the name", "g1 96\\\xC1\n", {}, Settings().set(1, -63 * 65536 + 128, 0)},
        {"\\n as the name, 94: the n is the next command", "g0 94 \\nt A B\n", {},
         Settings().set(0, 0, 0)},
        {"\\n as the name, 96", "g1 96\\n\n65 66\n", {map(65, 65, 1)}, Settings()},
        {"\\10 as the name: reading goes on after it", "g0 94 \\10t A B\n",
         {map(65, 65, 1)}, Settings().set(0, 0, 0)},
        {"\\x0D as the name", "g0 94 \\x0Dt A B\n", {map(65, 65, 1)}, Settings().set(0, 0, 0)},
        {"\\10 as the 96 name", "g1 96\\10 t A B\n65 66\n", {map(65, 65, 1)}, Settings()},
        {"other g letters are skipped", "gx 65 66\n67 68\n", {map(67, 67, 1)}, {}},
        {"g4 is no set", "g4 94 B\n", {}, {}},
    });
}

TEST_F(Commands, InvokedSets)
{
    // The value is the next byte other than whitespace minus '0', with no range check: 'x' gives
    // 120 - 48 = 72, byte FF gives 207 and the end of the file gives -49.
    runcases({
        {"gL", "gL 1\n", {}, Settings().left(1)},
        {"gl", "gl3\n", {}, Settings().left(3)},
        {"gr", "gr 2\n", {}, Settings().right(2)},
        {"gR", "gR 0 65 66\n", {}, Settings().right(0)},
        {"value from the next line", "gL\n\n2\n", {}, Settings().left(2)},
        {"a letter", "gR x\n", {}, Settings().right('x' - '0')},
        {"a high byte", "gL \xFF\n", {}, Settings().left(0xFF - '0')},
        {"end of the file", "gL", {}, Settings().left(-1 - '0')},
        {"the last one wins", "gL 1\ngL 2\n", {}, Settings().left(2)},
    });
}

TEST_F(Commands, LineEnds)
{
    // The same commands with each line end; the settings must agree for all three, and the node
    // list in all but one place.
    for (const char *eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(eol)));
        std::string e = eol;
        resetengine();
        fontdirname = dir.c_str();
        readone("t a-z A-Z" + e + "f" + e + "# x" + e + e + "65" + e + e + "97 98" + e +
                "66 67" + e + "g0 9" + e + "68 69" + e + "g1 96A" + e + "70 71" + e +
                "u" + e + "g2 94 C" + e);
        std::vector<Node> want = {kFreeze, map(97, 122, -32), kFreeze, map(65, 65, 32),
                                  map(66, 66, 1), map(70, 70, 1)};
        // After 'g0 9' the test for '6' or '4' consumes the CR; with CR LF
        // the skip then ends at the LF, and the next line survives.
        if (e == "\r\n")
            want.insert(want.end() - 1, map(68, 68, 1));
        // The extra node, if any, went in before the last one, because the list keeps the order of
        // the file.
        EXPECT_EQ(commands(), want);
        expectsettings(Settings().set(1, 65 * 65536 + 128, 0).set(2, 67 * 65536, 0));
    }
}

// Every prefix of a file that uses every command must read cleanly; the
// sanitizer run shows that no prefix makes a reader stray.
TEST_F(Commands, EndOfFileInsideAnyCommand)
{
    const std::string full =
        "t a-z A-Z\r\nt \\x41-\\101 \\e\nf x\n-0x41 0101\r65\n66\n"
        "g0 94 B\ng1 96A\ng2 94x94 C\ng3 96\\10\ngL 1\ngr\n2\nuf\nbhj\n"
        "g0 94 \\n\ng1 96\\\n\nt \\\n\\\xC4\n";
    // Starts with the empty file and includes the full length, so the last round leaves the whole
    // file loaded for the checks after the loop.
    for (size_t len = 0; len <= full.size(); len++) {
        SCOPED_TRACE(len);
        resetengine();
        fontdirname = dir.c_str();
        readone(full.substr(0, len));
        // Has to stop the test on an empty list, since the next line reads the first node.
        ASSERT_FALSE(commands().empty());
        EXPECT_EQ(commands()[0], kFreeze);
    }
    // The whole file, for reference.
    EXPECT_EQ(commands(), (std::vector<Node>{kFreeze, map(97, 122, -32), map(65, 101, -38),
                                             kFreeze, map(-65, -65, 130), map(65, 65, 1),
                                             kFreeze, map(10, 10, -70)}));
    // No mode is expected although u, b, h and j occur, because the g lines after them reset it.
    // Sets 0 and 1 are back at their defaults since their last names read as 0.
    expectsettings(Settings().set(2, 67 * 65536, 1).set(3, 128, 0).left(1).right(2));
}

TEST_F(Commands, GarbageLongLinesAndHugeNumbers)
{
    std::string garbage;
    // A fixed seed makes the bytes the same in each run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 200000; i++) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte, as the low bits of such a generator repeat after short periods.
        garbage += (char)(x >> 24);
    }
    readone(garbage);
    EXPECT_EQ(commands()[0], kFreeze);
    // Command-heavy garbage: only command bytes and escapes.
    const char alphabet[] = "tfgbuhj0123456789-\\x \n\r94LR";
    std::string dense;
    for (int i = 0; i < 200000; i++) {
        x = x * 1103515245u + 12345u;
        // The size less one leaves out the string's terminating NUL.
        dense += alphabet[(x >> 24) % (sizeof alphabet - 1)];
    }
    // The list has to be empty again, or the first node would still be the one from the random
    // bytes.
    resetengine();
    fontdirname = dir.c_str();
    readone(dense);
    EXPECT_EQ(commands()[0], kFreeze);

    resetengine();
    fontdirname = dir.c_str();
    // A long comment, a long run of blanks inside a command, and numbers of 5000 digits. The ones
    // wrap to -954437177 and the f's to -1, so the offset is -1 + 954437177 = 954437176.
    readone("#" + std::string(300000, 'x') + "\nt" + std::string(300000, ' ') + "A B\n" +
            std::string(5000, '1') + " 0x" + std::string(5000, 'f') + "\n");
    EXPECT_EQ(commands(), (std::vector<Node>{kFreeze, map(65, 65, 1),
                                             map(-954437177, -954437177, 954437176)}));
}

// ---- mapping ----

struct MapCase {
    const char *what;
    std::string file;
    // All pairs of a case are looked up in the same loaded list.
    std::vector<std::pair<inchr, inchr>> codes;  // in, out
};

TEST_F(ControlFiles, MappingStages)
{
    // Within a stage the first mapping whose range holds the code is applied and the rest are
    // passed over; a freeze starts the next stage, which works on the result. That is why a-z and
    // A-Z swap in one stage, but end in lower case when a freeze lies between them. The negative
    // range has offset 95 + 5 = 100, so -1 becomes 99.
    const MapCase cases[] = {
        {"a range", "t a-z A-Z\n", {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'{', '{'}, {'`', '`'}}},
        {"first mapping of a stage wins", "t a-z A-Z\nt A-Z a-z\n",
         {{'a', 'A'}, {'A', 'a'}, {'1', '1'}}},
        {"next stage sees the result", "t a-z A-Z\nf\nt A-Z a-z\n",
         {{'a', 'a'}, {'A', 'a'}}},
        {"later mapping when the first does not hold", "t b B\nt a X\n", {{'a', 'X'}, {'b', 'B'}}},
        {"reversed range never applies", "t z-a A\n", {{'a', 'a'}, {'z', 'z'}, {'m', 'm'}}},
        {"ranges are signed and inclusive", "t \\-5-\\-1 \\95\n",
         {{-5, 95}, {-1, 99}, {-6, -6}, {0, 0}}},
        {"empty stages pass codes on", "f\nf\nt a b\nf\n\nf\nt b c\n", {{'a', 'c'}}},
        {"stage ends at the freeze, not at the file", "t a b\nf\nt b c\nt c d\n",
         {{'a', 'c'}, {'b', 'c'}, {'c', 'd'}}},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.what);
        resetengine();
        fontdirname = dir.c_str();
        readone(c.file);
        for (const auto &io : c.codes)
            EXPECT_EQ(handlemapping(io.first), io.second) << "code " << io.first;
    }
}

TEST_F(ControlFiles, EmptyListKeepsEveryCode)
{
    // SetUp() has left the list empty, so even the extreme values must come back unchanged.
    for (inchr c : {(inchr)0, (inchr)65, (inchr)255, (inchr)-1, INT64_MAX, INT64_MIN})
        EXPECT_EQ(handlemapping(c), c);
}

// Offsets of many stages can add up past the 64-bit range; the sum wraps.
TEST_F(ControlFiles, MappingSumsWrap)
{
    // Two stages, each adding INT64_MAX to any code. The list is built by hand because the
    // reader's 32-bit numbers cannot give such offsets.
    static comnode nodes[] = {
        {0, 0, 0, 0, &nodes[1]},
        {1, INT64_MIN, INT64_MAX, INT64_MAX, &nodes[2]},
        {0, 0, 0, 0, &nodes[3]},
        {1, INT64_MIN, INT64_MAX, INT64_MAX, nullptr},
    };
    commandlist = nodes;
    EXPECT_EQ(handlemapping(1), -1);  // 1 + MAX wraps to MIN, then + MAX
    // MIN + MAX is -1, and adding MAX again gives MAX - 1, without passing the limit.
    EXPECT_EQ(handlemapping(INT64_MIN), INT64_MAX - 1);
    EXPECT_EQ(handlemapping(INT64_MAX), INT64_MAX - 2);  // MAX + MAX wraps to -2
    // Takes the static nodes off before TearDown(), whose resetengine() would pass them to free().
    // The end pointer is set to match an empty list.
    commandlist = nullptr;
    commandlistend = &commandlist;
}

TEST_F(ControlFiles, FilesChainInListOrder)
{
    control("one", "t a b\n");
    control("two", "t b c\nu\n");
    addcontrolfile("one");
    addcontrolfile("two");
    ASSERT_NE(cfilelist, nullptr);
    EXPECT_STREQ(cfilelist->thename, "one");
    ASSERT_NE(cfilelist->next, nullptr);
    EXPECT_STREQ(cfilelist->next->thename, "two");
    EXPECT_EQ(cfilelistend, &cfilelist->next->next);
    readcontrolfiles();
    EXPECT_EQ(commands(), (std::vector<Node>{kFreeze, map('a', 'a', 1), kFreeze, map('b', 'b', 1)}));
    EXPECT_EQ(handlemapping('a'), 'c');
    EXPECT_EQ(handlemapping('b'), 'c');
    EXPECT_EQ(multibyte, MULTIBYTE_UTF8);

    clearcfilelist();  // frees the nodes; the names stay the caller's
    EXPECT_EQ(cfilelist, nullptr);
    EXPECT_EQ(cfilelistend, &cfilelist);
    readcontrolfiles();  // nothing left to read
    EXPECT_EQ(commands().size(), 4u);
}

TEST_F(ControlFiles, FoundInFontdirFirstThenByBareName)
{
    // The test's working directory is the bare-name fallback.
    const char *bare = "control_test_bare";
    std::string barepath = std::string(bare) + ".tvc";
    writefile(barepath, "t a x\n");
    // This file lies outside the scratch directory, but on the list it is deleted with the others.
    files.push_back(barepath);

    // The scratch directory has no file of this name yet, so the bare name is used.
    readcontrol(bare);
    EXPECT_EQ(handlemapping('a'), 'x');

    control(bare, "t a y\n");
    // Without the reset the first file's stage would turn a into x, and the mapping of a to y
    // could never apply.
    resetengine();
    fontdirname = dir.c_str();
    readcontrol(bare);
    EXPECT_EQ(handlemapping('a'), 'y');
}

// The control files shipped with the fonts do what their comments say.
TEST_F(ControlFiles, ShippedControlFiles)
{
    // The name is given without .tvc, which the engine adds.
    readcontrol(TVL_SOURCE_DIR "/fonts/upper");
    // Goes through all byte values, so a mapping that touched anything beyond a-z, such as
    // accented letters, would show.
    for (inchr c = 0; c < 256; c++)
        EXPECT_EQ(handlemapping(c), c >= 'a' && c <= 'z' ? c - 32 : c) << "code " << c;
    EXPECT_EQ(multibyte, MULTIBYTE_ISO2022);

    resetengine();
    readcontrol(TVL_SOURCE_DIR "/fonts/utf8");
    // The file adds no mapping, just its leading freeze; all it changes is the mode.
    EXPECT_EQ(commands(), (std::vector<Node>{kFreeze}));
    EXPECT_EQ(multibyte, MULTIBYTE_UTF8);
}

// ---- The mapping index against the command list ----
// handlemapping looks codes up in an index built from the command list. The
// reference walks the list itself: at each mapping whose range holds the
// code, add its offset and pass over the rest of the stage. Random lists,
// read from control files and made by hand, must map every code alike.

inchr walkmapping(inchr c)
{
    const comnode *cm = commandlist;
    while (cm != nullptr) {
        if (cm->thecommand != 0 && cm->rangelo <= c && c <= cm->rangehi) {
            c = (inchr)((uint64_t)c + (uint64_t)cm->offset);
            while (cm->next != nullptr && cm->next->thecommand != 0)
                cm = cm->next;
        }
        cm = cm->next;
    }
    return c;
}

// Codes worth asking about: every code near the ranges' ends, a stretch of
// small codes, and the ends of the 32- and 64-bit ranges.
std::vector<inchr> probes(void)
{
    std::vector<inchr> codes = {INT64_MIN, INT64_MIN + 1, INT32_MIN, (inchr)INT32_MIN - 1,
                                INT32_MAX, (inchr)INT32_MAX + 1, INT64_MAX - 1, INT64_MAX};
    for (inchr c = -40; c <= 160; c++)
        codes.push_back(c);
    for (const comnode *cm = commandlist; cm != nullptr; cm = cm->next)
        if (cm->thecommand != 0)
            for (inchr end : {cm->rangelo, cm->rangehi})
                for (inchr d : {-1, 0, 1})
                    codes.push_back((inchr)((uint64_t)end + (uint64_t)d));
    return codes;
}

void expectsamemapping(void)
{
    for (inchr c : probes()) {
        inchr want = walkmapping(c);
        inchr got = handlemapping(c);
        if (got != want) {
            ADD_FAILURE() << "code " << c << ": " << got << ", the list says " << want;
            return;
        }
    }
}

// A character of a 't' line: mostly small codes as bytes or escapes, so
// that ranges overlap, now and then a large one.
std::string randomchar(std::mt19937 &rng)
{
    switch (rng() % 6) {
    case 0:
        return "\\" + std::to_string((int)(rng() % 60) - 20);
    case 1:
        return "\\x" + std::to_string(rng() % 9) + std::to_string(rng() % 10);
    case 2:
        return "\\" + std::to_string((int64_t)(rng() % 4294967296u) - 2147483648);
    default:
        return std::string(1, (char)(' ' + 1 + rng() % 94 % 60));
    }
}

std::string randomcontrol(std::mt19937 &rng)
{
    std::string file;
    int lines = (int)(rng() % 40);
    for (int i = 0; i < lines; i++) {
        switch (rng() % 8) {
        case 0:
            file += "f\n";
            break;
        case 1:
            file += std::to_string((int)(rng() % 80) - 10) + " " + std::to_string((int)(rng() % 200) - 50) + "\n";
            break;
        case 2:
            file += "# a comment\n";
            break;
        default:
            file += "t " + randomchar(rng) + (rng() % 3 ? "-" + randomchar(rng) : "") + " " + randomchar(rng) + "\n";
            break;
        }
    }
    return file;
}

TEST_F(ControlFiles, IndexMapsAsTheListFromFiles)
{
    for (unsigned seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        resetengine();
        fontdirname = dir.c_str();
        int files = 1 + (int)(rng() % 3);
        for (int f = 0; f < files; f++) {
            std::string file = randomcontrol(rng);
            SCOPED_TRACE(file);
            readone(file);
            // Asked between files too: the index follows the list as it grows.
            expectsamemapping();
        }
    }
}

// 64-bit ends that no control file can write, reversed ranges, offsets that
// wrap, and any nonzero command taken for a mapping.
TEST_F(ControlFiles, IndexMapsAsTheListMadeByHand)
{
    const inchr ends[] = {INT64_MIN, INT64_MIN + 1, -2, -1, 0, 1, 2, 5, 7, 100, INT64_MAX - 1, INT64_MAX};
    const inchr offsets[] = {0, 1, -1, 3, -7, INT64_MAX, INT64_MIN, 100};
    for (unsigned seed = 1; seed <= 300; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        resetengine();
        int n = (int)(rng() % 30);
        for (int i = 0; i < n; i++) {
            comnode *cm = (comnode *)malloc(sizeof(comnode));
            int kind = (int)(rng() % 6);
            cm->thecommand = kind == 0 ? 0 : kind == 1 ? 2 : 1;
            cm->rangelo = ends[rng() % (sizeof ends / sizeof ends[0])];
            cm->rangehi = ends[rng() % (sizeof ends / sizeof ends[0])];
            cm->offset = offsets[rng() % (sizeof offsets / sizeof offsets[0])];
            cm->next = nullptr;
            *commandlistend = cm;
            commandlistend = &cm->next;
        }
        // Nodes linked by hand at addresses an earlier list may have had.
        resetmappingindex();
        expectsamemapping();
    }
}

TEST_F(ControlFiles, IndexFollowsTheListItDescribes)
{
    readone("t a b\n");
    EXPECT_EQ(handlemapping('a'), 'b');
    // Another file is appended: a later stage.
    control("next", "t b c\n");
    readcontrol("next");
    EXPECT_EQ(handlemapping('a'), 'c');
    // Released as a host that renders many times releases it, and read anew.
    tvl_release();
    EXPECT_EQ(handlemapping('a'), 'a');
    readone("t a z\n");
    EXPECT_EQ(handlemapping('a'), 'z');
    // A list of the host's own in place of the one read.
    static comnode mine[] = {{1, 'a', 'a', 2, nullptr}};
    comnode *read = commandlist;
    commandlist = mine;
    EXPECT_EQ(handlemapping('a'), 'c');
    commandlist = read;
    EXPECT_EQ(handlemapping('a'), 'z');
}

// A font of one row in which every glyph is its own character, so the
// banner shows exactly the codes that reached it.
std::string plainfont()
{
    // One row per glyph and no comment lines, so the glyphs start right after the header.
    std::string font = "tvg2a$ 1 1 3 -1 0\n";
    for (int c = 32; c <= 126; c++)
        font += std::string(1, (char)c) + (c == '@' ? "#" : "@") + "\n";
    for (int i = 0; i < 7; i++)
        font += "@\n";
    return font;
}

std::string render(const char *text)
{
    // The font named by fontname is loaded before the line buffers are set up, and both come
    // before any text.
    readfont();
    linealloc();
    testing::internal::CaptureStdout();
    tvl_puts(text);
    // The last line has no line end of its own, so the flush has to bring it out before the
    // capture is read.
    tvl_flush();
    return testing::internal::GetCapturedStdout();
}

TEST_F(ControlFiles, BannerRendersThroughTheMapping)
{
    std::string fontpath = dir + "/plain.tvg";
    writefile(fontpath, plainfont());
    files.push_back(fontpath);

    fontname = "plain";
    EXPECT_EQ(render("Hi, tvl 2!"), "Hi, tvl 2!\n");

    resetengine();
    fontdirname = dir.c_str();
    fontname = "plain";
    addcontrolfile(TVL_SOURCE_DIR "/fonts/upper");
    // A second file is a later stage: it sees the capitals of the first.
    control("digits", "t I a\nt 0-9 A\n");
    addcontrolfile("digits");
    readcontrolfiles();
    EXPECT_EQ(render("Hi, tvl 2!"), "Ha, TVL C!\n");
}

TEST(ControlDeathTest, MissingFileIsFatal)
{
    // There is no fixture here, so the test resets the engine itself.
    resetengine();
    fontdirname = "/nonexistent-dir";
    // The call ends the process, so googletest runs it in a child. The pattern is anchored at both
    // ends, so the message has to be the whole error output.
    EXPECT_EXIT(readcontrol("nosuchfile"), testing::ExitedWithCode(1),
                "^control_test: nosuchfile: Unable to open control file\n$");
}

}  // namespace
