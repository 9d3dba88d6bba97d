// format_test.cpp: colour, HTML and SVG. The format module is tested in
// this process on small hand-made banners, so each expected string can be
// read off; the tool runs as a child process for the options, the golden
// outputs and the terminal test (a pseudo-terminal on standard output).
#include "format.h"
#include "golden_fixture.h"
#include "palette.h"
#include "process_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Formatted {
    bool ok;
    std::string out, error;
};

// The text goes in and comes out by length, so no terminator is relied on. The caller owns the
// result, and it is copied into the string before free releases it.
Formatted format(const std::string &text, const tvl_format_options &o)
{
    char error[TVL_FORMAT_ERROR_SIZE] = "";
    size_t length = 0;
    char *out = tvl_format(text.data(), text.size(), &o, &length, error, sizeof error);
    Formatted f{out != nullptr, out != nullptr ? std::string(out, length) : "", error};
    free(out);
    return f;
}

// Starts from the module's defaults, so that fields not set here, such as background and vertical,
// have defined values. colors is kept as a pointer and has to outlive the options.
tvl_format_options options(int fmt, const char *colors, int lineheight = 0)
{
    tvl_format_options o;
    tvl_format_defaults(&o);
    o.format = fmt;
    o.colors = colors;
    o.ansi = 1;
    o.truecolor = 1;
    o.lineheight = lineheight;
    return o;
}

std::string stripescapes(const std::string &s)
{
    return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*m"), "");
}

// ---- Option values ----

