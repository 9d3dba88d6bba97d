// golden_test.cpp: every font we ship, rendered whole through the engine and
// compared byte for byte with a recording in tests/golden/, so that a change
// to a font or to the engine shows up as a readable diff and a reviewer can
// look at each font in the repository.
//
// Each font prints its 95 printable ASCII characters, a few per line, and
// then the seven extra letters (bytes 196 214 220 228 246 252 223), each line
// ended by a newline, at the default output width.
//
// Regenerating a recording after an intended change:
//   TVL_UPDATE_GOLDEN=1 ctest --test-dir <build> -R Golden
// rewrites tests/golden/<font>.txt in the source tree; review the diff before
// committing it. Without the variable, a mismatch leaves the actual output in
// <build>/tests/golden/<font>.txt.actual and names that file in the failure.
#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <string>

#include "TVLlib_internal.h"
#include "engine_fixture.h"
#include "golden_fixture.h"

namespace {

struct GoldenFont {
    const char *font;   // font name under fonts/, without ".tvg"
    const char *golden; // recording under tests/golden/
    int perline;        // printable characters per banner line
};

// perline is chosen per font so that a line fits the default width of 79
// columns; a line that wrapped would still be compared, but would be harder
// to read in the recording.
const GoldenFont kFonts[] = {
    {"small", "small.txt", 12},
    {"standard", "standard.txt", 12},
};

// Names the case in test listings by its font alone.
void PrintTo(const GoldenFont &g, std::ostream *os)
{
    *os << g.font;
}

// The whole character set, as the recording shows it. Every line ends with
// a newline, which prints it, so nothing is left pending at the end.
std::string rendercharset(const GoldenFont &g)
{
    std::string printable;
    for (int c = 32; c <= 126; c++)
        printable += (char)c;
    std::string extra;
    for (inchr c : deutsch)
        extra += (char)(unsigned char)c;

    testing::internal::CaptureStdout();
    loadshippedfont(g.font);
    for (size_t i = 0; i < printable.size(); i += (size_t)g.perline) {
        tvl_puts(printable.substr(i, (size_t)g.perline).c_str());
        tvl_puts("\n");
    }
    tvl_puts(extra.c_str());
    tvl_puts("\n");
    return testing::internal::GetCapturedStdout();
}

class Golden : public testing::TestWithParam<GoldenFont> {};

TEST_P(Golden, WholeCharacterSetMatchesRecording)
{
    const GoldenFont &g = GetParam();
    std::string actual = rendercharset(g);
    expect_golden(std::string(TVL_SOURCE_DIR "/tests/golden/") + g.golden, actual);
}

// The engine trusts a font to make all rows of a glyph equally wide, and a
// shipped font must draw every required character: a ragged or empty glyph
// is a drawing fault even where the recording happens to look fine.
TEST_P(Golden, EveryRequiredGlyphIsDrawnAndRectangular)
{
    const GoldenFont &g = GetParam();
    loadshippedfont(g.font);
    ASSERT_GE(charheight, 1);
    int found = 0;
    for (fcharnode *node = fcharlist; node != nullptr; node = node->next) {
        if (node->ord == 0 && node->next == nullptr)
            continue; // the engine's own empty glyph
        found++;
        SCOPED_TRACE("glyph " + std::to_string(node->ord));
        size_t width = strlen(node->thechar[0]);
        EXPECT_GT(width, 0u);
        for (int r = 1; r < charheight; r++)
            EXPECT_EQ(strlen(node->thechar[r]), width) << "row " << r;
    }
    EXPECT_GE(found, 95 + 7);
}

INSTANTIATE_TEST_SUITE_P(Fonts, Golden, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<GoldenFont> &param) {
                             return std::string(param.param.font);
                         });

} // namespace
