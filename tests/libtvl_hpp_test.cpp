// libtvl_hpp_test.cpp: the C++ header over libtvl. Its banners are tvl's
// for the same options, its failures tvl::error with the library's
// message and code, and its list of fonts the C listing's.
#include "process_fixture.h"
#include "tvl.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kFonts = std::string(TVL_SOURCE_DIR) + "/fonts";

// Runs the tvl program on text and returns what it printed, the reference that the library's
// banner must equal byte for byte. The options given here pin the font directory, colour and
// character set.
std::string tvlprints(const std::vector<std::string> &args, const std::string &text)
{
    std::vector<std::string> all = {"-d", kFonts, "--color=never", "--charset=unicode"};
    // The case's own words go last, so its --charset=ascii follows the --charset=unicode above and
    // is the one expected to count.
    all.insert(all.end(), args.begin(), args.end());
    std::string dir = testing::TempDir();
    Outcome out = runprogram(TVL_PROGRAM, all, dir, dir, text, "C.UTF-8");
    // ASSERT_EQ returns without a value, so it can't be used in a function that returns a string.
    // A failing run is recorded with its error output and the comparison still follows.
    EXPECT_EQ(out.status, 0) << out.err;
    return out.out;
}

TEST(LibtvlHpp, RendersWhatTvlPrints)
{
    const struct {
        const char *what;
        tvl::options options;
        std::vector<std::string> args;
        // A counted string, because the last case holds a NUL: 'a', NUL, the two bytes of one
        // UTF-8 letter and the newline make 5 bytes, while a plain literal would end after the
        // 'a'.
        std::string text;
    } cases[] = {
        {"defaults", tvl::options(), {}, "Hello\n"},
        {"font and width", tvl::options().font("small").width(30),
         {"-f", "small", "-w", "30"}, "words that wrap at thirty\n"},
        {"centred, right to left", tvl::options().center().right_to_left(), {"-c", "-R"}, "Back\n"},
        {"control file, kerning", tvl::options().controlfile("upper").layout(64),
         {"-C", "upper", "-m", "64"}, "kern\n"},
        {"svg with colours", tvl::options().format("svg").colors("fire"),
         {"--format=svg", "--colors=fire"}, "Svg\n"},
        {"a palette font as ASCII, trimmed", tvl::options().font("pixel-half").charset("ascii").trim(true),
         {"-f", "pixel-half", "--charset=ascii", "--trim"}, "Ab\n"},
        {"NUL and UTF-8 in the text", tvl::options(), {}, std::string("a\0\xc3\xa4\n", 5)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The table is const, so the font directory is set on a copy. It must be the one tvlprints
        // passes with -d, or the two sides could draw with different fonts.
        tvl::options o = c.options;
        o.fontdir(kFonts);
        EXPECT_EQ(tvl::render(c.text, o), tvlprints(c.args, c.text));
    }
}

TEST(LibtvlHpp, FailureIsAnErrorWithTheMessageAndCode)
{
    const struct {
        const char *what;
        tvl::options options;
        tvl_code code;
        std::string message;
    } cases[] = {
        {"missing font", tvl::options().font("nosuch"), TVL_FONT_NOT_FOUND,
         "nosuch: Unable to open font file"},
        {"missing control file", tvl::options().controlfile("nosuch"), TVL_CONTROLFILE_NOT_FOUND,
         "nosuch: Unable to open control file"},
        {"bad width", tvl::options().width(-1), TVL_BAD_VALUE, "width: not a valid number: -1"},
        {"bad format", tvl::options().format("pdf"), TVL_BAD_VALUE,
         "--format: unknown format 'pdf'; expected text, html, html-fragment or svg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            tvl::render("x", c.options);
            // Reached only when render returns normally; without it a missing exception would let
            // the case pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const tvl::error &e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A std::runtime_error for callers that catch those.
    EXPECT_THROW(tvl::render("x", tvl::options().font("")), std::runtime_error);
}

TEST(LibtvlHpp, FontsAreTheCListing)
{
    std::vector<tvl::font_info> fonts = tvl::fonts(kFonts);
    tvl_font_info *list;
    size_t count;
    ASSERT_EQ(tvl_list_fonts(kFonts.c_str(), &list, &count, nullptr, 0), TVL_OK);
    // The loop below indexes both lists with one counter, so a differing length has to end the
    // test here. Going by index also checks that the order is the same.
    ASSERT_EQ(fonts.size(), count);
    for (size_t i = 0; i < count; i++) {
        EXPECT_EQ(fonts[i].name, list[i].name);
        EXPECT_EQ(fonts[i].height, list[i].height);
        EXPECT_EQ(fonts[i].scripts, list[i].scripts);
        EXPECT_EQ(fonts[i].description, list[i].description);
    }
    // The entries of list are read until here, so it is freed only after the loop, with the count
    // the listing gave.
    tvl_free_fonts(list, count);
    EXPECT_FALSE(tvl::fonts().empty());  // the installed ones
    // A directory that can't be opened shares its code with a missing font; the message tells them
    // apart by the path and the system's error text.
    try {
        tvl::fonts(kFonts + "/none");
        ADD_FAILURE() << "no error";
    } catch (const tvl::error &e) {
        EXPECT_EQ(e.code(), TVL_FONT_NOT_FOUND);
        EXPECT_EQ(std::string(e.what()), kFonts + "/none: No such file or directory");
    }
}

}  // namespace
