// terminal_fixed_bench.cpp: the font "terminal-fixed" (thousands of glyphs,
// zipped) against the 102-glyph "standard", in three tables.
//   1. The tvl program, whole process: `tvl -f standard Hi` against
//      `tvl -f terminal-fixed Hi`, each run a child process with its output
//      to /dev/null.
//   2. readfont: standard, terminal-fixed as shipped (a zip member) and
//      terminal-fixed unzipped into a plain file.
//   3. Rendering with terminal-fixed, in the process: 1 MiB of ASCII words
//      against 1 MiB (UTF-8 bytes) of words in Greek, Cyrillic, Hebrew,
//      Armenian, Georgian, box drawing and arrows, each character as one
//      code through tvl_putchar at width 80. The texts differ in length, so
//      the figure that counts is the cost per character, paired by round.
// Before timing, every code of the mixed text is checked to have a glyph of
// its own in terminal-fixed, and each load to give the font's full glyph
// count.
#include "TVLlib.h"
#include "zipio.h"

#include "bench_common.h"
#include "quiet_stdout.h"

#include <errno.h>
#include <fcntl.h>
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

const char *const kFontDir = TVL_FONT_DIR;
constexpr size_t kTextBytes = size_t(1) << 20;

// ---- Files ----

std::string tempdir;

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The bytes a font stream delivers: the member of a zipped font.
std::string unzipped(const std::string &path)
{
    ZFILE *f = Zopen(path.c_str(), "rb");
    if (f == nullptr)
        bench::fail("cannot open " + path);
    std::string out;
    int c;
    while ((c = Zgetc(f)) != -1)
        out += (char)c;
    Zclose(f);
    return out;
}

// ---- The tvl program ----

