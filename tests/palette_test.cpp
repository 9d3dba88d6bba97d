// palette_test.cpp: a font's palette line read out of its comment block,
// applied to rows and taken back, and the rows of a banner line trimmed;
// then through the built tool: the shipped fonts' palettes, --charset and
// the locale that decides it, a malformed palette line, and --trim in
// every format.
#include <gtest/gtest.h>

#include <dirent.h>
#include <locale.h>
#include <sys/stat.h>
#include <wchar.h>

#include <stdlib.h>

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
    EXPECT_EQ(have, (std::set<std::string>{"pixel", "pixel-round", "pixel-solid", "terminal-fixed", "pixel-3d",
                                           "pixel-bold", "pixel-condensed", "pixel-half",
                                           "pixel-serif", "pixel-shadow", "pixel-italic",
                                           "smooth-sans", "smooth-serif", "terminal-smooth"}));
}

// The palette of a shipped font, as the font declares it.
tvl_palette fontpalette(const std::string &font)
{
    int hardblank = -1, line = 0;
    std::string comments = commentblock(font, &hardblank);
    tvl_palette p;
    char error[TVL_PALETTE_ERROR_SIZE];
    tvl_palette_read(comments.data(), comments.size(), 2, hardblank, &p, &line, error,
                     sizeof error);
    return p;
}

// A directory of the test's own: tests run side by side, each in its own
// process, and a child's captured output is a file there.
std::string scratchdir()
{
    std::string dir = std::string(TVL_BINARY_DIR) + "/palette_test_" +
                      testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0777);
    return dir;
}

// The built tool with the shipped fonts, in the locale given.
Outcome tool(std::vector<std::string> args, const std::string &locale = "C",
             const std::vector<std::string> &env = {})
{
    Launch l;
    l.args = {"-d", kFontDir};
    l.args.insert(l.args.end(), args.begin(), args.end());
    l.locale = locale;
    l.env = env;
    std::string dir = scratchdir();
    return runprogram(TVL_PROGRAM, dir, dir, l);
}

// Characters, not bytes, in each row of text (UTF-8).
std::vector<size_t> rowwidths(const std::string &text)
{
    std::vector<size_t> widths;
    size_t n = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            widths.push_back(n);
            n = 0;
        } else if ((c & 0xC0) != 0x80) {
            n++;
        }
    }
    return widths;
}

// The same texts in every font with a palette and in every layout, through
// --charset=ascii and --charset=unicode: the Unicode banner is the ASCII
// banner mapped, character for character, with the same rows and the
// same columns; every ink character of the ASCII banner is one the palette
// maps, and mapping back gives the ASCII banner. Colour colours both
// alike: the coloured Unicode banner maps back to the coloured ASCII one.
TEST(PaletteFonts, UnicodeBannerIsTheAsciiBannerMappedInEveryLayout)
{
    const char *const texts[] = {"Hello, World!", "\xc3\x84gypten 42 {ok}", "\xce\xa9 \xd0\x96\xd1\x8f"};
    const char *const layouts[] = {"-W", "-k", "-S", "-o", "-s"};
    size_t checked = 0;
    for (const std::string &font : shippedfonts()) {
        tvl_palette p = fontpalette(font);
        if (p.count == 0)
            continue;
        for (const char *layout : layouts) {
            for (const char *text : texts) {
                SCOPED_TRACE(font + " " + layout + " " + text);
                std::vector<std::string> args = {"-f", font, layout, "-w", "300", text};
                auto with = [&](std::vector<std::string> extra) {
                    extra.insert(extra.end(), args.begin(), args.end());
                    Outcome r = tool(extra, "C.UTF-8");
                    EXPECT_EQ(r.status, 0) << r.err;
                    return r.out;
                };
                const std::string ascii = with({"--charset=ascii"});
                const std::string shown = with({"--charset=unicode"});
                for (unsigned char c : ascii)
                    ASSERT_TRUE(c == '\n' || c == ' ' || (c < 128 && p.length[c] != 0))
                        << "unmapped ink " << (int)c;
                EXPECT_EQ(shown, mapped(p, ascii));
                EXPECT_EQ(unmapped(p, shown), ascii);
                EXPECT_EQ(rowwidths(shown), rowwidths(ascii));
                // The default in a UTF-8 locale.
                EXPECT_EQ(with({}), shown);
                std::string asciicolour = with({"--charset=ascii", "--color=always", "--colors=rainbow"});
                std::string colour = with({"--charset=unicode", "--color=always", "--colors=rainbow"});
                EXPECT_NE(asciicolour.find('\x1b'), std::string::npos);
                EXPECT_EQ(unmapped(p, colour), asciicolour);
                checked++;
            }
        }
    }
    EXPECT_EQ(checked, 14u * 5 * 3); // the fourteen fonts with a palette
}

