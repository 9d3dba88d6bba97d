// demo_test.cpp: the demo program end to end, with its font plain and
// zipped, and a control file read through a zip archive.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine_fixture.h"
#include "process_fixture.h"

namespace {

const std::string kSource = TVL_SOURCE_DIR;

// A test decides which font the program can find through the working directory it gives demo();
// dir is a scratch directory of its own, removed afterwards.
class Demo : public testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "demo_test.XXXXXX";
        // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and
        // pattern holds the real name only after the call.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Outcome demo(const std::string &cwd, const std::vector<std::string> &args = {})
    {
        return runprogram(TVL_DEMO_PROGRAM, args, dir, cwd);
    }
};

TEST_F(Demo, PrintsTheBannerOfWorldOnly)
{
    const std::string golden = readfile(kSource + "/tests/golden/demo.txt");
    // An empty golden text would let a program that prints nothing pass.
    ASSERT_FALSE(golden.empty());
    for (const auto &args : {std::vector<std::string>{}, std::vector<std::string>{"-x", "Hello"}}) {
        Outcome r = demo(kSource, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, golden);
    }
}

TEST_F(Demo, MissingFontIsOneLineAndStatusOne)
{
    Outcome r = demo(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "TVLlib: small: Unable to open font file\n");
}

// With no fonts/ directory here, the program has to fall back to the bare file name.
TEST_F(Demo, FindsTheFontInTheWorkingDirectoryToo)
{
    writefile(dir + "/small.tvg", readfile(kSource + "/fonts/small.tvg"));
    Outcome r = demo(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, readfile(kSource + "/tests/golden/demo.txt"));
}

// The archive keeps the plain font's path and suffix, so only its content can show that it needs
// unzipping.
TEST_F(Demo, ZippedFontRendersLikeThePlainOne)
{
    ASSERT_EQ(mkdir((dir + "/fonts").c_str(), 0755), 0);
    writefile(dir + "/fonts/small.tvg", zipped("small.tvg", readfile(kSource + "/fonts/small.tvg")));
    Outcome r = demo(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, readfile(kSource + "/tests/golden/demo.txt"));
}

// The engine in this process, reading upper.tvc plain and zipped.
class ZippedControl : public EngineTest {};

// Settings are assigned after tvl_init, which would reset them. fontdirname keeps a pointer into
// fontdir, so the caller's string must stay alive while the engine uses it.
std::string renderwith(const std::string &fontdir, const char *control)
{
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    tvl_init(1, argv);
    smushmode = 0;
    fontdirname = fontdir.c_str();
    fontname = "small";
    addcontrolfile(control);
    readcontrolfiles();
    clearcfilelist();
    readfont();
    linealloc();
    std::string out = capture([] {
        tvl_putchar('\n');
        tvl_puts("zip");
        tvl_flush();
    });
    return out;
}

TEST_F(ZippedControl, MapsLikeThePlainOne)
{
    ::writefile(path("small.tvg"), readfile(kSource + "/fonts/small.tvg"));
    ::writefile(path("upper.tvc"), readfile(kSource + "/fonts/upper.tvc"));
    ::writefile(path("zupper.tvc"), zipped("upper.tvc", readfile(kSource + "/fonts/upper.tvc")));
    std::string plain = renderwith(dir, "upper");
    std::string zip = renderwith(dir, "zupper");
    EXPECT_EQ(zip, plain);
    // Two empty renderings would be equal too; this piece of a drawn glyph shows that something
    // was printed.
    EXPECT_NE(plain.find("|_"), std::string::npos);
}

} // namespace
