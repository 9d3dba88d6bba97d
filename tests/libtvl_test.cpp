// libtvl_test.cpp: the C API of libtvl, linked as the shared library a
// program uses. Every banner is compared with what the built tvl prints for
// the same bytes on its standard input with the same options, so the
// expectations need not be drawn by hand. Then failures as values with
// their codes, calls from many threads, the font cache, and memory over
// many calls.
#include "TVLlib.h"  // the names of the modes the fields take
#include "process_fixture.h"
#include "tvl.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under AddressSanitizer or ThreadSanitizer; allocatedbytes() tests it to choose between the
// sanitizer's byte counter and malloc's. Reading malloc's figures in such a build would miss the
// allocations the memory tests measure.
#define TVL_SANITIZER_ALLOCATOR 1
// A sanitizer's allocator keeps its own books; malloc's are empty then.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

// Settings::fontdir keeps a pointer into this string by default, so the string must stay
// unmodified and must be initialised before a Settings is built. The tests build theirs once main
// is running, after this initialiser.
const std::string kFonts = std::string(TVL_SOURCE_DIR) + "/fonts";

// A scratch directory for the whole program, removed at its end.
const std::string &scratch()
{
    // A local static, so the directory is made at the first call and later calls return the same
    // path. The cleanup lambda can use it without a capture for the same reason, and since the
    // handler is registered after the string is constructed, it runs before the string is
    // destroyed.
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp writes the chosen name over the six X characters, so it needs a buffer it can
        // modify. The string is kept as dir only once the directory exists, which also makes the
        // emptiness test above a valid sign of whether that has happened.
        std::string templ = testing::TempDir() + "libtvl_test.XXXXXX";
        if (mkdtemp(&templ[0]) == nullptr)
            abort();
        dir = templ;
        atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

// The settings of one case, as the API takes them and as tvl's options.
struct Settings {
    // The pointers here are borrowed: a Settings frees nothing, and whoever fills one from a
    // std::string must keep that string alive and unmoved until the last render() or runtvl() with
    // it. This is why many tests hold their directory names in static strings.
    const char *font = nullptr;
    // Null makes argsof() leave out -d and hands the library a null fontdir, so both sides fall
    // back on their own default directory. The case "installed font directory" depends on that.
    const char *fontdir = kFonts.c_str();
    std::vector<const char *> controlfiles;
    // In justification, direction and layout, -1 is what tvl_options_init sets, and for the first
    // two argsof() turns it into -x and -X. Width 0 makes argsof() leave out -w, while the library
    // is given the 0 itself.
    int width = 80, justification = -1, direction = -1, layout = -1;
    int utf8 = 1, paragraph = 0, deutsch = 0;
    const char *format = nullptr, *colors = nullptr, *gradient = nullptr, *background = nullptr;
    int color = 1;
    int truecolor = 0;  // tvl is given COLORTERM to match
    const char *charset = nullptr;  // tvl is given --charset=unicode, the library's default
    int trim = 0;
};

// Turns the settings into the library's structure. Storage for the control file list belongs to
// the caller: o.controlfiles points into names, so names must outlive the returned options and
// must not be changed while they are in use. Passing a vector local to this function would leave a
// dangling pointer.
tvl_options optionsof(const Settings &s, std::vector<const char *> &names)
{
    // Filling the defaults first means that a field added to tvl_options later still has a defined
    // value here, even before Settings has a counterpart for it.
    tvl_options o;
    tvl_options_init(&o);
    o.font = s.font;
    o.fontdir = s.fontdir;
    names = s.controlfiles;
    // The library takes the list as an array ended by a null pointer, since no count is passed.
    // With {"upper"} names becomes {"upper", nullptr}; with no control files the field is null and
    // the array is not used.
    names.push_back(nullptr);
    o.controlfiles = s.controlfiles.empty() ? nullptr : names.data();
    o.width = s.width;
    o.justification = s.justification;
    o.direction = s.direction;
    o.layout = s.layout;
    o.utf8 = s.utf8;
    o.paragraph = s.paragraph;
    o.deutsch = s.deutsch;
    o.format = s.format;
    o.colors = s.colors;
    o.gradient = s.gradient;
    o.background = s.background;
    o.color = s.color;
    o.truecolor = s.truecolor;
    o.charset = s.charset;
    o.trim = s.trim;
    return o;
}

// Gives tvl the same settings as command line options. The settings utf8 and truecolor have no
// option here: runtvl() passes them through the locale and COLORTERM. A new field in Settings
// needs a line both here and in optionsof(), or the two banners are rendered from different
// settings.
std::vector<std::string> argsof(const Settings &s)
{
    std::vector<std::string> a;
    if (s.fontdir != nullptr)
        a.insert(a.end(), {"-d", s.fontdir});
    if (s.font != nullptr)
        a.insert(a.end(), {"-f", s.font});
    for (const char *c : s.controlfiles)
        a.insert(a.end(), {"-C", c});
    // Leaving the option out for 0 lets tvl use its own default width, so the case "width 0 is 80"
    // compares the library's reading of 0 with tvl run without -w.
    if (s.width != 0)
        a.insert(a.end(), {"-w", std::to_string(s.width)});
    // The value plus one is the index, so -1 picks "-x" at index 0 and 2 picks "-r" at index 3.
    // Only -1 to 2 may reach this line, and only -1 to 1 the direction table below. The test of
    // refused settings uses values outside these ranges and therefore calls render() without
    // runtvl().
    const char *justify[] = {"-x", "-l", "-c", "-r"};
    a.push_back(justify[s.justification + 1]);
    const char *direction[] = {"-X", "-L", "-R"};
    a.push_back(direction[s.direction + 1]);
    a.insert(a.end(), {"-m", std::to_string(s.layout)});
    if (s.paragraph)
        a.push_back("-p");
    if (s.deutsch)
        a.push_back("-D");
    // Pairs of option and value, where null leaves the option out. An empty string is not null and
    // is passed on as "--format=", which the cases with empty values need in order to see tvl's
    // complaint.
    const struct {
        const char *option, *value;
    } formats[] = {{"--format=", s.format}, {"--colors=", s.colors},
                   {"--gradient=", s.gradient}, {"--background=", s.background}};
    for (const auto &f : formats)
        if (f.value != nullptr)
            a.push_back(std::string(f.option) + f.value);
    a.push_back(s.color ? "--color=always" : "--color=never");
    a.push_back(std::string("--charset=") + (s.charset != nullptr ? s.charset : "unicode"));
    if (s.trim)
        a.push_back("--trim");
    return a;
}

// The common result of render() and runtvl(), so that the two can be compared field by field. The
// code means something only when it comes from render() or renderinchild(): runtvl() knows just an
// exit status and leaves TVL_OK there even for a failure.
struct Rendered {
    bool ok;
    std::string banner;  // or the error message
    tvl_code code = TVL_OK;
};

// Through tvl_render_code; a failure is also asked of tvl_render, which
// must fail with the same message.
Rendered render(const Settings &s, const std::string &text)
{
    // Declared beside the options because o points into it until the last library call in this
    // function, including the second one on the failure path.
    std::vector<const char *> names;
    tvl_options o = optionsof(s, names);
    char error[512];
    // Neither this number nor the "unset" pointer below can be mistaken for a result. After a
    // failure the checks want 0 and null, which proves that the library wrote both outputs instead
    // of leaving them alone.
    size_t length = 12345;
    char *banner = (char *)"unset";
    tvl_code code = tvl_render_code(&o, text.data(), text.size(), &banner, &length, error,
                                    sizeof error);
    if (code != TVL_OK) {
        EXPECT_EQ(banner, nullptr);
        EXPECT_EQ(length, 0u);
        // A separate buffer, so that comparing the two messages shows what tvl_render wrote
        // itself. Its length argument is null here, which also exercises the call of a program
        // that does not want the length.
        char again[512];
        EXPECT_EQ(tvl_render(&o, text.data(), text.size(), nullptr, again, sizeof again), nullptr);
        EXPECT_STREQ(again, error);
        return {false, error, code};
    }
    EXPECT_NE(banner, nullptr);
    // The check above records the failure but lets the function go on, so this return is what
    // keeps the null pointer from being read two lines further down.
    if (banner == nullptr)
        return {false, "no banner with TVL_OK", code};
    // The length excludes the terminator, so the byte at that index has to be the closing NUL; a C
    // program may use the banner as a string without asking for its length.
    EXPECT_EQ(banner[length], '\0');
    // The copy is taken by length, so a NUL inside the banner would survive and show up in the
    // comparison. It must come before tvl_free(), after which the library's block is gone.
    Rendered r{true, std::string(banner, length)};
    tvl_free(banner);
    return r;
}

// tvl with the same settings and the text on standard input: its banner,
// or its message without the "tvl: " prefix and the newline.
Rendered runtvl(const Settings &s, const std::string &text)
{
    // tvl takes the colour depth from the environment it is given.
    if (s.truecolor > 0)
        setenv("COLORTERM", "truecolor", 1);
    else if (s.truecolor == 0)
        unsetenv("COLORTERM");
    // The locale carries the utf8 setting: C.UTF-8 when the input is to be read as UTF-8, C when
    // it is to be read byte by byte. A negative truecolor has changed nothing above, so COLORTERM
    // is then whatever the calling test has set. Otherwise the change to this process's
    // environment stays in force after the return.
    Outcome out = runprogram(TVL_PROGRAM, argsof(s), scratch(), scratch(), text,
                             s.utf8 ? "C.UTF-8" : "C");
    // Success also requires an empty standard error, so a warning printed beside a good banner
    // fails the test. Below, a failure must have status 1 and an empty standard output, so that no
    // partial banner slips through.
    if (out.status == 0) {
        EXPECT_EQ(out.err, "");
        return {true, out.out};
    }
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.out, "");
    // The engine's message is tvl's first line; the tool may add a hint of
    // its own after it (a font that is not found), which the library has no
    // part in.
    std::string err = out.err.substr(0, out.err.find('\n'));
    // The library's message has no program name in front, so the five characters go: "tvl: nosuch:
    // Unable to open font file" becomes "nosuch: Unable to open font file". A line without the
    // prefix is kept whole and then differs visibly in the comparison.
    if (err.rfind("tvl: ", 0) == 0)
        err.erase(0, 5);
    return {false, err};
}

