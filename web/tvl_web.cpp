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

#include <dirent.h>
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

static void fail(const std::string &why)
{
    message = why;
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
    char *banner = tvl_render(&o, text, length, &banner_length, error, sizeof error);
    if (banner == nullptr) {
        fail(error);
        return nullptr;
    }
    result.assign(banner, banner_length);
    tvl_free(banner);
    return result.c_str();
}

}  // extern "C"

// ---- The fonts, as tvl --list-fonts shows them ----

// The names (without suffix) of the files NAME.tvg in the font directory,
// sorted: those -f NAME finds there.
static std::vector<std::string> fontnames(void)
{
    std::vector<std::string> names;
    DIR *d = opendir(FONTDIR);
    if (d == nullptr)
        return names;
    const size_t suffixlen = sizeof fontsuffix - 1;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        size_t len = strlen(e->d_name);
        if (len <= suffixlen || strcmp(e->d_name + len - suffixlen, fontsuffix) != 0 ||
            hasdirsep(e->d_name))
            continue;
        std::string path = std::string(FONTDIR) + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(std::string(e->d_name, len - suffixlen));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The codes a listing asks about all lie below this bound.
static const inchr coveredbound = 0x2600;

// What the engine's walk over one font gathers: the height, the first
// comment line, the glyph of every code below the bound and of code 0
// (the font's mark for codes it lacks), and how many glyphs there are.
struct summary {
    int height = 0;
    std::string comment;
    std::vector<std::string> glyphs;
    std::string zero;
    bool haszero = false;
    long count = 0;
    std::string mark;  // the glyph shown for a code the font lacks
    const char *path = nullptr;
};

static void gatherheader(void *arg, const fontheader &fh)
{
    ((summary *)arg)->height = fh.charheight;
}

static void gathercomment(void *arg, const char *line)
{
    ((summary *)arg)->comment = line;
}

static void gatherglyph(void *arg, inchr code, const char *rows, size_t size)
{
    summary *s = (summary *)arg;
    s->count++;
    if (code == 0) {
        s->zero.assign(rows, size);
        s->haszero = true;
    }
    if (code >= 0 && code < coveredbound)
        s->glyphs[(size_t)code].assign(rows, size);
}

static void walkstep(void *arg)
{
    summary *s = (summary *)arg;
    const fontwalk walk = {s, gatherheader, gathercomment, gatherglyph, nullptr, nullptr};
    walkfontfile(s->path, &walk);
}

// The font at path as the loader reads it; false, with the loader's
// message, for a file it refuses.
static bool readsummary(const char *path, summary *s, std::string *why)
{
    s->path = path;
    s->glyphs.assign((size_t)coveredbound, std::string());
    if (tvl_guarded(walkstep, s)) {
        s->mark = s->haszero ? s->zero : std::string((size_t)s->height, '\0');
        return true;
    }
    *why = tvl_fatal_message;
    if (!why->empty() && why->back() == '\n')
        why->pop_back();
    return false;
}

// A code counts as drawn when its glyph is not the mark the font shows for
// the codes it lacks: its code 0, else the empty glyph the loader falls
// back on.
static bool drawn(const summary &s, inchr c)
{
    const std::string &g = s.glyphs[(size_t)c];
    return !g.empty() && g != s.mark;
}

// The scripts of which a font draws every letter, as tvl lists them: each
// is one or two ranges less the codes there that are no letters or are not
// assigned.
struct coderange {
    inchr first, last;  // last < first: no range
};
struct script {
    const char *name;
    coderange ranges[2];
    const inchr *gaps;  // ends with -1
};

static const inchr nogaps[] = {-1};
static const inchr latin1gaps[] = {0xD7, 0xF7, -1};                // multiplication, division
static const inchr greekgaps[] = {0x387, 0x38B, 0x38D, 0x3A2, -1};  // ano teleia, unassigned
static const script scripts[] = {
    {"ASCII", {{32, 126}, {1, 0}}, nogaps},
    {"Latin-1", {{0xC0, 0xFF}, {1, 0}}, latin1gaps},
    {"Latin Extended-A", {{0x100, 0x17F}, {1, 0}}, nogaps},
    {"Greek", {{0x386, 0x3CE}, {1, 0}}, greekgaps},
    {"Cyrillic", {{0x400, 0x45F}, {1, 0}}, nogaps},
    {"Armenian", {{0x531, 0x556}, {0x561, 0x586}}, nogaps},
    {"Hebrew", {{0x5D0, 0x5EA}, {1, 0}}, nogaps},
    {"Georgian", {{0x10D0, 0x10F0}, {1, 0}}, nogaps},
    {"arrows", {{0x2190, 0x21FF}, {1, 0}}, nogaps},
    {"box drawing", {{0x2500, 0x257F}, {1, 0}}, nogaps},
};

static bool isgap(const script &sc, inchr c)
{
    for (const inchr *g = sc.gaps; *g != -1; g++)
        if (*g == c)
            return true;
    return false;
}

static bool covers(const summary &s, const script &sc)
{
    for (const coderange &r : sc.ranges)
        for (inchr c = r.first; c <= r.last; c++)
            if (!isgap(sc, c) && !drawn(s, c))
                return false;
    return true;
}

// ---- JSON ----

// The length of the well-formed UTF-8 sequence at s (n bytes left), or 0.
static size_t utf8length(const unsigned char *s, size_t n, long *code)
{
    static const struct {
        unsigned char lo, hi;  // range of the lead byte
        size_t length;
        long min;              // smallest code of that length
    } leads[] = {{0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
    if (s[0] < 0x80) {
        *code = s[0];
        return 1;
    }
    for (const auto &l : leads) {
        if (s[0] < l.lo || s[0] > l.hi)
            continue;
        if (n < l.length)
            return 0;
        long c = s[0] & (0x3F >> (l.length - 1));
        for (size_t i = 1; i < l.length; i++) {
            if ((s[i] & 0xC0) != 0x80)
                return 0;
            c = c << 6 | (s[i] & 0x3F);
        }
        if (c < l.min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return 0;
        *code = c;
        return l.length;
    }
    return 0;
}

// Codes that would act on a terminal or reorder the text around them:
// the listing shows them as '?', as tvl's does.
static bool unsafe(long c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// text as a JSON string. A byte that is not part of well-formed UTF-8
// stands for a character of some 8-bit set that the listing cannot know,
// and becomes U+FFFD.
static std::string jsonstring(const std::string &text)
{
    std::string out = "\"";
    const unsigned char *s = (const unsigned char *)text.data();
    for (size_t i = 0, n = text.size(); i < n;) {
        long code;
        size_t length = utf8length(s + i, n - i, &code);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i++;
            continue;
        }
        if (unsafe(code))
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
static std::string lacking(const summary &s)
{
    std::string list = "[";
    for (int i = (int)std::min(s.count, (long)REQUIRED_GLYPHS); i < REQUIRED_GLYPHS; i++) {
        inchr c = requiredcode(i);
        std::string utf8 = c < 0x80 ? std::string(1, (char)c)
                                    : std::string{(char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F))};
        list += (list.size() > 1 ? "," : "") + jsonstring(utf8);
    }
    return list + "]";
}

static std::string fontjson(const std::string &name, summary &s)
{
    std::string comment = s.comment;
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\t'))
        comment.pop_back();
    std::string list;
    for (const script &sc : scripts)
        if (covers(s, sc))
            list += (list.empty() ? "" : ",") + jsonstring(sc.name);
    return "{\"name\":" + jsonstring(name) + ",\"height\":" + std::to_string(s.height) +
           ",\"scripts\":[" + list + "],\"description\":" + jsonstring(comment) +
           ",\"lacks\":" + lacking(s) + "}";
}

extern "C" {

// Every font of the font directory as a JSON array, in the order of their
// names: [{"name", "height", "scripts", "description", "lacks"}, ...]. A
// file the loader refuses is left out, as tvl --list-fonts skips it.
EMSCRIPTEN_KEEPALIVE const char *web_fonts(void)
{
    settlefonts();
    result = "[";
    for (const std::string &name : fontnames()) {
        std::string path = std::string(FONTDIR) + "/" + name + fontsuffix;
        summary s;
        std::string why;
        if (!readsummary(path.c_str(), &s, &why))
            continue;
        result += (result.size() > 1 ? "," : "") + fontjson(name, s);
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
    summary s;
    std::string why;
    if (!readsummary(waiting.c_str(), &s, &why)) {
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
