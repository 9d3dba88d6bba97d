// engine_fixture.h: what the engine tests share. Each test gets a fresh
// temporary directory as fontdirname, writes the fonts it needs there, and
// captures what the engine prints; the tests of the shipped fonts load them
// from fonts/ and read their first lines.
#ifndef TVL_TESTS_ENGINE_FIXTURE_H
#define TVL_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TVLlib.h"
#include "zipio.h"

// A whole font file: header, then the 102 required glyphs (those not given
// in `glyphs` drawn with empty rows), then `tail` verbatim. Rows are written
// with '@' end marks and '@@' on a glyph's last row.
std::string makefont(const std::string &header, int height,
                     const std::map<int, std::vector<std::string>> &glyphs,
                     const std::string &tail = "");

// A font of the given height in which every printable character c other
// than the space is `width` copies of c on every row, and the space is
// `width` blanks (hardblanks when hard is set).
std::string blockfont(const std::string &header, int height, int width, bool hard = false);

class EngineTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string dir;             // fontdirname for this test
    std::string path(const std::string &name) const { return dir + "/" + name; }
    void writefile(const std::string &name, const std::string &content) const;

    // tvl_init, the settings a test left behind reset, then readfont of
    // `content` (as font "t") and linealloc. `setup` runs between tvl_init
    // and readfont, where a host assigns settings.
    void loadfont(const std::string &content, void (*setup)() = nullptr);
    // Renders text with tvl_puts and, when flush is set, tvl_flush; returns
    // everything printed.
    std::string render(const std::string &text, bool flush = true);
};

// Runs fn with standard output captured; returns what it printed.
std::string capture(void (*fn)());

// The shipped font fonts/NAME.tvg of the source tree, loaded afresh: the
// engine keeps its settings between runs, so tvl_init resets those a host
// may change, and readfont and linealloc begin the glyph store and line
// buffers anew. The engine keeps the pointer font as fontname, so the name
// must outlive the use of the font.
void loadshippedfont(const char *font);

// Up to count lines from f, read through the streams as the engine reads a
// font (a zipped font like a plain one), each without its "\n" or "\r\n".
// A last line with no line end is not returned.
std::vector<std::string> readlines(ZFILE *f, int count);

#endif
