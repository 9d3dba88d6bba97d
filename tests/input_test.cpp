// input_test.cpp: the input decoder. Byte sequences are served through
// standard input, reopened on a temporary file for each case, so that every
// byte value and the end of input can be fed. The command-line words are
// read in a child process each time, because the word reader is used up
// for good once the last word is read.
#include "TVLlib.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// This is an array and not a string literal because argv elements are char *, which must not point
// at constant text.
char progname[] = "input_test";
char *progargv[] = {progname, nullptr};

// Default decoding state for mode, with nothing pushed back and input
// from standard input.
void resetdecoder(int mode)
{
    tvl_init(1, progargv);
    resetdecoding();
    multibyte = mode;
    cmdinput = 0;
}

// Makes standard input yield exactly these bytes, then the end of input.
void feedstdin(const std::string &bytes)
{
    std::string path = testing::TempDir() + "tvl_input_XXXXXX";
    // mkstemp overwrites the XXXXXX in place, so it needs a writable, null-terminated copy of the
    // path.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    // Reopening discards bytes still buffered from the previous case and clears the end-of-file
    // state. Only the stream changes, so the decoder's own variables survive, which the HZ test
    // relies on when it feeds twice.
    ASSERT_NE(freopen(name.data(), "rb", stdin), nullptr);
    // The open stream keeps the file's contents readable after its name is gone, so no temporary
    // file is left behind, even when a later expectation fails.
    unlink(name.data());
}

std::vector<inchr> readcodes(size_t count)
{
    // Reads exactly count codes and does not stop at -1, so a list ending in -1, -1 also checks
    // that the end of input is reported again.
    std::vector<inchr> codes;
    for (size_t i = 0; i < count; i++)
        codes.push_back(getinchr());
    return codes;
}

struct DecodeCase {
    const char *what;
    // A std::string can hold a NUL, but conversion from a plain literal stops at the first one.
    // Cases with a NUL therefore pass the length, as in std::string("\0A", 2).
    std::string bytes;
    std::vector<inchr> want;  // codes in order; a final -1 checks the end
};

void rundecodecases(int mode, const std::vector<DecodeCase> &cases)
{
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the default state, so a designation or shift made by one row
        // cannot affect the next.
        resetdecoder(mode);
        feedstdin(c.bytes);
        EXPECT_EQ(readcodes(c.want.size()), c.want);
    }
}

// A macro, so that it joins with neighbouring literals. Keeping it a separate literal also ends
// the hex escape: "\x1B" "B" is two bytes, while "\x1BB" would be read as one escape. Splits such
// as "\x0E" "AA" below have the same reason.
#define ESC "\x1B"

// A decoder left inside an HZ section with a code pushed back and every set
// changed decodes, after resetdecoding, as a fresh process does.
TEST(Decoding, ResetGivesTheDecodingOfAFreshProcess)
{
    resetdecoder(MULTIBYTE_HZ);
    feedstdin("~{\x3b\x3a");
    EXPECT_NE(getinchr(), -1);
    ungetinchr('x');
    gn[0] = 0x420000;
    gn[2] = 7;
    gndbl[3] = 1;
    gl = 2;
    gr = 3;
    resetdecoding();
    EXPECT_EQ(multibyte, MULTIBYTE_ISO2022);
    EXPECT_EQ(getinchr_flag, 0);
    EXPECT_EQ(hzmode, 0);
    for (int n = 0; n < 4; n++) {
        EXPECT_EQ(gn[n], n == 1 ? 0x80 : 0) << "gn[" << n << "]";
        EXPECT_EQ(gndbl[n], 0) << "gndbl[" << n << "]";
    }
    EXPECT_EQ(gl, 0);
    EXPECT_EQ(gr, 1);
    feedstdin("a\xe9");
    EXPECT_EQ(readcodes(3), (std::vector<inchr>{'a', 0xe9, -1}));
}