TEST(FormatValues, ParsersTakeTheirNamesAndNameTheBadValue)
{
    char error[TVL_FORMAT_ERROR_SIZE];
    int v = -7;
    struct Case {
        int (*parse)(const char *, int *, char *, size_t);
        const char *value;
        int want;  // -1: refused
        const char *message;
    } cases[] = {
        {tvl_format_parse_format, "text", TVL_FORMAT_TEXT, ""},
        {tvl_format_parse_format, "html", TVL_FORMAT_HTML, ""},
        {tvl_format_parse_format, "html-fragment", TVL_FORMAT_HTML_FRAGMENT, ""},
        {tvl_format_parse_format, "svg", TVL_FORMAT_SVG, ""},
        {tvl_format_parse_format, "pdf", -1,
         "unknown format 'pdf'; expected text, html, html-fragment or svg"},
        {tvl_format_parse_format, "HTML", -1,
         "unknown format 'HTML'; expected text, html, html-fragment or svg"},
        {tvl_format_parse_background, "dark", TVL_BACKGROUND_DARK, ""},
        {tvl_format_parse_background, "light", TVL_BACKGROUND_LIGHT, ""},
        {tvl_format_parse_background, "grey", -1,
         "unknown background 'grey'; expected dark or light"},
        {tvl_format_parse_gradient, "horizontal", 0, ""},
        {tvl_format_parse_gradient, "vertical", 1, ""},
        {tvl_format_parse_gradient, "", -1,
         "unknown gradient ''; expected horizontal or vertical"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // -7 is not a value any case expects, so finding it again after a refused value shows that
        // the parser left its output alone.
        v = -7;
        error[0] = '\0';
        int rc = c.parse(c.value, &v, error, sizeof error);
        EXPECT_EQ(rc, c.want < 0 ? 1 : 0);
        EXPECT_EQ(v, c.want < 0 ? -7 : c.want);  // unchanged when refused
        EXPECT_STREQ(error, c.message);
    }
}

TEST(FormatValues, ColourSpecs)
{
    // Names match without regard to case, and blanks around a list entry are skipped. GREY, cyan
    // and magenta are taken although the messages list only gray, aqua and fuchsia.
    const char *good[] = {"rainbow", "fire", "ice", "mono", "sunset", "ocean", "forest", "neon",
                          "Rainbow", "red", "#00ff7F", "red,blue", " red , #123456 ,aqua ",
                          "GREY,cyan,magenta"};
    for (const char *colors : good) {
        char error[TVL_FORMAT_ERROR_SIZE] = "";
        EXPECT_EQ(tvl_format_check_colors(colors, error, sizeof error), 0) << colors << ": " << error;
    }
    // The wording depends on the place: a lone word may be an effect or a colour, an entry of a
    // list only a colour, so rainbow is malformed in 'rainbow,red'. start is the opening of the
    // message; the rest is not compared.
    struct Bad {
        const char *colors, *start;
    } bad[] = {
        {"x", "unknown effect or colour 'x'; expected one of rainbow, fire, ice, mono,"},
        {"#12345", "unknown effect or colour '#12345'; expected one of rainbow,"},
        {"red,#12345g", "malformed colour '#12345g' in 'red,#12345g'; expected #rrggbb or a "
                        "colour name (black,"},
        {"red,,blue", "empty colour in 'red,,blue'; expected #rrggbb"},
        {"rainbow,red", "malformed colour 'rainbow' in 'rainbow,red'"},
        {"", "no colours given; expected one of rainbow"},
    };
    for (const Bad &b : bad) {
        char error[TVL_FORMAT_ERROR_SIZE] = "";
        EXPECT_EQ(tvl_format_check_colors(b.colors, error, sizeof error), 1) << b.colors;
        EXPECT_EQ(std::string(error).rfind(b.start, 0), 0u) << error;
        EXPECT_EQ(strchr(error, '\n'), nullptr);
    }
    // A small buffer gets a cut, terminated message.
    char tiny[8];
    // Eight bytes hold seven characters and the terminator, which is exactly the word unknown.
    EXPECT_EQ(tvl_format_check_colors("nonsense", tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "unknown");
}

TEST(FormatValues, TruecolorFromColorterm)
{
    EXPECT_TRUE(tvl_format_truecolor("truecolor"));
    EXPECT_TRUE(tvl_format_truecolor("24bit"));
    EXPECT_FALSE(tvl_format_truecolor(nullptr));
    EXPECT_FALSE(tvl_format_truecolor(""));
    EXPECT_FALSE(tvl_format_truecolor("256"));
}

// ---- Coloured text ----

TEST(FormatText, WithoutColourTheTextIsCopied)
{
    const std::string text = " _ \n|_|\n\n";
    tvl_format_options o = options(TVL_FORMAT_TEXT, nullptr);
    EXPECT_EQ(format(text, o).out, text);
    o.colors = "";
    EXPECT_EQ(format(text, o).out, text);
    o.colors = "red";
    o.ansi = 0;  // colour asked for, but no escape codes wanted
    EXPECT_EQ(format(text, o).out, text);
    o.colors = "bogus";  // not read when it would not be used
    EXPECT_TRUE(format(text, o).ok);
}

TEST(FormatText, OnlyVisibleCharactersAreColouredAndColouredRowsEndInAReset)
{
    // ab shares one code, and the reset comes before the blank, so c needs a code again. A row
    // with nothing visible gets neither code nor reset.
    tvl_format_options o = options(TVL_FORMAT_TEXT, "red");
    EXPECT_EQ(format(" ab c\n   \n\nd\n", o).out,
              " \x1b[38;2;255;0;0mab\x1b[0m \x1b[38;2;255;0;0mc\x1b[0m\n"
              "   \n"
              "\n"
              "\x1b[38;2;255;0;0md\x1b[0m\n");
    // The last row needs no newline of its own.
    EXPECT_EQ(format("x", o).out, "\x1b[38;2;255;0;0mx\x1b[0m");
}

TEST(FormatText, HorizontalGradientSpansTheVisibleColumnsOfEachBannerLine)
{
    // Two banner lines of two rows; visible columns 1..3 in the first.
    tvl_format_options o = options(TVL_FORMAT_TEXT, "#000000,#ff0000,#ffffff", 2);
    // Rows are taken two at a time. In the first pair a, b and c stand in columns 1, 2 and 3, the
    // positions 0, 1/2 and 1 of the gradient: black, red, white. Blanks at either side do not
    // widen the span. The second pair starts again with its own columns 0 and 1, so d is black and
    // e white.
    std::string out = format(" a  \n  bc\nde\n  \n", o).out;
    EXPECT_EQ(out,
              " \x1b[38;2;0;0;0ma\x1b[0m  \n"
              "  \x1b[38;2;255;0;0mb\x1b[38;2;255;255;255mc\x1b[0m\n"
              "\x1b[38;2;0;0;0md\x1b[38;2;255;255;255me\x1b[0m\n"
              "  \n");
    EXPECT_EQ(stripescapes(out), " a  \n  bc\nde\n  \n");
}

TEST(FormatText, VerticalGradientColoursEachRowOneColour)
{
    // With a line height of 3 the rows sit at 0, 1/2 and 1 of the gradient, so row 0 is red and
    // row 2 blue.
    tvl_format_options o = options(TVL_FORMAT_TEXT, "red,blue", 3);
    o.vertical = 1;
    EXPECT_EQ(format("ab\n\ncd\n", o).out,
              "\x1b[38;2;255;0;0mab\x1b[0m\n"
              "\n"
              "\x1b[38;2;0;0;255mcd\x1b[0m\n");
}

TEST(FormatText, Nearest256Colours)
{
    tvl_format_options o = options(TVL_FORMAT_TEXT, nullptr);
    o.truecolor = 0;
    // Codes 16 to 231 are a cube with the levels 0, 95, 135, 175, 215 and 255: #5f87af has levels
    // 1, 2 and 3, so 16 + 36 * 1 + 6 * 2 + 3 = 67. Codes 232 to 255 are greys of value 8 + 10 * n:
    // #808080 is 128, so n = 12 and the code is 244.
    struct Case {
        const char *colour, *code;
    } cases[] = {
        {"red", "196"},      {"white", "231"},    {"black", "16"},  {"#808080", "244"},
        {"#5f87af", "67"},   {"#080808", "232"},  {"#eeeeee", "255"}, {"#ff8700", "208"},
    };
    for (const Case &c : cases) {
        o.colors = c.colour;
        EXPECT_EQ(format("#", o).out, std::string("\x1b[38;5;") + c.code + "m#\x1b[0m") << c.colour;
    }
    // Neighbours that fall on one palette entry share one escape code.
    o.colors = "#ff0000,#ff0505";
    // The 5 in #ff0505 is nearest to level 0, so both colours become 196. Runs are joined by the
    // code written, not by the colour computed.
    EXPECT_EQ(format("ab", o).out, "\x1b[38;5;196mab\x1b[0m");
}

TEST(FormatText, MultibyteCharactersAreOneColumn)
{
    // Each block is three bytes but one column, so the blocks stand in columns 0 and 2, the two
    // ends of the gradient. An escape code between the bytes would break the character.
    tvl_format_options o = options(TVL_FORMAT_TEXT, "red,blue");
    EXPECT_EQ(format("\xE2\x96\x88 \xE2\x96\x88\n", o).out,
              "\x1b[38;2;255;0;0m\xE2\x96\x88\x1b[0m \x1b[38;2;0;0;255m\xE2\x96\x88\x1b[0m\n");
}

// ---- Markup ----

TEST(FormatMarkup, HtmlEscapesAndColoursRunsOfCells)
{
    // Neighbouring cells of one colour share a span, and the blank between the runs stays outside.
    // The expected text begins with the end of the pre tag, which pins the line end before the
    // first row.
    tvl_format_options o = options(TVL_FORMAT_HTML_FRAGMENT, "red");
    std::string out = format("<a&b> c\n", o).out;
    EXPECT_NE(out.find(">\n<span style=\"color:#ff0000\">&lt;a&amp;b&gt;</span> "
                       "<span style=\"color:#ff0000\">c</span>\n</pre>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.rfind("<pre style=\"", 0), 0u);
}

TEST(FormatMarkup, CharactersMarkupCannotCarryBecomeTheReplacementCharacter)
{
    tvl_format_options o = options(TVL_FORMAT_SVG, nullptr);
    // A control character, a lone continuation byte, a surrogate, U+FFFF;
    // tab and a well-formed character stay.
    std::string out = format("\x01\x80\xED\xA0\x80\xEF\xBF\xBF\t\xC3\xA9\n", o).out;
    // The three bytes of the surrogate are replaced one by one, while U+FFFF gives a single
    // replacement. With the control character and the lone byte that is 1 + 1 + 3 + 1 = 6; tab and
    // the last character make 8 columns, and 8 * 9 = 72 is the text length.
    EXPECT_NE(out.find("xml:space=\"preserve\" textLength=\"72\" lengthAdjust=\"spacing\">"
                       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                       "\t\xC3\xA9</text>"),
              std::string::npos)
        << out;
}

TEST(FormatMarkup, C1ControlsAndNoncharactersBecomeTheReplacementCharacter)
{
    // HTML counts them as errors in its input; neighbours that are fine stay.
    struct Case {
        const char *what, *cell;
        bool replaced;
    } cases[] = {
        {"U+0080, first C1 control", "\xC2\x80", true},
        {"U+009F, last C1 control", "\xC2\x9F", true},
        {"U+00A0, after them", "\xC2\xA0", false},
        {"U+FDCF, before the noncharacters", "\xEF\xB7\x8F", false},
        {"U+FDD0", "\xEF\xB7\x90", true},
        {"U+FDEF", "\xEF\xB7\xAF", true},
        {"U+FDF0", "\xEF\xB7\xB0", false},
        {"U+FFFD", "\xEF\xBF\xBD", false},
        {"U+FFFE", "\xEF\xBF\xBE", true},
        {"U+1FFFE", "\xF0\x9F\xBF\xBE", true},
        {"U+1FFFD", "\xF0\x9F\xBF\xBD", false},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"U+1F600", "\xF0\x9F\x98\x80", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int fmt : {TVL_FORMAT_HTML_FRAGMENT, TVL_FORMAT_SVG}) {
            std::string out = format(std::string("a") + c.cell + "b\n", options(fmt, nullptr)).out;
            std::string shown = std::string("a") + (c.replaced ? "\xEF\xBF\xBD" : c.cell) + "b";
            EXPECT_NE(out.find(fmt == TVL_FORMAT_SVG ? ">" + shown + "</text>"
                                                     : ">\n" + shown + "\n</pre>"),
                      std::string::npos)
                << out;
        }
        // Text carries the bytes as they came.
        tvl_format_options o = options(TVL_FORMAT_TEXT, "red");
        EXPECT_EQ(format(c.cell, o).out, std::string("\x1b[38;2;255;0;0m") + c.cell + "\x1b[0m");
    }
}

TEST(FormatMarkup, SvgSizeComesFromColumnsAndRows)
{
    // A column is 9 wide, a row 18 high, and 18 is added to each side of the sum: three columns
    // and two rows give 3 * 9 + 18 = 45 by 2 * 18 + 18 = 54. Empty text leaves only the added 18.
    tvl_format_options o = options(TVL_FORMAT_SVG, nullptr);
    struct Case {
        const char *text, *size;
    } cases[] = {
        {"abc\nde\n", "width=\"45\" height=\"54\""},
        {"", "width=\"18\" height=\"18\""},
        {"\n\n", "width=\"18\" height=\"54\""},
    };
    for (const Case &c : cases)
        EXPECT_NE(format(c.text, o).out.find(c.size), std::string::npos) << c.text;
}

// The body of an SVG: what follows the <g> start tag, up to </g>.
std::string svgbody(const std::string &svg)
{
    size_t g = svg.find("<g ");
    size_t start = svg.find(">\n", g) + 2;
    return svg.substr(start, svg.find("</g>") - start);
}

// Block elements are rectangles of the cell's eighths: halves, quadrants
// and eighths side by side in one row merge where they touch and share
// their height, whatever cell they come from; the text keeps a space in
// each of their cells, so the other characters stay in their columns.
TEST(FormatMarkup, SvgDrawsBlockElementsAsMergedRectangles)
{
    tvl_format_options o = options(TVL_FORMAT_SVG, nullptr);
    std::string rows = "\u2584\u2588\u2580 x\n"        // lower half, full, upper half
                       "\u2588\u2588\u258c\u2590\u258c\n"  // full, full, left, right, left
                       "\u2599\u259a\u2581\u2594\n";      // three quadrants, two, eighths
    const char *crisp = " shape-rendering=\"crispEdges\"/>\n";
    std::string want =
        // Row 0 (y 9 to 27): the upper half and the full block share their
        // top but not their height, so nothing merges.
        std::string("<rect x=\"27\" y=\"9\" width=\"9\" height=\"9\"") + crisp +
        "<rect x=\"18\" y=\"9\" width=\"9\" height=\"18\"" + crisp +
        "<rect x=\"9\" y=\"18\" width=\"9\" height=\"9\"" + crisp +
        "<text x=\"9\" y=\"23\" xml:space=\"preserve\" textLength=\"45\" "
        "lengthAdjust=\"spacing\">    x</text>\n"
        // Row 1: two full blocks and a left half are one rectangle of 2.5
        // cells; the right half and the left half after it are one more.
        "<rect x=\"9\" y=\"27\" width=\"22.5\" height=\"18\"" + crisp +
        "<rect x=\"40.5\" y=\"27\" width=\"9\" height=\"18\"" + crisp +
        "<text x=\"9\" y=\"41\" xml:space=\"preserve\" textLength=\"45\" "
        "lengthAdjust=\"spacing\">     </text>\n"
        // Row 2, by height and then left to right: the upper eighth,
        // the upper left quadrants of U+2599 and U+259A (apart: they do not
        // touch), the lower half of U+2599, the lower right quadrant of
        // U+259A, the lower eighth.
        "<rect x=\"36\" y=\"45\" width=\"9\" height=\"2.25\"" + crisp +
        "<rect x=\"9\" y=\"45\" width=\"4.5\" height=\"9\"" + crisp +
        "<rect x=\"18\" y=\"45\" width=\"4.5\" height=\"9\"" + crisp +
        "<rect x=\"9\" y=\"54\" width=\"9\" height=\"9\"" + crisp +
        "<rect x=\"22.5\" y=\"54\" width=\"4.5\" height=\"9\"" + crisp +
        "<rect x=\"27\" y=\"60.75\" width=\"9\" height=\"2.25\"" + crisp +
        "<text x=\"9\" y=\"59\" xml:space=\"preserve\" textLength=\"36\" "
        "lengthAdjust=\"spacing\">    </text>\n";
    EXPECT_EQ(svgbody(format(rows, o).out), want);
}

// Each block cell is painted as text would be: the gradient's colour of its
// column, so cells of different colours never share a rectangle, and the
// shades are the full cell at their opacity.
TEST(FormatMarkup, SvgRectanglesTakeTheColoursTextWouldHave)
{
    tvl_format_options o = options(TVL_FORMAT_SVG, "#000000,#ffffff");
    std::string body = svgbody(format("\u2588\u2588 \u2588x\n", o).out);
    EXPECT_NE(body.find("<rect x=\"9\" y=\"9\" width=\"9\" height=\"18\" fill=\"#000000\""),
              std::string::npos) << body;
    EXPECT_NE(body.find("<rect x=\"18\" y=\"9\" width=\"9\" height=\"18\" fill=\"#404040\""),
              std::string::npos) << body;
    EXPECT_NE(body.find("<rect x=\"36\" y=\"9\" width=\"9\" height=\"18\" fill=\"#bfbfbf\""),
              std::string::npos) << body;
    EXPECT_NE(body.find("   <tspan fill=\"#ffffff\">x</tspan></text>"), std::string::npos) << body;

    // One colour for every column: the run merges again.
    o = options(TVL_FORMAT_SVG, "red", 0);
    body = svgbody(format("\u2588\u2588\u2588\n", o).out);
    EXPECT_EQ(body.substr(0, body.find("<text")),
              "<rect x=\"9\" y=\"9\" width=\"27\" height=\"18\" fill=\"#ff0000\" "
              "shape-rendering=\"crispEdges\"/>\n");

    o = options(TVL_FORMAT_SVG, nullptr);
    body = svgbody(format("\u2591\u2592\u2593\u2593\n", o).out);
    EXPECT_EQ(body.substr(0, body.find("<text")),
              "<rect x=\"9\" y=\"9\" width=\"9\" height=\"18\" fill-opacity=\"0.25\" "
              "shape-rendering=\"crispEdges\"/>\n"
              "<rect x=\"18\" y=\"9\" width=\"9\" height=\"18\" fill-opacity=\"0.5\" "
              "shape-rendering=\"crispEdges\"/>\n"
              "<rect x=\"27\" y=\"9\" width=\"18\" height=\"18\" fill-opacity=\"0.75\" "
              "shape-rendering=\"crispEdges\"/>\n");
}

// Outside SVG, block elements are characters like any other.
TEST(FormatMarkup, HtmlAndTextKeepBlockElementsAsCharacters)
{
    std::string rows = "\u2588\u2584 x\n";
    EXPECT_NE(format(rows, options(TVL_FORMAT_HTML_FRAGMENT, nullptr)).out.find(">\n" + rows + "</pre>"),
              std::string::npos);
    EXPECT_EQ(format(rows, options(TVL_FORMAT_TEXT, "red")).out,
              "\x1b[38;2;255;0;0m\u2588\u2584\x1b[0m \x1b[38;2;255;0;0mx\x1b[0m\n");
}

TEST(FormatMarkup, BackgroundPicksPageAndInk)
{
    tvl_format_options o = options(TVL_FORMAT_HTML, nullptr);
    std::string dark = format("x\n", o).out;
    o.background = TVL_BACKGROUND_LIGHT;
    std::string light = format("x\n", o).out;
    EXPECT_NE(dark.find("background:#1e1e1e;color:#e6e6e6"), std::string::npos);
    EXPECT_NE(light.find("background:#ffffff;color:#1e1e1e"), std::string::npos);
    EXPECT_EQ(light.rfind("<!DOCTYPE html>\n", 0), 0u);
}

TEST(FormatMarkup, ALightPageDarkensEffectsButNotColoursGivenByHand)
{
    // On the light page 0xf0, which is 240, becomes 0xa8, which is 168, seven tenths of it. The
    // same #f0f0f0 given as a number is written unchanged, so the origin of the colour counts, not
    // its value.
    tvl_format_options o = options(TVL_FORMAT_HTML_FRAGMENT, "mono");  // #f0f0f0 first
    o.background = TVL_BACKGROUND_LIGHT;
    EXPECT_NE(format("x\n", o).out.find("color:#a8a8a8\">x<"), std::string::npos);
    o.colors = "#f0f0f0";
    EXPECT_NE(format("x\n", o).out.find("color:#f0f0f0\">x<"), std::string::npos);
    // Escape codes know no page: the effect stays as drawn.
    o = options(TVL_FORMAT_TEXT, "mono");
    o.background = TVL_BACKGROUND_LIGHT;
    EXPECT_EQ(format("x", o).out, "\x1b[38;2;240;240;240mx\x1b[0m");
}

TEST(FormatMarkup, BadSpecIsRefusedWithItsMessage)
{
    Formatted f = format("x\n", options(TVL_FORMAT_SVG, "octarine"));
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error.rfind("unknown effect or colour 'octarine'", 0), 0u);
}

