// render_bench.cpp: the engine over large texts, in four tables.
//   1. readfont: the font "standard" and the same font with
//      10 000 code-tagged glyphs added, one load per timed run.
//   2. Throughput: a 10 MiB text through tvl_putchar(handlemapping(c)), code
//      by code as tvl hands its input over, with "standard" at width 80.
//   3. Glyph lookup: the first 1 MiB of that text with "standard" against
//      the font of table 1 with 10 000 more glyphs. Those glyphs use codes
//      the text never does, except for identical redefinitions of the
//      printable ASCII ones, so both banners must be the same bytes; the
//      larger font should cost next to nothing more.
//   4. The tvl program on the 10 MiB text, end to end: a child process reading
//      the text on its standard input, in the C locale (one code per byte,
//      like table 2) and in a UTF-8 one.
// The text is assembled at run time from the text files found on the
// machine: the licence texts and package copyright files of the system and
// the sources of this repository, repeated up to size. The engine prints to
// standard output, which is /dev/null while timing, fully buffered as tvl's
// is; the tables go to the benchmark's own standard output. Before timing,
// each case prints into a temporary file once, and that output is checked:
// not empty, the same bytes on a second run, the same bytes for both fonts,
// and tvl's the same bytes as table 2's.
#include "TVLlib_internal.h"

#include "bench_common.h"
#include "quiet_stdout.h"

#include <errno.h>
#include <fcntl.h>
#include <glob.h>
#include <locale.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char **environ;

namespace {

using bench::nullfd;
using bench::quietly;
using bench::reportfd;
using bench::setupstdout;
using bench::stdoutto;

constexpr size_t kTextBytes = size_t(10) << 20;
constexpr size_t kLookupBytes = size_t(1) << 20;
constexpr int kTaggedGlyphs = 10000;
// Above every code of the text in byte mode and every code "standard" has.
constexpr inchr kFirstUnusedCode = 0x10000;

// ---- The text ----

bool readfile(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    out = all.str();
    return true;
}

// Text, that is: no NUL byte, and no larger than a text file usually is
// (a stray archive or image is not).
bool istext(const std::string &s)
{
    return !s.empty() && s.size() < (size_t(4) << 20) && s.find('\0') == std::string::npos;
}

std::vector<std::string> textfiles(void)
{
    const char *patterns[] = {
        "/usr/share/common-licenses/*",
        "/usr/share/doc/*/copyright",
        TVL_SOURCE_DIR "/*.h",
        TVL_SOURCE_DIR "/*.cpp",
        TVL_SOURCE_DIR "/README.md",
    };
    std::vector<std::string> names;
    for (const char *pattern : patterns) {
        glob_t g;
        if (glob(pattern, 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; i++)
                names.push_back(g.gl_pathv[i]);
        globfree(&g);
    }
    return names;
}

// The text as tvl reads it a code per byte: a TAB is a space, and the other
// control codes (a CR among them) never reach the engine. Bytes above ASCII
// are left out: under ISO 2022, tvl takes some of them (0x8E, 0x8F) for
// shifts that swallow the next byte, where the process hands every byte on,
// and the fonts draw a code they lack as a visible mark. What is left is the
// same codes either way, so tvl prints what the process renders.
std::string asread(const std::string &content)
{
    std::string out;
    out.reserve(content.size());
    for (unsigned char c : content) {
        if (c == '\t')
            out += ' ';
        else if (c == '\n' || (c >= 32 && c < 127))
            out += (char)c;
    }
    return out;
}

// The text files one after the other, as often as it takes, cut to `bytes`.
// It ends in a newline, which flushes the last banner line and leaves the
// engine's word-wrap state as it found it, so every run starts alike.
std::string assembletext(size_t bytes, int *files)
{
    std::string once;
    *files = 0;
    for (const std::string &name : textfiles()) {
        std::string content;
        if (!readfile(name, content) || !istext(content))
            continue;
        once += asread(content);
        if (once.back() != '\n')
            once += '\n';
        ++*files;
    }
    if (once.empty())
        bench::fail("no text files found to assemble the text from");
    std::string text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text.append(once, 0, std::min(once.size(), bytes - text.size()));
    text.back() = '\n';
    return text;
}

// ---- Temporary files ----

std::string tempdir;

std::string temppath(const std::string &name)
{
    return tempdir + "/" + name;
}

void writefile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out.flush())
        bench::fail("cannot write " + path);
}