// ---- Banners, compared with tvl's ----

struct Case {
    const char *what;
    Settings settings;
    std::string text;
};

// Lets a table entry name just the fields that differ from the defaults. The parameter is a plain
// function pointer, so the lambdas passed in cannot capture; what they use from the test must be
// static or at namespace scope. The lambda runs at once, during this call.
Settings with(void (*change)(Settings &))
{
    Settings s;
    change(s);
    return s;
}

// Long enough to be broken at the narrow widths the cases set, and ordinary words with single
// spaces, so the breaks fall between words.
const std::string kLong =
    "The quick brown fox jumps over the lazy dog, then rests a while in the sun.\n";

TEST(Libtvl, RendersWhatTvlPrintsForTheSameInput)
{
    // A zipped copy of the small font, as the engine reads both.
    writefile(scratch() + "/zsmall.tvg", zipped("small.tvg", readfile(kFonts + "/small.tvg")));
    // Static because the lambda in "zipped font" cannot capture it, and because the c_str() it
    // stores must stay valid until the loop at the end has run. pathfont is static for the same
    // two reasons.
    static const std::string zipdir = scratch();
    static const std::string pathfont = kFonts + "/small.tvg";

    // Texts with a NUL inside are built with an explicit length, since a plain literal would end
    // at the NUL. In "control codes and NUL" the 9 covers eight written characters and the
    // literal's own terminator, so that input ends in a zero byte after the newline; the SVG case
    // spells out all nine of its bytes.
    const Case cases[] = {
        {"defaults", {}, "Hello, World\n"},
        {"no newline at the end", {}, "Hi"},
        {"empty text", {}, ""},
        {"only newlines", {}, "\n\n"},
        {"small font", with([](Settings &s) { s.font = "small"; }), "Banner\n"},
        {"font name with suffix", with([](Settings &s) { s.font = "small.TVG"; }), "Sx\n"},
        {"font given as a path", with([](Settings &s) { s.font = pathfont.c_str(); }), "Path\n"},
        {"zipped font", with([](Settings &s) { s.font = "zsmall", s.fontdir = zipdir.c_str(); }),
         "Zip\n"},
        {"installed font directory", with([](Settings &s) { s.fontdir = nullptr; }), "Dir\n"},
        {"width 30 wraps", with([](Settings &s) { s.width = 30; }), kLong},
        {"width 1: rows unlimited", with([](Settings &s) { s.width = 1; }), "Wide rows\n"},
        {"width 0 is 80", with([](Settings &s) { s.width = 0; }), kLong},
        {"wide output", with([](Settings &s) { s.width = 300; }), kLong},
        {"left", with([](Settings &s) { s.justification = JUSTIFY_LEFT; }), "Left\n"},
        {"centred", with([](Settings &s) { s.justification = JUSTIFY_CENTER; }), "Centre\nme\n"},
        {"right", with([](Settings &s) { s.justification = JUSTIFY_RIGHT, s.width = 50; }), "Right\n"},
        {"right to left", with([](Settings &s) { s.direction = 1; }), "Back\n"},
        {"right to left, left", with([](Settings &s) { s.direction = 1, s.justification = JUSTIFY_LEFT; }),
         "Back\n"},
        {"right to left wraps", with([](Settings &s) { s.direction = 1, s.width = 40; }), kLong},
        {"full width", with([](Settings &s) { s.layout = 0; }), "Full\n"},
        {"kerning", with([](Settings &s) { s.layout = SM_KERN; }), "Kern\n"},
        {"universal smushing", with([](Settings &s) { s.layout = SM_SMUSH; }), "Smush\n"},
        {"every rule", with([](Settings &s) { s.layout = SM_SMUSH | SM_RULES; }), "Rules|/\\[]\n"},
        {"control file", with([](Settings &s) { s.controlfiles = {"upper"}; }), "lower\n"},
        {"control file with suffix", with([](Settings &s) { s.controlfiles = {"upper.tvc"}; }),
         "lower\n"},
        {"two control files", with([](Settings &s) { s.controlfiles = {"utf8", "upper"}; }),
         "caf\xc3\xa9 \xc3\xbc\n"},
        {"UTF-8 text", {}, "\xc3\x84pfel \xc3\xb6l \xc3\x9f \xe2\x82\xac\n"},
        {"the same bytes one by one", with([](Settings &s) { s.utf8 = 0; }),
         "\xc3\x84pfel \xc3\xb6l \xc3\x9f \xe2\x82\xac\n"},
        {"bytes above 127", with([](Settings &s) { s.utf8 = 0; }), "\xc4\xd6\xdc\xe4\xf6\xfc\xdf\n"},
        {"control codes and NUL", {}, std::string("a\tb\x01\x7f\0c\n", 9)},
        {"paragraph mode", with([](Settings &s) { s.paragraph = 1, s.width = 60; }),
         "one\ntwo three\n\nfour\n five\n"},
        {"without paragraph mode", with([](Settings &s) { s.width = 60; }),
         "one\ntwo three\n\nfour\n five\n"},
        {"seven letters", with([](Settings &s) { s.deutsch = 1; }), "[\\]{|}~\n"},
        {"word longer than the line", with([](Settings &s) { s.width = 20; }),
         "Supercalifragilistic\n"},
        {"runs of spaces", with([](Settings &s) { s.width = 40; }), "a    b     c      d  e f\n"},
        // Formats and colours, on top of the rendering.
        {"text format named", with([](Settings &s) { s.format = "text"; }), "Plain\n"},
        {"colours, 256", with([](Settings &s) { s.colors = "rainbow"; }), "Rainbow\n"},
        {"colours, 24-bit", with([](Settings &s) { s.colors = "fire", s.truecolor = 1; }),
         "Fire\n"},
        {"colours without escape codes", with([](Settings &s) { s.colors = "ice", s.color = 0; }),
         "Ice\n"},
        {"escape codes without colours", with([](Settings &s) { s.color = 1; }), "None\n"},
        {"colour list over wrapped lines",
         with([](Settings &s) { s.colors = "red, #00ff00,Blue", s.width = 30; }), kLong},
        {"vertical gradient",
         with([](Settings &s) { s.colors = "sunset", s.gradient = "vertical"; }), "Down\nUp\n"},
        {"horizontal gradient named",
         with([](Settings &s) { s.colors = "ocean", s.gradient = "horizontal", s.truecolor = 1; }),
         "Across\n"},
        {"one colour, small font", with([](Settings &s) { s.colors = "lime", s.font = "small"; }),
         "Solid\n"},
        {"colours, right to left centred",
         with([](Settings &s) { s.colors = "neon", s.direction = 1, s.justification = JUSTIFY_CENTER; }),
         "Mirror\n"},
        {"colours, no newline at the end", with([](Settings &s) { s.colors = "mono"; }), "Hi"},
        {"colours, empty text", with([](Settings &s) { s.colors = "rainbow"; }), ""},
        {"html", with([](Settings &s) { s.format = "html"; }), "<Page> & \"more\"\n"},
        {"html, colours, escape codes off",
         with([](Settings &s) { s.format = "html", s.colors = "rainbow", s.color = 0; }),
         "Web\nPage\n"},
        {"html, light, vertical",
         with([](Settings &s) {
             // Background and gradient are set together with a named effect, so this case covers
             // the three colour settings acting on one HTML page; the other HTML cases leave both
             // at null.
             s.format = "html", s.colors = "forest", s.background = "light",
             s.gradient = "vertical";
         }),
         "Light\n"},
        {"html of empty text", with([](Settings &s) { s.format = "html"; }), ""},
        {"html fragment", with([](Settings &s) { s.format = "html-fragment", s.colors = "ice"; }),
         "Frag\n"},
        {"svg", with([](Settings &s) { s.format = "svg"; }), "Image\n"},
        {"svg, colours, light, 24-bit",
         with([](Settings &s) {
             // Mixes the two ways of writing a colour, a hexadecimal value and a name, in one
             // list, and asks for 24-bit depth in a format that carries no terminal escape codes.
             s.format = "svg", s.colors = "#ff8800,navy", s.background = "light",
             s.truecolor = 1;
         }),
         "Vector\nart\n"},
        {"svg, UTF-8 and control codes", with([](Settings &s) { s.format = "svg", s.colors = "fire"; }),
         std::string("\xc3\x84\xc3\x9f \x01\0x\n", 9)},
        {"dark background named", with([](Settings &s) { s.format = "svg", s.background = "dark"; }),
         "Dark\n"},
        // A font's palette and the trim, on top of the rendering.
        {"palette font: Unicode by default", with([](Settings &s) { s.font = "pixel-solid"; }), "Blocks\n"},
        {"palette font as ASCII", with([](Settings &s) { s.font = "pixel-solid", s.charset = "ascii"; }),
         "Blocks\n"},
        {"palette font, unicode named",
         with([](Settings &s) { s.font = "pixel-shadow", s.charset = "unicode"; }), "Shade\n"},
        {"palette font, bytes in", with([](Settings &s) { s.font = "pixel-italic", s.utf8 = 0; }),
         "Bytes \xe4\n"},
        {"palette font, wrapped and centred",
         with([](Settings &s) { s.font = "pixel", s.width = 40, s.justification = JUSTIFY_CENTER; }),
         kLong},
        {"palette font, colours",
         with([](Settings &s) { s.font = "pixel-shadow", s.colors = "rainbow", s.truecolor = 1; }), "Hue\n"},
        {"palette font, colours, ASCII",
         with([](Settings &s) { s.font = "pixel-shadow", s.colors = "rainbow", s.charset = "ascii"; }),
         "Hue\n"},
        {"zipped palette font", with([](Settings &s) { s.font = "terminal-smooth"; }), "Tt\n"},
        {"zipped palette font, ASCII",
         with([](Settings &s) { s.font = "terminal-fixed", s.charset = "ascii"; }), "Fx \xce\xa9\n"},
        {"html: the palette whatever charset says",
         with([](Settings &s) { s.font = "pixel-half", s.format = "html", s.charset = "ascii"; }),
         "Half\n"},
        {"svg of a palette font", with([](Settings &s) { s.font = "pixel-solid", s.format = "svg"; }),
         "Svg\n"},
        {"trim", with([](Settings &s) { s.font = "pixel", s.trim = 1; }), "Trim\n"},
        {"trim, ASCII, centred, blank lines",
         with([](Settings &s) {
             // The text of this case has an empty line between its two letters, so trimming is
             // tested on blank rows inside the output as well as at its edges, with centring
             // adding blanks on the left.
             s.font = "pixel", s.trim = 1, s.charset = "ascii", s.justification = JUSTIFY_CENTER;
         }),
         "a\n\nb\n"},
        {"trim, a font without blank rows", with([](Settings &s) { s.trim = 1; }), "Hi yo\n"},
        {"trim, empty text", with([](Settings &s) { s.trim = 1; }), ""},
        {"trim, right to left", with([](Settings &s) { s.trim = 1, s.direction = 1; }), "Back\n"},
        {"trim, html fragment",
         with([](Settings &s) { s.trim = 1, s.format = "html-fragment", s.font = "pixel-solid"; }), "Tr\n"},
        {"trim, svg, vertical colours",
         with([](Settings &s) {
             // The text has two lines and the gradient runs vertically, so the colours depend on
             // the rows that are left after trimming. Trimming after colouring could give other
             // colours than tvl's for the same rows.
             s.trim = 1, s.format = "svg", s.colors = "ocean", s.gradient = "vertical",
             s.font = "pixel";
         }),
         "Up\nDown\n"},
        {"trim, colours", with([](Settings &s) { s.trim = 1, s.colors = "fire", s.font = "pixel-italic"; }),
         "Hot\n"},
    };
    // tvl runs first because its banner is the expectation: if it refuses a case, the case itself
    // is wrong and the assertion stops the test with tvl's message. The assertions on ok end the
    // whole test, whereas a differing banner is recorded and the next case still runs.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rendered want = runtvl(c.settings, c.text);
        ASSERT_TRUE(want.ok) << want.banner;
        Rendered got = render(c.settings, c.text);
        ASSERT_TRUE(got.ok) << got.banner;
        EXPECT_EQ(got.banner, want.banner);
    }
}

