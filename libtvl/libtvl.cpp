// libtvl.cpp: the engine as a library call. tvl_render runs the engine in
// tvl's call order (settings, control files, font, line buffers, tvl's
// reading of the message) with the message taken from memory through the
// engine's input source and the rows gathered through its output sink. The
// engine is one set of process-wide variables, so one lock serializes the
// calls, and each call starts from the state of a fresh process; a fatal
// error of the engine jumps back here and becomes the caller's error. A
// format, colours, the trim and the font's palette are applied to the
// finished rows, as tvl applies them.
#include "tvl.h"

#include "TVLlib.h"
#include "charset.h"
#include "fontdir.h"
#include "fontpalette.h"
#include "format.h"
#include "fromoptions.h"
#include "input.h"
#include "openfailure.h"
#include "settings.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static pthread_mutex_t renderlock = PTHREAD_MUTEX_INITIALIZER;

// ---- The message and the banner ----
// Both live for one call, under the lock.

static const unsigned char *inputnext;
static size_t inputleft;

static int memorysource(void)
{
    if (inputleft == 0)
        return -1;
    inputleft--;
    return *inputnext++;
}

static char *gathered;
static size_t gatheredlength, gatheredcap;

// Room for the terminator is always kept, so the banner can be handed
// over as it stands.
static void memorysink(const char *bytes, size_t length)
{
    if (length >= gatheredcap - gatheredlength) {
        size_t cap = gatheredcap * 2;
        while (length >= cap - gatheredlength)
            cap *= 2;
        char *grown = (char *)realloc(gathered, cap);
        if (grown == nullptr)
            tvl_fatal("Out of memory\n", "");
        gathered = grown;
        gatheredcap = cap;
    }
    memcpy(gathered + gatheredlength, bytes, length);
    gatheredlength += length;
}

// ---- The installed font directory ----

// As for tvl: the fonts are found relative to where the library is
// installed; the library in the build tree takes the fonts of the source
// tree.
static const char *findfontdir(void)
{
    static const fontplaces places = {TVL_BUILD_DIR, TVL_TO_FONTDIR, TVL_SOURCE_TREE,
                                      TVL_INSTALLED_FONTDIR};
    Dl_info info;
    if (dladdr((void *)&tvl_fontdir, &info) == 0 || info.dli_fname == nullptr)
        return TVL_INSTALLED_FONTDIR;
    // The loader's name of the library may be relative or a link.
    char *self = realpath(info.dli_fname, nullptr);
    const char *dir = host_fontdirfrom(self, &places);
    free(self);
    return dir;
}

static pthread_once_t fontdironce = PTHREAD_ONCE_INIT;
static const char *fontdir;

static void setfontdir(void)
{
    fontdir = findfontdir();
}

const char *tvl_fontdir(void)
{
    pthread_once(&fontdironce, setfontdir);
    return fontdir;
}

// ---- Options ----

void tvl_options_init(tvl_options *options)
{
    options->font = nullptr;
    options->fontdir = nullptr;
    options->controlfiles = nullptr;
    options->width = 80;
    options->justification = JUSTIFY_UNSET;
    options->direction = -1;
    options->layout = -1;
    options->utf8 = 1;
    options->paragraph = 0;
    options->deutsch = 0;
    options->format = nullptr;
    options->colors = nullptr;
    options->gradient = nullptr;
    options->background = nullptr;
    options->color = 1;
    options->truecolor = -1;
    options->charset = nullptr;
    options->trim = 0;
}

static void seterror(char *error, size_t error_size, const char *message)
{
    if (error == nullptr || error_size == 0)
        return;
    size_t n = strlen(message);
    if (n > 0 && message[n - 1] == '\n')
        n--;
    if (n > error_size - 1)
        n = error_size - 1;
    memcpy(error, message, n);
    error[n] = '\0';
}

// The values tvl's options cannot express are refused before the engine
// runs; the message names the field as tvl's names its option.
static bool checkoptions(const tvl_options *o, const char *text, size_t length, char *message,
                         size_t size)
{
    if (o->width < 0)
        snprintf(message, size, "width: not a valid number: %d", o->width);
    else if (o->justification < JUSTIFY_UNSET || o->justification > JUSTIFY_RIGHT)
        snprintf(message, size, "justification: not a valid value: %d", o->justification);
    else if (o->direction < -1 || o->direction > 1)
        snprintf(message, size, "direction: not a valid value: %d", o->direction);
    else if (text == nullptr && length > 0)
        snprintf(message, size, "text is NULL");
    else
        return true;
    return false;
}

// The format fields, read by the parsers tvl's options use, so that a bad
// value has tvl's message, "--NAME: " and all. Checked before anything is
// rendered, as tvl checks them while reading its options. *unicode: text
// shows a font's palette (the banner is UTF-8 unless asked otherwise).
static bool readformat(const tvl_options *o, tvl_format_options *f, bool *unicode, char *message,
                       size_t size)
{
    char error[TVL_FORMAT_ERROR_SIZE];
    const char *name = nullptr;
    int charset = HOST_CHARSET_UNICODE;
    tvl_format_defaults(f);
    if (o->format != nullptr && tvl_format_parse_format(o->format, &f->format, error, sizeof error))
        name = "format";
    else if (o->colors != nullptr && tvl_format_check_colors(o->colors, error, sizeof error))
        name = "colors";
    else if (o->gradient != nullptr &&
             tvl_format_parse_gradient(o->gradient, &f->vertical, error, sizeof error))
        name = "gradient";
    else if (o->background != nullptr &&
             tvl_format_parse_background(o->background, &f->background, error, sizeof error))
        name = "background";
    else if (o->charset != nullptr && !host_parsecharset(o->charset, &charset, error, sizeof error))
        name = "charset";
    if (name != nullptr) {
        snprintf(message, size, "--%s: %s", name, error);
        return false;
    }
    bool colour = o->colors != nullptr && o->colors[0] != '\0';
    f->colors = colour ? o->colors : nullptr;
    f->ansi = f->format == TVL_FORMAT_TEXT && colour && o->color != 0;
    f->truecolor = o->truecolor < 0 ? tvl_format_truecolor(getenv("COLORTERM")) : o->truecolor > 0;
    f->trim = o->trim != 0;
    *unicode = f->format != TVL_FORMAT_TEXT || host_unicodetext(charset);
    return true;
}

