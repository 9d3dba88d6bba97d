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
#include "fontlist.h"
#include "fontpalette.h"
#include "format.h"
#include "fromoptions.h"
#include "input.h"
#include "openfailure.h"
#include "settings.h"

#include <dlfcn.h>
#include <errno.h>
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
            tvl_nomemory();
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

// The defaults, the whole record as this library knows it.
static void setdefaults(tvl_options *options)
{
    options->size = sizeof(tvl_options);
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

// A caller's record may be older (shorter) or newer (longer) than the one
// this library was built with; its first field says how long it is. Only
// whole fields are read from it, the ones it covers, found from where each
// field ends; the rest keep their defaults.
#define FIELD_END(f) (offsetof(tvl_options, f) + sizeof(((tvl_options *)nullptr)->f))
static const size_t fieldends[] = {  // in the order of the record
    FIELD_END(size),       FIELD_END(font),       FIELD_END(fontdir),
    FIELD_END(controlfiles), FIELD_END(width),    FIELD_END(justification),
    FIELD_END(direction),  FIELD_END(layout),     FIELD_END(utf8),
    FIELD_END(paragraph),  FIELD_END(deutsch),    FIELD_END(format),
    FIELD_END(colors),     FIELD_END(gradient),   FIELD_END(background),
    FIELD_END(color),      FIELD_END(truecolor),  FIELD_END(charset),
    FIELD_END(trim),
};
// The end of the last field of the record (the end of tvl_options but for
// its padding); a new field goes after it, and its end into the table.
static const size_t knownend = FIELD_END(trim);
// The fields every caller has had, up to deutsch: the shortest record.
static const size_t shortest = FIELD_END(deutsch);
// A size far beyond any record is no size at all (such as a pointer,
// where a program built before the record had one keeps its font).
static const size_t longest = 1024;

// The bytes of a record of `size` bytes that hold whole fields known here.
static size_t coveredbytes(size_t size)
{
    size_t covered = 0;
    for (size_t end : fieldends)
        if (end <= size)
            covered = end;
    return covered;
}

void tvl_options_init_size(tvl_options *options, size_t size)
{
    tvl_options defaults;
    setdefaults(&defaults);
    // Fields added after this library are 0 by default; so is the padding.
    memset(options, 0, size);
    memcpy(options, &defaults, coveredbytes(size));
    if (size >= sizeof options->size)
        options->size = size;
}

// The function that the macro of the same name stands in front of, for
// callers that cannot use the macro: the whole record of this library.
#undef tvl_options_init
void tvl_options_init(tvl_options *options)
{
    tvl_options_init_size(options, sizeof(tvl_options));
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

// The caller's record as a whole one of this library: the fields its size
// covers, the defaults for the others. A newer record is taken when the
// fields this library does not know hold their defaults, all 0; one that
// sets them asks for what this library cannot do.
static bool readoptions(const tvl_options *given, tvl_options *o, char *message, size_t size)
{
    setdefaults(o);
    if (given == nullptr)
        return true;
    size_t n = given->size;
    if (n < shortest || n > longest) {
        snprintf(message, size,
                 "size: not a valid size: %zu; tvl_options_init sets it, to at least %zu and "
                 "at most %zu",
                 n, shortest, longest);
        return false;
    }
    // A newer record of this one's size, a field where this one has its
    // padding, cannot be told from this one: padding is not looked at.
    const unsigned char *bytes = (const unsigned char *)given;
    for (size_t i = n > sizeof(tvl_options) ? knownend : n; i < n; i++)
        if (bytes[i] != 0) {
            snprintf(message, size,
                     "size: %zu bytes of options hold fields that this libtvl (%s) does not "
                     "know, and they are set",
                     n, TVL_VERSION);
            return false;
        }
    memcpy(o, given, coveredbytes(n));
    o->size = sizeof(tvl_options);
    return true;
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
// where its name leads, or the name a renamed font has now: the engine's
// openfailed hook, in the call that failed. tvl says it on the line after
// its message.
static char failurecause[1024];
static bool hascause;

static void notecause(const tvl_found *found)
{
    hascause = host_opencause(found, failurecause, sizeof failurecause);
    const char *now;
    if (!hascause && strcmp(found->suffix, ".tvg") == 0 &&
        (now = host_renamedfont(found->name)) != nullptr) {
        snprintf(failurecause, sizeof failurecause, "it is called %s now", now);
        hascause = true;
    }
}

// The message of a failed rendering: the engine's, and, the library
// having no second line, tvl's reason for a file that cannot be used in
// parentheses after it: "pixel: Unable to open font file (fonts/pixel.tvg
// is a directory)", "banner: Unable to open font file (it is called pixel
// now)".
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

// The code of each kind of fatal error. No fatal error of the engine or
// the host layer is left without a kind; should one be, it is taken as a
// failure of the system around the call.
static const struct {
    int kind;
    tvl_code code;
} fatalcodes[] = {
    {TVL_FATAL_NO_MEMORY, TVL_OUT_OF_MEMORY},
    {TVL_FATAL_FONT_MISSING, TVL_FONT_NOT_FOUND},
    {TVL_FATAL_CONTROL_MISSING, TVL_CONTROLFILE_NOT_FOUND},
    {TVL_FATAL_NOT_A_FONT, TVL_NOT_A_FONT},
    {TVL_FATAL_DAMAGED, TVL_DAMAGED_FILE},
    {TVL_FATAL_BAD_VALUE, TVL_BAD_VALUE},
    {TVL_FATAL_IO, TVL_IO_ERROR},
};

static tvl_code codeoffatal(int kind)
{
    for (const auto &f : fatalcodes)
        if (f.kind == kind)
            return f.code;
    return TVL_IO_ERROR;
}

// Runs one rendering under the lock; the banner or null with the message
// and the code.
static char *renderlocked(const tvl_options *options, const char *text, size_t length,
                          size_t *outlength, int *lineheight, tvl_palette *palette, char *message,
                          size_t size, tvl_code *code)
{
    // Room for a few lines of a common font at width 80, so that most
    // banners never need the buffer grown.
    gathered = (char *)malloc(4096);
    if (gathered == nullptr) {
        snprintf(message, size, "Out of memory");
        *code = TVL_OUT_OF_MEMORY;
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
        *code = codeoffatal(tvl_fatal_kind);
        free(gathered);
    }
    gathered = nullptr;
    finishrequest(&r);
    return result;
}

// The arguments checked, then the rendering under the lock, then its
// dressing; each step that fails says why and with what code.
static char *renderchecked(const tvl_options *given, const char *text, size_t length,
                           size_t *banner_length, char *message, size_t size, tvl_code *code)
{
    tvl_options options;
    tvl_format_options format;
    bool unicode = false;
    *code = TVL_BAD_VALUE;
    if (!readoptions(given, &options, message, size) ||
        !checkoptions(&options, text, length, message, size) ||
        !readformat(&options, &format, &unicode, message, size))
        return nullptr;
    tvl_palette palette;
    pthread_mutex_lock(&renderlock);
    char *result = renderlocked(&options, text, length, banner_length, &format.lineheight,
                                &palette, message, size, code);
    pthread_mutex_unlock(&renderlock);
    if (result == nullptr)
        return nullptr;
    if (unicode && palette.count > 0)
        format.palette = &palette;
    // The format module keeps no state, so this runs outside the lock.
    if (formatwanted(&format)) {
        char *rows = result;
        // The values were checked, so only memory can run out.
        result = tvl_format(rows, *banner_length, &format, banner_length, nullptr, 0);
        free(rows);
        if (result == nullptr) {
            snprintf(message, size, "Out of memory");
            *code = TVL_OUT_OF_MEMORY;
            return nullptr;
        }
    }
    *code = TVL_OK;
    return result;
}

tvl_code tvl_render_code(const tvl_options *options, const char *text, size_t length,
                         char **banner, size_t *banner_length, char *error, size_t error_size)
{
    if (banner_length != nullptr)
        *banner_length = 0;
    if (banner == nullptr) {
        seterror(error, error_size, "banner is NULL");
        return TVL_BAD_VALUE;
    }
    char message[sizeof tvl_fatal_message];
    size_t length_out = 0;
    tvl_code code;
    *banner = renderchecked(options, text, length, &length_out, message, sizeof message, &code);
    if (*banner == nullptr) {
        seterror(error, error_size, message);
        return code;
    }
    if (banner_length != nullptr)
        *banner_length = length_out;
    return TVL_OK;
}

char *tvl_render(const tvl_options *options, const char *text, size_t length,
                 size_t *banner_length, char *error, size_t error_size)
{
    char *banner;
    tvl_render_code(options, text, length, &banner, banner_length, error, error_size);
    return banner;
}

void tvl_free(char *banner)
{
    free(banner);
}

// ---- The fonts of a directory ----

// The first font file the loader refused, for the caller's error.
struct refusal {
    bool any;
    tvl_code code;
    char message[sizeof tvl_fatal_message + 4096];
};

static void refused(void *arg, const char *message, int kind)
{
    refusal *r = (refusal *)arg;
    if (r->any)
        return;
    r->any = true;
    r->code = codeoffatal(kind);
    snprintf(r->message, sizeof r->message, "%s", message);
}

// The list as the caller gets it: one block, the records first and then
// their strings, so that one free releases it.
static tvl_font_info *infoblock(const hostfont *fonts, size_t count)
{
    size_t size = count * sizeof(tvl_font_info);
    for (size_t i = 0; i < count; i++)
        size += strlen(fonts[i].name) + 1 + HOST_SCRIPTWORDS_SIZE + strlen(fonts[i].comment) + 1;
    tvl_font_info *info = (tvl_font_info *)malloc(size);
    if (info == nullptr)
        return nullptr;
    char *text = (char *)(info + count);
    auto place = [&text](const char *s) {
        size_t n = strlen(s) + 1;
        memcpy(text, s, n);
        const char *placed = text;
        text += n;
        return placed;
    };
    for (size_t i = 0; i < count; i++) {
        char words[HOST_SCRIPTWORDS_SIZE];
        host_scriptwords(fonts[i].scripts, words, sizeof words);
        info[i].name = place(fonts[i].name);
        info[i].height = fonts[i].height;
        info[i].scripts = place(words);
        info[i].description = place(fonts[i].comment);
    }
    return info;
}

tvl_code tvl_list_fonts(const char *fontdir, tvl_font_info **fonts, size_t *count, char *error,
                        size_t error_size)
{
    if (fonts != nullptr)
        *fonts = nullptr;
    if (count != nullptr)
        *count = 0;
    if (fonts == nullptr || count == nullptr) {
        seterror(error, error_size, fonts == nullptr ? "fonts is NULL" : "count is NULL");
        return TVL_BAD_VALUE;
    }
    const char *dir = fontdir != nullptr ? fontdir : tvl_fontdir();
    refusal r = {};
    hostfont *read;
    size_t n;
    // The walk over each font is the engine's, which one caller uses at a
    // time.
    pthread_mutex_lock(&renderlock);
    bool listed = host_readfonts(dir, &read, &n, refused, &r);
    int why = errno;
    pthread_mutex_unlock(&renderlock);
    if (!listed) {
        char message[4096 + 256];
        snprintf(message, sizeof message, "%s: %s", dir, strerror(why));
        seterror(error, error_size, why == ENOMEM ? "Out of memory" : message);
        return why == ENOMEM ? TVL_OUT_OF_MEMORY : TVL_FONT_NOT_FOUND;
    }
    tvl_font_info *info = n > 0 ? infoblock(read, n) : nullptr;
    host_freefonts(read, n);
    if (n > 0 && info == nullptr) {
        seterror(error, error_size, "Out of memory");
        return TVL_OUT_OF_MEMORY;
    }
    *fonts = info;
    *count = n;
    seterror(error, error_size, r.any ? r.message : "");
    return r.any ? r.code : TVL_OK;
}

void tvl_free_fonts(tvl_font_info *fonts, size_t count)
{
    (void)count;  // one block holds them all
    free(fonts);
}

// ---- Codes and the version ----

static const char *const codenames[] = {  // index: the code
    "TVL_OK",         "TVL_FONT_NOT_FOUND", "TVL_CONTROLFILE_NOT_FOUND", "TVL_NOT_A_FONT",
    "TVL_DAMAGED_FILE", "TVL_BAD_VALUE",    "TVL_OUT_OF_MEMORY",         "TVL_IO_ERROR",
};
static_assert(sizeof codenames / sizeof *codenames == TVL_IO_ERROR + 1, "a name for every code");

const char *tvl_code_name(int code)
{
    unsigned index = (unsigned)code;
    return index < sizeof codenames / sizeof *codenames ? codenames[index] : "TVL_UNKNOWN";
}

static constexpr bool samestring(const char *a, const char *b)
{
    return *a == *b && (*a == '\0' || samestring(a + 1, b + 1));
}
static_assert(samestring(TVL_VERSION, TVL_VERSION_STRING),
              "tvl.h's TVL_VERSION_STRING is the project's version");

const char *tvl_version(void)
{
    return TVL_VERSION;
}
