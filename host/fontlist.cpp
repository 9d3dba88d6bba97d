// host/fontlist.cpp: the fonts of a directory, each read by the engine's
// own walk over a font file under tvl_guarded. What a walk gathers lives
// in one record freed after the walk, whether it ran to its end or a
// fatal error of the loader ended it.
#include "fontlist.h"

#include "TVLlib.h"
#include "fontpalette.h"
#include "utf8seq.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char fontsuffix[] = ".tvg";

// ---- The directory ----

static int comparenames(const void *a, const void *b)
{
    return strcmp(*(char *const *)a, *(char *const *)b);
}

static bool isfontfile(const char *dir, const char *entry)
{
    const size_t suffixlen = sizeof fontsuffix - 1;
    size_t len = strlen(entry);
    if (len <= suffixlen || strcmp(entry + len - suffixlen, fontsuffix) != 0 || hasdirsep(entry))
        return false;
    size_t size = strlen(dir) + 1 + len + 1;
    char *path = (char *)malloc(size);
    if (path == nullptr)
        return false;
    snprintf(path, size, "%s/%s", dir, entry);
    struct stat st;
    bool regular = stat(path, &st) == 0 && S_ISREG(st.st_mode);
    free(path);
    return regular;
}

// One more name, the array grown by doubling.
static bool addname(char ***names, size_t *count, size_t *capacity, const char *entry)
{
    if (*count == *capacity) {
        size_t more = *capacity > 0 ? *capacity * 2 : 16;
        char **grown = (char **)realloc(*names, more * sizeof **names);
        if (grown == nullptr)
            return false;
        *names = grown;
        *capacity = more;
    }
    char *name = strndup(entry, strlen(entry) - (sizeof fontsuffix - 1));
    if (name == nullptr)
        return false;
    (*names)[(*count)++] = name;
    return true;
}

char **host_fontnames(const char *dir, size_t *count)
{
    *count = 0;
    DIR *d = opendir(dir);
    if (d == nullptr)
        return nullptr;
    char **names = nullptr;
    size_t capacity = 0;
    bool ok = true;
    for (struct dirent *e; ok && (e = readdir(d)) != nullptr;)
        if (isfontfile(dir, e->d_name))
            ok = addname(&names, count, &capacity, e->d_name);
    closedir(d);
    // A directory without fonts still has a list, of none.
    if (ok && names == nullptr)
        ok = (names = (char **)malloc(sizeof *names)) != nullptr;
    if (!ok) {
        host_freenames(names, *count);
        *count = 0;
        errno = ENOMEM;
        return nullptr;
    }
    qsort(names, *count, sizeof *names, comparenames);
    return names;
}

void host_freenames(char **names, size_t count)
{
    for (size_t i = 0; i < count; i++)
        free(names[i]);
    free(names);
}

// ---- Text from a font, made safe for a terminal ----

