// glyphindex_test.cpp: glyph lookup in large fonts. getletter answers from
// an index beside fcharlist; whatever the font's size, the order of its code
// lines or what a host did to the list, it must find what a walk of the list
// from its head would find: the newest glyph of the code, else the newest
// glyph of code 0.
#include "engine_fixture.h"
#include "TVLlib_internal.h"

#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// One code-tagged glyph as the font file spells it.
struct Tagged {
    std::string codeline;           // the code as written, e.g. "0x41" or "-5"
    inchr code;                     // its value
    std::vector<std::string> rows;  // one per row of the font
};

std::string tail(const std::vector<Tagged> &glyphs)
{
    std::string out;
    for (const Tagged &g : glyphs) {
        out += g.codeline + " tagged\n";
        for (size_t r = 0; r < g.rows.size(); r++)
            out += g.rows[r] + (r + 1 == g.rows.size() ? "@@\n" : "@\n");
    }
    return out;
}

// The glyph a walk of the list from its head takes for c: the newest one of
// code c, else the newest of code 0; null when the list has neither.
const fcharnode *walk(inchr c)
{
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == c)
            return n;
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == 0)
            return n;
    return nullptr;
}

// getletter(c) took exactly the glyph the walk takes: the same row array,
// and its width from its first row.
::testing::AssertionResult findsaswalk(inchr c)
{
    const fcharnode *want = walk(c);
    getletter(c);
    if (want == nullptr || currchar != want->thechar)
        return ::testing::AssertionFailure()
               << "code " << c << ": got \"" << currchar[0] << "\", the walk takes \""
               << (want ? want->thechar[0] : "(none)") << "\"";
    if (currcharwidth != (int)strlen(want->thechar[0]))
        return ::testing::AssertionFailure() << "code " << c << ": width " << currcharwidth;
    return ::testing::AssertionSuccess();
}

// Looks c up often enough that getletter has built its index for the
// current list: the first lookups of a list walk it instead.
void indexlist(inchr c = 'A')
{
    for (int i = 0; i <= WALKED_LOOKUPS; i++)
        getletter(c);
}

std::string rowsof(inchr c)
{
    getletter(c);
    std::string out;
    for (int r = 0; r < charheight; r++)
        out += std::string(currchar[r]) + "|";
    return out;
}

// Reproducible pseudo-random numbers for the codes of the large font.
struct Lcg {
    uint64_t s;
    uint64_t next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return s >> 33;
    }
};

// 10 000 code-tagged glyphs of two rows: codes drawn from a small range so
// that most of them come several times, spelled in decimal, hexadecimal and
// octal, with negative codes, the ends of the 64-bit range, redefinitions of
// required glyphs and of code 0. Row 0 names the glyph's place in the file,
// so each definition is told apart from the others of its code.
std::vector<Tagged> largefont(void)
{
    std::vector<Tagged> glyphs;
    Lcg rng{12345};
    auto add = [&](const std::string &spelled, inchr code) {
        const size_t i = glyphs.size();
        glyphs.push_back({spelled, code, {"g" + std::to_string(i), "r" + std::to_string(i % 7)}});
    };
    for (int i = 0; i < 10000; i++) {
        switch (i % 10) {
        case 0: {
            const inchr code = -(inchr)(rng.next() % 50 + 1);
            add(std::to_string(code), code);
            break;
        }
        case 1: {
            const inchr code = (inchr)(rng.next() % 3000);
            char hex[32];
            snprintf(hex, sizeof hex, "0x%llx", (unsigned long long)code);
            add(hex, code);
            break;
        }
        case 2: {
            const inchr code = (inchr)(rng.next() % 3000) + 1;
            char oct[32];
            snprintf(oct, sizeof oct, "0%llo", (unsigned long long)code);
            add(oct, code);
            break;
        }
        case 3: {
            const inchr code = (inchr)(32 + rng.next() % 95);
            add(std::to_string(code), code);
            break;
        }
        default: {
            const inchr code = (inchr)(rng.next() % 3000);
            add(std::to_string(code), code);
            break;
        }
        }
    }
    add("0x7fffffffffffffff", INT64_MAX);
    add("-9223372036854775808", INT64_MIN);
    add("0", 0);  // the newest code 0 is the default for codes without a glyph
    return glyphs;
}

class GlyphIndex : public EngineTest {};

