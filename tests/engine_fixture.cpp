// engine_fixture.cpp: fonts written on the fly and a clean engine per test.
#include "engine_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

// Builds fonts as text, loads them into the engine and captures what it prints. The engine's state
// is global, so a test calls loadfont first, which writes the font into the test's own directory,
// initialises the engine and allocates its line buffers; render then feeds it text. Because
// capture takes a plain function pointer, render hands its arguments over in static variables.
std::string makefont(const std::string &header, int height,
                     const std::map<int, std::vector<std::string>> &glyphs,
                     const std::string &tail)
{
    std::string out = header + "\n";
    std::vector<int> codes;
    for (int c = 32; c <= 126; c++)
        codes.push_back(c);
    for (inchr c : deutsch)
        codes.push_back((int)c);
    for (int c : codes) {
        auto it = glyphs.find(c);
        for (int r = 0; r < height; r++) {
            // Missing rows come out empty and surplus ones are dropped: at height 3, a glyph given
            // as the single row "ab" becomes ab@, @ and @@.
            std::string row = it != glyphs.end() && r < (int)it->second.size() ? it->second[r] : "";
            out += row + (r == height - 1 ? "@@\n" : "@\n");
        }
    }
    return out + tail;
}

std::string blockfont(const std::string &header, int height, int width, bool hard)
{
    std::map<int, std::vector<std::string>> glyphs;
    for (int c = 32; c <= 126; c++) {
        // The '$' acts as a hardblank only if the header passed in declares it as such.
        char ch = c == ' ' ? (hard ? '$' : ' ') : (char)c;
        glyphs[c] = std::vector<std::string>((size_t)height, std::string((size_t)width, ch));
    }
    return makefont(header, height, glyphs);
}

void EngineTest::SetUp()
{
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char templ[] = "/tmp/tvl-engine-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
}

void EngineTest::TearDown()
{
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << dir;
}

void EngineTest::writefile(const std::string &name, const std::string &content) const
{
    std::ofstream f(path(name), std::ios::binary);
    f << content;
}

static char progname[] = "/usr/local/bin/banner";
static char *testargv[] = {progname, nullptr};

void EngineTest::loadfont(const std::string &content, void (*setup)())
{
    tvl_init(1, testargv);
    smushmode = 0;
    multibyte = MULTIBYTE_ISO2022;
    fontdirname = dir.c_str();
    fontname = "t";
    writefile("t.tvg", content);
    // Runs after the assignments above, so that setup can override them, and before the font is
    // read.
    if (setup)
        setup();
    readfont();
    linealloc();
    // The word-wrap state lives for the whole process; a newline brings it
    // back to "no word yet" whatever an earlier test left.
    capture([] { tvl_putchar('\n'); });
}

static std::string rendertext;
static bool renderflush;

std::string EngineTest::render(const std::string &text, bool flush)
{
    rendertext = text;
    renderflush = flush;
    return capture([] {
        tvl_puts(rendertext.c_str());
        if (renderflush)
            tvl_flush();
    });
}

std::string capture(void (*fn)())
{
    // Sends text buffered earlier to the real output, so that it does not end up in the capture.
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

void loadshippedfont(const char *font)
{
    tvl_init(1, testargv);
    fontdirname = TVL_SOURCE_DIR "/fonts";
    fontname = font;
    readfont();
    linealloc();
}

std::vector<std::string> readlines(ZFILE *f, int count)
{
    std::vector<std::string> lines;
    std::string line;
    // The count is tested before Zgetc, so nothing past the last wanted line is consumed, and a
    // count of 0 reads nothing.
    for (int c; (int)lines.size() < count && (c = Zgetc(f)) != -1;) {
        if (c != '\n') {
            line += (char)c;
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        line.clear();
    }
    return lines;
}