TEST(Libtvl, OptionsInitIsTvlWithoutOptions)
{
    tvl_options o;
    // Fills the structure with a pattern that matches none of the expected values, so a field that
    // tvl_options_init forgets fails its check below instead of passing on a lucky zero from the
    // stack.
    memset(&o, 0x5a, sizeof o);
    tvl_options_init(&o);
    EXPECT_EQ(o.font, nullptr);
    EXPECT_EQ(o.fontdir, nullptr);
    EXPECT_EQ(o.controlfiles, nullptr);
    EXPECT_EQ(o.width, 80);
    EXPECT_EQ(o.justification, -1);
    EXPECT_EQ(o.direction, -1);
    EXPECT_EQ(o.layout, -1);
    EXPECT_EQ(o.utf8, 1);
    EXPECT_EQ(o.paragraph, 0);
    EXPECT_EQ(o.deutsch, 0);
    EXPECT_EQ(o.format, nullptr);
    EXPECT_EQ(o.colors, nullptr);
    EXPECT_EQ(o.gradient, nullptr);
    EXPECT_EQ(o.background, nullptr);
    EXPECT_EQ(o.color, 1);
    // Unlike Settings, whose truecolor is 0, the library's default is -1, which takes the depth
    // from COLORTERM. The other tests fix the depth so that their results do not hang on the
    // environment they are started in.
    EXPECT_EQ(o.truecolor, -1);
    EXPECT_EQ(o.charset, nullptr);
    EXPECT_EQ(o.trim, 0);

    // Null options are those defaults; tvl without options, in a UTF-8
    // locale, with the fonts of the build tree.
    const std::string text = "Def\xc3\xa4ult\n";
    // Run without any option at all, so this compares the library's null options with tvl's real
    // defaults, not with the defaults that argsof() would spell out.
    Outcome want = runprogram(TVL_PROGRAM, {}, scratch(), scratch(), text, "C.UTF-8");
    ASSERT_EQ(want.status, 0);
    size_t length;
    char *banner = tvl_render(nullptr, text.data(), text.size(), &length, nullptr, 0);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(std::string(banner, length), want.out);
    tvl_free(banner);
    // The expected path has its symbolic links and dot components resolved, so tvl_fontdir() must
    // return that resolved form too, not just some path that leads to the same directory.
    EXPECT_EQ(std::string(tvl_fontdir()), std::filesystem::canonical(kFonts).string());
}

TEST(Libtvl, VersionIsTvlsVersion)
{
    // First the library against the version the test was built with, then tvl's own report against
    // the library. A stale library or a stale tvl picked up at run time therefore fails one of the
    // two.
    EXPECT_STREQ(tvl_version(), TVL_VERSION);
    Outcome v = runprogram(TVL_PROGRAM, {"-v"}, scratch(), scratch());
    EXPECT_NE(v.out.find(std::string("Version: ") + tvl_version()), std::string::npos) << v.out;
}

// ---- Failures ----

// The banner that must come right after any failure.
void expectnextcallworks()
{
    // Uses the default settings, which share no font file made by a failing case. State left over
    // from the failure, such as a half-read font or a setting not reset, would show as a banner
    // that differs from that of a fresh tvl process.
    Settings s;
    Rendered want = runtvl(s, "ok\n");
    Rendered got = render(s, "ok\n");
    ASSERT_TRUE(got.ok) << got.banner;
    EXPECT_EQ(got.banner, want.banner);
}

