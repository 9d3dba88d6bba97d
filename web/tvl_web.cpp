// web/tvl_web.cpp: what the JavaScript module calls in tvl.wasm. A banner
// is libtvl's tvl_render, so the browser and Node.js get what tvl prints;
// around it sit what only the module needs: the settings passed as plain
// arguments (strings and numbers cross into WebAssembly easily, a struct
// does not), the listing of the fonts with their scripts, and fonts a user
// hands over as bytes.
//
// The fonts live in the module's own file system, in FONTDIR: the shipped
// ones are embedded when tvl.wasm is linked, zipped, and a user's are
// written there by web_addfont. Nothing reaches the file system of the
// machine the module runs on.
//
// Every result stays valid until the next call of this file's functions:
// one banner or listing at a time, which the module copies out at once.
#include "tvl.h"

#include "TVLlib.h"
#include "format.h"
#include "fontlist.h"
#include "utf8seq.h"

#include <dirent.h>
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

static const char FONTDIR[] = "/fonts";
static const char UPLOADDIR[] = "/tmp/upload";  // a new font waits here until it has loaded
static const char fontsuffix[] = ".tvg";

// ---- The fonts' times ----
// The fonts here change only through web_addfont, and each change is a new
// file, with an inode of its own, which the engine's font cache tells
// apart by itself. So every font's times are set to one moment long past,
// and the cache trusts a font from its first use: it would otherwise read
// a font again at every use for the two seconds after its file was
// written, which for the embedded fonts are the first two seconds of a
// page.

static void settle(const char *path)
{
    static const struct timespec past[2] = {{315532800, 0}, {315532800, 0}};  // 1980-01-01
    utimensat(AT_FDCWD, path, past, 0);
}

// Once, before the first rendering or listing.
static void settlefonts(void)
{
    static bool settled = false;
    if (settled)
        return;
    settled = true;
    DIR *d = opendir(FONTDIR);
    if (d == nullptr)
        return;
    for (struct dirent *e; (e = readdir(d)) != nullptr;)
        if (e->d_name[0] != '.')
            settle((std::string(FONTDIR) + "/" + e->d_name).c_str());
    closedir(d);
}

// ---- Results ----

static std::string result;   // the last banner or listing
static std::string message;  // why the last call failed
static int code;             // and its tvl_code; TVL_OK for a failure of the module's own

static void fail(const std::string &why, int kind = TVL_OK)
{
    message = why;
    code = kind;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE size_t web_result_length(void)
{
    return result.size();
}

EMSCRIPTEN_KEEPALIVE const char *web_error(void)
{
    return message.c_str();
}

// The tvl_code of the failure web_error() tells, as libtvl gave it.
EMSCRIPTEN_KEEPALIVE int web_error_code(void)
{
    return code;
}

EMSCRIPTEN_KEEPALIVE const char *web_version(void)
{
    return tvl_version();
}

}  // extern "C"

// ---- Rendering ----

enum {                      // web_render's flags
    WEB_UTF8 = 1,           // the text is UTF-8 (else one byte, one character)
    WEB_PARAGRAPH = 2,      // -p
    WEB_DEUTSCH = 4,        // -D
    WEB_COLOR = 8,          // text with colours: escape codes (--color=always)
    WEB_TRUECOLOR = 16,     // escape codes in 24-bit colour, not the nearest of 256
    WEB_TRIM = 32,          // each banner line trimmed of its blank rows and trailing blanks
};

// The names of control files, one per line of list, as the NULL-ended
// array tvl_options takes; the array points into names.
static std::vector<const char *> controllist(const char *list, std::vector<std::string> *names)
{
    for (const char *p = list; p != nullptr && *p != '\0';) {
        const char *end = strchr(p, '\n');
        size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
        names->push_back(std::string(p, n));
        p += n + (end != nullptr);
    }
    std::vector<const char *> array;
    for (const std::string &name : *names)
        array.push_back(name.c_str());
    array.push_back(nullptr);
    return array;
}

extern "C" {

// The banner of text[0..length) with tvl's settings: font (-f; null the
// default), controlfiles (-C, one name per line; null none), width (-w; 0
// tvl's 80), justification, direction and layout as in tvl_options, flags
// WEB_, and format, colors, gradient and background (--format, --colors,
// --gradient, --background; null tvl's default) and charset (--charset:
// "unicode", "ascii" or "auto"; null libtvl's default, unicode, as the
// page and the module hand out UTF-8). Returns the banner,
// web_result_length() bytes, or null with web_error().
EMSCRIPTEN_KEEPALIVE const char *web_render(const char *text, size_t length, const char *font,
                                            const char *controlfiles, int width,
                                            int justification, int direction, int layout,
                                            int flags, const char *format, const char *colors,
                                            const char *gradient, const char *background,
                                            const char *charset)
{
    settlefonts();
    tvl_options o;
    tvl_options_init(&o);
    std::vector<std::string> names;
    std::vector<const char *> controls = controllist(controlfiles, &names);
    o.font = font;
    o.fontdir = FONTDIR;
    o.controlfiles = controls.data();
    o.width = width;
    o.justification = justification;
    o.direction = direction;
    o.layout = layout;
    o.utf8 = (flags & WEB_UTF8) != 0;
    o.paragraph = (flags & WEB_PARAGRAPH) != 0;
    o.deutsch = (flags & WEB_DEUTSCH) != 0;
    o.format = format;
    o.colors = colors;
    o.gradient = gradient;
    o.background = background;
    o.color = (flags & WEB_COLOR) != 0;
    o.truecolor = (flags & WEB_TRUECOLOR) != 0;
    o.charset = charset;
    o.trim = (flags & WEB_TRIM) != 0;
    char error[1024];
    size_t banner_length;
    char *banner;
    tvl_code failure = tvl_render_code(&o, text, length, &banner, &banner_length, error, sizeof error);
    if (failure != TVL_OK) {
        fail(error, failure);
        return nullptr;
    }
    result.assign(banner, banner_length);
    tvl_free(banner);
    return result.c_str();
}

}  // extern "C"