// Runs work with what it prints going into the file at path (emptied first).
template <class F>
void captureinto(const std::string &path, F &&work)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        bench::fail("cannot create " + path);
    stdoutto(fd);
    work();
    stdoutto(reportfd);
    close(fd);
}

off_t filesize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The two files hold the same bytes, and at least one.
bool samebytes(const std::string &a, const std::string &b)
{
    const off_t size = filesize(a);
    if (size <= 0 || size != filesize(b))
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(size_t(1) << 20), bb(ba.size());
    for (;;) {
        fa.read(ba.data(), (std::streamsize)ba.size());
        fb.read(bb.data(), (std::streamsize)bb.size());
        if (fa.gcount() != fb.gcount() ||
            std::memcmp(ba.data(), bb.data(), (size_t)fa.gcount()) != 0)
            return false;
        if (fa.gcount() == 0)
            return true;
    }
}

// ---- Fonts ----

const char *const kFontDir = TVL_FONT_DIR;
const char *const kLargeFont = "standard10k";

void loadfont(const char *dir, const char *name)
{
    fontdirname = dir;
    fontname = name;
    // The reader itself: readfont would serve a font it has read before
    // from its cache.
    applyfontlayout(readfontfile(TVLfind(name, ".tvg")));
}

// A timed load: the store of the load before is freed first, as nothing
// else owns it, so that every load starts from the same heap.
void reloadfont(const char *dir, const char *name)
{
    dropstore();
    loadfont(dir, name);
}

int listlength(const fcharnode *n)
{
    int count = 0;
    for (; n != nullptr; n = n->next)
        count++;
    return count;
}

// The rows of the glyph the current list gives code c, joined by newlines.
std::string glyphrows(inchr c)
{
    getletter(c);
    std::string out;
    for (int r = 0; r < charheight; r++)
        out += std::string(currchar[r]) + "\n";
    return out;
}

// One glyph as a font file spells it: each row with an end mark that the
// row does not end in, doubled on the last row.
std::string spellglyph(inchr code, const fcharnode *glyph)
{
    std::string out = std::to_string(code) + "\n";
    for (int r = 0; r < charheight; r++) {
        const std::string row = glyph->thechar[r];
        const char mark = !row.empty() && row.back() == '@' ? '#' : '@';
        out += row + mark + (r + 1 == charheight ? std::string(1, mark) : "") + "\n";
    }
    return out;
}

const fcharnode *findglyph(const fcharnode *list, inchr code)
{
    for (; list != nullptr; list = list->next)
        if (list->ord == code)
            return list;
    bench::fail("the font lacks a glyph of code " + std::to_string(code));
}

// "standard" followed by 10 000 code-tagged glyphs: first the 95 printable
// ASCII codes redefined with their own rows (so they are found among the
// newest), then unused codes from kFirstUnusedCode on, drawn like the
// printable ones so that their rows are of the usual sizes.
std::string largefont(const std::string &standard, const fcharnode *list)
{
    std::string out = standard;
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    int tagged = 0;
    for (inchr c = 32; c <= 126; c++, tagged++)
        out += spellglyph(c, findglyph(list, c));
    for (inchr code = kFirstUnusedCode; tagged < kTaggedGlyphs; code++, tagged++)
        out += spellglyph(code, findglyph(list, 33 + code % 94));
    return out;
}

// ---- Rendering in the process ----

// Each byte as one code, mapped by handlemapping as tvl maps its input,
// through tvl_putchar with the glyph list given.
void render(fcharnode *list, const std::string &text)
{
    fcharlist = list;
    for (unsigned char b : text)
        tvl_putchar(handlemapping(b));
}

// ---- The tvl program ----