TEST(Libtvl, EveryFailureIsAMessageAndTheNextCallWorks)
{
    const std::string dir = scratch() + "/bad";
    std::filesystem::create_directories(dir);
    std::string font = readfile(kFonts + "/standard.tvg");
    writefile(dir + "/garbage.tvg", "this is no font\n");
    // The file ends right after its header line, with no glyphs, so the expected "character is too
    // wide" has to come from the header alone, before the loader looks for characters and finds
    // the file truncated.
    writefile(dir + "/wide.tvg", "tvg2a$ 6 5 300 31 0\n");
    writefile(dir + "/empty.tvg", "");
    // A zipped font cut off inside its compressed data, and one whose data
    // has its first bytes overwritten.
    std::string zip = zipped("standard.tvg", font);
    // In the zip format a local header is 30 bytes followed by the member's name. With a 12-byte
    // name and no extra field the data start at byte 42, so 60 bytes keep the headers whole and
    // break off after 18 bytes of data.
    writefile(dir + "/cut.tvg", zip.substr(0, 60));
    std::string damaged = zip;
    // By the same count bytes 40 and 41 are the end of the name and 42 to 59 the first 18 bytes of
    // data. The length of the file is unchanged, so the decoder has to notice the damage from the
    // content. The second condition keeps the loop inside a shorter archive.
    for (size_t i = 40; i < 60 && i < damaged.size(); i++)
        damaged[i] = '\xff';
    writefile(dir + "/damaged.tvg", damaged);
    // Long enough to hold the header and then end among the glyphs, in contrast to head.tvg below,
    // which stops inside the first line. Both are expected to be reported as truncated.
    writefile(dir + "/short.tvg", font.substr(0, 4300));
    // Twelve bytes leave the signature at the start but fewer than the 30 bytes of a local header.
    // The file is thus recognised as an archive and must be refused without reading header fields
    // that lie beyond its end.
    writefile(dir + "/pk.tvg", zip.substr(0, 12));
    writefile(dir + "/head.tvg", "tvg2a$ 6 5");
    // The damaged control file case points fontdir at this directory and asks for "small". Without
    // a good font here that case would fail on the font and not reach the control file it is
    // about.
    writefile(dir + "/small.tvg", readfile(kFonts + "/small.tvg"));
    std::string zupper = zipped("upper.tvc", readfile(kFonts + "/upper.tvc"));
    // Exclusive or with a value other than zero changes the byte whatever it was, while writing a
    // fixed byte could happen to match the right one. The data stay intact, so only the comparison
    // of checksums can refuse the file.
    zupper[14] = (char)(zupper[14] ^ 0x55);  // the CRC-32
    writefile(dir + "/zupper.tvc", zupper);

    // A zip member marked encrypted: the reader cannot decode it.
    std::string locked = zip;
    // Byte 6 is the low byte of the flags in the local header, and bit 0 marks encryption. The
    // data are not really encrypted, so a reader that ignored the flag would decode them well and
    // the case would fail by succeeding.
    locked[6] = (char)(locked[6] | 1);
    writefile(dir + "/locked.tvg", locked);
    static const std::string bad = dir;

    const struct {
        const char *what;
        Settings settings;
        const char *message;  // null: whatever tvl says
        // The expected code has to be written down for each case, since tvl's exit status is 1 for
        // all of them and cannot tell the kinds of failure apart.
        tvl_code code;
    } cases[] = {
        {"missing font", with([](Settings &s) { s.font = "nosuch"; }),
         "nosuch: Unable to open font file", TVL_FONT_NOT_FOUND},
        {"not a font", with([](Settings &s) { s.font = "garbage", s.fontdir = bad.c_str(); }),
         "garbage: Not a Tarvel 2 font file", TVL_NOT_A_FONT},
        {"empty file", with([](Settings &s) { s.font = "empty", s.fontdir = bad.c_str(); }),
         "empty: Not a Tarvel 2 font file", TVL_NOT_A_FONT},
        {"too wide", with([](Settings &s) { s.font = "wide", s.fontdir = bad.c_str(); }),
         "wide: character is too wide", TVL_NOT_A_FONT},
        {"missing control file", with([](Settings &s) { s.controlfiles = {"upper", "nosuch"}; }),
         "nosuch: Unable to open control file", TVL_CONTROLFILE_NOT_FOUND},
        {"missing font directory", with([](Settings &s) { s.fontdir = "/nonexistent"; }),
         "standard: Unable to open font file", TVL_FONT_NOT_FOUND},
        {"truncated zipped font", with([](Settings &s) { s.font = "cut", s.fontdir = bad.c_str(); }),
         nullptr, TVL_DAMAGED_FILE},
        {"damaged zipped font",
         with([](Settings &s) { s.font = "damaged", s.fontdir = bad.c_str(); }), nullptr,
         TVL_DAMAGED_FILE},
        {"font file cut short", with([](Settings &s) { s.font = "short", s.fontdir = bad.c_str(); }),
         "short: font file is truncated", TVL_DAMAGED_FILE},
        {"header cut short", with([](Settings &s) { s.font = "head", s.fontdir = bad.c_str(); }),
         "head: font file is truncated", TVL_DAMAGED_FILE},
        {"archive shorter than its header", with([](Settings &s) { s.font = "pk", s.fontdir = bad.c_str(); }),
         "pk: zip archive is damaged (unusable headers)", TVL_DAMAGED_FILE},
        {"encrypted zip member", with([](Settings &s) { s.font = "locked", s.fontdir = bad.c_str(); }),
         "locked: zip member is encrypted", TVL_DAMAGED_FILE},
        {"zipped control file, damaged",
         with([](Settings &s) { s.controlfiles = {"zupper"}, s.fontdir = bad.c_str(), s.font = "small"; }),
         "zupper: zip member is damaged (CRC mismatch)", TVL_DAMAGED_FILE},
        {"empty font name", with([](Settings &s) { s.font = ""; }), "font name is empty",
         TVL_BAD_VALUE},
        {"font name that is only the suffix", with([](Settings &s) { s.font = ".tvg"; }),
         "font name is empty", TVL_BAD_VALUE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are checked against each other, and tvl's text also against the literal where
        // one is given. That keeps a wording from changing in both at once unnoticed; where the
        // message is null, only the agreement of the two counts.
        Rendered want = runtvl(c.settings, "Hello\n");
        ASSERT_FALSE(want.ok) << "tvl rendered:\n" << want.banner;
        if (c.message != nullptr) {
            EXPECT_EQ(want.banner, c.message);
        }
        Rendered got = render(c.settings, "Hello\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.banner, want.banner);
        // Compared by name instead of by number, so that a failing check prints something like
        // TVL_DAMAGED_FILE and not two integers.
        EXPECT_STREQ(tvl_code_name(got.code), tvl_code_name(c.code));
        expectnextcallworks();
    }
}

// A font asked for by the name it had before the fonts were named for
// their family and style fails as a missing one, the name it has now in
// parentheses where the font directory holds it; a control file of that
// name gets no such note.
TEST(Libtvl, OldFontNameFailsWithTheNewNameInItsMessage)
{
    const std::string dir = scratch() + "/renamed";
    std::filesystem::create_directories(dir);
    // The directory holds just this one font, so when "script" is asked for here the new name has
    // no file either. The expected message then ends without the note in parentheses, because it
    // would point to a font that is not there.
    writefile(dir + "/small.tvg", readfile(kFonts + "/small.tvg"));
    static const std::string own = dir;
    const struct {
        const char *what;
        Settings settings;
        std::string message;
    } cases[] = {
        {"banner", with([](Settings &s) { s.font = "banner"; }),
         "banner: Unable to open font file (it is called pixel now)"},
        {"fixed, with its suffix", with([](Settings &s) { s.font = "fixed.tvg"; }),
         "fixed: Unable to open font file (it is called terminal-fixed now)"},
        {"big", with([](Settings &s) { s.font = "big"; }),
         "big: Unable to open font file (it is called pixel-round now)"},
        {"a directory without the new name",
         with([](Settings &s) { s.font = "script", s.fontdir = own.c_str(); }),
         "script: Unable to open font file"},
        {"a control file", with([](Settings &s) { s.controlfiles = {"banner"}; }),
         "banner: Unable to open control file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rendered got = render(c.settings, "Hello\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.banner, c.message);
        // The expected code is derived from the settings: a case with control files is taken to
        // fail on one of them, any other on its font. A new case that has control files and a bad
        // font would need a code of its own in the table.
        EXPECT_EQ(got.code, c.settings.controlfiles.empty() ? TVL_FONT_NOT_FOUND
                                                            : TVL_CONTROLFILE_NOT_FOUND);
        expectnextcallworks();
    }
}

// A rendering in a child process whose limits setup changes first, so
// that failures of the system (a full disk, memory that runs out) can be
// had without changing this process: the code and the message.
Rendered renderinchild(const Settings &s, const std::string &text, void (*setup)(void))
{
    // The child sends its result back through this pipe as the code in decimal, one space, then
    // the banner or message, for example "0 " followed by a banner. setup runs after the fork, so
    // its limits, signals and environment end with the child.
    int fds[2];
    if (pipe(fds) != 0)
        return {false, "pipe failed", TVL_OK};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setup();
        Rendered r = render(s, text);
        std::string report = std::to_string((int)r.code) + " " + r.banner;
        if (write(fds[1], report.data(), report.size()) < 0)
            _exit(2);
        // _exit leaves without running atexit handlers. The child has inherited the one from
        // scratch(), and a normal exit would delete the scratch directory that the parent is still
        // using.
        _exit(0);
    }
    // The parent's copy of the write end must be closed before reading. As long as it is open the
    // pipe has a writer, and the loop below would wait for an end of file that cannot come.
    close(fds[1]);
    std::string report;
    char buffer[512];
    // The pipe is emptied before waitpid() is called. In the other order a banner larger than the
    // pipe's buffer would block the child in write() while the parent waits for it to exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The first space ends the code, as decimal digits contain none; spaces further on belong to
    // the banner. atoi() stops at that same space, and a banner that is empty leaves an empty
    // string after it.
    size_t space = report.find(' ');
    if (space == std::string::npos)
        return {false, "no report from the child", TVL_OK};
    tvl_code code = (tvl_code)atoi(report.c_str());
    return {code == TVL_OK, report.substr(space + 1), code};
}

// A large zipped font is decoded into a temporary file, which here cannot
// grow past 100 000 bytes.
TEST(Libtvl, TemporaryFileThatCannotBeWrittenIsAnInputOutputError)
{
    const std::string dir = scratch() + "/large";
    // The child gets a temporary directory of its own, so that the emptiness check at the end of
    // the test sees nothing but what these two renderings left.
    std::filesystem::create_directories(dir + "/tmp");
    std::string font = readfile(kFonts + "/small.tvg");
    // Brings the font to exactly 300 000 bytes, three times the limit set in the child, so that
    // decoding it must run into the limit. The archive itself is written by the parent, which has
    // no such limit.
    font.resize(300000, '\n');  // blank lines after the last glyph
    writefile(dir + "/big.tvg", zipped("big.tvg", font));
    static const std::string large = dir;
    Settings s = with([](Settings &s) { s.font = "big", s.fontdir = large.c_str(); });
    Rendered got = renderinchild(s, "Hi\n", [] {
        setenv("TMPDIR", (large + "/tmp").c_str(), 1);
        // By default SIGXFSZ ends a process that writes past its file size limit. Ignored, it lets
        // the write fail with EFBIG instead, whose system text is the "File too large" expected
        // below.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(got.banner, "big: cannot write temporary file: File too large");
    EXPECT_STREQ(tvl_code_name(got.code), "TVL_IO_ERROR");
    // Without the limit it renders.
    Rendered whole = renderinchild(s, "Hi\n", [] { setenv("TMPDIR", (large + "/tmp").c_str(), 1); });
    EXPECT_EQ(whole.code, TVL_OK) << whole.banner;
    // Checked after both children have ended, so it covers the temporary file of the failed
    // rendering as well as that of the successful one.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/tmp"));
}

// Line buffers for the widest width are far more than the address space
// allowed here. A sanitizer's allocator needs the address space for itself.
TEST(Libtvl, MemoryThatRunsOutIsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the address space limit is the sanitizer's";
#endif
    // The largest int. At even one byte per column a single row would take 2 147 483 647 bytes,
    // and a letter of the font is several rows high.
    Settings s = with([](Settings &s) { s.width = 2147483647; });
    Rendered got = renderinchild(s, "Hi\n", [] {
        // Both the soft and the hard limit are 2 GiB, 2 147 483 648 bytes, for the whole address
        // space. The cast comes before the shift because 2 << 30 does not fit in an int.
        struct rlimit limit = {(rlim_t)2 << 30, (rlim_t)2 << 30};
        setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(got.banner, "Out of memory");
    EXPECT_STREQ(tvl_code_name(got.code), "TVL_OUT_OF_MEMORY");
    expectnextcallworks();
}

// A font or control file that stands where its name leads but cannot be
// used: tvl says why on a second line, the library in parentheses after
// the same message.
TEST(Libtvl, FileThatCannotBeUsedHasTheCauseInItsMessage)
{
    const std::string dir = scratch() + "/unusable";
    // Directories whose names end like a font and a control file, so the search by name finds them
    // and the library has to look at what kind of file it has found.
    std::filesystem::create_directories(dir + "/d.tvg");
    std::filesystem::create_directories(dir + "/d.tvc");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does so here. If the check for a regular file came too late, this test would hang rather
    // than report a difference.
    ASSERT_EQ(mkfifo((dir + "/q.tvg").c_str(), 0600), 0);
    // Needed by the control file case, which keeps fontdir on this directory: the font has to load
    // so that the message is about the control file.
    writefile(dir + "/small.tvg", readfile(kFonts + "/small.tvg"));
    static const std::string unusable = dir;
    const struct {
        const char *what;
        Settings settings;
        std::string message;
        tvl_code code;
    } cases[] = {
        {"a directory", with([](Settings &s) { s.font = "d", s.fontdir = unusable.c_str(); }),
         "d: Unable to open font file (" + dir + "/d.tvg is a directory)", TVL_FONT_NOT_FOUND},
        {"a FIFO", with([](Settings &s) { s.font = "q", s.fontdir = unusable.c_str(); }),
         "q: Unable to open font file (" + dir + "/q.tvg is not a regular file)",
         TVL_FONT_NOT_FOUND},
        {"a control file that is a directory",
         with([](Settings &s) { s.font = "small", s.fontdir = unusable.c_str(), s.controlfiles = {"d"}; }),
         "d: Unable to open control file (" + dir + "/d.tvc is a directory)",
         TVL_CONTROLFILE_NOT_FOUND},
        {"not there at all", with([](Settings &s) { s.font = "none", s.fontdir = unusable.c_str(); }),
         "none: Unable to open font file", TVL_FONT_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rendered got = render(c.settings, "Hello\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.banner, c.message);
        EXPECT_STREQ(tvl_code_name(got.code), tvl_code_name(c.code));
        // tvl's two lines say the same.
        Outcome out = runprogram(TVL_PROGRAM, argsof(c.settings), scratch(), scratch(), "Hello\n");
        std::string err = out.err;
        size_t lf = err.find('\n');
        // Five characters of prefix are dropped from both lines and the last newline from the
        // second. With "tvl: A\ntvl: B\n", 14 bytes long, lf is 6: the first part is one character
        // from 5, "A", and the second is 14 - 6 - 7 = 1 character from 12, "B", which gives "A
        // (B)". runtvl() would not do here, as it keeps the first line only.
        std::string tool = err.substr(5, lf - 5);
        if (c.message.find(" (") != std::string::npos)
            tool += " (" + err.substr(lf + 6, err.size() - lf - 7) + ")";
        EXPECT_EQ(tool, c.message) << err;
        expectnextcallworks();
    }
}

TEST(Libtvl, SettingsTvlCannotExpressAreRefused)
{
    // These values go to the library alone and the expected messages are written out. argsof()
    // uses justification and direction as array indexes and has no entry for the ones tested here.
    const struct {
        const char *what;
        Settings settings;
        const char *message;
    } cases[] = {
        {"negative width", with([](Settings &s) { s.width = -3; }), "width: not a valid number: -3"},
        {"justification 3", with([](Settings &s) { s.justification = 3; }),
         "justification: not a valid value: 3"},
        {"justification -2", with([](Settings &s) { s.justification = -2; }),
         "justification: not a valid value: -2"},
        {"direction 2", with([](Settings &s) { s.direction = 2; }),
         "direction: not a valid value: 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rendered got = render(c.settings, "x");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.banner, c.message);
        EXPECT_EQ(got.code, TVL_BAD_VALUE);
    }
    char error[64];
    // A null text is an error only together with a length other than zero; the call with a length
    // of 0 further down is a valid empty text. The options are null too, so the text is the sole
    // thing wrong.
    EXPECT_EQ(tvl_render(nullptr, nullptr, 3, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "text is NULL");
    // The pointer starts out set so that the check below proves it is cleared even when the
    // arguments are refused before any rendering. The length in the next call starts at 7 for the
    // same purpose.
    char *banner = (char *)"unset";
    EXPECT_EQ(tvl_render_code(nullptr, nullptr, 3, &banner, nullptr, error, sizeof error),
              TVL_BAD_VALUE);
    EXPECT_EQ(banner, nullptr);
    EXPECT_STREQ(error, "text is NULL");
    size_t length = 7;
    EXPECT_EQ(tvl_render_code(nullptr, "x", 1, nullptr, &length, error, sizeof error),
              TVL_BAD_VALUE);
    EXPECT_STREQ(error, "banner is NULL");
    EXPECT_EQ(length, 0u);
    // No text at all is an empty banner.
    length = 99;
    // The empty banner is still a string to be freed, not a null pointer, because null is how
    // tvl_render reports a failure. A caller can thus tell "nothing to print" from "went wrong".
    banner = tvl_render(nullptr, nullptr, 0, &length, error, sizeof error);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(banner, "");
    tvl_free(banner);
    tvl_free(nullptr);
    expectnextcallworks();
}

TEST(Libtvl, BadFormatValuesHaveTvlsMessage)
{
    const struct {
        const char *what;
        Settings settings;
        const char *message;  // its start; tvl's line in full is compared
    } cases[] = {
        {"unknown format", with([](Settings &s) { s.format = "pdf"; }),
         "--format: unknown format 'pdf'; expected text, html, html-fragment or svg"},
        {"empty format", with([](Settings &s) { s.format = ""; }), "--format: unknown format ''"},
        {"format in capitals", with([](Settings &s) { s.format = "HTML"; }),
         "--format: unknown format 'HTML'"},
        {"unknown effect", with([](Settings &s) { s.colors = "plaid"; }),
         "--colors: unknown effect or colour 'plaid'; expected one of rainbow"},
        {"malformed colour in a list", with([](Settings &s) { s.colors = "red,#12"; }),
         "--colors: malformed colour '#12' in 'red,#12'"},
        {"empty colours", with([](Settings &s) { s.colors = ""; }), "--colors: "},
        {"bad colours, escape codes off", with([](Settings &s) { s.colors = "x", s.color = 0; }),
         "--colors: "},
        {"unknown gradient", with([](Settings &s) { s.gradient = "diagonal"; }), "--gradient: "},
        {"unknown background", with([](Settings &s) { s.background = "grey"; }),
         "--background: "},
        {"unknown charset", with([](Settings &s) { s.charset = "utf8"; }),
         "--charset: unknown value 'utf8'; expected auto, unicode or ascii"},
        {"empty charset", with([](Settings &s) { s.charset = ""; }), "--charset: unknown value ''"},
        // Checked before the font is looked for, as tvl checks its options first.
        {"bad format and missing font", with([](Settings &s) { s.format = "x", s.font = "nosuch"; }),
         "--format: unknown format 'x'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rendered want = runtvl(c.settings, "Hello\n");
        ASSERT_FALSE(want.ok) << "tvl rendered:\n" << want.banner;
        // rfind with position 0 can match at the very start and nowhere else, so this is a test
        // for a prefix. The rest of the line, such as the list of effects, may grow without a
        // change here, while the comparison with the library below covers it in full.
        EXPECT_EQ(want.banner.rfind(c.message, 0), 0u) << want.banner;
        Rendered got = render(c.settings, "Hello\n");
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.banner, want.banner);
        EXPECT_EQ(got.code, TVL_BAD_VALUE);
        expectnextcallworks();
    }
}

TEST(Libtvl, ColourDepthFollowsColortermUnlessGiven)
{
    // The pointer from getenv() may be invalid after the setenv() calls below, so the value is
    // copied into keep. Afterwards saved serves just to tell a variable that was unset from one
    // that was empty.
    const char *saved = getenv("COLORTERM");
    std::string keep = saved != nullptr ? saved : "";
    Settings fromenv = with([](Settings &s) { s.colors = "rainbow", s.truecolor = -1; });
    Settings deep = with([](Settings &s) { s.colors = "rainbow", s.truecolor = 1; });
    Settings shallow = with([](Settings &s) { s.colors = "rainbow", s.truecolor = 0; });
    const std::string text = "Depth\n";
    // The two reference banners name their depth explicitly, so they can be made before COLORTERM
    // is touched. They must differ, or no case below could show which depth was chosen.
    std::string truecolour = render(deep, text).banner, indexed = render(shallow, text).banner;
    ASSERT_NE(truecolour, indexed);
    // In the terminal escape codes, 38;2 introduces a foreground colour given as red, green and
    // blue, and 38;5 one given as an index into 256 colours. This ties each reference banner to
    // the depth its name claims.
    EXPECT_NE(truecolour.find("\x1b[38;2;"), std::string::npos);
    EXPECT_NE(indexed.find("\x1b[38;5;"), std::string::npos);
    const struct {
        const char *colorterm;  // null: unset
        bool deep;
    } cases[] = {{"truecolor", true}, {"24bit", true}, {"256color", false}, {"", false},
                 {nullptr, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colorterm != nullptr ? c.colorterm : "unset");
        if (c.colorterm != nullptr)
            setenv("COLORTERM", c.colorterm, 1);
        else
            unsetenv("COLORTERM");
        // With truecolor at -1 runtvl() leaves COLORTERM alone, so tvl and the library both see
        // the value set just above. The explicit 1 and 0 are rendered after it under the same
        // value, and must not follow it.
        Rendered want = runtvl(fromenv, text);
        EXPECT_EQ(want.banner, c.deep ? truecolour : indexed);
        EXPECT_EQ(render(fromenv, text).banner, want.banner);
        // Given, the depth is that whatever the environment says.
        EXPECT_EQ(render(deep, text).banner, truecolour);
        EXPECT_EQ(render(shallow, text).banner, indexed);
    }
    if (saved != nullptr)
        setenv("COLORTERM", keep.c_str(), 1);
    else
        unsetenv("COLORTERM");
}

TEST(Libtvl, MessageIsCutToTheBufferAndAlwaysTerminated)
{
    tvl_options o;
    tvl_options_init(&o);
    o.font = "nosuch";
    // Just large enough for "nosuch:", seven characters and the terminator, so the message is cut
    // after the colon. The buffer is filled with 'x' before each call to make a missing terminator
    // visible.
    char error[8];
    memset(error, 'x', sizeof error);
    EXPECT_EQ(tvl_render(&o, "a", 1, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "nosuch:");
    memset(error, 'x', sizeof error);
    // The array has 8 bytes but the call is told 1, which leaves room for the terminator and
    // nothing else. The untouched 'x' in the second byte shows that the library goes by the size
    // it is given.
    EXPECT_EQ(tvl_render(&o, "a", 1, nullptr, error, 1), nullptr);
    EXPECT_EQ(error[0], '\0');
    EXPECT_EQ(error[1], 'x');
    EXPECT_EQ(tvl_render(&o, "a", 1, nullptr, nullptr, 0), nullptr);
    expectnextcallworks();
}

// ---- The fonts of a directory ----

struct Listed {
    // The height is kept as text because it is cut out of tvl's output; the library's number is
    // converted to match. An odd height such as "06" would therefore count as a difference.
    std::string name, height, scripts, description;
    bool operator==(const Listed &o) const
    {
        return name == o.name && height == o.height && scripts == o.scripts &&
               description == o.description;
    }
};

// tvl --list-fonts read back: "NAME  N rows  WORDS", then the description
// indented on a line of its own.
std::vector<Listed> listedbytvl(const std::string &out)
{
    std::vector<Listed> fonts;
    // Each pass takes one line and moves just past its newline. For "ab  6 rows  xy", " rows  " is
    // found at 5 and the first space at 2: the height is "  6" without its leading spaces, and the
    // words start at 5 + 7 = 12, "xy".
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end + 1;
        // Four leading spaces mark a description, which belongs to the font read last. It relies
        // on tvl printing the name line first, since back() needs an entry in the list.
        if (line.rfind("    ", 0) == 0) {
            fonts.back().description = line.substr(4);
            continue;
        }
        size_t rows = line.find(" rows  ");
        size_t name = line.find(' ');
        std::string height = line.substr(name, rows - name);
        height.erase(0, height.find_first_not_of(' '));
        std::string scripts = line.substr(rows + 7);
        // tvl prints "-" where a font has no words to show, while the library gives an empty
        // string; the two are made equal here.
        fonts.push_back({line.substr(0, name), height, scripts == "-" ? "" : scripts, ""});
    }
    return fonts;
}

std::vector<Listed> listedbylibtvl(const char *dir, tvl_code *code, std::string *error)
{
    // The loop runs whatever code was returned, so the library has to set count even when it
    // fails: the 99 would otherwise index a null list. Some fonts may also come back together with
    // an error code, which is how a directory with one refused font is reported.
    tvl_font_info *info = nullptr;
    size_t count = 99;
    char message[1024];
    *code = tvl_list_fonts(dir, &info, &count, message, sizeof message);
    *error = message;
    std::vector<Listed> fonts;
    // The entries are copied into strings because tvl_free_fonts() below takes the list back, and
    // the caller compares them after that.
    for (size_t i = 0; i < count; i++)
        fonts.push_back({info[i].name, std::to_string(info[i].height), info[i].scripts,
                         info[i].description});
    tvl_free_fonts(info, count);
    return fonts;
}

TEST(Libtvl, ListsTheFontsTvlLists)
{
    // The installed fonts, and a directory with a font the loader refuses,
    // a zipped one and a file that is no font file at all.
    const std::string dir = scratch() + "/listed";
    // A directory whose name ends like a font file. Neither tvl nor the library may list it
    // differently from the other, and the expected message does not mention it.
    std::filesystem::create_directories(dir + "/sub.tvg");
    writefile(dir + "/a-small.tvg", readfile(kFonts + "/small.tvg"));
    writefile(dir + "/bad.tvg", "no font\n");
    writefile(dir + "/cut.tvg", readfile(kFonts + "/small.tvg").substr(0, 3000));
    writefile(dir + "/zipped.tvg", zipped("z.tvg", readfile(kFonts + "/standard.tvg")));
    writefile(dir + "/readme.txt", "not a font file\n");
    const struct {
        const char *what;
        const char *dir;
        // For the directory with a refused font tvl exits with 1 and the library returns a code,
        // yet the remaining fonts are still listed and compared.
        int status;
        tvl_code code;
        std::string error;
    } cases[] = {
        {"installed", nullptr, 0, TVL_OK, ""},
        {"a font refused", dir.c_str(), 1, TVL_NOT_A_FONT,
         dir + "/bad.tvg: Not a Tarvel 2 font file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--list-fonts"};
        if (c.dir != nullptr)
            args.insert(args.begin(), {"-d", c.dir});
        Outcome out = runprogram(TVL_PROGRAM, args, scratch(), scratch(), "", "C.UTF-8");
        EXPECT_EQ(out.status, c.status) << out.err;
        tvl_code code;
        std::string error;
        std::vector<Listed> got = listedbylibtvl(c.dir, &code, &error);
        EXPECT_STREQ(tvl_code_name(code), tvl_code_name(c.code));
        EXPECT_EQ(error, c.error);
        std::vector<Listed> want = listedbytvl(out.out);
        // Two empty lists would be equal, so without this the comparison below could pass when
        // neither side found a font.
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(got == want) << out.out;
    }

    tvl_code code;
    std::string error;
    EXPECT_TRUE(listedbylibtvl((dir + "/none").c_str(), &code, &error).empty());
    EXPECT_EQ(code, TVL_FONT_NOT_FOUND);
    EXPECT_EQ(error, dir + "/none: No such file or directory");
    // The count is a valid pointer and only the list is null, so the refusal is due to the missing
    // place for the list. The message buffer is null with size 0, which must be accepted on the
    // failure path too.
    size_t count;
    EXPECT_EQ(tvl_list_fonts(nullptr, nullptr, &count, nullptr, 0), TVL_BAD_VALUE);
    tvl_free_fonts(nullptr, 0);
}

// ---- The font cache ----

void setmtime(const std::string &path, time_t when)
{
    // Two entries, access time and then modification time, both in whole seconds. With the
    // nanoseconds fixed at zero, a file can be given exactly the same time again after it has been
    // rewritten.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(Libtvl, CachedFontIsNotReadAgainUntilItsFileChanges)
{
    const std::string dir = scratch() + "/cache";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/f.tvg";
    std::string font = readfile(kFonts + "/standard.tvg");
    std::string other = readfile(kFonts + "/small.tvg");
    // Both fonts of the same size, so that only the time tells them apart.
    other.resize(font.size(), '\n');
    Settings s;
    s.font = "f";
    // A heap copy, because Settings only borrows the pointer; it is released by hand at the end of
    // the test, after the last rendering.
    s.fontdir = strdup(dir.c_str());
    Settings asstandard;
    Settings assmall;
    assmall.font = "small";
    // Made from the installed fonts, these are the banners to recognise the two contents of f.tvg
    // by. They have to differ, or a font wrongly kept and one wrongly read again would look the
    // same.
    std::string standard = render(asstandard, "Cache\n").banner;
    std::string small = render(assmall, "Cache\n").banner;
    ASSERT_NE(standard, small);

    // An old file is read once and then kept: rewriting it behind the
    // cache's back, with its time and size put back, is not noticed.
    writefile(path, font);
    // A hundred seconds back takes the file out of the period in which it counts as just changed
    // and is read at each use, the behaviour tested at the end.
    setmtime(path, time(nullptr) - 100);
    EXPECT_EQ(render(s, "Cache\n").banner, standard);
    writefile(path, other);
    setmtime(path, time(nullptr) - 100);
    EXPECT_EQ(render(s, "Cache\n").banner, standard);

    // A different time is a change.
    setmtime(path, time(nullptr) - 50);
    EXPECT_EQ(render(s, "Cache\n").banner, small);

    // A file changed just now is read at every use, so a rewrite within the
    // same clock tick, keeping the size, still shows.
    writefile(path, font);
    EXPECT_EQ(render(s, "Cache\n").banner, standard);
    writefile(path, other);
    EXPECT_EQ(render(s, "Cache\n").banner, small);
    free((void *)s.fontdir);
}

// ---- Palettes ----

// The font pixel with its palette line (line 7) replaced.
std::string pixelwith(const std::string &paletteline)
{
    std::string font = readfile(kFonts + "/pixel.tvg");
    size_t at = 0;
    for (int i = 0; i < 6; i++)
        at = font.find('\n', at) + 1;
    size_t end = font.find('\n', at);
    EXPECT_EQ(font.substr(at, 8), "palette:");
    return font.substr(0, at) + paletteline + font.substr(end);
}

// A malformed palette line refuses the font whatever charset and format
// say: the call fails with tvl's message, and the next call works.
TEST(Libtvl, MalformedPaletteFailsWithTvlsMessageWhateverTheCharset)
{
    const std::string dir = scratch() + "/palettes";
    std::filesystem::create_directories(dir);
    // U+25FD lies in the gap of the accepted shapes, just after the range that ends at U+25FC and
    // before the single U+25FF, so it tests the edge of the range. The other font uses two
    // characters that are fine and repeats the key instead.
    writefile(dir + "/wide.tvg", pixelwith("palette: #=U+25FD"));
    writefile(dir + "/twice.tvg", pixelwith("palette: #=U+2588 #=U+2593"));
    static const std::string bad = dir;
    const struct {
        const char *font, *message;
    } fonts[] = {
        {"wide", "wide: line 7: palette pair \"#=U+25FD\": U+25FD is not a character a palette "
                 "may use (box drawing U+2500-U+257F, block elements U+2580-U+259F, geometric "
                 "shapes U+25A0-U+25FC and U+25FF, Braille patterns U+2800-U+28FF)"},
        {"twice", "twice: line 7: palette pair \"#=U+2593\": '#' is mapped twice"},
    };
    // Static so that the captureless lambdas below can read it. with() calls them at once, so the
    // assignment at the top of the loop must come before the list of settings is built.
    static const char *font;
    for (const auto &f : fonts) {
        font = f.font;
        // The three settings are Unicode by default, ASCII, which would not need the palette to
        // draw, and trimmed SVG. All must give the same message, so the palette has to be checked
        // while the font is loaded and not when it is first used.
        for (Settings s : {with([](Settings &s) { s.font = font, s.fontdir = bad.c_str(); }),
                           with([](Settings &s) {
                               s.font = font, s.fontdir = bad.c_str(), s.charset = "ascii";
                           }),
                           with([](Settings &s) {
                               s.font = font, s.fontdir = bad.c_str(), s.format = "svg",
                               s.trim = 1;
                           })}) {
            SCOPED_TRACE(std::string(f.font) + " " + (s.charset ? s.charset : "-"));
            Rendered want = runtvl(s, "Hello\n");
            EXPECT_FALSE(want.ok);
            EXPECT_EQ(want.banner, f.message);
            Rendered got = render(s, "Hello\n");
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.banner, f.message);
            EXPECT_EQ(got.code, TVL_NOT_A_FONT);
            // Again, from the cache.
            EXPECT_EQ(render(s, "Hello\n").banner, f.message);
            expectnextcallworks();
        }
    }
}

// charset "auto" decides from the locale variables of the calling process,
// as tvl decides from its own.
TEST(Libtvl, CharsetAutoDecidesFromTheProcessLocale)
{
    // As with COLORTERM above, the values are copied since later setenv() calls may invalidate the
    // pointers, and the pointers are kept only to tell unset from empty.
    const char *saved[3];
    const char *const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string keep[3];
    for (int i = 0; i < 3; i++) {
        saved[i] = getenv(names[i]);
        keep[i] = saved[i] != nullptr ? saved[i] : "";
    }
    Settings unicode = with([](Settings &s) { s.font = "pixel-solid"; });
    Settings ascii = with([](Settings &s) { s.font = "pixel-solid", s.charset = "ascii"; });
    Settings automatic = with([](Settings &s) { s.font = "pixel-solid", s.charset = "auto"; });
    const std::string asciibanner = render(ascii, "Auto\n").banner;
    const std::string unicodebanner = render(unicode, "Auto\n").banner;
    ASSERT_NE(asciibanner, unicodebanner);
    // The cases fix the order of precedence: LC_ALL decides over LC_CTYPE, and that over LANG. An
    // empty LC_ALL counts as not set, so the third case falls through to LC_CTYPE; with nothing
    // set the answer is ASCII. The spelling "utf8" must be recognised as well as "UTF-8".
    const struct {
        const char *all, *ctype, *lang;
        bool unicode;
    } cases[] = {
        {"C.UTF-8", nullptr, nullptr, true},
        {"C", "C.UTF-8", "C.UTF-8", false},
        {"", "C.UTF-8", nullptr, true},
        {nullptr, "C", "C.UTF-8", false},
        {nullptr, nullptr, "en_US.utf8", true},
        {nullptr, nullptr, nullptr, false},
    };
    for (const auto &c : cases) {
        const char *values[] = {c.all, c.ctype, c.lang};
        // All three variables are set or removed for each case, so no value of an earlier case, or
        // of the environment the test was started in, takes part in the decision.
        for (int i = 0; i < 3; i++) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(render(automatic, "Auto\n").banner, c.unicode ? unicodebanner : asciibanner)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 3; i++) {
        if (saved[i] != nullptr)
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
    // tvl in a UTF-8 locale says the same.
    EXPECT_EQ(runtvl(automatic, "Auto\n").banner, unicodebanner);
}

// A cached font keeps its palette: rewritten behind the cache's back with
// another palette line, its time and size put back, it still shows the
// first one; a new time shows the new one.
TEST(Libtvl, CachedFontKeepsItsPaletteUntilItsFileChanges)
{
    const std::string dir = scratch() + "/palettecache";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/p.tvg";
    static const std::string where = dir;
    Settings s = with([](Settings &s) { s.font = "p", s.fontdir = where.c_str(); });
    const std::string first = pixelwith("palette: #=U+2588"), second = pixelwith("palette: #=U+2593");
    // A difference in size would be a change the cache can see, and the rendering after the
    // rewrite would then rightly show the new palette. Equal sizes leave the time as the one thing
    // that varies.
    ASSERT_EQ(first.size(), second.size());
    writefile(path, first);
    setmtime(path, time(nullptr) - 100);
    const std::string full = render(s, "P\n").banner;
    EXPECT_NE(full.find("\u2588"), std::string::npos);
    writefile(path, second);
    setmtime(path, time(nullptr) - 100);
    EXPECT_EQ(render(s, "P\n").banner, full);
    // ASCII output comes from the same cached font, between two Unicode renderings. The check
    // after it makes sure that leaving the palette out for one call does not remove it from the
    // font that the next call finds.
    Settings asascii = s;
    asascii.charset = "ascii";
    EXPECT_EQ(render(asascii, "P\n").banner.find("\u2588"), std::string::npos);
    EXPECT_EQ(render(s, "P\n").banner, full);
    setmtime(path, time(nullptr) - 50);
    const std::string dark = render(s, "P\n").banner;
    EXPECT_NE(dark.find("\u2593"), std::string::npos);
    EXPECT_EQ(dark.find("\u2588"), std::string::npos);
}

// ---- Threads ----

struct Job {
    Settings settings;
    // For a setting that fails, want holds the byte \x01 and the message instead of a banner. The
    // marker lets the count of expected failures find these jobs again.
    std::string text, want;
};

// Filled by the test before the first thread starts and not changed until all have been joined, so
// the threads may read it without a lock.
std::vector<Job> jobs;

// The body of each thread. It makes no assertions and hands back the number of mismatches as its
// return value, so that the main thread can do the checking after the join. The argument is the
// index of the first job to run.
void *renderjobs(void *arg)
{
    long first = (long)(intptr_t)arg;
    long failures = 0;
    for (int i = 0; i < 500; i++) {
        const Job &j = jobs[(size_t)(first + i) % jobs.size()];
        // Options and name list are made anew for each call, so the threads share the jobs they
        // read and, inside the library, its font cache, but no memory of the test that is written
        // to.
        std::vector<const char *> names;
        tvl_options o = optionsof(j.settings, names);
        char error[256];
        size_t length;
        char *banner = tvl_render(&o, j.text.data(), j.text.size(), &length, error, sizeof error);
        if (banner == nullptr || std::string(banner, length) != j.want)
            failures++;
        tvl_free(banner);
    }
    return (void *)(intptr_t)failures;
}

TEST(Libtvl, ConcurrentCallsEachReturnWhatTheyWouldAlone)
{
    writefile(scratch() + "/zstandard.tvg",
              zipped("standard.tvg", readfile(kFonts + "/standard.tvg")));
    static const std::string zipdir = scratch();
    const Settings settings[] = {
        {},
        with([](Settings &s) { s.font = "small", s.width = 40; }),
        with([](Settings &s) { s.font = "zstandard", s.fontdir = zipdir.c_str(); }),
        with([](Settings &s) { s.direction = 1, s.justification = JUSTIFY_CENTER; }),
        with([](Settings &s) { s.font = "small", s.controlfiles = {"upper"}; }),
        with([](Settings &s) { s.font = "nosuch"; }),
        with([](Settings &s) { s.layout = 0, s.paragraph = 1; }),
        with([](Settings &s) { s.colors = "rainbow", s.width = 30, s.truecolor = 1; }),
        with([](Settings &s) { s.format = "svg", s.colors = "fire", s.font = "small"; }),
        with([](Settings &s) { s.font = "pixel-solid", s.trim = 1; }),
        with([](Settings &s) { s.font = "pixel-shadow", s.charset = "ascii", s.colors = "ice"; }),
    };
    const char *texts[] = {"Thread\n", "one two three four five six\n", "\xc3\x84\xc3\x96 ok"};
    // The expected banners are rendered here one after another, before any thread exists. Eleven
    // settings with three texts give 33 jobs, in the order in which the settings are listed.
    jobs.clear();
    for (const Settings &s : settings)
        for (const char *t : texts) {
            Rendered r = render(s, t);
            jobs.push_back({s, t, r.ok ? r.banner : std::string("\x01") + r.banner});
        }

    pthread_t threads[8];
    // The offset of 3 is the number of texts, so each thread starts at a different setting: thread
    // 0 at job 0, thread 7 at job 21. Different fonts are therefore asked for at the same moment,
    // including at the very start.
    for (long t = 0; t < 8; t++)
        ASSERT_EQ(pthread_create(&threads[t], nullptr, renderjobs, (void *)(intptr_t)(t * 3)), 0);
    long failures = 0;
    for (pthread_t &t : threads) {
        void *result;
        pthread_join(t, &result);
        failures += (long)(intptr_t)result;
    }
    // The failing font's job counts as a failure on purpose: 8 threads run
    // 500 jobs each, and each job of that font comes back null.
    long failing = 0;
    // Walks the same index sequence as the threads. The missing font has jobs 15 to 17 of 33; 500
    // calls are 15 full rounds and 5 more, so each thread meets them 45 times, and the threads
    // starting at 12 and 15 meet 2 and 3 more, 365 in all.
    for (long t = 0; t < 8; t++)
        for (int i = 0; i < 500; i++)
            failing += jobs[(size_t)(t * 3 + i) % jobs.size()].want[0] == '\x01';
    EXPECT_EQ(failures, failing);
}

// ---- Memory ----

size_t allocatedbytes()
{
#if defined(TVL_SANITIZER_ALLOCATOR)
    return __sanitizer_get_current_allocated_bytes();
#else
    // mallinfo2 has fields of type size_t, whereas those of the older mallinfo are int and can
    // wrap. uordblks counts the bytes in use on the heap.
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // large blocks are mapped on their own
#endif
}

// Renders with the settings in turn, 1000 calls to warm up and 10 000 more,
// and expects the allocated memory to stay where the warm-up left it.
void expect_memory_flat(const Settings *settings, size_t count)
{
    // The count must see an allocation, or the test would pass on nothing.
    {
        // The braces around this check end the block's life before the measurement starts. One MiB
        // lies above malloc's usual threshold for mapping a block separately, so the check also
        // shows that mapped blocks are counted.
        size_t before = allocatedbytes();
        std::vector<char> block(1 << 20, 1);
        if (allocatedbytes() < before + block.size())
            GTEST_FAIL() << "allocatedbytes() does not see a 1 MiB allocation";
    }
    auto calls = [&](int n) {
        for (int i = 0; i < n; i++) {
            std::vector<const char *> held;
            // The settings are taken in rotation, so with more fonts than the cache holds,
            // consecutive calls keep pushing each other's fonts out. A setting that fails yields
            // null, which tvl_free() accepts.
            tvl_options o = optionsof(settings[(size_t)i % count], held);
            char error[128];
            char *banner = tvl_render(&o, "Memory 12345\n", 13, nullptr, error, sizeof error);
            tvl_free(banner);
        }
    };
    // The warm-up goes through all settings many times, so memory that is allocated once and kept,
    // such as the cache itself, is already part of the first measurement.
    calls(1000);
    size_t before = allocatedbytes();
    calls(10000);
    size_t after = allocatedbytes();
    // 64 KiB over 10 000 calls is about 6.5 bytes a call, so a small block lost on each of them is
    // found. With 17 settings one of them runs some 588 times, and a leak in it alone shows from
    // about 112 bytes a call.
    EXPECT_LT(after, before + 64 * 1024) << "before " << before << ", after " << after;
}

TEST(Libtvl, MemoryStaysFlatOverTenThousandCallsAlternatingFonts)
{
    // Two fonts, and twelve more files than the cache keeps, used in turn:
    // the cache is always full, nearly every call evicts a store, and each
    // one evicted must be freed. The files are dated an hour back, so that
    // the cache trusts them from the first call and the test does not
    // depend on how fast the calls run.
    const std::string dir = scratch() + "/many";
    std::filesystem::create_directories(dir);
    std::string small = readfile(kFonts + "/small.tvg");
    std::vector<std::string> names;
    for (int i = 0; i < 12; i++) {
        names.push_back("m" + std::to_string(i));
        const std::string path = dir + "/" + names.back() + ".tvg";
        writefile(path, small);
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    std::vector<Settings> settings;
    for (const char *cached : {"standard", "small"}) {
        Settings s;
        s.font = cached;
        settings.push_back(s);
    }
    // A loop of its own, run after names is complete: the settings keep c_str() pointers into its
    // strings, and a push_back that makes the vector grow could move short strings and leave those
    // pointers dangling.
    for (const std::string &n : names) {
        Settings s;
        s.font = n.c_str();
        s.fontdir = dir.c_str();
        settings.push_back(s);
    }
    // The missing font is part of the rotation so that the path that builds and returns an error
    // message is measured along with the successful calls.
    Settings failing;
    failing.font = "nosuch";
    settings.push_back(failing);
    // A zipped font whose CRC-32 is wrong is read whole and then refused:
    // the glyphs read before the refusal must not stay behind.
    std::string wrongcrc = zipped("crc.tvg", small);
    wrongcrc[14] = (char)(wrongcrc[14] ^ 0x55);
    writefile(dir + "/crc.tvg", wrongcrc);
    Settings refused;
    refused.font = "crc";
    refused.fontdir = dir.c_str();
    settings.push_back(refused);
    // So is a font cut short in its last glyphs, refused at the end.
    writefile(dir + "/cut.tvg", small.substr(0, small.size() - 10));
    Settings cut;
    cut.font = "cut";
    cut.fontdir = dir.c_str();
    settings.push_back(cut);

    expect_memory_flat(settings.data(), settings.size());
}

TEST(Libtvl, FormattedBannersLeaveNoMemoryBehind)
{
    // A font refused for its palette line fails each call from the cache.
    static const std::string palettedir = scratch() + "/palettememory";
    std::filesystem::create_directories(palettedir);
    writefile(palettedir + "/wide.tvg", pixelwith("palette: #=U+25FD"));
    // Dated back so that the cache keeps the entry for the refused font. With a fresh time the
    // file would be read again at each use, and the failure from the cache would not be measured.
    setmtime(palettedir + "/wide.tvg", time(nullptr) - 100);
    // Fonts that stay cached, so that only the formatting step varies: each
    // formatted banner replaces the engine's rows, which must be freed.
    const Settings settings[] = {
        with([](Settings &s) { s.format = "html", s.colors = "rainbow"; }),
        with([](Settings &s) { s.colors = "fire", s.font = "small", s.truecolor = 1; }),
        with([](Settings &s) { s.format = "svg", s.background = "light"; }),
        with([](Settings &s) { s.colors = "plaid"; }),
        with([](Settings &s) { s.font = "pixel-solid", s.trim = 1; }),
        with([](Settings &s) { s.font = "pixel-shadow", s.colors = "fire", s.format = "html"; }),
        with([](Settings &s) { s.font = "pixel", s.charset = "ascii", s.trim = 1; }),
        with([](Settings &s) { s.font = "wide", s.fontdir = palettedir.c_str(); }),
        {},
    };
    // The number of entries is taken from the array, so a setting added above joins the rotation
    // without a second change.
    expect_memory_flat(settings, sizeof settings / sizeof *settings);
}

}  // namespace