// ---- The fonts, as tvl --list-fonts shows them ----

// Keeps the loader's message for a file it refuses.
static void keepwhy(void *arg, const char *why, int)
{
    *(std::string *)arg = why;
}

// ---- JSON ----

// text as a JSON string. A byte that is not part of well-formed UTF-8
// stands for a character of some 8-bit set that the listing cannot know,
// and becomes U+FFFD.
static std::string jsonstring(const std::string &text)
{
    std::string out = "\"";
    const unsigned char *s = (const unsigned char *)text.data();
    for (size_t i = 0, n = text.size(); i < n;) {
        unsigned long code;
        size_t length = utf8_sequence(s + i, n - i, &code);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i++;
            continue;
        }
        if (host_unsafecode(code))
            out += '?';
        else if (code == '"' || code == '\\')
            out += std::string("\\") + (char)code;
        else
            out.append((const char *)s + i, length);
        i += length;
    }
    return out + "\"";
}

// The required characters that a font ending before them lacks.
static std::string lacking(const hostfont &f)
{
    std::string list = "[";
    for (int i = f.required; i < REQUIRED_GLYPHS; i++) {
        inchr c = requiredcode(i);
        std::string utf8 = c < 0x80 ? std::string(1, (char)c)
                                    : std::string{(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
        list += (list.size() > 1 ? "," : "") + jsonstring(utf8);
    }
    return list + "]";
}

static std::string fontjson(const hostfont &f)
{
    std::string list;
    for (int i = 0; i < HOST_SCRIPTS; i++)
        if (f.scripts & (1u << i))
            list += (list.empty() ? "" : ",") + jsonstring(host_scriptname(i));
    return "{\"name\":" + jsonstring(f.name) + ",\"height\":" + std::to_string(f.height) +
           ",\"scripts\":[" + list + "],\"description\":" + jsonstring(f.comment) +
           ",\"lacks\":" + lacking(f) + "}";
}

// A refused file is left out of the listing, as tvl --list-fonts skips it.
static void leaveout(void *, const char *, int) {}

extern "C" {

// Every font of the font directory as a JSON array, in the order of their
// names: [{"name", "height", "scripts", "description", "lacks"}, ...], read
// as tvl --list-fonts reads them.
EMSCRIPTEN_KEEPALIVE const char *web_fonts(void)
{
    settlefonts();
    result = "[";
    hostfont *fonts;
    size_t count;
    if (host_readfonts(FONTDIR, &fonts, &count, leaveout, nullptr)) {
        for (size_t i = 0; i < count; i++)
            result += (i > 0 ? "," : "") + fontjson(fonts[i]);
        host_freefonts(fonts, count);
    }
    result += "]";
    return result.c_str();
}

}  // extern "C"

// ---- A user's font ----

// A name -f NAME finds in the font directory: not empty, no directory
// separator, not hidden; a trailing ".tvg" is dropped.
static bool fontname_ok(const char *given, std::string *name)
{
    *name = given;
    size_t suffixlen = sizeof fontsuffix - 1;
    if (name->size() > suffixlen && strcasecmp(name->c_str() + name->size() - suffixlen,
                                               fontsuffix) == 0)
        name->resize(name->size() - suffixlen);
    return !name->empty() && (*name)[0] != '.' && !hasdirsep(name->c_str()) &&
           name->size() <= 200 && strchr(name->c_str(), '\n') == nullptr;
}

static bool writefile(const std::string &path, const unsigned char *bytes, size_t length)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = fwrite(bytes, 1, length, f) == length;
    return fclose(f) == 0 && ok;
}

extern "C" {

// Puts bytes[0..length), a font file (plain or zipped), into the font
// directory as NAME.tvg, so that rendering and the listing find it like a
// shipped font; a font of that name is replaced. The file must load: one
// the loader refuses is not kept, and the call fails with the loader's
// message, naming the font by name. Returns 0, or 1 with web_error().
EMSCRIPTEN_KEEPALIVE int web_addfont(const char *given, const unsigned char *bytes,
                                     size_t length)
{
    std::string name;
    if (given == nullptr || !fontname_ok(given, &name)) {
        fail(std::string("font name is not usable: '") + (given ? given : "") +
             "'; a name has no '/' or '\\', does not start with '.' and is not empty");
        return 1;
    }
    mkdir(UPLOADDIR, 0700);
    std::string waiting = std::string(UPLOADDIR) + "/" + name + fontsuffix;
    if (!writefile(waiting, bytes, length)) {
        unlink(waiting.c_str());
        fail(name + ": cannot write font file");
        return 1;
    }
    std::string why;
    if (!host_checkfont(waiting.c_str(), keepwhy, &why)) {
        unlink(waiting.c_str());
        // The loader names the file by its path; the caller knows the name.
        if (why.compare(0, waiting.size(), waiting) == 0)
            why = name + why.substr(waiting.size());
        fail(why);
        return 1;
    }
    std::string target = std::string(FONTDIR) + "/" + name + fontsuffix;
    settlefonts();
    settle(waiting.c_str());
    if (rename(waiting.c_str(), target.c_str()) != 0) {
        unlink(waiting.c_str());
        fail(name + ": cannot write font file");
        return 1;
    }
    return 0;
}

}  // extern "C"
