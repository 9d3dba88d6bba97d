// tvl/fonts.cpp: the font directory seen by a user. Fonts are read here
// only as far as a listing needs (header, first comment line, which codes
// have glyphs) with the engine's own line reader, so a zipped font reads as
// a plain one; rendering a font is left to the engine, in a child process.
#include "fonts.h"

#include "TVLlib.h"
#include "format_output.h"
#include "input.h"

#include <dirent.h>
#include <errno.h>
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

// ---- One font, as far as a listing reads it ----

// The codes a listing asks about all lie below this bound.
static const inchr coveredbound = 0x2600;

struct fontsummary {
    std::string name;
    int height;
    std::string comment;       // first comment line, without its line end
    std::vector<bool> defined; // codes below coveredbound that have a glyph
};

// One glyph's rows, read as readfontchar reads them. False when the font
// ended before the glyph began. Once the end is met (*ended) nothing more
// is read, so a header that declares a huge height over a short file
// costs no more than the file.
static bool skipglyph(ZFILE *f, int height, bool *ended)
{
    char row[256];
    bool begun = false;
    for (int i = 0; i < height && !*ended; i++) {
        if (myfgets(row, 255, f) == nullptr)
            *ended = true;
        if (!*ended || row[0] != '\0')
            begun = true;
    }
    return begun;
}

static void markdefined(fontsummary *s, inchr code)
{
    if (code >= 0 && code < coveredbound)
        s->defined[(size_t)code] = true;
}

// The first comment line, cut at 255 bytes, without its line end; the
// rest of that line is skipped.
static std::string firstline(ZFILE *f)
{
    char line[256];
    if (myfgets(line, 255, f) == nullptr && line[0] == '\0')
        return "";
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] == '\n')
        len--;
    else
        skiptoeol(f);
    while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\t'))
        len--;
    return std::string(line, len);
}

// The glyphs in file order: the required ones, then those after a code
// line, until the first line that is not one.
static void readglyphs(ZFILE *f, fontsummary *s, int maxlen)
{
    bool ended = false;
    for (int c = 32; c < 127; c++) {
        if (skipglyph(f, s->height, &ended))
            markdefined(s, c);
    }
    for (inchr c : deutsch) {
        if (skipglyph(f, s->height, &ended))
            markdefined(s, c);
    }
    std::vector<char> line((size_t)maxlen + 2);
    while (!ended && myfgets(line.data(), maxlen + 1, f) != nullptr) {
        inchr code;
        if (!parsecode(line.data(), &code))
            break;
        if (skipglyph(f, s->height, &ended))
            markdefined(s, code);
    }
}

// False when the file is no font the engine would load: its header is one
// the loader refuses.
static bool readsummary(const std::string &path, fontsummary *s)
{
    ZFILE *f = Zopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    fontheader h = readfontheader(f);
    if (fontheaderfault(f, h) != nullptr) {
        Zclose(f);
        return false;
    }
    s->height = h.charheight < 1 ? 1 : h.charheight;
    for (int i = 0; i < h.cmtlines; i++) {
        if (i == 0)
            s->comment = firstline(f);
        else if (!skiptoeol(f))
            break;
    }
    s->defined.assign((size_t)coveredbound, false);
    readglyphs(f, s, (h.maxlen < 1 ? 1 : h.maxlen) + 100);
    Zclose(f);
    return true;
}

// The fonts of the directory, each file that is no font named on standard
// error. False when the directory cannot be read (reported).
static bool readfonts(std::vector<fontsummary> *fonts)
{
    std::vector<std::string> names;
    if (!fontnames(fontdirname, &names)) {
        directoryerror();
        return false;
    }
    for (const std::string &name : names) {
        fontsummary s;
        s.name = name;
        std::string path = fontpath(name);
        if (!readsummary(path, &s)) {
            fprintf(stderr, "%s: %s: not a font, skipped\n", myname, path.c_str());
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
            if (!isgap(sc, c) && !s.defined[(size_t)c])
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

// ---- --list-fonts ----

int listfonts(void)
{
    std::vector<fontsummary> fonts;
    if (!readfonts(&fonts))
        return 1;
    size_t namewidth = 0, scriptwidth = 0;
    std::vector<std::string> covered;
    for (const fontsummary &s : fonts) {
        covered.push_back(coverage(s));
        namewidth = std::max(namewidth, s.name.size());
        scriptwidth = std::max(scriptwidth, covered.back().size());
    }
    for (size_t i = 0; i < fonts.size(); i++) {
        const fontsummary &s = fonts[i];
        std::string line = s.name + std::string(namewidth - s.name.size() + 2, ' ');
        char height[32];
        snprintf(height, sizeof height, "%2d rows  ", s.height);
        line += height + covered[i];
        if (!s.comment.empty())
            line += std::string(scriptwidth - covered[i].size() + 2, ' ') + s.comment;
        printf("%s\n", line.c_str());
    }
    return 0;
}

// ---- --show-fonts ----

// In the child: the engine's call order for one font. The engine's fatal
// exit ends the child only.
[[noreturn]] static void renderfont(const std::string &name)
{
    fontname = name.c_str();
    readcontrolfiles();
    readfont();
    linealloc();
    format_begin();
    if (optind < Myargc) {
        cmdinput = 1;
        tvl_readinput();
    } else {
        tvl_puts(name.c_str());
        tvl_flush();
    }
    format_end();
    fflush(stdout);
    _exit(ferror(stdout) ? 1 : 0);
}

static bool showfont(const fontsummary &s)
{
    printf("%s\n", s.name.c_str());
    // What is buffered now would otherwise be printed by the child as well.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == -1) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name.c_str(), strerror(errno));
        return false;
    }
    if (pid == 0)
        renderfont(s.name);
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
    }
    if (got == -1) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name.c_str(), strerror(errno));
        return false;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0;
    fprintf(stderr, "%s: %s: rendering ended by signal %d\n", myname, s.name.c_str(),
            WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return false;
}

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
    if (!readfonts(&fonts))
        return 1;
    int status = 0;
    for (size_t i = 0; i < fonts.size(); i++) {
        if (i > 0)
            printf("\n");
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

void fonthint(bool givendir)
{
    std::string wanted = fontname;
    if (hasdirsep(fontname)) {
        fprintf(stderr, "%s: a font name with a slash or backslash is a path; there is no file %s%s\n",
                myname, fontname, fontsuffix);
        return;
    }
    struct stat st;
    if (stat(fontdirname, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "%s: the font directory %s does not exist\n", myname, fontdirname);
        return;
    }
    std::string path = fontpath(wanted);
    if (stat(path.c_str(), &st) == 0) {
        fprintf(stderr, "%s: %s cannot be read\n", myname, path.c_str());
        return;
    }
    std::vector<std::string> names;
    fontnames(fontdirname, &names);
    std::vector<std::string> close = closestnames(wanted, names);
    if (close.empty()) {
        fprintf(stderr, "%s: no font %s in %s; %s%s%s --list-fonts lists the fonts there\n",
                myname, fontname, fontdirname, myname, givendir ? " -d " : "",
                givendir ? fontdirname : "");
        return;
    }
    std::string list;
    for (const std::string &name : close)
        list += (list.empty() ? "" : ", ") + name;
    fprintf(stderr, "%s: no font %s in %s; did you mean: %s?\n", myname, fontname, fontdirname,
            list.c_str());
}
