// libtvl_bench.cpp: what the library call costs over the engine itself.
// A 20-character message is rendered with the font "standard" at width 80
// (it wraps onto two lines) through tvl_render, with the font in the cache,
// and through the engine linked directly, with the font loaded once: the
// line state reset, tvl_puts and tvl_flush into a memory sink. Both give the
// same banner. The library's extra work is the lock, the reset to a fresh
// engine, the settings, the font cache's look at the file (one stat), the
// line buffers and the banner's own allocation.
//
// Before any of that, the first tvl_render of the process is timed alone: it
// finds the font directory and reads the font, which later calls find in
// the cache.
#include "TVLlib.h"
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

char progname[] = "libtvl_bench";
char *progargv[] = {progname, nullptr};

// The engine as tvl sets it up for the same settings, once.
void setupengine()
{
    tvl_reset(1, progargv);
    fontdirname = TVL_FONT_DIR;
    multibyte = 2;
    readfont();
    linealloc();
    outputsink = gather;
}

std::string throughengine()
{
    gathered.clear();
    resetline();
    tvl_puts(kMessage);
    tvl_flush();
    return gathered;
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

    setupengine();
    const int calls = 2000;  // renderings per timed run
    std::vector<bench::Contender> c;
    c.push_back({"engine directly (tvl_puts)",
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
    const std::vector<bench::Result> r = bench::run_interleaved(c, opt.rounds);
    bench::print_table("A 20-character message, font standard, width 80, 2000 renderings per run",
                       r, calls, "M renders/s");
    std::printf("tvl_render costs %.2fx the engine's direct path (paired median)\n",
                1 / r[1].paired_ratio);
    return 0;
}
