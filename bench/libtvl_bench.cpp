// libtvl_bench.cpp: what the library call costs over the engine itself.
// A 20-character message is rendered with the font "standard" at width 80
// (it wraps onto two lines), three ways in the same run, all giving the
// same banner:
//   - through the engine linked directly, in its call order for a host that
//     renders again and again: tvl_reset, the settings, readcontrolfiles,
//     readfont (served by the font cache), linealloc, the message read from
//     memory through the engine's decoder into a memory sink. This is the
//     baseline: the same job as tvl_render without the library around it.
//   - tvl_render with the font in the cache: the above plus the lock, the
//     options, the guard against fatal errors and the banner's allocation.
//   - the engine with the font loaded once, only the rendering repeated: how
//     much of either is the per-call look at the font file (one stat, which
//     the cache needs to notice a changed file).
//
// Before any of that, the first tvl_render of the process is timed alone: it
// finds the font directory and reads the font, which later calls find in
// the cache.
#include "TVLlib_internal.h"
#include "bench_common.h"
#include "tvl.h"

namespace {

const char kMessage[] = "Hello, banner world!";  // 20 characters
static_assert(sizeof kMessage - 1 == 20, "a 20-character message");

std::string gathered;

void gather(const char *bytes, size_t length)
{
    gathered.append(bytes, length);
}

std::string throughlibrary()
{
    tvl_options o;
    tvl_options_init(&o);
    o.fontdir = TVL_FONT_DIR;
    size_t length;
    char error[256];
    char *banner = tvl_render(&o, kMessage, sizeof kMessage - 1, &length, error, sizeof error);
    if (banner == nullptr)
        bench::fail(std::string("tvl_render: ") + error);
    std::string s(banner, length);
    tvl_free(banner);
    return s;
}

const unsigned char *messagenext;
size_t messageleft;

int message(void)
{
    if (messageleft == 0)
        return -1;
    messageleft--;
    return *messagenext++;
}

char progname[] = "libtvl_bench";
char *progargv[] = {progname, nullptr};

// The engine as tvl sets it up for the same settings.
void setupengine()
{
    tvl_reset(1, progargv);
    fontdirname = TVL_FONT_DIR;
    multibyte = 2;
    readcontrolfiles();
    readfont();
    linealloc();
    hosthooks.sink = gather;
    hosthooks.source = message;
}

// The message read as tvl reads its standard input: each code from the
// engine's decoder (UTF-8 here), mapped and rendered, the last line flushed.
std::string rendermessage()
{
    gathered.clear();
    messagenext = (const unsigned char *)kMessage;
    messageleft = sizeof kMessage - 1;
    for (inchr c = getinchr(); c != -1; c = getinchr())
        tvl_putchar(handlemapping(c));
    if (inchrlinelen > 0)
        tvl_flush();
    return gathered;
}

std::string throughengine()
{
    setupengine();
    return rendermessage();
}

std::string renderonly()
{
    resetline();
    return rendermessage();
}

}  // namespace

int main(int argc, char **argv)
{
    bench::Options opt = bench::parse_options(argc, argv);

    std::string first;
    double firstcall = bench::time_once([&] { first = throughlibrary(); });
    double secondcall = bench::time_once([&] { bench::keep(throughlibrary()); });
    std::printf("first tvl_render (font directory found, font read): %.1f us\n", firstcall * 1e6);
    std::printf("second tvl_render (font cached):                    %.1f us\n", secondcall * 1e6);

    const int calls = 2000;  // renderings per timed run
    std::vector<bench::Contender> c;
    c.push_back({"engine directly, readfont cached",
                 [] {
                     for (int i = 0; i < calls; i++)
                         bench::keep(throughengine());
                 },
                 [&] { return throughengine() == first; }});
    c.push_back({"tvl_render, cached font",
                 [] {
                     for (int i = 0; i < calls; i++)
                         bench::keep(throughlibrary());
                 },
                 [&] { return throughlibrary() == first; }});
    c.push_back({"engine, font loaded once",
                 [] {
                     for (int i = 0; i < calls; i++)
                         bench::keep(renderonly());
                 },
                 [&] {
                     setupengine();
                     return renderonly() == first;
                 }});
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    bench::print_table("A 20-character message, font standard, width 80, 2000 renderings per run",
                       r, calls, "M renders/s");
    std::printf("tvl_render costs %.2fx the engine's direct path (paired median)\n",
                1 / r[1].paired_ratio);
    std::printf("tvl_render costs %.2fx the rendering alone, font loaded once\n",
                r[1].median_seconds / r[2].median_seconds);
    return 0;
}