// ---- Formatting as the rows come ----

// What a formatter writes, call by call.
struct Written {
    std::vector<std::string> calls;
    int failafter = -1;  // the writer fails from this call on; -1: never
    std::string all() const
    {
        std::string s;
        for (const std::string &c : calls)
            s += c;
        return s;
    }
};

int record(void *context, const char *bytes, size_t length)
{
    Written *w = static_cast<Written *>(context);
    w->calls.emplace_back(bytes, length);
    return w->failafter >= 0 && (int)w->calls.size() > w->failafter;
}

// The rows put in pieces of `piece` bytes (0: all at once).
std::string streamed(const std::string &text, const tvl_format_options &o, size_t piece)
{
    Written w;
    char error[TVL_FORMAT_ERROR_SIZE] = "";
    tvl_formatter *f = tvl_formatter_open(&o, record, &w, error, sizeof error);
    EXPECT_NE(f, nullptr) << error;
    if (f == nullptr)
        return "";
    for (size_t at = 0; at < text.size(); at += piece == 0 ? text.size() : piece) {
        size_t n = piece == 0 ? text.size() : std::min(piece, text.size() - at);
        EXPECT_EQ(tvl_formatter_put(f, text.data() + at, n), TVL_FORMAT_OK);
    }
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_OK);
    return w.all();
}