// Codes that would act on a terminal or reorder the text around them
// rather than show: C0 controls, DEL, C1 controls, and the bidirectional
// marks, embeddings, overrides and isolates.
bool host_unsafecode(unsigned long c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// line without its trailing blanks and with every unsafe code replaced by
// '?', in a copy from myalloc (it never grows: '?' replaces at least one
// byte). Well-formed UTF-8 is taken as the characters it encodes; any
// other byte stands for itself (a comment in another 8-bit set), so bytes
// 0x80 to 0x9F, C1 controls to a terminal of such a set, are replaced too.
static char *printable(const char *line)
{
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t'))
        n--;
    char *out = (char *)myalloc(n + 1);
    const unsigned char *s = (const unsigned char *)line;
    size_t used = 0;
    for (size_t i = 0; i < n;) {
        unsigned long code;
        size_t length = utf8_sequence(s + i, n - i, &code);
        if (length == 0) {
            code = s[i];
            length = 1;
        }
        if (host_unsafecode(code)) {
            out[used++] = '?';
        } else {
            memcpy(out + used, s + i, length);
            used += length;
        }
        i += length;
    }
    out[used] = '\0';
    return out;
}

// ---- Scripts ----

// A script is its one or two ranges but the gaps, the codes there that are
// no letters (signs, punctuation) or not assigned at all. The records of
// this file are its own (another module may have its own of the same name).
namespace {
struct coderange {
    inchr first, last;  // last < first: no range
};
struct script {
    const char *word, *name;  // as a listing shows it, and in full
    coderange ranges[2];
    const inchr *gaps;  // ends with -1
};
}  // namespace

static const inchr nogaps[] = {-1};
static const inchr latin1gaps[] = {0xD7, 0xF7, -1};                // multiplication, division
static const inchr greekgaps[] = {0x387, 0x38B, 0x38D, 0x3A2, -1};  // ano teleia, unassigned
// The words are short, so that a font drawing all of them is listed within
// 80 columns.
static const script scripts[HOST_SCRIPTS] = {
    {"ASCII", "ASCII", {{32, 126}, {1, 0}}, nogaps},
    {"Lat1", "Latin-1", {{0xC0, 0xFF}, {1, 0}}, latin1gaps},
    {"LatA", "Latin Extended-A", {{0x100, 0x17F}, {1, 0}}, nogaps},
    {"Grk", "Greek", {{0x386, 0x3CE}, {1, 0}}, greekgaps},
    {"Cyr", "Cyrillic", {{0x400, 0x45F}, {1, 0}}, nogaps},
    {"Arm", "Armenian", {{0x531, 0x556}, {0x561, 0x586}}, nogaps},
    {"Heb", "Hebrew", {{0x5D0, 0x5EA}, {1, 0}}, nogaps},
    {"Geo", "Georgian", {{0x10D0, 0x10F0}, {1, 0}}, nogaps},
    {"arrows", "arrows", {{0x2190, 0x21FF}, {1, 0}}, nogaps},
    {"box", "box drawing", {{0x2500, 0x257F}, {1, 0}}, nogaps},
};

// The codes a listing asks about all lie below this bound.
static const inchr coveredbound = 0x2600;

const char *host_scriptword(int i)
{
    return scripts[i].word;
}

const char *host_scriptname(int i)
{
    return scripts[i].name;
}

void host_scriptwords(unsigned set, char *out, size_t size)
{
    size_t used = 0;
    if (size > 0)
        out[0] = '\0';
    for (int i = 0; i < HOST_SCRIPTS; i++) {
        if ((set & (1u << i)) == 0)
            continue;
        int n = snprintf(out + used, size - used, "%s%s", used > 0 ? " " : "", scripts[i].word);
        if (n < 0 || (size_t)n >= size - used)
            return;
        used += (size_t)n;
    }
}

// ---- One font, as the loader reads it ----

// What the walk over one font gathers: the newest glyph of every code
// below the bound, and of code 0, the glyph shown for every code the font
// lacks. Everything here comes from myalloc and is freed by releasegathered.
namespace {
struct gathering {
    const char *path;
    hostfont *font;
    char **glyphs;        // coveredbound slots, rows as the walk hands them; null: none
    size_t *sizes;        // their sizes
    char *zero;           // the font's own code 0, when it has one
    size_t zerosize;
    long count;           // glyphs walked
    char hardblank;
    char *palette;        // the palette line, as the loader keeps it
    size_t palettesize;
};
}  // namespace

static char *copyof(const char *bytes, size_t size)
{
    char *copy = (char *)myalloc(size);
    memcpy(copy, bytes, size);
    return copy;
}

static void gatherheader(void *arg, const fontheader &fh)
{
    gathering *g = (gathering *)arg;
    g->font->height = fh.charheight;
    g->hardblank = fh.hardblank;
}

static void gatherpalette(void *arg, const char *lines, size_t length)
{
    gathering *g = (gathering *)arg;
    free(g->palette);
    g->palette = nullptr;
    g->palette = copyof(lines, length);
    g->palettesize = length;
}

static void gathercomment(void *arg, const char *line)
{
    gathering *g = (gathering *)arg;
    free(g->font->comment);
    g->font->comment = nullptr;
    g->font->comment = printable(line);
}

// The slot is emptied before the copy is made, so that a copy that fails
// leaves nothing freed twice.
static void keep(char **slot, size_t *size, const char *rows, size_t length)
{
    free(*slot);
    *slot = nullptr;
    *slot = copyof(rows, length);
    *size = length;
}

static void gatherglyph(void *arg, inchr code, const char *rows, size_t size)
{
    gathering *g = (gathering *)arg;
    g->count++;
    if (code == 0)
        keep(&g->zero, &g->zerosize, rows, size);
    if (code >= 0 && code < coveredbound)
        keep(&g->glyphs[code], &g->sizes[code], rows, size);
}

// A code counts as drawn when its glyph is not the mark the font shows for
// codes it lacks: its own code 0, else the empty glyph the loader falls
// back on (height NULs). A font converted from one that lacks a character
// carries the mark in that character's place.
static bool drawn(const gathering *g, inchr c)
{
    const char *glyph = g->glyphs[c];
    if (glyph == nullptr)
        return false;
    size_t size = g->sizes[c];
    if (g->zero != nullptr)
        return size != g->zerosize || memcmp(glyph, g->zero, size) != 0;
    if (size != (size_t)g->font->height)
        return true;
    for (size_t i = 0; i < size; i++)
        if (glyph[i] != '\0')
            return true;
    return false;
}

static bool covers(const gathering *g, const script &sc)
{
    for (const coderange &r : sc.ranges)
        for (inchr c = r.first; c <= r.last; c++) {
            bool gap = false;
            for (const inchr *p = sc.gaps; *p != -1; p++)
                gap = gap || *p == c;
            if (!gap && !drawn(g, c))
                return false;
        }
    return true;
}

// Under tvl_guarded: the engine's reading of the font, which ends with the
// loader's own fatal error for a file it refuses, and then its palette,
// whose fault refuses the font as it refuses it for rendering.
static void readfontstep(void *arg)
{
    gathering *g = (gathering *)arg;
    g->glyphs = (char **)myalloc(sizeof *g->glyphs * (size_t)coveredbound);
    memset(g->glyphs, 0, sizeof *g->glyphs * (size_t)coveredbound);
    g->sizes = (size_t *)myalloc(sizeof *g->sizes * (size_t)coveredbound);
    const fontwalk walk = {g, gatherheader, gathercomment, gatherglyph, TVL_PALETTE_KEYWORD,
                           gatherpalette};
    walkfontfile(g->path, &walk);
    tvl_palette palette;
    host_readpalette(g->path, g->palette, g->palettesize, g->hardblank, &palette);
    for (int i = 0; i < HOST_SCRIPTS; i++)
        if (covers(g, scripts[i]))
            g->font->scripts |= 1u << i;
    g->font->required = g->count < (long)REQUIRED_GLYPHS ? (int)g->count : (int)REQUIRED_GLYPHS;
    if (g->font->comment == nullptr)
        g->font->comment = copyof("", 1);
}

static void releasegathered(gathering *g)
{
    if (g->glyphs != nullptr)
        for (inchr c = 0; c < coveredbound; c++)
            free(g->glyphs[c]);
    free(g->glyphs);
    free(g->sizes);
    free(g->zero);
    free(g->palette);
}

// The font at path into *font (name already set); false, with the
// loader's message to refused, for a file it refuses.
static bool readfont(const char *path, hostfont *font, hostrefused refused, void *arg)
{
    gathering g = {};
    g.path = path;
    g.font = font;
    bool read = tvl_guarded(readfontstep, &g) != 0;
    releasegathered(&g);
    if (read)
        return true;
    free(font->comment);
    font->comment = nullptr;
    // The message names the file as the walk was given it, but for a
    // failure of no file (memory), which gets the path in front.
    size_t n = strlen(tvl_fatal_message);
    if (n > 0 && tvl_fatal_message[n - 1] == '\n')
        n--;
    size_t pathlen = strlen(path);
    bool named = n > pathlen + 1 && memcmp(tvl_fatal_message, path, pathlen) == 0 &&
                 tvl_fatal_message[pathlen] == ':';
    char message[sizeof tvl_fatal_message + 4096];
    snprintf(message, sizeof message, "%s%s%.*s", named ? "" : path, named ? "" : ": ", (int)n,
             tvl_fatal_message);
    refused(arg, message, tvl_fatal_kind);
    return false;
}

bool host_readfonts(const char *dir, hostfont **fonts, size_t *count, hostrefused refused,
                    void *arg)
{
    *fonts = nullptr;
    *count = 0;
    size_t n;
    char **names = host_fontnames(dir, &n);
    if (names == nullptr)
        return false;
    hostfont *list = (hostfont *)calloc(n > 0 ? n : 1, sizeof *list);
    if (list == nullptr) {
        host_freenames(names, n);
        errno = ENOMEM;
        return false;
    }
    size_t kept = 0;
    for (size_t i = 0; i < n; i++) {
        size_t size = strlen(dir) + 1 + strlen(names[i]) + sizeof fontsuffix;
        char *path = (char *)malloc(size);
        if (path == nullptr) {
            refused(arg, "Out of memory", TVL_FATAL_NO_MEMORY);
            free(names[i]);
            continue;
        }
        snprintf(path, size, "%s/%s%s", dir, names[i], fontsuffix);
        hostfont *f = &list[kept];
        *f = hostfont{};
        f->name = names[i];
        if (readfont(path, f, refused, arg))
            kept++;
        else
            free(names[i]);
        free(path);
    }
    free(names);  // the names themselves went to the fonts or were freed
    *fonts = list;
    *count = kept;
    return true;
}

bool host_checkfont(const char *path, hostrefused refused, void *arg)
{
    hostfont font = {};
    bool read = readfont(path, &font, refused, arg);
    free(font.comment);
    return read;
}

void host_freefonts(hostfont *fonts, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        free(fonts[i].name);
        free(fonts[i].comment);
    }
    free(fonts);
}