TEST_F(GlyphIndex, LargeFontFindsTheNewestDefinitionOfEveryCode)
{
    const std::vector<Tagged> glyphs = largefont();
    loadfont(makefont("tvg2a$ 2 1 20 0 0", 2, {{'A', {"a0", "a1"}}}, tail(glyphs)));

    // The newest definition of each code, from the file's own order.
    std::map<inchr, const Tagged *> newest;
    for (const Tagged &g : glyphs)
        newest[g.code] = &g;
    for (const auto &[code, g] : newest) {
        SCOPED_TRACE(g->codeline);
        ASSERT_TRUE(findsaswalk(code));
        EXPECT_EQ(rowsof(code), g->rows[0] + "|" + g->rows[1] + "|");
    }
    // Codes without a glyph, near and far from those defined, take the
    // newest code 0, the last one in the file.
    const std::string fallback = "g" + std::to_string(glyphs.size() - 1);
    const inchr absent[] = {3001, 3002, -51, inchr(1) << 40, INT64_MAX - 1, INT64_MIN + 1};
    for (inchr c : absent) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(findsaswalk(c));
        EXPECT_EQ(std::string(currchar[0]), fallback);
    }
}

TEST_F(GlyphIndex, RequiredGlyphsKeepTheirPlaceUnlessRedefined)
{
    // A is redefined twice, B never; the codes of the deutsch table come
    // from the required section.
    std::vector<Tagged> glyphs = {
        {"65", 65, {"first A"}}, {"0x41", 65, {"second A"}}, {"196", 196, {"tagged 196"}}};
    loadfont(makefont("tvg2a$ 1 1 20 0 0", 1, {{'A', {"A"}}, {'B', {"B"}}, {214, {"O"}}},
                      tail(glyphs)));
    const struct {
        inchr code;
        const char *row;
    } want[] = {{'A', "second A"}, {'B', "B"}, {196, "tagged 196"},
                {214, "O"},        {'C', ""},  {9999, ""}};
    for (const auto &w : want) {
        SCOPED_TRACE(w.code);
        EXPECT_TRUE(findsaswalk(w.code));
        EXPECT_STREQ(currchar[0], w.row);
    }
}

TEST_F(GlyphIndex, CodeZeroRedefinedServesEveryCodeWithoutAGlyph)
{
    std::vector<Tagged> glyphs = {{"0", 0, {"zero1"}}, {"7", 7, {"seven"}}, {"00", 0, {"zero22"}}};
    loadfont(makefont("tvg2a$ 1 1 20 0 0", 1, {{'x', {"xx"}}}, tail(glyphs)));
    getletter('x');
    getletter(12345);
    EXPECT_STREQ(currchar[0], "zero22");
    EXPECT_EQ(currcharwidth, 6);
    EXPECT_EQ(previouscharwidth, 2);
    getletter(0);
    EXPECT_STREQ(currchar[0], "zero22");
    getletter(7);
    EXPECT_STREQ(currchar[0], "seven");
}

TEST_F(GlyphIndex, ThousandsOfUnusedGlyphsLeaveTheBannerUnchanged)
{
    // The same font with 10 000 glyphs for codes the text never uses, and
    // identical redefinitions of some that it does.
    std::map<int, std::vector<std::string>> base;
    for (int c = 33; c <= 126; c++)
        base[c] = {std::string(1, (char)c) + "/", "\\" + std::string(1, (char)c)};
    base[' '] = {"$ ", " $"};
    std::vector<Tagged> extra;
    for (int i = 0; i < 10000; i++) {
        const inchr code = i % 100 == 0 ? 'a' + i / 100 % 26 : 1000 + i;
        const std::vector<std::string> rows =
            base.count((int)code) ? base[(int)code] : std::vector<std::string>{"unused", "glyph"};
        extra.push_back({std::to_string(code), code, rows});
    }
    const std::string text = "Glyphs found by the index, and the spaces between them.\n";
    const char *header = "tvg2a$ 2 1 20 15 0";
    loadfont(makefont(header, 2, base));
    const std::string small = render(text);
    loadfont(makefont(header, 2, base, tail(extra)));
    EXPECT_EQ(render(text), small);
    EXPECT_FALSE(small.empty());
}

// Nodes made by hand, the way a host could build or extend a glyph list.
struct HandGlyph {
    std::vector<std::string> rows;
    std::vector<outchr *> rowptrs;
    fcharnode node;
    HandGlyph(inchr code, std::vector<std::string> r, fcharnode *next) : rows(std::move(r))
    {
        for (std::string &row : rows)
            rowptrs.push_back(&row[0]);
        node = {code, rowptrs.data(), next};
    }
};