// Plain ASCII text is the rows as the engine printed them.
static bool formatwanted(const tvl_format_options *f)
{
    return f->format != TVL_FORMAT_TEXT || f->ansi || f->trim || f->palette != nullptr;
}

// ---- One rendering ----

struct request {
    const tvl_options *options;
    hostsettings settings;  // the options as tvl's; the engine borrows its names
    int lineheight;    // rows per banner line, the font's height
    tvl_palette palette;    // the font's
};

static char progname[] = "tvl";
static char *progargv[] = {progname, nullptr};

// tvl's start-up and options, as tvl's main sets them.
static void applyoptions(request *r)
{
    tvl_reset(1, progargv);
    settingsfromoptions(r->options, tvl_fontdir(), &r->settings);
    host_applysettings(&r->settings);
}

static void renderstep(void *arg)
{
    request *r = (request *)arg;
    applyoptions(r);
    readcontrolfiles();
    readfont();
    r->lineheight = charheight;
    host_fontpalette(&r->palette);
    linealloc();
    host_readinput();
}

// Why a file whose open failed could not be used, when something stands
// where its name leads: the engine's openfailed hook, in the call that
// failed. tvl says it on the line after its message.
static char failurecause[1024];
static bool hascause;

static void notecause(const tvl_found *found)
{
    hascause = host_opencause(found, failurecause, sizeof failurecause);
}

// The message of a failed rendering: the engine's, and, the library
// having no second line, tvl's reason for a file that cannot be used in
// parentheses after it: "big: Unable to open font file (fonts/big.tvg is
// a directory)".
static void failuremessage(char *message, size_t size)
{
    size_t n = strlen(tvl_fatal_message);
    if (n > 0 && tvl_fatal_message[n - 1] == '\n')
        n--;
    snprintf(message, size, "%.*s", (int)n, tvl_fatal_message);
    if (hascause) {
        size_t used = strlen(message);
        // Cut to the buffer like the rest of the message.
        if (snprintf(message + used, size - used, " (%s)", failurecause) < 0)
            message[used] = '\0';
    }
}

// What one call borrowed from the engine goes back, whatever happened.
static void finishrequest(request *r)
{
    tvl_release();
    host_releasesettings(&r->settings);
    fontname = nullptr;
    fontdirname = nullptr;
    tvl_resethooks();
}

// Runs one rendering under the lock; the banner or null with the message.
static char *renderlocked(const tvl_options *options, const char *text, size_t length,
                          size_t *outlength, int *lineheight, tvl_palette *palette, char *message,
                          size_t size)
{
    // Room for a few lines of a common font at width 80, so that most
    // banners never need the buffer grown.
    gathered = (char *)malloc(4096);
    if (gathered == nullptr) {
        snprintf(message, size, "Out of memory");
        return nullptr;
    }
    gatheredcap = 4096;
    gatheredlength = 0;
    inputnext = (const unsigned char *)text;
    inputleft = length;
    hosthooks.sink = memorysink;
    hosthooks.source = memorysource;
    hosthooks.openfailed = notecause;
    hascause = false;

    request r = {options, {}, 0, {}};
    host_initsettings(&r.settings);
    char *result = nullptr;
    if (tvl_guarded(renderstep, &r)) {
        gathered[gatheredlength] = '\0';
        result = gathered;
        *outlength = gatheredlength;
        *lineheight = r.lineheight;
        *palette = r.palette;
    } else {
        failuremessage(message, size);
        free(gathered);
    }
    gathered = nullptr;
    finishrequest(&r);
    return result;
}

char *tvl_render(const tvl_options *options, const char *text, size_t length,
                 size_t *banner_length, char *error, size_t error_size)
{
    tvl_options defaults;
    if (options == nullptr) {
        tvl_options_init(&defaults);
        options = &defaults;
    }
    if (banner_length != nullptr)
        *banner_length = 0;
    char message[sizeof tvl_fatal_message];
    char *result = nullptr;
    size_t length_out = 0;
    tvl_format_options format;
    bool unicode = false;
    tvl_palette palette;
    if (checkoptions(options, text, length, message, sizeof message) &&
        readformat(options, &format, &unicode, message, sizeof message)) {
        pthread_mutex_lock(&renderlock);
        result = renderlocked(options, text, length, &length_out, &format.lineheight, &palette,
                              message, sizeof message);
        pthread_mutex_unlock(&renderlock);
        if (result != nullptr && unicode && palette.count > 0)
            format.palette = &palette;
    }
    // The format module keeps no state, so this runs outside the lock.
    if (result != nullptr && formatwanted(&format)) {
        char *rows = result;
        // The values were checked, so only memory can run out.
        result = tvl_format(rows, length_out, &format, &length_out, nullptr, 0);
        free(rows);
        if (result == nullptr)
            snprintf(message, sizeof message, "Out of memory");
    }
    if (result == nullptr) {
        seterror(error, error_size, message);
        return nullptr;
    }
    if (banner_length != nullptr)
        *banner_length = length_out;
    return result;
}

void tvl_free(char *banner)
{
    free(banner);
}

const char *tvl_version(void)
{
    return TVL_VERSION;
}