TEST(Iso2022, DecodesShiftsDesignationsAndControls)
{
    // A designated code carries the final byte F above bit 16: ESC ( J then 'A' gives 0x4A0041,
    // since 'J' is 0x4A. Two-byte sets put both bytes below it, so ESC $ B with 30 21 gives
    // 0x423021. For a 96 set the high bit stays: ESC - B with E9 gives 0x4200E9. An ESC pair that
    // is not recognised becomes 0x100 plus the byte, so ESC A is 0x141.
    rundecodecases(MULTIBYTE_ISO2022, {
        {"default: ASCII in GL, Latin-1 in GR", "A\xE9", {0x41, 0xE9, -1}},
        {"SO invokes G1 into GL until SI", "\x0E" "AA\x0F" "A", {0xC1, 0xC1, 0x41, -1}},
        {"ESC ( J designates G0 and stays", ESC "(JAA", {0x4A0041, 0x4A0041, -1}},
        {"ESC ( B gives ASCII back", ESC "(JA" ESC "(BA", {0x4A0041, 0x41, -1}},
        {"ESC ) F into G1, seen after SO", ESC ")I\x0E" "A", {0x490041, -1}},
        {"ESC - B: 96 set into G1", ESC "-B\xE9", {0x4200E9, -1}},
        {"ESC - A is the upper half of Latin-1", ESC "-J" ESC "-A\xE9", {0xE9, -1}},
        {"ESC . F into G2, ESC } invokes it", ESC ".F" ESC "}\xE9", {0x4600E9, -1}},
        {"ESC ~ puts G1 back into GR", ESC ".F" ESC "}\xE9" ESC "~\xE9", {0x4600E9, 0xE9, -1}},
        {"ESC / F into G3, ESC | invokes it", ESC "/D" ESC "|\xE9", {0x4400E9, -1}},
        {"ESC * F into G2, ESC n invokes it in GL", ESC "*I" ESC "nAA", {0x490041, 0x490041, -1}},
        {"ESC + F into G3, ESC o invokes it in GL", ESC "+C" ESC "oA", {0x430041, -1}},
        {"ESC $ B: 94x94 set into G0", ESC "$B\x30\x21", {0x423021, -1}},
        {"ESC $ ( F into G0", ESC "$(D\x30\x21", {0x443021, -1}},
        {"ESC $ ) F into G1, read in GR with its high bit",
         ESC "$)C\xB0\xA1", {0x43B0A1, -1}},
        {"ESC $ * F into G2 via SS2", ESC "$*E\x8E\x30\x21", {0x453021, -1}},
        {"ESC $ + F into G3 via ESC O", ESC "$+G" ESC "O\x30\x21", {0x473021, -1}},
        {"two-byte second byte taken unmasked", ESC "$B\x30\xA1", {0x4230A1, -1}},
        {"ESC $ @: any other F designates G0", ESC "$@\x30\x21", {0x403021, -1}},
        {"ESC with a byte not in the table", ESC "A", {0x141, -1}},
        {"ESC , is no designation", ESC ",X", {0x12C, 'X', -1}},
        {"controls and DEL come through", "\n \x7F\x85\x9F", {0x0A, 0x20, 0x7F, 0x85, 0x9F, -1}},
        {"NUL comes through", std::string("\0A", 2), {0, 0x41, -1}},
    });
}

TEST(Iso2022, SingleShiftsLastOneCharacter)
{
    // A single shift covers bytes with and without the high bit: after SS2, B1 is read from G2 as
    // 0x490031, and the next 'A' and E9 use the old sets again. Only the shift is temporary. In
    // "\x8E" ESC "(JAA" the first 'A' still comes from G2, giving 0x41, while the second sees the
    // new G0 and gives 0x4A0041.
    rundecodecases(MULTIBYTE_ISO2022, {
        {"SS2 with G2 designated", ESC "*I\x8E\xB1" "A\xE9", {0x490031, 0x41, 0xE9, -1}},
        {"SS3 and ESC O", ESC "+C\x8F" "A" ESC "OAA", {0x430041, 0x430041, 0x41, -1}},
        {"ESC N is SS2", ESC "*I" ESC "NAA", {0x490041, 0x41, -1}},
        {"a locking shift inside is undone", ESC "*I\x8E\x0E" "AA", {0xC1, 0x41, -1}},
        {"designations inside persist", "\x8E" ESC "(JAA", {0x41, 0x4A0041, -1}},
        {"a second single shift picks the set", ESC "*I" ESC "+C\x8E\x8F" "AA",
         {0x430041, 0x41, -1}},
        {"SS2 at the end", "\x8E", {-1, -1}},
    });
    // The shift states around the shifted character are those from before.
    resetdecoder(MULTIBYTE_ISO2022);
    // Values other than the defaults 0 and 1 tell restoring the earlier state apart from merely
    // resetting it.
    gl = 1;
    gr = 3;
    feedstdin(ESC "*I\x8E" "A");
    EXPECT_EQ(getinchr(), 0x490041);
    EXPECT_EQ(gl, 1);
    EXPECT_EQ(gr, 3);
    resetdecoder(MULTIBYTE_ISO2022);
    // The restore must also happen when the input ends before the shifted character arrives.
    feedstdin("\x8E");
    EXPECT_EQ(getinchr(), -1);
    EXPECT_EQ(gl, 0);
    EXPECT_EQ(gr, 1);
}