int runtvl(const char *font)
{
    const char *args[] = {TVL_PROGRAM, "-d", kFontDir, "-f", font, "Hi", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int err = posix_spawn(&pid, TVL_PROGRAM, &actions, nullptr,
                                const_cast<char *const *>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        bench::fail(std::string("cannot start ") + TVL_PROGRAM);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            bench::fail("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each timed unit is this many processes, so that one unit lasts long
// enough for the clock and the per-process ratio is not start-up noise.
constexpr int kProcesses = 20;

void processes(const bench::Options &opt)
{
    std::vector<bench::Contender> c;
    for (const char *font : {"standard", "terminal-fixed"})
        c.push_back({std::string("tvl -f ") + font + " Hi",
                     [font] {
                         for (int i = 0; i < kProcesses; i++)
                             runtvl(font);
                     },
                     [font] { return runtvl(font) == 0; }});
    bench::print_table("tvl whole process, " + std::to_string(kProcesses) + " processes per run",
                       bench::run_interleaved(c, opt.rounds), kProcesses * 1e6, "procs/s");
    std::printf("  (median ms / %d = one process)\n", kProcesses);
}

// ---- readfont ----

int glyphcount(void)
{
    int n = 0;
    for (const fcharnode *g = fcharlist; g != nullptr; g = g->next)
        n++;
    return n;
}

// Each load reads the file: the engine's font cache is emptied first.
void load(const char *dir, const char *name)
{
    fontcache_clear();
    fontdirname = dir;
    fontname = name;
    readfont();
}

void loading(const bench::Options &opt)
{
    const std::string shipped = std::string(kFontDir) + "/terminal-fixed.tvg";
    const std::string plain = unzipped(shipped);
    std::ofstream(tempdir + "/fixedplain.tvg", std::ios::binary) << plain;
    load(kFontDir, "standard");
    const int standardglyphs = glyphcount();
    load(kFontDir, "terminal-fixed");
    const int glyphs = glyphcount();
    std::printf("\nterminal-fixed: %zu bytes zipped, %zu bytes plain, %d glyphs (and the loader's empty one);"
                " standard: %d glyphs\n",
                slurp(shipped).size(), plain.size(), glyphs - 1, standardglyphs - 1);

    const std::string dir = tempdir;
    std::vector<bench::Contender> c;
    c.push_back({"readfont standard", [] { load(kFontDir, "standard"); }, [standardglyphs] {
                     load(kFontDir, "standard");
                     return glyphcount() == standardglyphs;
                 }});
    c.push_back({"readfont terminal-fixed (zipped)", [] { load(kFontDir, "terminal-fixed"); }, [glyphs] {
                     load(kFontDir, "terminal-fixed");
                     return glyphcount() == glyphs;
                 }});
    c.push_back({"readfont terminal-fixed (plain)", [&dir] { load(dir.c_str(), "fixedplain"); },
                 [&dir, glyphs] {
                     load(dir.c_str(), "fixedplain");
                     return glyphcount() == glyphs;
                 }});
    bench::print_table("readfont, one load per run", bench::run_interleaved(c, opt.rounds), 1e6,
                       "loads/s");
}

// ---- Rendering ----

// Letters of each script, as code ranges.
struct Script {
    inchr first, last;
};
const Script kAscii[] = {{'a', 'z'}};
const Script kMixed[] = {
    {0x3B1, 0x3C9},   // Greek small letters
    {0x430, 0x44F},   // Cyrillic small letters
    {0x5D0, 0x5EA},   // Hebrew letters
    {0x561, 0x586},   // Armenian small letters
    {0x10D0, 0x10F0}, // Georgian letters
    {0x2500, 0x257F}, // box drawing
    {0x2190, 0x21FF}, // arrows
};

int utf8length(inchr c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Words of 3 to 8 letters, each from one script, and a space after each,
// until the text holds `bytes` bytes of UTF-8.
template <size_t N>
std::vector<inchr> words(const Script (&scripts)[N], size_t bytes)
{
    std::vector<inchr> codes;
    uint64_t s = 88172645463325252ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    size_t size = 0;
    while (size < bytes) {
        const Script &sc = scripts[next() % N];
        int len = 3 + (int)(next() % 6);
        for (int i = 0; i < len; i++) {
            inchr c = sc.first + (inchr)(next() % (uint64_t)(sc.last - sc.first + 1));
            codes.push_back(c);
            size += (size_t)utf8length(c);
        }
        codes.push_back(' ');
        size++;
    }
    return codes;
}

void render(const std::vector<inchr> &codes)
{
    for (inchr c : codes)
        tvl_putchar(handlemapping(c));
    tvl_flush();
}

bool ownglyphs(const std::vector<inchr> &codes)
{
    for (inchr c : codes) {
        const fcharnode *g = fcharlist;
        while (g != nullptr && g->ord != c)
            g = g->next;
        if (g == nullptr)
            return false;
    }
    return true;
}

void rendering(const bench::Options &opt)
{
    load(kFontDir, "terminal-fixed");
    linealloc();
    const std::vector<inchr> ascii = words(kAscii, kTextBytes), mixed = words(kMixed, kTextBytes);
    std::vector<inchr> distinct;
    for (const Script &sc : kMixed)
        for (inchr c = sc.first; c <= sc.last; c++)
            distinct.push_back(c);
    std::vector<bench::Contender> c;
    c.push_back({"terminal-fixed, 1 MiB of ASCII words", [&] { quietly([&] { render(ascii); }); },
                 [] { return true; }});
    c.push_back({"terminal-fixed, 1 MiB of mixed-script words", [&] { quietly([&] { render(mixed); }); },
                 [&] { return ownglyphs(distinct); }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    std::printf("\ntexts: %zu ASCII characters, %zu mixed-script characters\n", ascii.size(),
                mixed.size());
    bench::print_table("Rendering with terminal-fixed, width 80, stdout /dev/null", r, 1e6, "runs/s");
    std::vector<double> cost;
    for (size_t i = 0; i < r[0].seconds.size(); i++)
        cost.push_back((r[1].seconds[i] / (double)mixed.size()) /
                       (r[0].seconds[i] / (double)ascii.size()));
    std::printf("  per character: ASCII %.1f ns, mixed %.1f ns; mixed costs %.3fx ASCII "
                "(paired median)\n",
                r[0].median_seconds / (double)ascii.size() * 1e9,
                r[1].median_seconds / (double)mixed.size() * 1e9, bench::median(cost));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const bench::Options opt = bench::parse_options(argc, argv);
    setupstdout();
    tempdir = bench::scratchdir("terminal-fixed-bench");
    static char name[] = "fixed_bench";
    static char *args[] = {name, nullptr};
    tvl_init(1, args);

    processes(opt);
    loading(opt);
    rendering(opt);

    return 0;
}
