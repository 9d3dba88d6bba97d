// tvl/fonts.cpp: the font directory seen by a user. The fonts are read by
// the host layer (host/fontlist.h), by the engine's own walk over a font
// file, so the listing sees what loading sees and a file the loader
// refuses ends with the loader's message, not the listing's process;
// rendering a font is left to the engine, in a child process.
#include "fonts.h"

#include "TVLlib.h"
#include "charset.h"
#include "fontlist.h"
#include "format_output.h"
#include "input.h"
#include "openfailure.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// ---- The directory ----

static const char fontsuffix[] = ".tvg";

static void directoryerror(void)
{
    if (errno == ENOMEM)
        tvl_nomemory();
    fprintf(stderr, "%s: %s: %s\n", myname, fontdirname, strerror(errno));
}

static void skipped(void *refused, const char *message, int kind)
{
    if (kind == TVL_FATAL_NO_MEMORY)
        tvl_nomemory();
    fprintf(stderr, "%s: %s, skipped\n", myname, message);
    *(bool *)refused = true;
}

// The fonts of the directory, each file the loader refuses named on
// standard error with the loader's message. False when the directory
// cannot be read (reported); *refused tells whether a file was skipped.
static bool readfonts(hostfont **fonts, size_t *count, bool *refused)
{
    *refused = false;
    if (!host_readfonts(fontdirname, fonts, count, skipped, refused)) {
        directoryerror();
        return false;
    }
    return true;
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
static std::string lacking(const hostfont &s)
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

// text cut to width columns, "..." at its end saying so; whole when it fits.
static std::string cut(const std::string &text, size_t width)
{
    if (columns(text) <= width || width < 4)
        return text;
    size_t keep = width - 3, n = 0, i = 0;
    for (; i < text.size(); i++)
        if (((unsigned char)text[i] & 0xC0) != 0x80 && n++ == keep)
            break;
    return text.substr(0, i) + "...";
}

// The width a description line is cut to: the terminal's, when standard
// output is one that says; none for a file or a pipe, which keep it whole.
static size_t terminalcolumns(void)
{
    struct winsize ws;
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
        return ws.ws_col;
    return (size_t)-1;
}

// Through the engine's sink, which keeps the errno of a failed write for
// tvl_checkoutput.
static void printline(const std::string &line)
{
    std::string out = line + "\n";
    hosthooks.sink(out.data(), out.size());
}

// Indent of the description under its font's line.
static const char descriptionindent[] = "    ";

int listfonts(void)
{
    hostfont *fonts;
    size_t count;
    bool refused;
    if (!readfonts(&fonts, &count, &refused))
        return 1;
    size_t namewidth = 0;
    for (size_t i = 0; i < count; i++)
        namewidth = std::max(namewidth, columns(fonts[i].name));
    size_t width = terminalcolumns();
    for (size_t i = 0; i < count; i++) {
        const hostfont &f = fonts[i];
        char words[HOST_SCRIPTWORDS_SIZE];
        host_scriptwords(f.scripts, words, sizeof words);
        std::string covered = words[0] != '\0' ? words : "-";
        std::string lacks = lacking(f);
        if (!lacks.empty())
            covered += " (lacks " + lacks + ")";
        char height[32];
        snprintf(height, sizeof height, "%2d rows  ", f.height);
        printline(f.name + std::string(namewidth - columns(f.name) + 2, ' ') + height + covered);
        if (f.comment[0] != '\0')
            printline(cut(descriptionindent + std::string(f.comment), width));
    }
    host_freefonts(fonts, count);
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

static bool showfont(const hostfont &s)
{
    printline(s.name);
    // What is buffered now would otherwise be printed by a child that
    // exits through stdio as well.
    tvl_flushoutput();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name, strerror(errno));
        return false;
    }
    pid_t pid = fork();
    if (pid == -1) {
        fprintf(stderr, "%s: %s: %s\n", myname, s.name, strerror(errno));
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
    hostfont *fonts;
    size_t count;
    bool refused;
    if (!readfonts(&fonts, &count, &refused))
        return 1;
    int status = refused ? 1 : 0;
    for (size_t i = 0; i < count && tvl_outputerror() == 0; i++) {
        if (i > 0)
            printline("");
        if (!showfont(fonts[i]))
            status = 1;
    }
    host_freefonts(fonts, count);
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
// there instead, or the name it has now when it was renamed.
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
    if (const char *now = host_renamedfont(wantedname)) {
        fprintf(stderr, "%s: no font %s in %s; it is called %s now\n", myname, wantedname,
                fontdirname, now);
        return;
    }
    std::vector<std::string> names;
    size_t count;
    if (char **found = host_fontnames(fontdirname, &count)) {
        names.assign(found, found + count);
        host_freenames(found, count);
    }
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
