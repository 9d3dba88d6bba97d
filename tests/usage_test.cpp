// usage_test.cpp: the usage text, the information queries and suffixcmp.
#include "TVLlib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Captures what the library prints and compares it with fixed text, then checks the suffix
// comparison against a table. Tests of printed text first call start(), which gives the library
// its program name; info() returns one query's output as a string, and lines() splits it where
// single lines matter. The same usage text must appear when asked for directly and at the end of
// query 0.
const char kUsage[] =
    "Usage: banner [ -cklnoprstvxDELNRSWX ] [ -d fontdirectory ]\n"
    "              [ -f fontfile ] [ -m smushmode ] [ -w outputwidth ]\n"
    "              [ -C controlfile ] [ -I infocode ] [ message ]\n";

// Writable arrays, since argv elements are plain char pointers. The directory part must not reach
// the output: "/usr/bin/banner" has to print as "banner".
char arg0[] = "/usr/bin/banner";
char *argvector[] = {arg0, nullptr};

// The library's state outlives a test, so each test that prints initialises it anew; one test
// below leaves the name "tvl" behind.
void start() { tvl_init(1, argvector); }

std::string info(int infonum)
{
    testing::internal::CaptureStdout();
    printinfo(infonum);
    // The capture works on the file descriptor, so text still held in stdio's buffer must be
    // written out before it is read back.
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t begin = 0;
    // "a\n\nb\n" gives "a", "" and "b". For "a\nb" the loop stops with begin at 2 while the size
    // is 3, which the check below reports.
    for (size_t nl; (nl = text.find('\n', begin)) != std::string::npos; begin = nl + 1)
        out.push_back(text.substr(begin, nl - begin));
    EXPECT_EQ(begin, text.size()) << "text does not end in a newline";
    return out;
}

TEST(Usage, ThreeLinesNamedAfterTheProgram)
{
    start();
    testing::internal::CaptureStderr();
    printusage(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kUsage);

    // A name without a directory is taken whole.
    char plain[] = "tvl";
    char *v[] = {plain, nullptr};
    tvl_init(1, v);
    testing::internal::CaptureStdout();
    printusage(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 11), "Usage: tvl ");
}

TEST(Info, AnswersQueriesOneToFiveFromTheSettings)
{
    start();
    struct Case { int query; const char *want; };
    const Case kDefaults[] = {
        {1, "20205\n"},
        {2, "fonts\n"},
        {3, "standard\n"},
        {4, "80\n"},
        {5, "tvg2\n"},
    };
    for (const Case &c : kDefaults) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(info(c.query), c.want);
    }

    // The queries must read these globals at the time of the call, with no new tvl_init in
    // between.
    fontdirname = "fonts/";
    fontname = "small";
    outputwidth = 132;
    EXPECT_EQ(info(2), "fonts/\n");
    EXPECT_EQ(info(3), "small\n");
    EXPECT_EQ(info(4), "132\n");
    outputwidth = -7;
    EXPECT_EQ(info(4), "-7\n");
}

TEST(Info, OtherQueriesPrintNothing)
{
    start();
    for (int query : {6, 7, 100, -1, -2, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(info(query), "");
    }
}

TEST(Info, QueryZeroIsTheTwelveLineBannerThenTheUsage)
{
    start();
    std::string out = info(0);
    std::vector<std::string> got = lines(out);
    // Twelve banner lines plus three of usage. This must stop the test, because the indexing below
    // would otherwise run past the vector.
    ASSERT_EQ(got.size(), 15u);

    EXPECT_NE(got[0].find("Tarvel"), std::string::npos);
    EXPECT_FALSE(got[1].empty());
    const std::string version = "Version: 2.2.5, date: 31 May 2012";
    // Guards the unsigned subtraction below, which would wrap for a shorter line.
    ASSERT_GE(got[2].size(), version.size());
    EXPECT_EQ(got[2].substr(got[2].size() - version.size()), version);
    for (int empty : {3, 6, 8, 11})
        EXPECT_EQ(got[empty], "") << "line " << empty + 1;
    EXPECT_FALSE(got[4].empty());
    EXPECT_FALSE(got[5].empty());
    EXPECT_NE(got[7].find("e-mail"), std::string::npos);
    EXPECT_FALSE(got[9].empty());
    ASSERT_FALSE(got[10].empty());
    EXPECT_EQ(got[10][0], '\t');
    EXPECT_GT(got[10].size(), 1u);

    // sizeof counts the terminating null, hence the minus one.
    EXPECT_EQ(out.substr(out.size() - (sizeof kUsage - 1)), kUsage);
}

TEST(Suffix, ComparesTheEndWithAsciiCaseFolded)
{
    struct Case { const char *name, *suffix; int want; };
    // The last two rows pair bytes that differ by 0x20, just as 'A' and 'a' do, so folding by that
    // bit alone would match them wrongly.
    const Case kCases[] = {
        {"standard.tvg", ".tvg", 1},
        {"STANDARD.TVG", ".tvg", 1},
        {"x.TvG", ".tVg", 1},
        {"tvg", ".tvg", 0},              // suffix longer than the name
        {".tvg", ".tvg", 1},             // the whole name
        {"standard.tvgz", ".tvg", 0},
        {"standard_tvg", ".tvg", 0},
        {"anything", "", 1},             // the empty suffix ends every name
        {"", "", 1},
        {"", ".tvg", 0},
        {"upper.tvc", ".tvg", 0},
        {"font.\xC4TVG", ".\xE4tvg", 0}, // only ASCII capitals fold
        {"font.@", ".`", 0},             // '@' and '`' are no case pair
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.suffix);
        EXPECT_EQ(suffixcmp(c.name, c.suffix), c.want);
    }
}

} // namespace