TEST(FormatStream, PiecesOfAnySizeGiveTheBytesOfTheWholeText)
{
    // Three banner lines of two rows, the last without its last '\n', with
    // markup's reserved characters, a multibyte cell and a stray byte.
    const std::string text = " _ <&>\n|_|\xE2\x96\x88 \n\n  ab\n\x80x\ty\n z";
    struct Case {
        const char *what;
        int format;
        const char *colors;
        int vertical, lineheight, truecolor;
        int trim = 0;
        bool palette = false;
    } cases[] = {
        {"plain text", TVL_FORMAT_TEXT, nullptr, 0, 2, 1},
        {"text, rainbow, 256 colours", TVL_FORMAT_TEXT, "rainbow", 0, 2, 0},
        {"text, vertical", TVL_FORMAT_TEXT, "red,blue", 1, 2, 1},
        {"text, one banner line", TVL_FORMAT_TEXT, "fire", 0, 0, 1},
        {"html", TVL_FORMAT_HTML, nullptr, 0, 2, 0},
        {"html, rainbow", TVL_FORMAT_HTML, "rainbow", 0, 2, 0},
        {"fragment, vertical", TVL_FORMAT_HTML_FRAGMENT, "ice", 1, 2, 0},
        {"fragment, one banner line", TVL_FORMAT_HTML_FRAGMENT, "ocean", 0, -1, 0},
        {"svg", TVL_FORMAT_SVG, nullptr, 0, 2, 0},
        {"svg, fire, three rows a line", TVL_FORMAT_SVG, "fire", 0, 3, 0},
        {"text, trimmed", TVL_FORMAT_TEXT, nullptr, 0, 2, 1, 1},
        {"text, palette", TVL_FORMAT_TEXT, nullptr, 0, 2, 1, 0, true},
        {"text, palette, one banner line", TVL_FORMAT_TEXT, nullptr, 0, 0, 1, 0, true},
        {"text, fire, trimmed, palette", TVL_FORMAT_TEXT, "fire", 0, 2, 1, 1, true},
        {"html, trimmed, palette", TVL_FORMAT_HTML, "rainbow", 0, 3, 0, 1, true},
        {"svg, trimmed, palette", TVL_FORMAT_SVG, "neon", 0, 2, 0, 1, true},
        {"svg, one banner line trimmed", TVL_FORMAT_SVG, nullptr, 0, 0, 0, 1, true},
    };
    tvl_palette palette;
    const char line[] = "palette: _=U+2584 |=U+2502";
    ASSERT_EQ(tvl_palette_read(line, sizeof line - 1, 1, -1, &palette, nullptr, nullptr, 0),
              TVL_PALETTE_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tvl_format_options o = options(c.format, c.colors, c.lineheight);
        o.vertical = c.vertical;
        o.truecolor = c.truecolor;
        o.trim = c.trim;
        o.palette = c.palette ? &palette : nullptr;
        Formatted whole = format(text, o);
        ASSERT_TRUE(whole.ok);
        for (size_t piece : {0, 1, 2, 5, 64})
            EXPECT_EQ(streamed(text, o, piece), whole.out) << "pieces of " << piece;
        // Both ways of the empty banner.
        EXPECT_EQ(streamed("", o, 0), format("", o).out);
    }
}

