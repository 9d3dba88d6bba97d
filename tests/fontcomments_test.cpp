// fontcomments_test.cpp: the comment lines the loader keeps for a host
// (fontcommentprefix, fontcomments): which lines, laid out how, kept with
// the font in the cache, read again under another prefix, and handed to a
// walk's kept callback; nothing kept, and nothing left behind, when a read
// fails.
#include "engine_fixture.h"

#include <string.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A font of height 1 with the given comment lines (each followed by end,
// "\n" unless a case says otherwise).
std::string fontwith(const std::vector<std::string> &comments, const std::string &end = "\n")
{
    std::string header = "tvg2a$ 1 1 4 0 " + std::to_string(comments.size()) + "\n";
    std::string block;
    for (const std::string &c : comments)
        block += c + end;
    std::string font = makefont("", 1, {{'x', {"x"}}});
    return header + block + font.substr(1);  // makefont's header line is empty
}

std::string kept(void)
{
    return fontcomments == nullptr ? std::string("<none>")
                                   : std::string(fontcomments, fontcommentslength);
}

class FontComments : public EngineTest {
protected:
    void TearDown() override
    {
        fontcommentprefix = nullptr;
        fontcache_clear();
        EngineTest::TearDown();
    }
    // Loads font under prefix; the kept lines.
    std::string load(const std::string &font, const char *prefix)
    {
        static const char *p;
        p = prefix;
        loadfont(font, [] { fontcommentprefix = p; });
        return kept();
    }
};

TEST_F(FontComments, KeepsTheLinesThatBeginWithThePrefixWithTheirNumbersHeld)
{
    const std::string longline = "palette: " + std::string(1000, 'x');
    struct Case {
        const char *what;
        std::vector<std::string> comments;
        std::string end;
        std::string want;
    };
    const Case cases[] = {
        {"the second and the fourth line", {"title", "palette: a", "text", "palette: b", "end"},
         "\n", "\npalette: a\n\npalette: b\n"},
        {"the first line", {"palette: a", "title"}, "\n", "palette: a\n"},
        {"none", {"title", "a palette: here", " palette: indented", "Palette: capital"}, "\n",
         "<none>"},
        {"shorter than the prefix", {"pal", "palette"}, "\n", "<none>"},
        {"the prefix alone", {"x", "palette:"}, "\n", "\npalette:\n"},
        {"CR LF line ends", {"title", "palette: a"}, "\r\n", "\npalette: a\n"},
        {"lone CR line ends", {"title", "palette: a", "x"}, "\r", "\npalette: a\n"},
        {"a line far longer than a row, whole", {"t", longline}, "\n", "\n" + longline + "\n"},
        {"bytes of every kind",
         {std::string("palette: \xe2\x96\x88\t\x01\x7f\xff", 16)}, "\n",
         std::string("palette: \xe2\x96\x88\t\x01\x7f\xff\n", 17)},
        {"no comment block", {}, "\n", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(fontwith(c.comments, c.end), "palette:"), c.want);
        // The glyphs after the block are read as ever.
        EXPECT_EQ(render("x"), "x\n");
    }
}

TEST_F(FontComments, NoPrefixKeepsNothing)
{
    const std::string font = fontwith({"palette: a", "palette: b"});
    EXPECT_EQ(load(font, nullptr), "<none>");
    EXPECT_EQ(fontcommentslength, 0u);
    EXPECT_EQ(load(font, ""), "<none>");
    EXPECT_EQ(load(font, "palette: b"), "\npalette: b\n");
    EXPECT_EQ(load(font, "p"), "palette: a\npalette: b\n");
}