// --charset=auto, the default, decides as the input's decoding does: the
// first of LC_ALL, LC_CTYPE and LANG that is set and not empty names the
// locale, whose codeset says UTF-8 or not.
TEST(Charset, AutoFollowsTheLocaleVariables)
{
    const std::vector<std::string> banner = {"-d", kFontDir, "-f", "pixel-solid", "Hi"};
    auto run = [&](const std::vector<std::string> &assignments, const std::string &charset) {
        // env starts from the fixture's environment, whose LC_ALL it drops.
        std::vector<std::string> args = {"-u", "LC_ALL"};
        args.insert(args.end(), assignments.begin(), assignments.end());
        args.push_back(TVL_PROGRAM);
        if (!charset.empty())
            args.push_back(charset);
        args.insert(args.end(), banner.begin(), banner.end());
        Outcome r = runprogram("/usr/bin/env", args, scratchdir(), scratchdir());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    const std::string ascii = run({}, "--charset=ascii");
    const std::string unicode = run({}, "--charset=unicode");
    ASSERT_NE(ascii, unicode);
    ASSERT_EQ(unicode, mapped(fontpalette("pixel-solid"), ascii));
    struct Case {
        const char *what;
        std::vector<std::string> env;
        bool unicode;
    };
    const Case cases[] = {
        {"nothing set", {}, false},
        {"LC_ALL=C.UTF-8", {"LC_ALL=C.UTF-8"}, true},
        {"LANG alone", {"LANG=C.UTF-8"}, true},
        {"LC_CTYPE before LANG", {"LC_CTYPE=C", "LANG=C.UTF-8"}, false},
        {"LC_CTYPE names UTF-8", {"LC_CTYPE=C.UTF-8", "LANG=C"}, true},
        {"LC_ALL overrides both", {"LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=C.UTF-8"}, false},
        {"an empty LC_ALL is skipped", {"LC_ALL=", "LC_CTYPE=C.UTF-8"}, true},
        {"empty LC_ALL and LC_CTYPE", {"LC_ALL=", "LC_CTYPE=", "LANG=en_US.utf8"}, true},
        {"codeset in lower case, no dash", {"LC_ALL=en_US.utf8"}, true},
        {"a modifier after the codeset", {"LC_ALL=de_DE.UTF-8@euro"}, true},
        {"POSIX", {"LC_ALL=POSIX"}, false},
        {"C", {"LANG=C"}, false},
        {"Latin-1", {"LC_ALL=de_DE.ISO-8859-1"}, false},
        {"a language without a codeset", {"LANG=en_US"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(c.env, ""), c.unicode ? unicode : ascii);
        EXPECT_EQ(run(c.env, "--charset=auto"), c.unicode ? unicode : ascii);
        // An explicit set wins over the locale either way.
        EXPECT_EQ(run(c.env, "--charset=ascii"), ascii);
        EXPECT_EQ(run(c.env, "--charset=unicode"), unicode);
    }
}

// HTML and SVG are UTF-8: they show the palette whatever --charset and the
// locale say. A font without a palette prints the same in every setting.
TEST(Charset, DocumentsAlwaysUseThePaletteAndFontsWithoutOneNeverChange)
{
    for (const char *format : {"--html", "--html-fragment", "--svg"}) {
        SCOPED_TRACE(format);
        Outcome want = tool({format, "--charset=unicode", "-f", "pixel-solid", "Hi"}, "C.UTF-8");
        ASSERT_EQ(want.status, 0);
        // SVG draws the blocks as rectangles, HTML writes the characters.
        EXPECT_NE(want.out.find(format == std::string("--svg") ? "<rect" : "\u2588"),
                  std::string::npos);
        EXPECT_EQ(tool({format, "--charset=ascii", "-f", "pixel-solid", "Hi"}, "C.UTF-8").out, want.out);
        EXPECT_EQ(tool({format, "-f", "pixel-solid", "Hi"}, "C").out, want.out);
    }
    for (const char *font : {"standard", "small", "pixel-outline"}) {
        SCOPED_TRACE(font);
        ASSERT_EQ(fontpalette(font).count, 0);
        const std::string plain = tool({"-f", font, "Hi there"}, "C").out;
        ASSERT_NE(plain, "");
        for (const char *charset : {"--charset=unicode", "--charset=ascii", "--charset=auto"})
            for (const char *locale : {"C", "C.UTF-8"})
                EXPECT_EQ(tool({charset, "-f", font, "Hi there"}, locale).out, plain)
                    << charset << " " << locale;
    }
}

TEST(Charset, BadValueIsOneLineAndStatusOne)
{
    for (const char *value : {"--charset=utf8", "--charset=", "--charset=ASCII"}) {
        SCOPED_TRACE(value);
        Outcome r = tool({value, "Hi"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string given = std::string(value).substr(10);
        EXPECT_EQ(r.err, "tvl: --charset: unknown value '" + given +
                             "'; expected auto, unicode or ascii\n");
    }
}

// --show-fonts renders each font in a child with the options given, so
// each font shows its own palette as --charset says.
TEST(Charset, ShowFontsShowsEachFontsPaletteAsTheCharsetSays)
{
    std::string dir = scratchdir();
    writefile(dir + "/pixel-solid.tvg", readfile(kFontDir + "/pixel-solid.tvg"));
    writefile(dir + "/small.tvg", readfile(kFontDir + "/small.tvg"));
    auto show = [&](const std::string &charset, const std::string &locale) {
        Outcome r = runprogram(TVL_PROGRAM, {"-d", dir, charset, "--show-fonts", "Hi"}, dir, dir,
                               "", locale);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string ascii = show("--charset=ascii", "C.UTF-8");
    ASSERT_NE(ascii.find("#"), std::string::npos);
    ASSERT_NE(ascii.find("\nsmall\n"), std::string::npos);
    // Only pixel-solid's '#' changes: small draws "Hi" without one.
    const std::string unicode = mapped(fontpalette("pixel-solid"), ascii);
    EXPECT_EQ(show("--charset=unicode", "C"), unicode);
    EXPECT_EQ(show("--charset=auto", "C.UTF-8"), unicode);
    EXPECT_EQ(show("--charset=auto", "C"), ascii);
}

// ---- A malformed palette line, through the tool ----

// The font pixel with its palette line (line 7) replaced.
std::string pixelwith(const std::string &paletteline)
{
    std::string font = readfile(kFontDir + "/pixel.tvg");
    size_t at = 0;
    for (int i = 0; i < 6; i++)
        at = font.find('\n', at) + 1;
    size_t end = font.find('\n', at);
    EXPECT_EQ(font.substr(at, 8), "palette:");
    return font.substr(0, at) + paletteline + font.substr(end);
}

// The font is refused whatever the character set, so a user learns of it on
// its first use: one line naming the font and the line, status 1, and
// nothing on standard output. The listing skips it with the same message.
TEST(PaletteTool, MalformedPaletteRefusesTheFontWhateverTheCharset)
{
    std::string dir = scratchdir();
    struct Case {
        const char *what, *line, *message;
    };
    const Case cases[] = {
        {"a character outside the blocks", "palette: #=U+0041",
         "line 7: palette pair \"#=U+0041\": U+0041 is not a character a palette may use "
         "(box drawing U+2500-U+257F, block elements U+2580-U+259F, geometric shapes "
         "U+25A0-U+25FC and U+25FF, Braille patterns U+2800-U+28FF)"},
        {"the hardblank", "palette: $=U+2588", "line 7: palette pair \"$=U+2588\": '$' is the "
                                               "font's hardblank, which prints as a space"},
        {"no pairs", "palette:", "line 7: the palette line has no pairs; expected X=U pairs "
                                 "after \"palette:\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writefile(dir + "/bad.tvg", pixelwith(c.line));
        for (const char *charset : {"--charset=ascii", "--charset=unicode", "--charset=auto"}) {
            for (std::vector<std::string> format :
                 {std::vector<std::string>{}, {"--svg"}, {"--trim"}, {"--colors=fire", "--color=always"}}) {
                SCOPED_TRACE(charset);
                std::vector<std::string> args = {"-d", dir, "-f", "bad", charset};
                args.insert(args.end(), format.begin(), format.end());
                args.push_back("Hi");
                Outcome r = runprogram(TVL_PROGRAM, args, dir, dir, "", "C.UTF-8");
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.err, std::string("tvl: bad: ") + c.message + "\n");
            }
        }
        // The listing and --show-fonts read the font as loading does.
        std::string path = dir + "/bad.tvg";
        for (const char *what : {"--list-fonts", "--show-fonts"}) {
            Outcome r = runprogram(TVL_PROGRAM, {"-d", dir, what}, dir, dir, "", "C.UTF-8");
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(r.err, "tvl: " + path + ": " + c.message + ", skipped\n") << what;
        }
    }
    // The same font with a sound palette line loads, in the line's place.
    writefile(dir + "/bad.tvg", pixelwith("palette: #=U+2593"));
    Outcome good = runprogram(TVL_PROGRAM, {"-d", dir, "-f", "bad", "--charset=unicode", "--trim", "I"},
                              dir, dir, "", "C");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "\u2593\u2593\u2593\n \u2593\n \u2593\n \u2593\n \u2593\n \u2593\n"
                        "\u2593\u2593\u2593\n");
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

// ---- --trim, through the tool ----

// A font four rows tall whose glyphs ink only the middle two: each glyph is
// its character twice, so a banner at full width can be written by hand.
std::string blankrowfont()
{
    std::string f = "tvg2 $ 4 3 4 0 1 0 1\n"
                    "test font: a blank row above and below every glyph\n";
    auto glyph = [&f](char c) {
        std::string ink(2, c);
        f += "  @\n" + ink + "@\n" + ink + "@\n  @@\n";
    };
    for (int c = 32; c < 127; c++)
        glyph(c == ' ' ? '$' : (char)c);
    for (char c : std::string("AOUaous"))
        glyph(c);
    return f;
}

// rows in a format; trimmed first, banner line by banner line of height
// rows, when trim is set.
std::string formatted(const std::string &rows, int format, const char *colors, int vertical,
                      bool trim = false, int height = 0)
{
    tvl_format_options o;
    tvl_format_defaults(&o);
    o.format = format;
    o.colors = colors;
    o.ansi = colors != nullptr;
    o.vertical = vertical;
    o.trim = trim;
    o.lineheight = height;
    char error[TVL_FORMAT_ERROR_SIZE];
    size_t n = 0;
    char *out = tvl_format(rows.data(), rows.size(), &o, &n, error, sizeof error);
    EXPECT_NE(out, nullptr) << error;
    std::string text = out != nullptr ? std::string(out, n) : "";
    free(out);
    return text;
}

// Each banner line loses its blank rows above and below and every row its
// trailing blanks, after justification (the leading blanks of centring
// stay); a blank line of the message stays one empty row. Every format
// shows the trimmed rows: the HTML and SVG of tvl --trim are those of the
// trimmed rows, and with colours (whose gradient spans each banner line as
// trimmed) those of the untrimmed rows trimmed line by line.
TEST(TrimTool, TrimsEachBannerLineInEveryFormat)
{
    std::string dir = scratchdir();
    writefile(dir + "/t.tvg", blankrowfont());
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string input, untrimmed, trimmed;
    };
    const Case cases[] = {
        {"one line", {"ab"}, "", "    \naabb\naabb\n    \n", "aabb\naabb\n"},
        {"a blank line between", {"-p", "-n"}, "ab\n\nc\n",
         "    \naabb\naabb\n    \n\n\n\n\n  \ncc\ncc\n  \n", "aabb\naabb\n\ncc\ncc\n"},
        {"an empty word breaks the line", {"ab", "", "c"}, "",
         "      \naabb  \naabb  \n      \n  \ncc\ncc\n  \n", "aabb\naabb\ncc\ncc\n"},
        {"centred: leading blanks stay", {"-c", "-w", "11", "ab"}, "",
         "       \n   aabb\n   aabb\n       \n", "   aabb\n   aabb\n"},
        {"a space inside", {"a b"}, "", "      \naa  bb\naa  bb\n      \n", "aa  bb\naa  bb\n"},
        {"a trailing space", {"a "}, "", "    \naa  \naa  \n    \n", "aa\naa\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"-d", dir, "-f", "t", "-W"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome plain = runprogram(TVL_PROGRAM, args, dir, dir, c.input);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, c.untrimmed);  // without --trim, as ever
        args.insert(args.begin(), "--trim");
        Outcome trimmed = runprogram(TVL_PROGRAM, args, dir, dir, c.input);
        EXPECT_EQ(trimmed.out, c.trimmed);
        EXPECT_EQ(trimmed.err, "");
        const struct {
            std::vector<std::string> options;
            int format;
            const char *colors;
            int vertical;
        } formats[] = {
            {{"--html"}, TVL_FORMAT_HTML, nullptr, 0},
            {{"--html-fragment", "--colors=fire"}, TVL_FORMAT_HTML_FRAGMENT, "fire", 0},
            {{"--svg"}, TVL_FORMAT_SVG, nullptr, 0},
            {{"--svg", "--colors=red,blue", "--gradient=vertical"}, TVL_FORMAT_SVG, "red,blue", 1},
            {{"--color=always", "--colors=red,blue", "--gradient=vertical"}, TVL_FORMAT_TEXT,
             "red,blue", 1},
        };
        for (const auto &f : formats) {
            SCOPED_TRACE(f.options[0]);
            std::vector<std::string> withformat = f.options;
            withformat.insert(withformat.end(), args.begin(), args.end());
            Outcome r = runprogram(TVL_PROGRAM, withformat, dir, dir, c.input);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, formatted(c.untrimmed, f.format, f.colors, f.vertical, true, 4));
            if (f.colors == nullptr) {
                EXPECT_EQ(r.out, formatted(c.trimmed, f.format, nullptr, 0));
            }
        }
    }
}

// A shipped font with blank rows: pixel draws its capitals on seven of
// its eleven rows. Trimmed, each banner line keeps the seven, in ASCII and
// in the palette's blocks alike, and its rows end in ink.
TEST(TrimTool, ShippedFontWithBlankRows)
{
    Outcome plain = tool({"-f", "pixel", "--charset=ascii", "-w", "40", "HI THERE"});
    Outcome ascii = tool({"-f", "pixel", "--charset=ascii", "--trim", "-w", "40", "HI THERE"});
    Outcome unicode = tool({"-f", "pixel", "--charset=unicode", "--trim", "-w", "40", "HI THERE"});
    ASSERT_EQ(ascii.status, 0) << ascii.err;
    EXPECT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n'), 2 * 11);
    EXPECT_EQ(std::count(ascii.out.begin(), ascii.out.end(), '\n'), 2 * 7);
    for (size_t at = 0; at < ascii.out.size();) {
        size_t nl = ascii.out.find('\n', at);
        EXPECT_GT(nl, at);
        EXPECT_NE(ascii.out[nl - 1], ' ');
        at = nl + 1;
    }
    EXPECT_EQ(unicode.out, mapped(fontpalette("pixel"), ascii.out));
}

} // namespace