TEST(Iso2022, CutOffSequences)
{
    // The end of input takes part in the arithmetic as -1. ESC at the end is 0x100 - 1 = 0xFF,
    // which is then composed like a byte in GR: after ESC - B it becomes 0x4200FF. Where a
    // character or designation lacks its last byte, the result is -1 instead.
    rundecodecases(MULTIBYTE_ISO2022, {
        {"ESC at the end folds to 0xFF", ESC, {0xFF, -1}},
        {"ESC at the end is composed as 0xFF", ESC "-B" ESC, {0x4200FF, -1}},
        {"ESC $ at the end is 0x1FF", ESC "$", {0x1FF, -1}},
        {"two-byte character without its second byte", ESC "$B\x30", {-1, -1}},
        {"designation without its final byte", ESC "(", {-1, -1}},
    });
    resetdecoder(MULTIBYTE_ISO2022);
    feedstdin(ESC "(");
    EXPECT_EQ(getinchr(), -1);
    // The missing final byte is stored as if it were F: -1 * 65536 = -65536. The cut-off
    // designation thus still changes G0, and gndbl tells the one-byte form from the ESC $ form.
    EXPECT_EQ(gn[0], -65536);
    EXPECT_EQ(gndbl[0], 0);
    resetdecoder(MULTIBYTE_ISO2022);
    feedstdin(ESC "$(");
    EXPECT_EQ(getinchr(), -1);
    EXPECT_EQ(gn[0], -65536);
    EXPECT_EQ(gndbl[0], 1);
}

// A control file can store any value in gl or gr; only their low two bits
// choose the set.
TEST(Iso2022, OutOfRangeSetNumbersUseTheirLowTwoBits)
{
    struct RangeCase { const char *what; int gl, gr; std::string bytes; inchr want; };
    // Masking with 3 gives the set: 5 and 17 give 1, 6 gives 2, and -49 gives 3 in two's
    // complement. A remainder would not do, because -49 % 4 is -1 in C++ and would index before
    // the array. The values 17 and -49 are 'A' - '0' and -1 - '0'.
    const RangeCase cases[] = {
        {"gl 5 is G1", 5, 1, "A", 0xC1},
        {"gl -49 ('gL' at the end) is G3", -49, 1, "A", 0x430041},
        {"gl 17 ('gLA') is G1", 17, 1, "A", 0xC1},
        {"gr 6 is G2", 0, 6, "\xE9", 0x490069},
        {"gr -49 is G3", 0, -49, "\xE9", 0x430069},
        {"gr 4 is G0", 0, 4, "\xE9", 0x69},
        {"gr -2147483648 is G0", 0, INT32_MIN, "\xE9", 0x69},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.what);
        resetdecoder(MULTIBYTE_ISO2022);
        // G2 and G3 get distinct bases, so the resulting code shows which set was chosen: E9
        // through G2 is 0x490000 + 0x69 = 0x490069.
        gn[2] = 0x490000;
        gn[3] = 0x430000;
        gl = c.gl;
        gr = c.gr;
        feedstdin(c.bytes);
        EXPECT_EQ(getinchr(), c.want);
        EXPECT_EQ(gl, c.gl);  // the stored values stay as they are
        EXPECT_EQ(gr, c.gr);
    }
    // A two-byte set reached that way is read whole.
    resetdecoder(MULTIBYTE_ISO2022);
    // 9 & 3 is 1, so both the base and the two-byte flag must be looked up with the masked number.
    // Using the raw 9 for either would miss the flag set here or read outside the array.
    gn[1] = 0x420000;
    gndbl[1] = 1;
    gl = 9;
    feedstdin("\x30\x21");
    EXPECT_EQ(getinchr(), 0x423021);
}

