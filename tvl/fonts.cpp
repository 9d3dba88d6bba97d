// tvl/fonts.cpp: the font directory seen by a user. Each font is read by
// the engine's own walk over a font file (walkfontfile), under tvl_guarded, so
// the listing sees what loading sees and a file the loader refuses ends
// with the loader's message, not the listing's process; rendering a font
// is left to the engine, in a child process.
#include "fonts.h"

#include "TVLlib.h"
#include "charset.h"
#include "fontpalette.h"
#include "format_output.h"
#include "input.h"
#include "openfailure.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// ---- The directory ----

static const char fontsuffix[] = ".tvg";

// The names (without suffix) of the files NAME.tvg in dir that -f NAME
// would open there, sorted. A name with a backslash is left out: the
// engine takes such a name as a path, never as a name in the directory.
// False, with errno, when the directory cannot be read.
static bool fontnames(const char *dir, std::vector<std::string> *names)
{
    DIR *d = opendir(dir);
    if (d == nullptr)
        return false;
    const size_t suffixlen = sizeof fontsuffix - 1;
    for (struct dirent *e; (e = readdir(d)) != nullptr;) {
        size_t len = strlen(e->d_name);
        if (len <= suffixlen || strcmp(e->d_name + len - suffixlen, fontsuffix) != 0 ||
            hasdirsep(e->d_name))
            continue;
        std::string path = std::string(dir) + "/" + e->d_name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names->push_back(std::string(e->d_name, len - suffixlen));
    }
    closedir(d);
    std::sort(names->begin(), names->end());
    return true;
}

static std::string fontpath(const std::string &name)
{
    return std::string(fontdirname) + "/" + name + fontsuffix;
}

static void directoryerror(void)
{
    fprintf(stderr, "%s: %s: %s\n", myname, fontdirname, strerror(errno));
}

// ---- Text from a font, made safe for a terminal ----