// The environment of the benchmark with the locale replaced by `locale`.
std::vector<std::string> childenv(const std::string &locale)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG=", 5) != 0 &&
            std::strncmp(*e, "LANGUAGE=", 9) != 0)
            env.push_back(*e);
    env.push_back("LC_ALL=" + locale);
    return env;
}

// tvl with "standard" at width 80, the text on its standard input and its
// output into outpath; returns its exit status (-1: did not exit).
int runtvl(const std::string &textpath, const std::vector<std::string> &env, const char *outpath)
{
    const char *args[] = {TVL_PROGRAM, "-d", kFontDir, "-f", "standard", "-w", "80", nullptr};
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, textpath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outpath,
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    const int err = posix_spawn(&pid, TVL_PROGRAM, &actions, nullptr,
                                const_cast<char *const *>(args), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        bench::fail(std::string("cannot start ") + TVL_PROGRAM);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            bench::fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haslocale(const char *name)
{
    locale_t l = newlocale(LC_CTYPE_MASK, name, (locale_t)0);
    if (l == (locale_t)0)
        return false;
    freelocale(l);
    return true;
}

std::string loadaverage(void)
{
    std::string s;
    readfile("/proc/loadavg", s);
    return s.empty() ? "(unknown)\n" : s;
}

// ---- The four tables ----

struct Fonts {
    fcharnode *standard;  // the list readfont made of "standard"
    fcharnode *large;     // and of the same font with 10 000 glyphs more
    std::vector<std::string> printable;  // rows of codes 32..126 in "standard"
};

Fonts fontloading(const bench::Options &opt)
{
    Fonts f;
    loadfont(kFontDir, "standard");
    // Every glyph of the font, less the empty one the loader adds.
    const int standardglyphs = listlength(fcharlist) - 1;
    linealloc();
    for (inchr c = 32; c <= 126; c++)
        f.printable.push_back(glyphrows(c));
    std::string standard;
    if (!readfile(std::string(kFontDir) + "/standard.tvg", standard))
        bench::fail("cannot read the font standard");
    const std::string large = largefont(standard, fcharlist);
    writefile(temppath(std::string(kLargeFont) + ".tvg"), large);

    // A load is right when the list has every glyph and the printable ones
    // are drawn as in the first load.
    auto loaded = [&f](int glyphs) {
        if (listlength(fcharlist) != glyphs + 1 || charheight != 6)
            return false;
        for (inchr c = 32; c <= 126; c++)
            if (glyphrows(c) != f.printable[(size_t)(c - 32)])
                return false;
        return true;
    };
    const std::string dir = tempdir;
    std::vector<bench::Contender> c;
    c.push_back({"readfont standard", [] { reloadfont(kFontDir, "standard"); },
                 [&] {
                     reloadfont(kFontDir, "standard");
                     return loaded(standardglyphs);
                 }});
    c.push_back({"readfont with 10 000 tagged more", [&dir] { reloadfont(dir.c_str(), kLargeFont); },
                 [&] {
                     reloadfont(dir.c_str(), kLargeFont);
                     return loaded(standardglyphs + kTaggedGlyphs);
                 }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\nfont files: standard %zu bytes, with 10 000 tagged glyphs %zu bytes",
                standard.size(), large.size());
    bench::print_table("readfont, one load per run", r, 1e6, "loads/s");

    reloadfont(kFontDir, "standard");
    f.standard = fcharlist;
    loadfont(dir.c_str(), kLargeFont);  // f.standard keeps its store
    f.large = fcharlist;
    return f;
}

void throughput(const bench::Options &opt, const Fonts &f, const std::string &text)
{
    const std::string first = temppath("putchar-1.out"), second = temppath("putchar-2.out");
    std::vector<bench::Contender> c;
    c.push_back({"tvl_putchar(handlemapping(c))", [&] { quietly([&] { render(f.standard, text); }); },
                 [&] {
                     captureinto(first, [&] { render(f.standard, text); });
                     captureinto(second, [&] { render(f.standard, text); });
                     return samebytes(first, second);
                 }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\nbanner of the 10 MiB text: %lld bytes, the same in two runs\n",
                (long long)filesize(first));
    bench::print_table("Rendering 10 MiB, font standard, width 80, stdout /dev/null", r,
                       double(text.size()), "M chars/s");
    unlink(second.c_str());
}

void glyphlookup(const bench::Options &opt, const Fonts &f, const std::string &text)
{
    const std::string small = temppath("lookup-102.out"), large = temppath("lookup-10k.out");
    std::vector<bench::Contender> c;
    c.push_back({"font standard", [&] { quietly([&] { render(f.standard, text); }); },
                 [&] {
                     captureinto(small, [&] { render(f.standard, text); });
                     return filesize(small) > 0;
                 }});
    c.push_back({"same + 10 000 tagged glyphs", [&] { quietly([&] { render(f.large, text); }); },
                 [&] {
                     captureinto(large, [&] { render(f.large, text); });
                     return samebytes(small, large);
                 }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\nbanners of the 1 MiB text with both fonts: the same %lld bytes\n",
                (long long)filesize(small));
    bench::print_table("Glyph lookup, 1 MiB rendered", r, double(text.size()), "M chars/s");
    // The cost of the larger font, paired by round: its time over the small
    // font's, which is the reciprocal of the ratio column.
    std::vector<double> cost;
    for (size_t i = 0; i < r[1].seconds.size(); i++)
        cost.push_back(r[1].seconds[i] / r[0].seconds[i]);
    std::printf("  cost of 10 000 more glyphs: %.3fx the time with standard alone (paired median)\n",
                bench::median(cost));
    std::fflush(stdout);
    unlink(small.c_str());
    unlink(large.c_str());
}

void endtoend(const bench::Options &opt, const std::string &textpath, size_t bytes)
{
    const std::string inprocess = temppath("putchar-1.out");
    const std::string out1 = temppath("tvl-1.out"), out2 = temppath("tvl-2.out");
    struct Case {
        std::string name, locale;
    };
    std::vector<Case> cases = {{"tvl, LC_ALL=C (a code per byte)", "C"}};
    if (haslocale("C.UTF-8"))
        cases.push_back({"tvl, LC_ALL=C.UTF-8", "C.UTF-8"});

    std::vector<std::vector<std::string>> envs;
    for (const Case &k : cases)
        envs.push_back(childenv(k.locale));
    std::vector<bench::Contender> c;
    for (size_t i = 0; i < cases.size(); i++) {
        const std::vector<std::string> &env = envs[i];
        const bool bytemode = i == 0;
        c.push_back({cases[i].name,
                     [&textpath, &env] {
                         if (runtvl(textpath, env, "/dev/null") != 0)
                             bench::fail("tvl failed");
                     },
                     [&textpath, &env, bytemode, &inprocess, &out1, &out2] {
                         // In bytes, tvl prints what tvl_putchar printed in the
                         // process; in UTF-8, the same on two runs.
                         if (runtvl(textpath, env, out1.c_str()) != 0)
                             return false;
                         if (bytemode)
                             return samebytes(out1, inprocess);
                         return runtvl(textpath, env, out2.c_str()) == 0 && samebytes(out1, out2);
                     }});
    }
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\ntvl's output checked: in C the same bytes as tvl_putchar's above\n");
    bench::print_table("tvl end to end, 10 MiB on stdin, stdout /dev/null (wall time)", r,
                       double(bytes), "MB/s");
    unlink(out1.c_str());
    unlink(out2.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::Options opt = bench::parse_options(argc, argv);
    setupstdout();
    tempdir = bench::scratchdir("render-bench");

    int files = 0;
    const std::string text = assembletext(kTextBytes, &files);
    const std::string textpath = temppath("text.txt");
    writefile(textpath, text);
    std::printf("Rendering benchmarks; load average at the start: %s", loadaverage().c_str());
    std::printf("text: %zu bytes from %d text files, repeated\n", text.size(), files);

    tvl_init(1, argv);
    const Fonts fonts = fontloading(opt);
    throughput(opt, fonts, text);
    std::string head = text.substr(0, kLookupBytes);
    head.back() = '\n';
    glyphlookup(opt, fonts, head);
    endtoend(opt, textpath, text.size());

    std::printf("\nload average at the end: %s", loadaverage().c_str());
    return 0;
}