TEST(Utf8Input, DecodesSequencesOfEveryLength)
{
    // Each lead byte supplies the top bits and each continuation byte six more: C3 A9 is 3 * 64 +
    // 0x29 = 0xE9. The limits row holds the smallest and largest code of each length, and D7FF and
    // E000 are the neighbours of the excluded surrogate range.
    rundecodecases(MULTIBYTE_UTF8, {
        {"ASCII", "A", {0x41, -1}},
        {"NUL", std::string("\0", 1), {0, -1}},
        {"two bytes", "\xC3\xA9", {0xE9, -1}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC, -1}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600, -1}},
        {"the limits of each length", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
                                      "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, -1}},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000, -1}},
    });
}

// An invalid or cut-off sequence is one replacement code (0), and decoding
// resumes at the first byte that is not a continuation byte, so nothing
// after it is lost.
TEST(Utf8Input, InvalidSequenceIsOneReplacementAndLosesNothing)
{
    // Rejection depends on the value as well as the form: C0 AF would give 0x2F, which fits in one
    // byte, ED A0 80 would give D800, and F4 90 80 80 would give 0x110000. A run of stray
    // continuation bytes yields a single 0, while FE FF yields two, because FF is not a
    // continuation byte. The first row stops before the end of its input, so it has no final -1.
    rundecodecases(MULTIBYTE_UTF8, {
        {"lead byte before a newline", "caf\xE9\nHello", {'c', 'a', 'f', 0, '\n', 'H', 'e'}},
        {"overlong slash", "\xC0\xAF" "A", {0, 'A', -1}},
        {"overlong NUL", "\xC0\x80", {0, -1}},
        {"overlong three bytes", "\xE0\x80\xAF" "A", {0, 'A', -1}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF" "A", {0, 'A', -1}},
        {"surrogate", "\xED\xA0\x80" "A", {0, 'A', -1}},
        {"last surrogate", "\xED\xBF\xBF", {0, -1}},
        {"above U+10FFFF", "\xF4\x90\x80\x80" "A", {0, 'A', -1}},
        {"lead F5", "\xF5\x80\x80\x80" "A", {0, 'A', -1}},
        {"five-byte form", "\xF8\x88\x80\x80\x80" "A", {0, 'A', -1}},
        {"six-byte form", "\xFC\x84\x80\x80\x80\x80", {0, -1}},
        {"continuation not continuing", "\xC3\x41", {0, 0x41, -1}},
        {"cut by another lead", "\xE2\x82\xC3\xA9", {0, 0xE9, -1}},
        {"lone continuation bytes", "\x80\xBF\x80" "A", {0, 0x41, -1}},
        {"continuation after a valid code", "\xC3\xA9\xA9" "A", {0xE9, 0, 'A', -1}},
        {"0xFE and 0xFF", "\xFE\xFF", {0, 0, -1}},
        {"two bytes, one missing", "\xC3", {0, -1}},
        {"three bytes, one missing", "\xE2\x82", {0, -1}},
        {"four bytes, three missing", "\xF0", {0, -1, -1}},
    });
}

TEST(HzInput, SwitchesBetweenOneAndTwoByteMode)
{
    // In a two-byte section the codes are first * 256 + second: ";:" is 0x3B3A. The tilde is
    // special there only as the first byte of a pair, so "~~" is 0x7E7E and the following "~}"
    // closes the section. When the second byte is missing, the end's -1 is added: 0x3B00 - 1 =
    // 0x3AFF.
    rundecodecases(MULTIBYTE_HZ, {
        {"two-byte section", "~{;:~}A", {0x3B3A, 0x41, -1}},
        {"two tildes are a tilde", "~~A", {126, 0x41, -1}},
        {"tilde and newline vanish", "~\nA", {0x41, -1}},
        {"tilde and any other byte vanish", "~xA", {0x41, -1}},
        {"plain bytes", "ab\xE9", {'a', 'b', 0xE9, -1}},
        {"section persists across calls", "~{;:<>", {0x3B3A, 0x3C3E, -1}},
        {"tildes in two-byte mode pair up", "~{~~~}", {0x7E7E, -1}},
        {"empty section", "~{~}~{~}A", {0x41, -1}},
        {"tilde at the end", "~", {-1, -1}},
        {"two-byte code cut off", "~{;", {0x3AFF, -1}},
    });
    resetdecoder(MULTIBYTE_HZ);
    feedstdin("~{;:");
    EXPECT_EQ(getinchr(), 0x3B3A);
    EXPECT_EQ(hzmode, 1);  // still inside the section
    // There is no resetdecoder here, so "<>" decodes as a pair only because hzmode outlives the
    // reopened stream. The closing "~}" is consumed by the read that then returns -1, which is why
    // hzmode is checked after it.
    feedstdin("<>~}");
    EXPECT_EQ(getinchr(), 0x3C3E);
    EXPECT_EQ(getinchr(), -1);
    EXPECT_EQ(hzmode, 0);
}

TEST(DoubleByteInput, LeadBytesTakeASecondByte)
{
    // The rows probe the edges of the two lead ranges, 80 to 9F and E0 to EF; A0, DF and F0 lie
    // just outside and stand alone. Any second byte is accepted, even FF. A missing one counts as
    // -1, so 9F alone gives 0x9F00 - 1 = 0x9EFF.
    const std::vector<DecodeCase> cases = {
        {"lead 0x82", "\x82\xA0", {0x82A0, -1}},
        {"lead 0x80 and 0x9F", "\x80" "A\x9F\x40", {0x8041, 0x9F40, -1}},
        {"lead 0xE0 and 0xEF", "\xE0\x41\xEF\xFF", {0xE041, 0xEFFF, -1}},
        {"0xA0 stands alone", "\xA0", {0xA0, -1}},
        {"0xF0 stands alone", "\xF0", {0xF0, -1}},
        {"0xDF stands alone", "\xDF", {0xDF, -1}},
        {"ASCII", "Az", {'A', 'z', -1}},
        {"second byte missing", "\x9F", {0x9EFF, -1}},
    };
    rundecodecases(MULTIBYTE_DOUBLEBYTE, cases);
    rundecodecases(MULTIBYTE_DOUBLEBYTE_J, cases);
}

TEST(GetInchr, UnknownModeGivesOneTwentyEightAndReadsNothing)
{
    for (int mode : {5, 7, -1, INT32_MAX}) {
        SCOPED_TRACE(mode);
        resetdecoder(mode);
        feedstdin("A");
        EXPECT_EQ(getinchr(), 128);
        EXPECT_EQ(getinchr(), 128);
        // Switching to a known mode on the same stream proves that the two calls above consumed
        // nothing: 'A' is still the next byte.
        multibyte = MULTIBYTE_ISO2022;
        EXPECT_EQ(getinchr(), 'A');
    }
}

// A code 0 that stands for bytes that could not be decoded stays one when
// it is pushed back; a decoded code after it is not.
TEST(GetInchr, PushBackKeepsWhetherTheCodeWasAReplacement)
{
    resetdecoder(MULTIBYTE_UTF8);
    feedstdin("\xff" "A");
    EXPECT_EQ(getinchr(), 0);
    // A real NUL also decodes to 0, so inchrreplaced is the only thing that distinguishes a
    // replacement from it.
    EXPECT_EQ(inchrreplaced, 1);
    // ungetinchr is given only the code, so the replacement mark has to survive the push-back by
    // itself and be reported again with the second 0.
    ungetinchr(0);
    EXPECT_EQ(getinchr(), 0);
    EXPECT_EQ(inchrreplaced, 1);
    EXPECT_EQ(getinchr(), 'A');
    EXPECT_EQ(inchrreplaced, 0);
    ungetinchr('A');
    EXPECT_EQ(getinchr(), 'A');
    EXPECT_EQ(inchrreplaced, 0);
}

TEST(GetInchr, PushBackWorksInEveryMode)
{
    // The last entry, 7, is an unknown mode. It must still return a pushed-back code, so the
    // push-back has to be looked at before the mode.
    const int modes[] = {MULTIBYTE_ISO2022, MULTIBYTE_DOUBLEBYTE, MULTIBYTE_UTF8, MULTIBYTE_HZ,
                         MULTIBYTE_DOUBLEBYTE_J, 7};
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        resetdecoder(mode);
        feedstdin("AB");
        inchr first = getinchr();
        // 0x20AC cannot come from "AB" in any of these modes, so receiving it shows that it came
        // from the push-back. Reading 'B' afterwards shows that the stream position was not
        // disturbed.
        EXPECT_EQ(ungetinchr(0x20AC), 0x20AC);
        EXPECT_EQ(getinchr(), 0x20AC);
        EXPECT_EQ(getinchr_flag, 0);
        inchr second = getinchr();
        if (mode == 7) {
            EXPECT_EQ(first, 128);
            EXPECT_EQ(second, 128);
        } else {
            EXPECT_EQ(first, 'A');
            EXPECT_EQ(second, 'B');
        }
        // A second push-back replaces the first; the end of input too can
        // be pushed back.
        ungetinchr(1);
        // Since -1 is itself a valid pushed-back value, it cannot mean "nothing pushed back"; the
        // separate getinchr_flag does that.
        ungetinchr(-1);
        EXPECT_EQ(getinchr(), -1);
        // This call reads the stream again, which is at its end, while the unknown mode never
        // looks at it and gives 128.
        EXPECT_EQ(getinchr(), mode == 7 ? 128 : -1);
    }
}