// The kept lines stay with the font in the cache: a font read long after
// its last change is not read again, so a rewrite that keeps its time and
// size goes unseen, kept lines and all. Another prefix reads it again.
TEST_F(FontComments, KeptLinesLiveInTheCacheAndAnotherPrefixReadsTheFontAgain)
{
    const std::string first = fontwith({"title", "palette: one"});
    const std::string second = fontwith({"title", "palette: two"});
    ASSERT_EQ(first.size(), second.size());
    // One time for both versions, an hour back.
    const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    auto age = [&] { std::filesystem::last_write_time(path("t.tvg"), then); };
    tvl_init(0, nullptr);
    fontdirname = dir.c_str();
    fontname = "t";
    fontcommentprefix = "palette:";
    writefile("t.tvg", first);
    age();
    readfont();
    EXPECT_EQ(kept(), "\npalette: one\n");
    const char *held = fontcomments;
    writefile("t.tvg", second);
    age();
    readfont();
    EXPECT_EQ(fontcomments, held);  // the same font from the cache
    EXPECT_EQ(kept(), "\npalette: one\n");
    // Another font in between, then this one again: still the cached lines.
    fontname = "u";
    writefile("u.tvg", fontwith({"no palette"}));
    readfont();
    EXPECT_EQ(kept(), "<none>");
    fontname = "t";
    readfont();
    EXPECT_EQ(kept(), "\npalette: one\n");
    // A prefix that asks for other lines reads the file again.
    fontcommentprefix = "title";
    readfont();
    EXPECT_EQ(kept(), "title\n");
    fontcommentprefix = "palette:";
    readfont();
    EXPECT_EQ(kept(), "\npalette: two\n");
    fontcache_clear();
    EXPECT_EQ(fontcomments, nullptr);
    EXPECT_EQ(fontcommentslength, 0u);
}

// A read that fails after the comment block (a glyph cut short) leaves no
// kept lines of the failed font current; the sanitizers see that none are
// lost. The font read before it is still there for the next readfont.
TEST_F(FontComments, AFailedReadLeavesNoKeptLines)
{
    tvl_init(0, nullptr);
    fontdirname = dir.c_str();
    fontcommentprefix = "palette:";
    fontname = "good";
    writefile("good.tvg", fontwith({"palette: good"}));
    readfont();
    EXPECT_EQ(kept(), "palette: good\n");
    // A code line that ends the file has lost its glyph.
    std::string cut = fontwith({"palette: cut"}) + "200\n";
    fontname = "cut";
    writefile("cut.tvg", cut);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tvl_guarded([](void *) { readfont(); }, nullptr), 0);
        EXPECT_STREQ(tvl_fatal_message, "cut: font file is truncated\n");
    }
    fontname = "good";
    readfont();
    EXPECT_EQ(kept(), "palette: good\n");
}

// What a walk hands its kept callback: the lines as the loader keeps them,
// once, after begin and before the first glyph; nothing without a line to
// keep. The first comment line still comes to comment, cut to a row.
struct Walked {
    std::vector<std::string> events;
};

TEST_F(FontComments, WalkHandsTheKeptLinesOnceBetweenBeginAndTheGlyphs)
{
    const std::string longfirst = "palette: " + std::string(400, 'y');
    writefile("w.tvg", fontwith({longfirst, "two", "palette: three"}));
    writefile("n.tvg", fontwith({"none here"}));
    static Walked walked;
    fontwalk walk = {};
    walk.arg = &walked;
    walk.begin = [](void *arg, const fontheader &) { ((Walked *)arg)->events.push_back("begin"); };
    walk.comment = [](void *arg, const char *line) {
        ((Walked *)arg)->events.push_back("comment " + std::to_string(strlen(line)));
    };
    walk.glyph = [](void *arg, inchr, const char *, size_t) {
        Walked *w = (Walked *)arg;
        if (w->events.back() != "glyph")
            w->events.push_back("glyph");
    };
    walk.kept = [](void *arg, const char *lines, size_t length) {
        ((Walked *)arg)->events.push_back("kept " + std::string(lines, length));
    };
    struct Run {
        std::string file;
        const char *keep;
        std::vector<std::string> want;
    };
    const Run runs[] = {
        {"w.tvg", "palette:",
         {"comment " + std::to_string(FONT_LINE_LIMIT), "begin",
          "kept " + longfirst + "\n\npalette: three\n", "glyph"}},
        {"w.tvg", nullptr, {"comment " + std::to_string(FONT_LINE_LIMIT), "begin", "glyph"}},
        {"n.tvg", "palette:", {"comment 9", "begin", "glyph"}},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.file);
        walked.events.clear();
        walk.keep = r.keep;
        static std::string file;
        static const fontwalk *w;
        file = path(r.file);
        w = &walk;
        ASSERT_EQ(tvl_guarded([](void *) { walkfontfile(file.c_str(), w); }, nullptr), 1)
            << tvl_fatal_message;
        EXPECT_EQ(walked.events, r.want);
    }
}

} // namespace
