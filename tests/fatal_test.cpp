// fatal_test.cpp: the engine's fatal errors: one line on standard error,
// exit status 1. Death tests are slow, so they live together here.
#include "engine_fixture.h"

#include <sys/resource.h>

namespace {

class Fatal : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The threadsafe style starts the test binary again for each death test, so the code
        // before EXPECT_EXIT runs in the child as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// MatchesRegex has to match all of standard error, so a second line fails a case. Width is judged
// before the magic: "abcda$ 1 1 256" is wrong in both, yet only the width is reported.
TEST_F(Fatal, FontProblems)
{
    struct {
        const char *what, *file, *message;
    } cases[] = {
        {"foreign magic", "xvg2a$ 1 1 10 0 0\n", "banner: t: Not a Tarvel 2 font file\n"},
        {"four header values", "tvg2a$ 1 1 10\n", "banner: t: Not a Tarvel 2 font file\n"},
        {"empty file", "", "banner: t: Not a Tarvel 2 font file\n"},
        {"too wide", "tvg2a$ 1 1 256 0 0\n", "banner: t: character is too wide\n"},
        {"too wide beats a foreign magic", "abcda$ 1 1 256\n", "banner: t: character is too wide\n"},
        {"cut in its comments", "tvg2a$ 1 1 10 0 3\none\n", "banner: t: font file is truncated\n"},
        {"cut in a glyph", "tvg2a$ 2 1 10 0 0\n  @\n", "banner: t: font file is truncated\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.file;
        EXPECT_EXIT(loadfont(file), testing::ExitedWithCode(1), testing::MatchesRegex(c.message));
    }
}

// 255 is the widest value allowed, since 256 is refused above.
TEST_F(Fatal, WidestDeclaredRowIsAccepted)
{
    loadfont(makefont("tvg2a$ 1 1 255 0 0", 1, {}));
    EXPECT_EQ(charheight, 1);
}

void readmissingfont()
{
    static char name[] = "/opt/bin/prog";
    static char *argv[] = {name, nullptr};
    tvl_init(1, argv);
    fontdirname = "/nonexistent";
    fontname = "small";
    readfont();
}

void reademptyname()
{
    static char name[] = "/opt/bin/prog";
    static char *argv[] = {name, nullptr};
    tvl_init(1, argv);
    fontname = "";
    readfont();
}

// The anchors make the pattern cover the whole output; without them it could match any part.
TEST_F(Fatal, EmptyFontNameIsRefusedAsSuch)
{
    EXPECT_EXIT(reademptyname(), testing::ExitedWithCode(1), "^prog: font name is empty\n$");
}

TEST_F(Fatal, MissingFontNamesTheFontNotThePath)
{
    EXPECT_EXIT(readmissingfont(), testing::ExitedWithCode(1),
                "^prog: small: Unable to open font file\n$");
}

// Only '/' separates here: "dir/" leaves an empty name, while a name with a backslash stays whole.
TEST_F(Fatal, MynameIsTheBaseNameOfArgumentZero)
{
    struct {
        const char *arg0, *name;
    } cases[] = {{"/usr/local/bin/banner", "banner"}, {"banner", "banner"}, {"dir/", ""}, {"a\\b", "a\\b"}};
    for (const auto &c : cases) {
        std::string arg = c.arg0;
        char *argv[] = {&arg[0], nullptr};
        tvl_init(1, argv);
        EXPECT_STREQ(myname, c.name);
    }
    tvl_init(0, nullptr);
    EXPECT_STREQ(myname, "");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(__has_feature)
// Sanitizers reserve far more address space than the limit below, so the test is left out under
// them.
#define TVL_CAN_LIMIT_MEMORY 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer)
#define TVL_CAN_LIMIT_MEMORY 1
#endif
#endif

#ifdef TVL_CAN_LIMIT_MEMORY
// The limit is 256 MiB of address space, and 1 << 29 is 536870912 columns, so even one byte per
// column needs twice the limit. setrlimit binds the whole process, hard limit included, so this
// must run in a death test's child.
void allocbeyondlimit()
{
    struct rlimit lim = {256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &lim);
    outputwidth = 1 << 29;
    outlinelenlimit = outputwidth - 1;
    linealloc();
}

TEST_F(Fatal, OutOfMemory)
{
    loadfont(makefont("tvg2a$ 1 1 10 0 0", 1, {}));
    EXPECT_EXIT(allocbeyondlimit(), testing::ExitedWithCode(1), "^banner: Out of memory\n$");
}
#endif

} // namespace