TEST(Agetchar, ReadsStandardInputBytes)
{
    resetdecoder(MULTIBYTE_ISO2022);
    // Bytes must come back as 0 to 255: a sign-extended FF would be -1 and look like the end of
    // input. The length 4 keeps the leading NUL.
    feedstdin(std::string("\0\xFF\x80" "a", 4));
    EXPECT_EQ(Agetchar(), 0);
    EXPECT_EQ(Agetchar(), 255);
    EXPECT_EQ(Agetchar(), 128);
    EXPECT_EQ(Agetchar(), 'a');
    EXPECT_EQ(Agetchar(), -1);
    EXPECT_EQ(Agetchar(), -1);
}

// ---- the command-line words, each case in a child process ----

// Sets up the words as the arguments after the program name, reads count
// codes in mode and lists them with the final optind: "97 98 ... ; optind".
std::string codesfromwords(std::vector<const char *> words, int mode, int count)
{
    // Static because callers go on reading after this function returns, and the reader may still
    // use this array. The words themselves are string literals and live long enough.
    static std::vector<char *> argv;
    argv.assign(1, progname);
    for (const char *w : words)
        argv.push_back(const_cast<char *>(w));
    // argv is null-terminated by convention; the count passed to tvl_init below leaves this entry
    // out.
    argv.push_back(nullptr);
    resetdecoder(mode);
    // Must follow resetdecoder, which calls tvl_init with the bare program name.
    tvl_init((int)argv.size() - 1, argv.data());
    cmdinput = 1;
    optind = 1;
    std::string out;
    for (int i = 0; i < count; i++)
        out += std::to_string(getinchr()) + " ";
    return out + "; " + std::to_string(optind);
}