// Trim and palette in the formatter: banner lines are told apart on the
// rows as they come, then each is trimmed and mapped, so a line that loses
// rows keeps its own gradient and the next line starts where it should.
TEST(FormatRows, TrimAndPaletteApplyBannerLineByBannerLine)
{
    tvl_palette palette;
    const char line[] = "palette: #=U+2588";
    ASSERT_EQ(tvl_palette_read(line, sizeof line - 1, 1, '$', &palette, nullptr, nullptr, 0),
              TVL_PALETTE_OK);
    // Two banner lines of three rows, each with blank rows around its ink.
    const std::string rows = "    \n ## \n    \n    \n    \n#  #  \n";
    tvl_format_options o = options(TVL_FORMAT_TEXT, nullptr, 3);
    o.trim = 1;
    EXPECT_EQ(format(rows, o).out, " ##\n#  #\n");
    o.palette = &palette;
    EXPECT_EQ(format(rows, o).out, " \u2588\u2588\n\u2588  \u2588\n");
    o.trim = 0;
    EXPECT_EQ(format(rows, o).out,
              "    \n \u2588\u2588 \n    \n    \n    \n\u2588  \u2588  \n");
    // Each line its own gradient: red to blue across its own ink.
    o = options(TVL_FORMAT_TEXT, "red,blue", 3);
    o.trim = 1;
    o.palette = &palette;
    EXPECT_EQ(format(rows, o).out,
              " \x1b[38;2;255;0;0m\u2588\x1b[38;2;0;0;255m\u2588\x1b[0m\n"
              "\x1b[38;2;255;0;0m\u2588\x1b[0m  \x1b[38;2;0;0;255m\u2588\x1b[0m\n");
    // SVG: the image is as large as the trimmed rows.
    o = options(TVL_FORMAT_SVG, nullptr, 3);
    o.trim = 1;
    o.palette = &palette;
    std::string svg = format(rows, o).out;
    EXPECT_NE(svg.find("width=\"54\" height=\"54\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<rect x=\"18\" y=\"9\" width=\"18\" height=\"18\""), std::string::npos);
    // A palette with nothing mapped is no palette.
    tvl_palette empty;
    tvl_palette_init(&empty);
    o = options(TVL_FORMAT_TEXT, nullptr, 3);
    o.palette = &empty;
    EXPECT_EQ(format(rows, o).out, rows);
}