// The length of the UTF-8 sequence at s (n bytes left) and its code, or 0
// when no well-formed sequence starts there (overlong forms, surrogates
// and codes above U+10FFFF are not well-formed).
static size_t utf8sequence(const unsigned char *s, size_t n, long *code)
{
    static const struct {
        unsigned char lo, hi;  // range of the lead byte
        size_t length;
        long min;              // smallest code of that length
    } leads[] = {{0xC2, 0xDF, 2, 0x80}, {0xE0, 0xEF, 3, 0x800}, {0xF0, 0xF4, 4, 0x10000}};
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

// Codes that would act on a terminal or reorder the text around them
// rather than show: C0 controls, DEL, C1 controls, and the bidirectional
// marks, embeddings, overrides and isolates.
static bool unsafe(long c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// text with every unsafe code replaced by '?'. Well-formed UTF-8 is taken
// as the characters it encodes; any other byte stands for itself (a
// comment in another 8-bit set), so bytes 0x80 to 0x9F, C1 controls to a
// terminal of such a set, are replaced too.
static std::string printable(const std::string &text)
{
    std::string out;
    const unsigned char *s = (const unsigned char *)text.data();
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        long code;
        size_t length = utf8sequence(s + i, n - i, &code);
        if (length == 0) {
            code = s[i];
            length = 1;
        }
        if (unsafe(code))
            out += '?';
        else
            out.append((const char *)s + i, length);
        i += length;
    }
    return out;
}

// ---- One font, as the loader reads it ----

// The codes a listing asks about all lie below this bound.
static const inchr coveredbound = 0x2600;

struct fontsummary {
    std::string name;
    int height = 0;
    std::string comment;     // first comment line, made safe to print
    std::vector<bool> drawn; // codes below coveredbound with a glyph of their own
    int required = 0;        // the required glyphs the file holds, in their order
};

// What the walk over one font gathers: the newest glyph of every code
// below the bound, and of code 0, the glyph shown for every code the font
// lacks.
struct gathering {
    fontsummary *s;
    const char *path;
    std::vector<std::string> glyphs;  // rows as the walk hands them; empty: none
    std::string zero;                 // the font's own code 0, when it has one
    bool haszero = false;
    long count = 0;                   // glyphs walked
    char hardblank = 0;
    std::string palette;              // the palette line, as the loader keeps it
};

static void gatherheader(void *arg, const fontheader &fh)
{
    gathering *g = (gathering *)arg;
    g->s->height = fh.charheight;
    g->hardblank = fh.hardblank;
}

static void gatherpalette(void *arg, const char *lines, size_t length)
{
    ((gathering *)arg)->palette.assign(lines, length);
}

static void gathercomment(void *arg, const char *line)
{
    std::string text = line;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    ((gathering *)arg)->s->comment = printable(text);
}

static void gatherglyph(void *arg, inchr code, const char *rows, size_t size)
{
    gathering *g = (gathering *)arg;
    g->count++;
    if (code == 0) {
        g->zero.assign(rows, size);
        g->haszero = true;
    }
    if (code >= 0 && code < coveredbound)
        g->glyphs[(size_t)code].assign(rows, size);
}

// A code counts as drawn when its glyph is not the mark the font shows for
// codes it lacks: its own code 0, else the empty glyph the loader falls
// back on. A font converted from one that lacks a character carries the
// mark in that character's place.
static void summarize(gathering *g)
{
    fontsummary *s = g->s;
    std::string mark = g->haszero ? g->zero : std::string((size_t)s->height, '\0');
    s->drawn.assign((size_t)coveredbound, false);
    for (size_t c = 0; c < g->glyphs.size(); c++)
        s->drawn[c] = !g->glyphs[c].empty() && g->glyphs[c] != mark;
    s->required = (int)std::min(g->count, (long)REQUIRED_GLYPHS);
}

// Under tvl_guarded: the engine's reading of the font, which ends with the
// loader's own fatal error for a file it refuses, and then its palette,
// whose fault refuses the font as it refuses it for rendering.
static void readsummary(void *arg)
{
    gathering *g = (gathering *)arg;
    const fontwalk walk = {g, gatherheader, gathercomment, gatherglyph, TVL_PALETTE_KEYWORD,
                           gatherpalette};
    walkfontfile(g->path, &walk);
    tvl_palette palette;
    host_readpalette(g->path, g->palette.data(), g->palette.size(), g->hardblank, &palette);
    summarize(g);
}

// The fonts of the directory, each file the loader refuses named on
// standard error with the loader's message. False when the directory
// cannot be read (reported); *refused tells whether a file was skipped.
static bool readfonts(std::vector<fontsummary> *fonts, bool *refused)
{
    std::vector<std::string> names;
    if (!fontnames(fontdirname, &names)) {
        directoryerror();
        return false;
    }
    *refused = false;
    for (const std::string &name : names) {
        fontsummary s;
        s.name = name;
        std::string path = fontpath(name);
        gathering g;
        g.s = &s;
        g.path = path.c_str();
        g.glyphs.resize((size_t)coveredbound);
        if (!tvl_guarded(readsummary, &g)) {
            std::string message = tvl_fatal_message;
            if (!message.empty() && message.back() == '\n')
                message.pop_back();
            if (message.rfind(path + ": ", 0) != 0)
                message = path + ": " + message;
            fprintf(stderr, "%s: %s, skipped\n", myname, message.c_str());
            *refused = true;
            continue;
        }
        fonts->push_back(std::move(s));
    }
    return true;
}

// ---- Scripts ----

// A script counts as covered when the font draws every letter of it: every
// code of its one or two ranges but the gaps, the codes there that are no
// letters (signs, punctuation) or not assigned at all. Box drawing and the
// arrows count as scripts here, as a reader looks for them the same way.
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

static bool covers(const fontsummary &s, const script &sc)
{
    for (const coderange &r : sc.ranges)
        for (inchr c = r.first; c <= r.last; c++)
            if (!isgap(sc, c) && !s.drawn[(size_t)c])
                return false;
    return true;
}

static std::string coverage(const fontsummary &s)
{
    std::string list;
    for (const script &sc : scripts) {
        if (covers(s, sc))
            list += (list.empty() ? "" : ", ") + std::string(sc.name);
    }
    return list.empty() ? "-" : list;
}

// ---- The required characters a font lacks ----

// One required character as a reader knows it: ASCII as itself (the space
// by name), a letter of deutsch in UTF-8 where the locale is UTF-8, else
// as U+00C4.
static std::string charname(inchr c)
{
    if (c == ' ')
        return "space";
    if (c < 127)
        return std::string(1, (char)c);
    char name[16];
    if (host_utf8locale())
        snprintf(name, sizeof name, "%c%c", (char)(0xC0 | (c >> 6)), (char)(0x80 | (c & 0x3F)));
    else
        snprintf(name, sizeof name, "U+%04X", (unsigned)c);
    return name;
}

// A file that ends where a glyph would begin loads, and the codes it does
// not reach show code 0's glyph; the listing names them, runs of ASCII as
// "B..~". Empty when the file holds every required glyph.
static std::string lacking(const fontsummary &s)
{
    std::vector<inchr> missing;
    for (int i = s.required; i < REQUIRED_GLYPHS; i++)
        missing.push_back(requiredcode(i));
    std::string list;
    for (size_t i = 0; i < missing.size();) {
        size_t j = i;
        while (j + 1 < missing.size() && missing[j + 1] == missing[j] + 1 && missing[j + 1] < 127)
            j++;
        list += (list.empty() ? "" : " ") + charname(missing[i]);
        if (j >= i + 2)
            list += ".." + charname(missing[j]);
        else if (j == i + 1)
            list += " " + charname(missing[j]);
        i = j + 1;
    }
    return list;
}

// ---- --list-fonts ----

// Columns a UTF-8 text takes: one for each character, continuation bytes
// taking none.
static size_t columns(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Through the engine's sink, which keeps the errno of a failed write for
// tvl_checkoutput.
static void printline(const std::string &line)
{
    std::string out = line + "\n";
    hosthooks.sink(out.data(), out.size());
}

int listfonts(void)
{
    std::vector<fontsummary> fonts;
    bool refused;
    if (!readfonts(&fonts, &refused))
        return 1;
    size_t namewidth = 0, scriptwidth = 0;
    std::vector<std::string> covered;
    for (const fontsummary &s : fonts) {
        covered.push_back(coverage(s));
        std::string lacks = lacking(s);
        if (!lacks.empty())
            covered.back() += " (lacks " + lacks + ")";
        namewidth = std::max(namewidth, columns(s.name));
        scriptwidth = std::max(scriptwidth, columns(covered.back()));
    }
    for (size_t i = 0; i < fonts.size(); i++) {
        const fontsummary &s = fonts[i];
        std::string line = s.name + std::string(namewidth - columns(s.name) + 2, ' ');
        char height[32];
        snprintf(height, sizeof height, "%2d rows  ", s.height);
        line += height + covered[i];
        if (!s.comment.empty())
            line += std::string(scriptwidth - columns(covered[i]) + 2, ' ') + s.comment;
        printline(line);
    }
    return refused ? 1 : 0;
}

// ---- --show-fonts ----

// Each banner is rendered in a child, which hands its rows to the parent
// through a pipe: only the parent writes standard output, so a failed
// write is seen, with its errno, where the run's status is decided. The
// child keeps standard output itself, so that the colours decide on a
// terminal as they would for the tool alone.
static int childpipe;
static bool childfailed;

static void pipesink(const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(childpipe, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            childfailed = true;
            return;
        }
        bytes += n;
        length -= (size_t)n;
    }
}

// In the child: the engine's call order for one font. The engine's fatal
// exit ends the child only.
[[noreturn]] static void renderfont(const std::string &name, int out)
{
    childpipe = out;
    hosthooks.sink = pipesink;  // before format_begin, which passes its rows on to it
    fontname = name.c_str();
    readcontrolfiles();
    readfont();
    linealloc();
    format_begin();
    if (optind < Myargc) {
        cmdinput = 1;
        host_readinput();
    } else {
        tvl_puts(name.c_str());
        tvl_flush();
    }
    format_end();
    _exit(childfailed ? 1 : 0);
}

// Copies what the child sends to standard output until the child closes
// its end. Once standard output has failed the rest is read and dropped,
// so the child can finish.
static void forward(int in)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (tvl_outputerror() == 0)
            hosthooks.sink(buffer, (size_t)n);
    }
}

