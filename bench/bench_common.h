// bench_common.h: the timing rules every benchmark in bench/ follows, so
// their tables can be read side by side.
//
// A benchmark names its contenders: the project's routine and its anchors
// (zlib, other libraries, memcpy), each a unit of work that does the whole
// job once. run_interleaved then
//   1. runs every contender's verify once, before any timing, and ends the
//      program with status 1 if one of them reports wrong output; this run
//      also warms the caches, the branch predictors and the clock;
//   2. runs the rounds: each round times every contender once, in an order
//      rotated from round to round, so that a change of clock speed, another
//      process or the state of the caches falls on all of them alike;
//   3. reports per contender the median of its times and the paired ratio:
//      in each round the baseline's time divided by the contender's (how
//      many times faster than the baseline in the same round), and the
//      median of those. Pairing by round cancels most of the drift between
//      rounds that comparing two medians would keep.
// Benchmarks never assert a time; they print a table and exit 0, or exit 1
// when an output is wrong.
//
// Usage, in outline:
//     bench::Options opt = bench::parse_options(argc, argv);
//     std::vector<bench::Contender> c;
//     c.push_back({"zlib crc32", [&] { sink = crc32(...); }, [&] { return crc32(...) == want; }});
//     c.push_back({"CrcUpdate", ...});
//     bench::print_table("CRC-32 over 64 MiB", bench::run_interleaved(c, opt.rounds),
//                        double(bytes), "MB/s");
#ifndef TVL_BENCH_COMMON_H
#define TVL_BENCH_COMMON_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <glob.h>
#include <unistd.h>

namespace bench {

struct Contender {
    std::string name;
    std::function<void()> run;     // one timed unit of work
    std::function<bool()> verify;  // does the work once, checks its output; true when right
};

struct Result {
    std::string name;
    std::vector<double> seconds;  // one per round, in round order
    std::vector<double> ratios;   // per round: baseline's seconds / these seconds
    double median_seconds = 0;
    double paired_ratio = 0;      // median of ratios
};

struct Options {
    int rounds = 11;  // the medians need at least 9
};

// Medians hold up against the odd slow round that a mean would absorb.
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

[[noreturn]] inline void fail(const std::string &what)
{
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::exit(1);
}

// A fresh directory /tmp/NAME-XXXXXX for the files a benchmark writes,
// removed with everything in it when the program exits (fail exits too).
inline std::string scratchdir(const char *name)
{
    static std::string dir;
    std::string templ = std::string("/tmp/") + name + "-XXXXXX";
    if (mkdtemp(&templ[0]) == nullptr)
        fail("cannot make a temporary directory");
    dir = templ;
    std::atexit([] {
        glob_t g;
        if (glob((dir + "/*").c_str(), 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; i++)
                unlink(g.gl_pathv[i]);
        globfree(&g);
        rmdir(dir.c_str());
    });
    return dir;
}

// Understands --rounds=N (N at least 9) and --help.
inline Options parse_options(int argc, char **argv)
{
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strncmp(a, "--rounds=", 9) == 0) {
            opt.rounds = std::atoi(a + 9);
            if (opt.rounds < 9)
                fail("--rounds must be at least 9");
        } else if (std::strcmp(a, "--help") == 0) {
            std::printf("usage: %s [--rounds=N]   (N >= 9, default %d)\n", argv[0], opt.rounds);
            std::exit(0);
        } else {
            fail(std::string("unknown argument ") + a);
        }
    }
    return opt;
}

// Keeps a result alive so the compiler cannot drop the work that made it.
template <class T>
inline void keep(const T &value)
{
    __asm__ __volatile__("" : : "g"(&value) : "memory");
}

// Reproducible incompressible bytes (xorshift64*), for benchmarks whose
// speed does not depend on the content.
inline void fill_random(std::vector<unsigned char> &out, uint64_t seed)
{
    uint64_t s = seed | 1;
    for (size_t i = 0; i < out.size(); i += 8) {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        const uint64_t r = s * UINT64_C(2685821657736338717);
        const size_t n = std::min<size_t>(8, out.size() - i);
        std::memcpy(out.data() + i, &r, n);
    }
}

inline double time_once(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(stop - start).count();
}

// Verifies every contender, then times rounds as described at the top.
// contenders[baseline] is the one the ratios refer to.
inline std::vector<Result> run_interleaved(const std::vector<Contender> &contenders, int rounds,
                                           size_t baseline = 0)
{
    const size_t n = contenders.size();
    if (n == 0 || baseline >= n)
        fail("run_interleaved: no baseline");
    for (const Contender &c : contenders)
        if (!c.verify())
            fail("wrong output from " + c.name + "; nothing timed");

    std::vector<Result> results(n);
    for (size_t i = 0; i < n; ++i)
        results[i].name = contenders[i].name;
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k + static_cast<size_t>(r)) % n;
            results[i].seconds.push_back(time_once(contenders[i].run));
        }
    const std::vector<double> &base = results[baseline].seconds;
    for (Result &res : results) {
        for (int r = 0; r < rounds; ++r)
            res.ratios.push_back(base[r] / res.seconds[r]);
        res.median_seconds = median(res.seconds);
        res.paired_ratio = median(res.ratios);
    }
    return results;
}

// One line per contender: median time, throughput at the median (units per
// run / 10^6 per second, e.g. bytes as MB/s), paired ratio to the baseline
// and the lowest and highest ratio of a round.
inline void print_table(const std::string &title, const std::vector<Result> &results,
                        double units_per_run, const char *unit, size_t baseline = 0)
{
    std::printf("\n%s  (%zu rounds, interleaved; ratio = %s time / contender time, paired by round)\n",
                title.c_str(), results.empty() ? size_t(0) : results[0].seconds.size(),
                results.empty() ? "" : results[baseline].name.c_str());
    std::printf("  %-34s %11s %12s %9s %17s\n", "contender", "median ms", unit, "ratio",
                "ratio min..max");
    for (const Result &r : results) {
        const auto mm = std::minmax_element(r.ratios.begin(), r.ratios.end());
        std::printf("  %-34s %11.3f %12.1f %8.2fx %8.2f..%-8.2f\n", r.name.c_str(),
                    r.median_seconds * 1e3, units_per_run / r.median_seconds / 1e6,
                    r.paired_ratio, *mm.first, *mm.second);
    }
    std::fflush(stdout);
}

}  // namespace bench

#endif