TEST(FormatStream, EachBannerLineIsWrittenWhenItsLastRowIsIn)
{
    tvl_format_options o = options(TVL_FORMAT_HTML_FRAGMENT, "red", 2);
    Written w;
    tvl_formatter *f = tvl_formatter_open(&o, record, &w, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tvl_formatter_put(f, "a\nb", 3), TVL_FORMAT_OK);
    EXPECT_TRUE(w.calls.empty());  // the banner line lacks a row
    EXPECT_EQ(tvl_formatter_put(f, "\nc", 2), TVL_FORMAT_OK);
    ASSERT_EQ(w.calls.size(), 1u);
    EXPECT_EQ(w.calls[0].rfind("<pre style=\"", 0), 0u);
    std::string rows = "<span style=\"color:#ff0000\">a</span>\n<span style=\"color:#ff0000\">b</span>\n";
    EXPECT_EQ(w.calls[0].substr(w.calls[0].size() - rows.size()), rows);
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_OK);
    ASSERT_EQ(w.calls.size(), 2u);
    EXPECT_EQ(w.calls[1], "<span style=\"color:#ff0000\">c</span></pre>\n");

    // SVG opens with the size of the whole image, so it all comes at the end.
    o = options(TVL_FORMAT_SVG, "red", 2);
    w = Written();
    f = tvl_formatter_open(&o, record, &w, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tvl_formatter_put(f, "a\nb\nc\nd\n", 8), TVL_FORMAT_OK);
    EXPECT_TRUE(w.calls.empty());
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_OK);
    EXPECT_EQ(w.all(), format("a\nb\nc\nd\n", o).out);
}

TEST(FormatStream, AFailedWriteStopsTheFormatterAndIsReported)
{
    // Four banner lines of one row; the second write fails.
    tvl_format_options o = options(TVL_FORMAT_TEXT, "red", 1);
    Written w;
    w.failafter = 1;
    tvl_formatter *f = tvl_formatter_open(&o, record, &w, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tvl_formatter_put(f, "a\n", 2), TVL_FORMAT_OK);
    EXPECT_EQ(tvl_formatter_put(f, "b\nc\n", 4), TVL_FORMAT_WRITE_FAILED);
    EXPECT_EQ(tvl_formatter_put(f, "d\n", 2), TVL_FORMAT_WRITE_FAILED);
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_WRITE_FAILED);
    EXPECT_EQ(w.calls.size(), 2u);  // never called after it failed

    // Text without colour goes straight through, and fails the same way.
    o = options(TVL_FORMAT_TEXT, nullptr);
    w = Written();
    w.failafter = 0;
    f = tvl_formatter_open(&o, record, &w, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tvl_formatter_put(f, "a\n", 2), TVL_FORMAT_WRITE_FAILED);
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_WRITE_FAILED);
    EXPECT_EQ(w.calls, std::vector<std::string>{"a\n"});
}

TEST(FormatStream, NullTextIsNoRowsWhateverTheLength)
{
    // A null text with a length once read that many bytes from nowhere.
    for (int fmt : {TVL_FORMAT_TEXT, TVL_FORMAT_HTML, TVL_FORMAT_SVG}) {
        tvl_format_options o = options(fmt, "red");
        size_t length = 99;
        char *out = tvl_format(nullptr, 5, &o, &length, nullptr, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out, length), format("", o).out);
        free(out);
        Written w;
        tvl_formatter *f = tvl_formatter_open(&o, record, &w, nullptr, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(tvl_formatter_put(f, nullptr, 5), TVL_FORMAT_OK);
        EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_OK);
        EXPECT_EQ(w.all(), format("", o).out);
    }
}

TEST(FormatStream, OpenRefusesBadColoursAndAMissingWriter)
{
    char error[TVL_FORMAT_ERROR_SIZE] = "";
    Written w;
    tvl_format_options o = options(TVL_FORMAT_SVG, "octarine");
    EXPECT_EQ(tvl_formatter_open(&o, record, &w, error, sizeof error), nullptr);
    EXPECT_EQ(std::string(error).rfind("unknown effect or colour 'octarine'", 0), 0u);
    o = options(TVL_FORMAT_SVG, nullptr);
    EXPECT_EQ(tvl_formatter_open(&o, nullptr, nullptr, error, sizeof error), nullptr);
    EXPECT_STREQ(error, "no writer given for the formatted output");
    // Null options are the defaults: the text as it comes.
    tvl_formatter *f = tvl_formatter_open(nullptr, record, &w, nullptr, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tvl_formatter_put(f, "x\n", 2), TVL_FORMAT_OK);
    EXPECT_EQ(tvl_formatter_close(f), TVL_FORMAT_OK);
    EXPECT_EQ(w.all(), "x\n");
    EXPECT_EQ(tvl_formatter_close(nullptr), TVL_FORMAT_OK);
}

// ---- The tool ----

const std::string kTool = TVL_PROGRAM;
const std::string kFonts = TVL_SOURCE_DIR "/fonts";
const std::string kGolden = TVL_SOURCE_DIR "/tests/golden/format/";