// Runs what in a child and matches its listing exactly.
#define EXPECT_CHILD_LISTS(what, want)                                       \
    EXPECT_EXIT(                                                             \
        {                                                                    \
            fprintf(stderr, "<%s>", std::string(what).c_str());              \
            exit(0);                                                         \
        },                                                                   \
        testing::ExitedWithCode(0), "<" want ">")

// googletest runs suites whose names end in DeathTest before the others. The macro evaluates its
// expression inside the child, so the parent's word reader is never used up. The listing goes to
// stderr because that is what EXPECT_EXIT matches, and the angle brackets stop a partial match
// from passing.
TEST(AgetcharWordsDeathTest, WordsJoinedByBlanksEmptyWordIsNewline)
{
    // After "ab" comes a blank (32); the empty word then gives a newline (10) with no blank after
    // it, and "c" follows. An empty last word adds nothing: {"a", ""} gives 97 32 and then the
    // end.
    EXPECT_CHILD_LISTS(codesfromwords({"ab", "", "c"}, MULTIBYTE_ISO2022, 8),
                       "97 98 32 10 99 -1 -1 -1 ; 4");
    EXPECT_CHILD_LISTS(codesfromwords({"a", ""}, MULTIBYTE_ISO2022, 3), "97 32 -1 ; 3");
    EXPECT_CHILD_LISTS(codesfromwords({"", "", "x"}, MULTIBYTE_ISO2022, 4), "10 10 120 -1 ; 4");
    EXPECT_CHILD_LISTS(codesfromwords({}, MULTIBYTE_ISO2022, 2), "-1 -1 ; 1");
    // optind moves past each word as its end is read.
    EXPECT_CHILD_LISTS(codesfromwords({"ab", "c"}, MULTIBYTE_ISO2022, 2), "97 98 ; 1");
    // The third read returns the separator, and that is the read which finds the end of "ab" and
    // moves optind from 1 to 2.
    EXPECT_CHILD_LISTS(codesfromwords({"ab", "c"}, MULTIBYTE_ISO2022, 3), "97 98 32 ; 2");
}

