// tvl/format_output.cpp: the glue between tvl's options, the engine's
// output sink and the format module. The engine prints rows as it always
// does; when colour, a format, the trim or the font's palette applies, the
// sink hands them to a formatter instead, which writes each banner line
// (trimmed, shown with the palette, formatted) once it is complete, so
// that a banner read from a terminal still appears line by line and a
// document of any length is never held whole. SVG alone waits for the end,
// as its size heads the image; it holds the plain rows until then. Plain
// ASCII text is the engine's rows as they are printed, with no formatter
// between.
#include "format_output.h"

#include "TVLlib.h"
#include "charset.h"
#include "fontpalette.h"
#include "format.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

// ---- Options ----

enum { COLOR_AUTO, COLOR_ALWAYS, COLOR_NEVER };  // --color=WHEN

static tvl_format_options defaultformat(void)
{
    tvl_format_options o;
    tvl_format_defaults(&o);
    return o;
}

static tvl_format_options settings = defaultformat();
static int colorwhen = COLOR_AUTO;
static int charset = HOST_CHARSET_AUTO;  // --charset
static std::string colorspec;  // settings.colors points here once given

static bool badvalue(const char *name, const char *message)
{
    fprintf(stderr, "%s: --%s: %s\n", myname, name, message);
    return false;
}

static bool takecolorwhen(const char *value)
{
    static const struct {
        const char *name;
        int when;
    } whens[] = {{"auto", COLOR_AUTO}, {"always", COLOR_ALWAYS}, {"never", COLOR_NEVER}};
    if (value == nullptr) {  // --color alone
        colorwhen = COLOR_ALWAYS;
        return true;
    }
    for (const auto &w : whens) {
        if (strcmp(value, w.name) == 0) {
            colorwhen = w.when;
            return true;
        }
    }
    std::string message = std::string("unknown value '") + value + "'; expected auto, always or never";
    return badvalue("color", message.c_str());
}

bool format_take_option(const char *name, const char *value)
{
    char error[TVL_FORMAT_ERROR_SIZE];
    int failed = 0;
    if (strcmp(name, "color") == 0)
        return takecolorwhen(value);
    if (strcmp(name, "charset") == 0)
        failed = !host_parsecharset(value, &charset, error, sizeof error);
    else if (strcmp(name, "trim") == 0)
        settings.trim = 1;
    else if (strcmp(name, "colors") == 0) {
        failed = tvl_format_check_colors(value, error, sizeof error);
        if (!failed) {
            colorspec = value;
            settings.colors = colorspec.c_str();
        }
    } else if (strcmp(name, "gradient") == 0)
        failed = tvl_format_parse_gradient(value, &settings.vertical, error, sizeof error);
    else if (strcmp(name, "background") == 0)
        failed = tvl_format_parse_background(value, &settings.background, error, sizeof error);
    else if (strcmp(name, "format") == 0)
        failed = tvl_format_parse_format(value, &settings.format, error, sizeof error);
    else if (strcmp(name, "html") == 0)
        settings.format = TVL_FORMAT_HTML;
    else if (strcmp(name, "html-fragment") == 0)
        settings.format = TVL_FORMAT_HTML_FRAGMENT;
    else if (strcmp(name, "svg") == 0)
        settings.format = TVL_FORMAT_SVG;
    return failed ? badvalue(name, error) : true;
}

void format_resetoptions(void)
{
    tvl_format_defaults(&settings);
    colorwhen = COLOR_AUTO;
    charset = HOST_CHARSET_AUTO;
    colorspec.clear();
}

// ---- Deciding ----

// auto: colour for a terminal, unless NO_COLOR is set to anything but "".
static bool escapecodeswanted(void)
{
    if (colorwhen != COLOR_AUTO)
        return colorwhen == COLOR_ALWAYS;
    const char *nocolor = getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && (nocolor == nullptr || nocolor[0] == '\0');
}

// ---- The capture ----

static tvl_sink passon;             // where formatted output goes: the sink replaced
static tvl_formatter *formatter;    // open while the capture is installed

static int passonwriter(void *, const char *bytes, size_t length)
{
    passon(bytes, length);
    return 0;
}

// The formatter writes each banner line once it is complete: the gradient
// spans the banner line, and the rows of one line are printed together.
static void capturesink(const char *bytes, size_t length)
{
    if (tvl_formatter_put(formatter, bytes, length) != TVL_FORMAT_OK)
        tvl_fatal("Out of memory\n", "");  // the writer never fails
}

bool format_is_text(void)
{
    return settings.format == TVL_FORMAT_TEXT;
}

bool format_trims(void)
{
    return settings.trim != 0;
}

// The palette of the font being used; the formatter takes a copy.
static tvl_palette palette;

void format_begin(void)
{
    host_fontpalette(&palette);
    bool colour = settings.colors != nullptr && settings.colors[0] != '\0';
    bool text = settings.format == TVL_FORMAT_TEXT;
    settings.lineheight = charheight;
    settings.truecolor = tvl_format_truecolor(getenv("COLORTERM"));
    settings.ansi = text && colour && escapecodeswanted();
    bool unicode = palette.count > 0 && (!text || host_unicodetext(charset));
    settings.palette = unicode ? &palette : nullptr;
    if (text && !settings.ansi && !settings.trim && !unicode)
        return;
    char error[TVL_FORMAT_ERROR_SIZE];
    // The colours were checked when they were read.
    formatter = tvl_formatter_open(&settings, passonwriter, nullptr, error, sizeof error);
    if (formatter == nullptr)
        tvl_fatal("Out of memory\n", "");
    passon = hosthooks.sink;
    hosthooks.sink = capturesink;
}

void format_end(void)
{
    if (hosthooks.sink != capturesink)
        return;
    hosthooks.sink = passon;
    tvl_formatter *f = formatter;
    formatter = nullptr;
    if (tvl_formatter_close(f) != TVL_FORMAT_OK)
        tvl_fatal("Out of memory\n", "");
}