// The environment without the variables that decide colour, plus extra.
std::vector<std::string> colourenvironment(const std::vector<std::string> &extra)
{
    std::vector<std::string> env;
    // The '=' in the compared text limits the match to exactly these two variables. Without them a
    // test does not depend on the shell that started it, and extra goes in afterwards so that a
    // test can set either one itself.
    for (const std::string &v : environmentwith("C")) {
        if (v.rfind("NO_COLOR=", 0) != 0 && v.rfind("COLORTERM=", 0) != 0)
            env.push_back(v);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Runs the tool with standard output on a pipe, or on a pseudo-terminal.
Outcome runtool(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                bool terminal = false)
{
    std::vector<std::string> words = {kTool, "-d", kFonts};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> environment = colourenvironment(env);
    std::vector<char *> argv = pointers(words), envp = pointers(environment);

    // openpty fills in the master first and the slave second, the same order as the read and write
    // end of a pipe, so the code that follows serves both.
    int out[2], err[2];
    if (terminal) {
        if (openpty(&out[0], &out[1], nullptr, nullptr, nullptr) != 0)
            return {-1, "", "no pseudo-terminal"};
    } else if (pipe(out) != 0)
        return {-1, "", "no pipe"};
    if (pipe(err) != 0)
        return {-1, "", "no pipe"};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, kTool.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to give up its write ends before it reads. While one is open the pipe still
    // has a writer, and read would wait instead of reporting the end.
    close(out[1]);
    close(err[1]);
    Outcome r{-1, "", ""};
    if (rc == 0) {
        char buf[4096];
        // A pseudo-terminal reads EIO once the child is gone; a pipe, EOF.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
            r.out.append(buf, (size_t)n);
        for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;)
            r.err.append(buf, (size_t)n);
        int status;
        // Waiting comes after reading, because a child blocked on a full pipe would never exit. An
        // end by signal is reported as -1, which no exit status equals.
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    if (terminal)  // the terminal turns each '\n' into "\r\n"
        r.out.erase(std::remove(r.out.begin(), r.out.end(), '\r'), r.out.end());
    return r;
}

bool hasescapes(const std::string &s)
{
    return s.find('\x1b') != std::string::npos;
}

TEST(FormatTool, ColorWhenDecidesEscapeCodes)
{
    const std::string plain = runtool({"-f", "small", "Hi"}).out;
    ASSERT_NE(plain, "");
    // In auto mode, which is also the default, colour needs a terminal and a NO_COLOR that is
    // unset or empty. always and never decide whatever the output and NO_COLOR are. Without
    // --colors there is nothing to colour with, so even always gives no codes.
    struct Case {
        const char *what;
        std::vector<std::string> args, env;
        bool terminal, coloured;
    } cases[] = {
        {"auto, pipe", {"--colors=fire"}, {}, false, false},
        {"auto, terminal", {"--colors=fire"}, {}, true, true},
        {"auto, terminal, NO_COLOR", {"--colors=fire"}, {"NO_COLOR=1"}, true, false},
        {"auto, terminal, empty NO_COLOR", {"--colors=fire"}, {"NO_COLOR="}, true, true},
        {"explicit auto, terminal", {"--color=auto", "--colors=fire"}, {}, true, true},
        {"always, pipe", {"--color=always", "--colors=fire"}, {}, false, true},
        {"always beats NO_COLOR", {"--color=always", "--colors=fire"}, {"NO_COLOR=1"}, false, true},
        {"--color alone is always", {"--color", "--colors=fire"}, {}, false, true},
        {"never, terminal", {"--color=never", "--colors=fire"}, {}, true, false},
        {"no colours, always", {"--color=always"}, {}, false, false},
        {"no colours, terminal", {}, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-f", "small", "Hi"});
        Outcome r = runtool(args, c.env, c.terminal);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(hasescapes(r.out), c.coloured);
        // Coloured or not, the characters are the plain banner's.
        EXPECT_EQ(stripescapes(r.out), plain);
    }
}

TEST(FormatTool, ColorDepthFollowsColorterm)
{
    // colourenvironment has removed COLORTERM, so the first run uses the 256-colour palette, where
    // red is 196. The other two runs set the values that tvl_format_truecolor accepts.
    std::vector<std::string> args = {"--color=always", "--colors=red", "-f", "small", "I"};
    EXPECT_NE(runtool(args).out.find("\x1b[38;5;196m"), std::string::npos);
    EXPECT_NE(runtool(args, {"COLORTERM=truecolor"}).out.find("\x1b[38;2;255;0;0m"),
              std::string::npos);
    EXPECT_NE(runtool(args, {"COLORTERM=24bit"}).out.find("\x1b[38;2;255;0;0m"),
              std::string::npos);
}

TEST(FormatTool, EachBannerLineGetsTheWholeGradient)
{
    // Three banner lines of five rows, wrapped at 20 columns: each starts
    // red and ends blue, whatever its width.
    std::vector<std::string> banner = {"-f", "small", "-w", "20", "Hi", "Hello"};
    std::vector<std::string> args = {"--color=always", "--colors=red,blue"};
    args.insert(args.end(), banner.begin(), banner.end());
    Outcome r = runtool(args, {"COLORTERM=truecolor"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(stripescapes(r.out), runtool(banner).out);
    std::vector<std::string> lines;
    // Cuts the output at each line end and opens a new entry at rows 0, 5 and 10, so each entry
    // collects one banner line. The walk counts on the last row having a line end too, since at
    // moves on from there.
    for (size_t at = 0, rows = 0; at < r.out.size(); rows++) {
        size_t nl = r.out.find('\n', at);
        if (rows % 5 == 0)
            lines.emplace_back();
        lines.back() += r.out.substr(at, nl + 1 - at);
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string &line : lines) {
        EXPECT_NE(line.find("\x1b[38;2;255;0;0m"), std::string::npos) << line;
        EXPECT_NE(line.find("\x1b[38;2;0;0;255m"), std::string::npos) << line;
    }
}

TEST(FormatTool, ColouredLinesReachATerminalBeforeTheInputEnds)
{
    int master, slave, input[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(input), 0);
    std::vector<std::string> words = {kTool, "-d", kFonts, "-f", "small", "--colors=fire"};
    std::vector<std::string> environment = colourenvironment({});
    std::vector<char *> argv = pointers(words), envp = pointers(environment);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, input[0], 0);
    posix_spawn_file_actions_adddup2(&fa, slave, 1);
    // If the child kept this write end of its own input, closing the parent's would not end the
    // input and the tool would go on waiting.
    posix_spawn_file_actions_addclose(&fa, input[1]);
    posix_spawn_file_actions_addclose(&fa, master);
    pid_t pid;
    int rc = posix_spawn(&pid, kTool.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // With this copy closed, only the child holds the slave, so reading the master fails once the
    // child is gone. That ends the draining loop below.
    close(slave);
    close(input[0]);
    ASSERT_EQ(rc, 0);

    // The first banner line, five rows, comes while the input is still open.
    ASSERT_EQ(write(input[1], "Hi\n", 3), 3);
    std::string out;
    // Each wait lasts at most ten seconds, so a tool that holds its output back until the input
    // ends makes the test fail, not hang. The input has to stay open until this loop is done.
    while (std::count(out.begin(), out.end(), '\n') < 5) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buf[1024];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, (size_t)n);
    }
    // Only now does the tool see the end of its input. What it still writes is read and thrown
    // away, so out keeps just what came before, and the child cannot block on a full terminal
    // while waitpid waits for it.
    close(input[1]);
    for (char buf[1024]; read(master, buf, sizeof buf) > 0;) {
    }
    close(master);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
    EXPECT_TRUE(hasescapes(out));
}

TEST(FormatTool, BadValuesAreOneLineAndStatusOne)
{
    // The tool puts its name and the option before the module's message and a line end after it.
    // Hi is a valid text, there to show that nothing is drawn once an option is refused.
    struct Case {
        std::string arg, message;
    } cases[] = {
        {"--colors=octarine", "tvl: --colors: unknown effect or colour 'octarine'; expected one "
                              "of rainbow, fire, ice, mono, sunset, ocean, forest, neon, or a "
                              "comma-separated list of #rrggbb or colour names (black, silver, "
                              "gray, white, maroon, red, purple, fuchsia, green, lime, olive, "
                              "yellow, navy, blue, teal, aqua)\n"},
        {"--colors=red,#ff00", "tvl: --colors: malformed colour '#ff00' in 'red,#ff00'; expected "
                               "#rrggbb or a colour name (black, silver, gray, white, maroon, "
                               "red, purple, fuchsia, green, lime, olive, yellow, navy, blue, "
                               "teal, aqua)\n"},
        {"--format=pdf", "tvl: --format: unknown format 'pdf'; expected text, html, "
                         "html-fragment or svg\n"},
        {"--color=sometimes", "tvl: --color: unknown value 'sometimes'; expected auto, always "
                              "or never\n"},
        {"--gradient=diagonal", "tvl: --gradient: unknown gradient 'diagonal'; expected "
                                "horizontal or vertical\n"},
        {"--background=grey", "tvl: --background: unknown background 'grey'; expected dark or "
                              "light\n"},
    };
    for (const Case &c : cases) {
        Outcome r = runtool({c.arg, "Hi"});
        EXPECT_EQ(r.status, 1) << c.arg;
        EXPECT_EQ(r.out, "") << c.arg;
        EXPECT_EQ(r.err, c.message);
    }
}

TEST(FormatTool, OptionsWithoutAFormatOrColourLeaveTheOutputAlone)
{
    const std::string plain = runtool({"-f", "small", "-c", "Hi yo"}).out;
    // The typed first element gives the braced list its element type, and the others convert to
    // it. --colors=fire changes nothing because the output is a pipe, and in the last case the
    // later option overrides --svg. args is a copy, as the banner's words are added to it.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--color=always"}, {"--colors=fire"}, {"--gradient=vertical"},
          {"--background=light"}, {"--format=text"}, {"--svg", "--format=text"}}) {
        args.insert(args.end(), {"-f", "small", "-c", "Hi yo"});
        EXPECT_EQ(runtool(args).out, plain) << args[0];
    }
}

// tvl formats as the rows come; the library formats its finished rows
// with tvl_format. Both must give the same bytes for a banner of many
// banner lines.
TEST(FormatTool, OutputWrittenAsItComesIsTheWholeBannerFormatted)
{
    std::vector<std::string> banner = {"-f", "small", "-w", "30", "Hello <world> & all", "",
                                       "\xC3\xA9t\xC3\xA9", "yo"};
    Outcome plain = runtool(banner);
    ASSERT_EQ(plain.status, 0);
    const int height = 5;  // rows of the font small
    ASSERT_EQ(std::count(plain.out.begin(), plain.out.end(), '\n') % height, 0);
    struct Case {
        std::vector<std::string> args;
        int format;
        const char *colors;
        int vertical, background;
    } cases[] = {
        {{"--color=always", "--colors=rainbow"}, TVL_FORMAT_TEXT, "rainbow", 0, 0},
        {{"--color=always", "--colors=red,blue", "--gradient=vertical"}, TVL_FORMAT_TEXT,
         "red,blue", 1, 0},
        {{"--html"}, TVL_FORMAT_HTML, nullptr, 0, 0},
        {{"--html", "--colors=rainbow"}, TVL_FORMAT_HTML, "rainbow", 0, 0},
        {{"--html-fragment", "--colors=ice", "--background=light"}, TVL_FORMAT_HTML_FRAGMENT,
         "ice", 0, TVL_BACKGROUND_LIGHT},
        {{"--svg", "--colors=fire", "--gradient=vertical"}, TVL_FORMAT_SVG, "fire", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), banner.begin(), banner.end());
        Outcome r = runtool(args);
        ASSERT_EQ(r.status, 0);
        tvl_format_options o = options(c.format, c.colors, height);
        o.truecolor = 0;  // COLORTERM is left out of the tool's environment
        o.vertical = c.vertical;
        o.background = c.background;
        EXPECT_EQ(r.out, format(plain.out, o).out);
    }
}