TEST(AgetcharWordsDeathTest, UsedUpWordsStayUsedUp)
{
    // The listing is built before optind is rewound, so it shows 2. The two Agetchar calls are
    // arguments of one call and may run in either order, which does not matter as both give -1.
    EXPECT_EXIT(
        {
            std::string first = codesfromwords({"a"}, MULTIBYTE_ISO2022, 2);
            optind = 1;  // rewinding the parser does not bring them back
            fprintf(stderr, "<%s %d %d>", first.c_str(), Agetchar(), Agetchar());
            exit(0);
        },
        testing::ExitedWithCode(0), "<97 -1 ; 2 -1 -1>");
}

TEST(AgetcharWordsDeathTest, WordsStartAtOptind)
{
    // A count of 0 only sets up the words. optind is moved to 2 before the first read, so "-x" is
    // skipped as if option parsing had taken it. The reads are separate statements because their
    // order matters here.
    EXPECT_EXIT(
        {
            codesfromwords({"-x", "hi"}, MULTIBYTE_ISO2022, 0);
            optind = 2;
            int h = Agetchar();
            int i = Agetchar();
            int end = Agetchar();
            fprintf(stderr, "<%d %d %d>", h, i, end);
            exit(0);
        },
        testing::ExitedWithCode(0), "<104 105 -1>");
}

TEST(AgetcharWordsDeathTest, DecodersReadWords)
{
    EXPECT_CHILD_LISTS(codesfromwords({"\xC3\xA9", "x"}, MULTIBYTE_UTF8, 4), "233 32 120 -1 ; 3");
    // A sequence cut by the word's end is one replacement code; the
    // separator and the next word follow it.
    EXPECT_CHILD_LISTS(codesfromwords({"\xC3", "x"}, MULTIBYTE_UTF8, 4), "0 32 120 -1 ; 3");
    // E9 expects continuation bytes but meets the separator, so it gives 0 and the blank is still
    // delivered. The empty word adds 10. optind ends at 3 because "Hello" is still being read.
    EXPECT_CHILD_LISTS(codesfromwords({"caf\xE9", "", "Hello"}, MULTIBYTE_UTF8, 7), "99 97 102 0 32 10 72 ; 3");
    EXPECT_CHILD_LISTS(codesfromwords({"\xC0\xAF"}, MULTIBYTE_UTF8, 2), "0 -1 ; 2");
    // SO in the first word stays in force for the second, so both letters are 0xC1 = 193, while
    // the separator remains 32.
    EXPECT_CHILD_LISTS(codesfromwords({"\x0E" "A", "A"}, MULTIBYTE_ISO2022, 4), "193 32 193 -1 ; 3");
    // The pair ";:" is 0x3B * 256 + 0x3A = 15162.
    EXPECT_CHILD_LISTS(codesfromwords({"~{;:~}A"}, MULTIBYTE_HZ, 3), "15162 65 -1 ; 2");
}

TEST(AgetcharWordsDeathTest, PushBackOverWords)
{
    // The helper reads only 'a', leaving optind at 1. 'b' is then read, pushed back and read again
    // as 98, and the next read gives the end: the push-back holds the decoded code and does not
    // rewind the words.
    EXPECT_EXIT(
        {
            std::string head = codesfromwords({"ab"}, MULTIBYTE_ISO2022, 1);
            ungetinchr(getinchr());
            std::string rest = std::to_string(getinchr());
            rest += " " + std::to_string(getinchr());
            fprintf(stderr, "<%s %s>", head.c_str(), rest.c_str());
            exit(0);
        },
        testing::ExitedWithCode(0), "<97 ; 1 98 -1>");
}

}  // namespace