static bool childfinished(pid_t pid, const std::string &name)
{
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
    }
    if (got == -1) {
        fprintf(stderr, "%s: %s: %s\n", myname, name.c_str(), strerror(errno));
        return false;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0;
    fprintf(stderr, "%s: %s: rendering ended by signal %d\n", myname, name.c_str(),
            WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

static bool showfont(const fontsummary &s)
{
    printline(s.name);
    // What is buffered now would otherwise be printed by a child that
    // exits through stdio as well.
    tvl_flushoutput();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name.c_str(), strerror(errno));
        return false;
    }
    pid_t pid = fork();
    if (pid == -1) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name.c_str(), strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        renderfont(s.name, fds[1]);
    }
    close(fds[1]);
    forward(fds[0]);
    close(fds[0]);
    return childfinished(pid, s.name);
}

// A font the loader refuses is named, as by the listing, and makes the
// status 1; so does a banner that could not be rendered. Once standard
// output fails, no more fonts are shown.
int showfonts(void)
{
    // One document per font, one after the other, would be no document.
    if (!format_is_text()) {
        fprintf(stderr, "%s: --show-fonts shows the fonts as text; it takes no HTML or SVG format\n", myname);
        return 1;
    }
    // Each banner's status comes from waiting for its child, which an
    // ignored SIGCHLD, inherited from whoever started tvl, would reap first.
    signal(SIGCHLD, SIG_DFL);
    std::vector<fontsummary> fonts;
    bool refused;
    if (!readfonts(&fonts, &refused))
        return 1;
    int status = refused ? 1 : 0;
    for (size_t i = 0; i < fonts.size() && tvl_outputerror() == 0; i++) {
        if (i > 0)
            printline("");
        if (!showfont(fonts[i]))
            status = 1;
    }
    return status;
}