// The golden outputs: the banner "Hi <b>" in the font small. With
// TVL_UPDATE_GOLDEN=1 in the environment, the files are written instead.
TEST(FormatTool, GoldenOutputs)
{
    // The text cases need --color=always because the output is a pipe. The first one sets no
    // COLORTERM and so records the 256-colour codes.
    struct Case {
        const char *file;
        std::vector<std::string> args, env;
    } cases[] = {
        {"text-rainbow-256.txt", {"--color=always", "--colors=rainbow"}, {}},
        {"text-fire-truecolor.txt", {"--color=always", "--colors=fire"}, {"COLORTERM=truecolor"}},
        {"text-vertical.txt", {"--color=always", "--colors=red,#00ff00,blue", "--gradient=vertical"},
         {"COLORTERM=truecolor"}},
        {"plain.html", {"--html"}, {}},
        {"rainbow.html", {"--html", "--colors=rainbow"}, {}},
        {"plain-light.fragment.html", {"--html-fragment", "--background=light"}, {}},
        {"ice-light.fragment.html", {"--html-fragment", "--background=light", "--colors=ice"}, {}},
        {"plain.svg", {"--svg"}, {}},
        {"fire.svg", {"--svg", "--colors=fire"}, {}},
        {"ocean-light.svg", {"--format=svg", "--colors=ocean", "--background=light"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-f", "small", "Hi <b>"});
        Outcome r = runtool(args, c.env);
        // A failed run has to stop here: with TVL_UPDATE_GOLDEN=1 its output would otherwise be
        // written over the recording.
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        expect_golden(kGolden + c.file, r.out);
    }
}

} // namespace
