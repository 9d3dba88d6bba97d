// palette_test.cpp: a font's palette line read out of its comment block,
// applied to rows and taken back, and the rows of a banner line trimmed;
// the shipped fonts' palettes on banners the built tool renders.
#include <gtest/gtest.h>

#include <dirent.h>
#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "format.h"
#include "palette.h"
#include "process_fixture.h"
#include "zipio.h"

namespace {

struct Read {
    int result, line;
    std::string error;
    tvl_palette palette;
};

Read readpalette(const std::string &comments, int hardblank = '$', int firstline = 2)
{
    Read r;
    r.line = -1;
    char error[TVL_PALETTE_ERROR_SIZE] = "unchanged";
    r.result = tvl_palette_read(comments.data(), comments.size(), firstline, hardblank,
                                &r.palette, &r.line, error, sizeof error);
    r.error = error;
    return r;
}

std::string shownas(const tvl_palette &p, char c)
{
    unsigned char u = (unsigned char)c;
    return std::string(p.utf8[u], p.length[u]);
}

std::string mapped(const tvl_palette &p, const std::string &row)
{
    std::string out(row.size() * TVL_PALETTE_GROWTH, '\0');
    out.resize(tvl_palette_map(&p, row.data(), row.size(), &out[0]));
    EXPECT_EQ(out.size(), tvl_palette_mapped_length(&p, row.data(), row.size()));
    return out;
}

std::string unmapped(const tvl_palette &p, const std::string &row)
{
    std::string out(row.size(), '\0');
    out.resize(tvl_palette_unmap(&p, row.data(), row.size(), &out[0]));
    return out;
}

TEST(Palette, ReadsPairsInBothForms)
{
    struct Case {
        const char *what, *comments;
        std::vector<std::pair<char, const char *>> want;
    };
    const Case cases[] = {
        {"characters themselves", "a font\npalette: \"=\u2580 _=\u2584 #=\u2588\nMIT\n",
         {{'"', "\u2580"}, {'_', "\u2584"}, {'#', "\u2588"}}},
        {"U+ form, any case of digits", "palette: #=U+2588 |=U+00257c",
         {{'#', "\u2588"}, {'|', "\u257c"}}},
        {"'=' as the ink, tabs between pairs", "palette:\t==\u2550\t\t-=\u2500",
         {{'=', "\u2550"}, {'-', "\u2500"}}},
        {"CR LF line ends", "title\r\npalette: #=\u2588\r\n", {{'#', "\u2588"}}},
        {"no space after the keyword, none at the end", "palette:#=\u2588", {{'#', "\u2588"}}},
        {"edges of the accepted blocks",
         "palette: a=U+2500 b=U+259F c=U+25A0 d=U+25FC e=U+25FF f=U+2800 g=U+28FF",
         {{'a', "\u2500"}, {'b', "\u259f"}, {'c', "\u25a0"}, {'d', "\u25fc"}, {'e', "\u25ff"},
          {'f', "\u2800"}, {'g', "\u28ff"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = readpalette(c.comments);
        ASSERT_EQ(r.result, TVL_PALETTE_OK) << r.error;
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.palette.count, (int)c.want.size());
        for (const auto &w : c.want)
            EXPECT_EQ(shownas(r.palette, w.first), w.second) << w.first;
    }
}

TEST(Palette, FontWithoutOneHasNone)
{
    const char *blocks[] = {"", "standard: the default font\nMIT License\n",
                            "Palette: #=\u2588 (not the keyword: it is case-sensitive)",
                            " palette: #=\u2588 (not at the start of the line)",
                            "our palette: is not a palette line"};
    for (const char *b : blocks) {
        SCOPED_TRACE(b);
        Read r = readpalette(b);
        EXPECT_EQ(r.result, TVL_PALETTE_OK);
        EXPECT_EQ(r.palette.count, 0);
        EXPECT_EQ(mapped(r.palette, "#_\"\xe2\x96\x88\n"), "#_\"\xe2\x96\x88\n");
    }
    Read none = readpalette(std::string());
    EXPECT_EQ(none.result, TVL_PALETTE_OK);
}

TEST(Palette, RefusesMalformedLinesNamingTheLine)
{
    struct Case {
        const char *what, *comments;
        int line;
        const char *error;
    };
    const Case cases[] = {
        {"no pairs", "title\npalette:   \n", 3,
         "the palette line has no pairs; expected X=U pairs after \"palette:\""},
        {"a second palette line", "palette: #=\u2588\nmore\npalette: _=\u2584\n", 4,
         "a second palette line; the first is line 2"},
        {"no '='", "palette: #\u2588", 2,
         "palette pair \"#\u2588\": expected X=U: an ASCII ink character, '=' and the "
         "character it is shown as"},
        {"nothing after '='", "palette: #=", 2,
         "palette pair \"#=\": expected X=U: an ASCII ink character, '=' and the character "
         "it is shown as"},
        {"ink not ASCII", "palette: \xc3\xa9=\u2588", 2,
         "palette pair \"\\xC3\\xA9=\u2588\": the ink must be one printable ASCII character "
         "other than the space"},
        {"ink a control character", "palette: \x7f=\u2588", 2,
         "palette pair \"\\x7F=\u2588\": the ink must be one printable ASCII character other "
         "than the space"},
        {"the hardblank", "palette: $=\u2588", 2,
         "palette pair \"$=\u2588\": '$' is the font's hardblank, which prints as a space"},
        {"ink mapped twice", "palette: #=\u2588 #=\u2584", 2,
         "palette pair \"#=\u2584\": '#' is mapped twice"},
        {"two inks, one character", "palette: #=\u2588 @=U+2588", 2,
         "palette pair \"@=U+2588\": U+2588 is already what '#' is shown as"},
        {"two characters", "palette: #=\u2588\u2588", 2,
         "palette pair \"#=\u2588\u2588\": what follows '=' must be one character"},
        {"cut UTF-8", "palette: #=\xe2\x96", 2,
         "palette pair \"#=\\xE2\\x96\": the character it is shown as is not well-formed UTF-8"},
        {"a Latin-1 byte", "palette: #=\xdb", 2,
         "palette pair \"#=\\xDB\": the character it is shown as is not well-formed UTF-8"},
        {"hex digits", "palette: #=U+25G8", 2,
         "palette pair \"#=U+25G8\": U+ must be followed by 4 to 6 hexadecimal digits"},
        {"too many digits", "palette: #=U+0002588", 2,
         "palette pair \"#=U+0002588\": U+ must be followed by 4 to 6 hexadecimal digits"},
        {"lower-case u", "palette: #=u+2588", 2,
         "palette pair \"#=u+2588\": what follows '=' must be one character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = readpalette(c.comments);
        EXPECT_EQ(r.result, TVL_PALETTE_BAD);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.palette.count, 0);
    }
}

TEST(Palette, RefusesCharactersOutsideTheBlocks)
{
    // Wide, combining, zero-width, control and plain characters, and the
    // neighbours of the accepted blocks.
    const char *refused[] = {"U+25FD", "U+25FE", "U+0301", "U+200B", "U+0085", "U+0041",
                             "U+24FF", "U+2600", "U+27FF", "U+2900", "U+FFFD", "U+1F600",
                             "U+D800", "U+110000", "U+FFFFFF"};
    for (const char *u : refused) {
        SCOPED_TRACE(u);
        Read r = readpalette(std::string("palette: #=") + u);
        EXPECT_EQ(r.result, TVL_PALETTE_BAD);
        std::string digits = std::string(u).substr(2);
        while (digits.size() > 4 && digits[0] == '0')
            digits.erase(0, 1);
        EXPECT_EQ(r.error, std::string("palette pair \"#=") + u + "\": U+" + digits +
                               " is not a character a palette may use (box drawing "
                               "U+2500-U+257F, block elements U+2580-U+259F, geometric shapes "
                               "U+25A0-U+25FC and U+25FF, Braille patterns U+2800-U+28FF)");
    }
}

TEST(Palette, LongBadPairIsQuotedShort)
{
    Read r = readpalette("palette: #" + std::string(200, 'x'));
    EXPECT_EQ(r.result, TVL_PALETTE_BAD);
    EXPECT_EQ(r.error, "palette pair \"#" + std::string(47, 'x') +
                           "...\": expected X=U: an ASCII ink character, '=' and the character "
                           "it is shown as");
    char small[16];
    tvl_palette p;
    int line = 0;
    std::string bad = "palette: #";
    EXPECT_EQ(tvl_palette_read(bad.data(), bad.size(), 1, -1, &p, &line, small, sizeof small),
              TVL_PALETTE_BAD);
    EXPECT_STREQ(small, "palette pair \"#");
}

TEST(Palette, AcceptedCharactersAreOneColumnWide)
{
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int accepted = 0;
    for (unsigned long cp = 0; cp <= 0x10FFFF; cp++) {
        if (!tvl_palette_accepts(cp))
            continue;
        accepted++;
        EXPECT_EQ(wcwidth((wchar_t)cp), 1) << std::hex << cp;
    }
    EXPECT_EQ(accepted, 128 + 32 + 93 + 1 + 256);
    EXPECT_EQ(wcwidth(0x25FD), 2);
    setlocale(LC_CTYPE, "C");
}

TEST(Palette, MapsOnlyTheMappedInk)
{
    Read r = readpalette("palette: \"=\u2580 _=\u2584 #=\u2588");
    ASSERT_EQ(r.result, TVL_PALETTE_OK);
    // Spaces, line ends, unmapped ink, Latin-1 bytes and UTF-8 stay.
    std::string row = " #_\"x\n\xe9#\xc3\xa9|\n";
    std::string want = " \u2588\u2584\u2580x\n\xe9\u2588\xc3\xa9|\n";
    EXPECT_EQ(mapped(r.palette, row), want);
    EXPECT_EQ(unmapped(r.palette, want), row);
    EXPECT_EQ(mapped(r.palette, ""), "");
    // A row that holds a palette character of its own reads back as ink.
    EXPECT_EQ(unmapped(r.palette, "\u2588#"), "##");
    // A character cut short is not the mapping.
    EXPECT_EQ(unmapped(r.palette, "\xe2\x96"), "\xe2\x96");
}

// ---- The shipped fonts ----

const std::string kFontDir = TVL_SOURCE_DIR "/fonts";

// The comment block of a font, read through the streams (a font may be
// zipped), and its hardblank.
std::string commentblock(const std::string &font, int *hardblank)
{
    ZFILE *f = Zopen((kFontDir + "/" + font + ".tvg").c_str(), "rb");
    std::string text;
    if (f == nullptr)
        return text;
    for (int c; (c = Zgetc(f)) != EOF && text.size() < (1u << 20);)
        text += (char)c;
    Zclose(f);
    size_t nl = text.find('\n');
    *hardblank = (unsigned char)text[5];
    int fields[5] = {0, 0, 0, 0, 0};
    sscanf(text.c_str() + 6, "%d %d %d %d %d", &fields[0], &fields[1], &fields[2], &fields[3],
           &fields[4]);
    size_t end = nl + 1;
    for (int i = 0; i < fields[4]; i++)
        end = text.find('\n', end) + 1;
    return text.substr(nl + 1, end - nl - 1);
}

std::vector<std::string> shippedfonts()
{
    std::vector<std::string> names;
    DIR *d = opendir(kFontDir.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tvg") == 0)
            names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PaletteFonts, TheFontsDrawnInBlocksHaveOne)
{
    std::set<std::string> have;
    for (const std::string &font : shippedfonts()) {
        SCOPED_TRACE(font);
        int hardblank = -1, line = 0;
        std::string comments = commentblock(font, &hardblank);
        ASSERT_FALSE(comments.empty());
        tvl_palette p;
        char error[TVL_PALETTE_ERROR_SIZE];
        ASSERT_EQ(tvl_palette_read(comments.data(), comments.size(), 2, hardblank, &p, &line,
                                   error, sizeof error),
                  TVL_PALETTE_OK)
            << "line " << line << ": " << error;
        if (p.count > 0)
            have.insert(font);
    }
    EXPECT_EQ(have, (std::set<std::string>{"banner", "block", "fixed", "pixel-half", "shadow",
                                           "slant", "smooth-sans", "smooth-serif", "terminal-smooth"}));
}

// The same texts in every font with a palette and in every layout: the
// banner shown with the palette has the ASCII banner's rows and columns,
// character for character, every ink character of it is one the palette
// maps, and mapping back gives the ASCII banner.
TEST(PaletteFonts, UnicodeBannerMapsBackToTheAsciiBannerInEveryLayout)
{
    const char *const texts[] = {"Hello, World!", "\xc3\x84gypten 42 {ok}", "\xce\xa9 \xd0\x96\xd1\x8f"};
    const char *const layouts[] = {"-W", "-k", "-S", "-o", "-s"};
    size_t checked = 0;
    for (const std::string &font : shippedfonts()) {
        int hardblank = -1, line = 0;
        std::string comments = commentblock(font, &hardblank);
        tvl_palette p;
        char error[TVL_PALETTE_ERROR_SIZE];
        tvl_palette_read(comments.data(), comments.size(), 2, hardblank, &p, &line, error,
                         sizeof error);
        if (p.count == 0)
            continue;
        for (const char *layout : layouts) {
            for (const char *text : texts) {
                SCOPED_TRACE(font + " " + layout + " " + text);
                Outcome r = runprogram(TVL_PROGRAM, {"-d", kFontDir, "-f", font, layout, "-w", "300", text},
                                       TVL_BINARY_DIR, TVL_BINARY_DIR, "", "C.UTF-8");
                ASSERT_EQ(r.status, 0) << r.err;
                const std::string &ascii = r.out;
                for (unsigned char c : ascii)
                    ASSERT_TRUE(c == '\n' || c == ' ' || (c < 128 && p.length[c] != 0))
                        << "unmapped ink " << (int)c;
                std::string shown = mapped(p, ascii);
                EXPECT_EQ(unmapped(p, shown), ascii);
                // Row by row: as many characters as the ASCII row has bytes.
                setlocale(LC_CTYPE, "C.UTF-8");
                size_t at = 0, asciiat = 0;
                while (asciiat < ascii.size()) {
                    size_t end = ascii.find('\n', asciiat), shownend = shown.find('\n', at);
                    std::string row = shown.substr(at, shownend - at);
                    EXPECT_EQ(mbstowcs(nullptr, row.c_str(), 0), end - asciiat);
                    asciiat = end + 1;
                    at = shownend + 1;
                }
                setlocale(LC_CTYPE, "C");
                checked++;
            }
        }
    }
    EXPECT_EQ(checked, 9u * 5 * 3);
}

TEST(Trim, DropsBlankRowsAroundAndTrailingBlanks)
{
    struct Case {
        const char *what, *rows, *want;
    };
    const Case cases[] = {
        {"blank rows above and below", "   \n\n _ \n|_|\n    \n  \n", " _\n|_|\n"},
        {"blank rows inside stay, emptied", " a \n   \n b\n", " a\n\n b\n"},
        {"tabs count as blanks", "\t\n a\t \n", " a\n"},
        {"nothing to trim", "ab\ncd\n", "ab\ncd\n"},
        {"last row without a line end", "  \nab  ", "ab"},
        {"blank last row without a line end", "ab \n   ", "ab\n"},
        {"all blank: one empty row", "   \n   \n", "\n"},
        {"all blank, no line end", "   ", ""},
        {"no rows", "", ""},
        {"leading blanks (justification) stay", "     x   \n", "     x\n"},
        {"bytes of UTF-8 are ink", " \xe2\x96\x88 \n", " \xe2\x96\x88\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string rows = c.rows;
        size_t n = tvl_format_trim(&rows[0], rows.size());
        EXPECT_EQ(rows.substr(0, n), c.want);
    }
}

} // namespace