TEST_F(GlyphIndex, ListReplacedByTheHostIsFollowed)
{
    loadfont(makefont("tvg2a$ 1 1 20 0 0", 1, {{'A', {"font A"}}, {'B', {"font B"}}}));
    fcharnode *fonthead = fcharlist;
    indexlist();  // the index now describes the font's list

    {
        // A node pushed onto the head: newer than the font's glyph of A.
        HandGlyph a('A', {"host A"}, fonthead);
        fcharlist = &a.node;
        for (bool indexed : {false, true}) {
            SCOPED_TRACE(indexed ? "indexed" : "walked");
            if (indexed)
                indexlist('B');
            EXPECT_TRUE(findsaswalk('A'));
            EXPECT_STREQ(currchar[0], "host A");
            EXPECT_TRUE(findsaswalk('B'));
            EXPECT_STREQ(currchar[0], "font B");
        }

        // A list of the host's own, without code 0 and without B.
        HandGlyph z('Z', {"host Z"}, nullptr);
        HandGlyph b2('b', {"host b"}, &z.node);
        fcharlist = &b2.node;
        EXPECT_TRUE(findsaswalk('Z'));
        EXPECT_STREQ(currchar[0], "host Z");
        getletter('B');  // neither B nor code 0: no row to read beyond an empty one
        EXPECT_STREQ(currchar[0], "");
        EXPECT_EQ(currcharwidth, 0);

        // A list that defines code 0 serves it for the codes it lacks.
        HandGlyph zero(0, {"host 0"}, &b2.node);
        fcharlist = &zero.node;
        EXPECT_TRUE(findsaswalk('B'));
        EXPECT_STREQ(currchar[0], "host 0");
        fcharlist = fonthead;
    }
    // Back to the font's own list: nothing of the host's nodes is left.
    for (inchr c : {inchr('A'), inchr('B'), inchr('Z'), inchr('b')}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(findsaswalk(c));
    }
    EXPECT_STREQ(currchar[0], "");
    getletter('A');
    EXPECT_STREQ(currchar[0], "font A");
}

TEST_F(GlyphIndex, LargeListHandedBackByTheHostIsIndexedAfresh)
{
    // A host may keep the list of one font and hand it back after loading
    // another, so the index is rebuilt from 10 000 glyphs at once. A rebuild
    // whose table is too small for them would search for a free slot
    // forever; the alarm turns that hang into a failure.
    std::vector<Tagged> many;
    for (int i = 0; i < 10000; i++)
        many.push_back({std::to_string(1000 + i), 1000 + i, {"m" + std::to_string(i)}});
    // Two files: readfont keeps the stores of both loaded, where a newer
    // version of one file would replace its older store.
    writefile("large.tvg", makefont("tvg2a$ 1 1 20 0 0", 1, {{'A', {"large A"}}}, tail(many)));
    loadfont("", [] { fontname = "large"; });
    fcharnode *large = fcharlist;
    loadfont(makefont("tvg2a$ 1 1 20 0 0", 1, {{'A', {"small A"}}}));
    fcharnode *small = fcharlist;
    getletter('A');

    alarm(120);
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        fcharlist = large;
        indexlist();
        for (inchr c : {inchr(1000), inchr(6543), inchr(10999), inchr('A'), inchr(11000)})
            EXPECT_TRUE(findsaswalk(c)) << c;
        EXPECT_EQ(rowsof(10999), "m9999|");
        EXPECT_EQ(rowsof('A'), "large A|");
        fcharlist = small;
        indexlist();
        EXPECT_EQ(rowsof('A'), "small A|");
        EXPECT_EQ(rowsof(6543), "|");
    }
    alarm(0);
}

TEST_F(GlyphIndex, SecondReadfontReplacesTheFirstFontsGlyphs)
{
    std::vector<Tagged> first, second;
    for (int i = 0; i < 5000; i++)
        first.push_back({std::to_string(1000 + i), 1000 + i, {"first" + std::to_string(i), "x"}});
    first.push_back({"0", 0, {"first default", "x"}});
    for (int i = 0; i < 300; i++)
        second.push_back(
            {std::to_string(1000 + 2 * i), 1000 + 2 * i, {"second" + std::to_string(i), "y", "z"}});

    loadfont(makefont("tvg2a$ 2 1 20 0 0", 2, {{'A', {"A1", "A1"}}}, tail(first)));
    indexlist();
    EXPECT_EQ(rowsof(5999), "first4999|x|");

    // The second font is shorter and taller; codes only the first one had
    // now fall back to the second font's empty glyph of code 0.
    loadfont(makefont("tvg2a$ 3 1 20 0 0", 3, {{'A', {"A2", "A2", "A2"}}}, tail(second)));
    EXPECT_EQ(charheight, 3);
    const struct {
        inchr code;
        const char *rows;
    } want[] = {{'A', "A2|A2|A2|"},          {1000, "second0|y|z|"}, {1598, "second299|y|z|"},
                {1001, "|||"},               {5999, "|||"},          {0, "|||"},
                {'B', "|||"}};
    for (const auto &w : want) {
        SCOPED_TRACE(w.code);
        EXPECT_TRUE(findsaswalk(w.code));
        EXPECT_EQ(rowsof(w.code), w.rows);
    }

    // And the first font once more, read afresh.
    loadfont(makefont("tvg2a$ 2 1 20 0 0", 2, {{'A', {"A1", "A1"}}}, tail(first)));
    EXPECT_EQ(rowsof(1001), "first1|x|");
    EXPECT_EQ(rowsof(999999), "first default|x|");
}

}  // namespace