// ---- The hint after a font that was not found ----

// Edit distance, ASCII letters compared without case.
static size_t distance(const std::string &a, const std::string &b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; };
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t above = row[j];
            size_t change = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

static bool startswith(const std::string &s, const std::string &start)
{
    return s.size() >= start.size() && s.compare(0, start.size(), start) == 0;
}

// The names close to wanted: a slip of a letter or two (about one in three
// letters), or one name the start of the other. The closest come first;
// at most three.
static std::vector<std::string> closestnames(const std::string &wanted,
                                             const std::vector<std::string> &names)
{
    size_t allowed = std::max<size_t>(1, std::min<size_t>(3, (wanted.size() + 1) / 3));
    std::vector<std::pair<size_t, std::string>> close;
    for (const std::string &name : names) {
        size_t d = distance(wanted, name);
        bool prefix = wanted.size() >= 2 && (startswith(name, wanted) || startswith(wanted, name));
        if (d <= allowed || prefix)
            close.push_back({d, name});
    }
    std::sort(close.begin(), close.end());
    std::vector<std::string> best;
    for (size_t i = 0; i < close.size() && i < 3; i++)
        best.push_back(close[i].second);
    return best;
}

// A font that is not there at all: where it was looked for, and what is
// there instead.
static void notfoundhint(const char *wantedname, bool givendir)
{
    std::string wanted = wantedname;
    if (hasdirsep(wantedname)) {
        fprintf(stderr, "%s: a font name with a slash or backslash is a path; there is no file %s%s\n",
                myname, wantedname, fontsuffix);
        return;
    }
    struct stat st;
    if (stat(fontdirname, &st) != 0) {
        if (errno == ENOENT)
            fprintf(stderr, "%s: the font directory %s does not exist\n", myname, fontdirname);
        else
            fprintf(stderr, "%s: the font directory %s: %s\n", myname, fontdirname, strerror(errno));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "%s: the font directory %s is not a directory\n", myname, fontdirname);
        return;
    }
    std::vector<std::string> names;
    fontnames(fontdirname, &names);
    std::vector<std::string> close = closestnames(wanted, names);
    if (close.empty()) {
        fprintf(stderr, "%s: no font %s in %s; %s%s%s --list-fonts lists the fonts there\n",
                myname, wantedname, fontdirname, myname, givendir ? " -d " : "",
                givendir ? fontdirname : "");
        return;
    }
    std::string list;
    for (const std::string &name : close)
        list += (list.empty() ? "" : ", ") + name;
    fprintf(stderr, "%s: no font %s in %s; did you mean: %s?\n", myname, wantedname, fontdirname,
            list.c_str());
}

void openhint(const tvl_found *found, bool givendir)
{
    char cause[4096 + 256];
    if (host_opencause(found, cause, sizeof cause))
        fprintf(stderr, "%s: %s\n", myname, cause);
    else if (strcmp(found->suffix, fontsuffix) == 0)
        notfoundhint(found->name, givendir);
}
