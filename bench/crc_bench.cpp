// crc_bench.cpp: CrcUpdate against zlib's crc32 over 64 MiB, both through
// the dispatch as callers get it and through each variant this CPU
// supports. The first table hands over the 64 MiB in one call; the second in
// 32 KiB pieces, the largest delivery the streams pass on from the decoder's
// window. zlib is the baseline of the ratios; ISA-L's and libdeflate's
// CRC-32 join as further anchors where they are installed.
#define TVLLIB_INTERNAL
#include "crc.h"

#include "bench_common.h"

#include <fstream>
#include <sstream>

#include <zlib.h>

#ifdef TVL_HAVE_ISAL
#include <isa-l/crc.h>
#endif
#ifdef TVL_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

constexpr size_t kBytes = size_t(64) << 20;
constexpr size_t kPiece = 32768;

using UpdateFn = std::function<uint64_t(uint64_t, const unsigned char *, int64_t)>;

// The standard CRC-32 of data, fed in pieces of the given size.
uint32_t zlib_crc(const std::vector<unsigned char> &data, size_t piece)
{
    uLong crc = crc32(0, Z_NULL, 0);
    for (size_t at = 0; at < data.size(); at += piece)
        crc = crc32(crc, data.data() + at, static_cast<uInt>(std::min(piece, data.size() - at)));
    return static_cast<uint32_t>(crc);
}

// The same through another library's update, which starts from crc 0 and
// does its own pre- and post-inversion as zlib's does.
template <class Update>
uint32_t other_crc(Update update, const std::vector<unsigned char> &data, size_t piece)
{
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size(); at += piece)
        crc = update(crc, data.data() + at, std::min(piece, data.size() - at));
    return crc;
}

uint32_t our_crc(const UpdateFn &update, const std::vector<unsigned char> &data, size_t piece)
{
    uint64_t crc = 0xffffffff;
    for (size_t at = 0; at < data.size(); at += piece)
        crc = update(crc, data.data() + at, static_cast<int64_t>(std::min(piece, data.size() - at)));
    return static_cast<uint32_t>(crc ^ 0xffffffff);
}

// The flags of /proc/cpuinfo that decide among the variants.
std::string cpu_flags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, found;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    std::istringstream words(line);
    for (std::string w; words >> w;)
        if (w == "pclmulqdq" || w == "sse4_1" || w == "avx2" || w == "vpclmulqdq" ||
            w == "avx512f" || w == "avx512vl")
            found += " " + w;
    return found.empty() ? " (none found)" : found;
}

std::vector<bench::Contender> contenders(const std::vector<unsigned char> &data, size_t piece,
                                         uint32_t want)
{
    static uint32_t sink;
    std::vector<bench::Contender> c;
    c.push_back({"zlib crc32", [&data, piece] { sink = zlib_crc(data, piece); bench::keep(sink); },
                 [&data, piece, want] { return zlib_crc(data, piece) == want; }});
#if defined(TVL_HAVE_ISAL) || defined(TVL_HAVE_LIBDEFLATE)
    auto other = [&](const std::string &name, uint32_t (*update)(uint32_t, const unsigned char *, size_t)) {
        c.push_back({name, [&data, piece, update] { sink = other_crc(update, data, piece); bench::keep(sink); },
                     [&data, piece, want, update] { return other_crc(update, data, piece) == want; }});
    };
#endif
#ifdef TVL_HAVE_ISAL
    other("ISA-L crc32_gzip_refl", [](uint32_t crc, const unsigned char *p, size_t n) {
        return crc32_gzip_refl(crc, const_cast<unsigned char *>(p), static_cast<uint64_t>(n));
    });
#endif
#ifdef TVL_HAVE_LIBDEFLATE
    other("libdeflate_crc32", [](uint32_t crc, const unsigned char *p, size_t n) {
        return libdeflate_crc32(crc, p, n);
    });
#endif
    auto add = [&](const std::string &name, UpdateFn update) {
        c.push_back({name,
                     [&data, piece, update] { sink = our_crc(update, data, piece); bench::keep(sink); },
                     [&data, piece, want, update] { return our_crc(update, data, piece) == want; }});
    };
    add(std::string("CrcUpdate (runs ") + crc_variant_name(crc_dispatched_variant()) + ")", CrcUpdate);
    for (int v = CRC_VARIANT_COUNT - 1; v >= 0; --v) {
        const CrcVariant variant = static_cast<CrcVariant>(v);
        if (crc_variant_supported(variant))
            add(std::string("  variant ") + crc_variant_name(variant),
                [variant](uint64_t crc, const unsigned char *p, int64_t n) {
                    return crc_update_variant(variant, crc, p, n);
                });
    }
    return c;
}

}  // namespace

int main(int argc, char **argv)
{
    const bench::Options opt = bench::parse_options(argc, argv);
    std::vector<unsigned char> data(kBytes);
    bench::fill_random(data, 7);
    // zlib's value in one call is the reference every contender must match,
    // in both tables, before anything is timed.
    const uint32_t want = zlib_crc(data, data.size());

    std::printf("CPU flags:%s\nCrcUpdate dispatches to: %s\n", cpu_flags().c_str(),
                crc_variant_name(crc_dispatched_variant()));
#ifndef TVL_HAVE_ISAL
    std::printf("ISA-L not found at build time (libisal-dev): its row left out.\n");
#endif
#ifndef TVL_HAVE_LIBDEFLATE
    std::printf("libdeflate not found at build time (libdeflate-dev): its row left out.\n");
#endif
    bench::print_table("CRC-32 over 64 MiB in one call",
                       bench::run_interleaved(contenders(data, data.size(), want), opt.rounds),
                       double(kBytes), "MB/s");
    bench::print_table("CRC-32 over 64 MiB in 32 KiB pieces",
                       bench::run_interleaved(contenders(data, kPiece, want), opt.rounds),
                       double(kBytes), "MB/s");
    return 0;
}
