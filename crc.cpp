// crc.cpp: CRC-32 as zip records it. The streams run every decoded byte of a
// member through CrcUpdate and compare the register with the header's value
// at close; callers of the library may use it for data of their own.
//
// crctable and its loop of one lookup per byte define the result. The other
// variants compute the same register faster: slicing-by-16 for any CPU, and
// carry-less-multiply folding where an x86-64 CPU has PCLMULQDQ, in 256-bit
// vectors where it also has VPCLMULQDQ and AVX2, in 512-bit vectors where
// it has AVX-512 as well. The first call picks the
// fastest variant the CPU supports; the library itself is built for baseline
// x86-64, so the vector code is compiled through target attributes and only
// ever entered after the run-time check.
#define TVLLIB_INTERNAL
#include "crc.h"
#include "cpu_features.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Entry n: the byte value n shifted through eight steps of the reflected
// polynomial. Every entry is below 2^32, so a register seeded below 2^32
// stays there.
constexpr std::array<uint64_t, 256> make_crctable()
{
    std::array<uint64_t, 256> t{};
    for (uint64_t n = 0; n < 256; ++n) {
        uint64_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320 ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<uint64_t, 256> crctable = make_crctable();

static_assert(crctable[1] == 0x77073096, "the standard CRC-32 table");
static_assert(crctable[128] == 0xedb88320, "the standard CRC-32 table");
static_assert(crctable[255] == 0x2d02ef8d, "the standard CRC-32 table");

// Every variant below takes a register below 2^32 and a length of at least 0.
using CrcFn = uint32_t (*)(uint32_t crc, const unsigned char *p, size_t n);

uint32_t crc_bytewise(uint32_t crc, const unsigned char *p, size_t n)
{
    uint64_t c = crc;
    for (size_t i = 0; i < n; ++i)
        c = crctable[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return static_cast<uint32_t>(c);
}

// ---- slicing-by-16 ----
// slicetable[k][n] is the register after the byte n followed by k zero
// bytes, from a register of 0. Since the CRC is linear, 16 bytes fold into
// the register with 16 independent lookups: the first four bytes carry the
// register itself, each byte looked up in the table of the distance from
// its position to the block's end.
using SliceTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr SliceTables make_slicetables()
{
    SliceTables t{};
    for (int n = 0; n < 256; ++n)
        t[0][n] = static_cast<uint32_t>(crctable[n]);
    for (int k = 1; k < 16; ++k)
        for (int n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
    return t;
}

constexpr SliceTables slicetable = make_slicetables();

static_assert(slicetable[0][1] == 0x77073096, "row 0 is crctable");

// The bytes are read one by one (not as a loaded word) so the result does
// not depend on the machine's byte order; compilers merge the reads anyway.
uint32_t crc_slice16_block(uint32_t crc, const unsigned char *p)
{
    const SliceTables &t = slicetable;
    const uint32_t a = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                              uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return t[15][a & 0xff] ^ t[14][(a >> 8) & 0xff] ^ t[13][(a >> 16) & 0xff] ^ t[12][a >> 24] ^
           t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^
           t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
           t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
}

uint32_t crc_slice16(uint32_t crc, const unsigned char *p, size_t n)
{
    for (; n >= 16; p += 16, n -= 16)
        crc = crc_slice16_block(crc, p);
    return crc_bytewise(crc, p, n);
}

#if defined(__x86_64__)
// ---- carry-less-multiply folding ----
// Read 16 bytes as a polynomial of degree below 128 whose highest term is
// bit 0 of the first byte (the reflected order the CRC consumes bits in).
// The register of a message M, after the entry register has been XORed into
// its first four bytes, is M * x^32 mod P. An accumulator A stands for the
// message so far; appending 16 more bytes D makes it A * x^128 + D, and
// A * x^128 is congruent, modulo P, to Ahi * (x^192 mod P) + Alo * (x^128 mod P)
// for the halves Ahi, Alo of A: two 64x32-bit carry-less products, each
// below 2^96, so the accumulator never grows. Folding over a distance of T
// bits (several accumulators side by side) uses x^(T+64) and x^T instead.
//
// In a vector lane bit i stands for x^(127-i). A constant stored as bit j
// for x^(32-j) makes the product of a 64-bit half (bit i for x^(63-i)) land
// with bit k for x^(95-k): the product times x^32 in the lane's own order.
// So the half of the higher terms (lane bits 0..63) takes x^(T+32) mod P and
// the other x^(T-32) mod P, each reflected and shifted left once.
constexpr uint64_t fold_constant(unsigned power)  // x^power mod P, as above
{
    uint32_t r = 0x80000000u;  // x^0 in the reflected 32-bit order
    for (unsigned i = 0; i < power; ++i)
        r = (r & 1) ? (r >> 1) ^ 0xedb88320u : r >> 1;
    return uint64_t(r) << 1;
}

struct FoldPair {
    long long high_terms;  // multiplies lane bits 0..63
    long long low_terms;   // multiplies lane bits 64..127
};

constexpr FoldPair fold_over(unsigned bits)
{
    return {static_cast<long long>(fold_constant(bits + 32)),
            static_cast<long long>(fold_constant(bits - 32))};
}

constexpr FoldPair FOLD_128 = fold_over(128);    // next 16-byte block
constexpr FoldPair FOLD_256 = fold_over(256);    // 32 bytes further
constexpr FoldPair FOLD_512 = fold_over(512);    // four 16-byte accumulators
constexpr FoldPair FOLD_1024 = fold_over(1024);  // four 32-byte accumulators
constexpr FoldPair FOLD_384 = fold_over(384);    // 48 bytes further
// Accumulator a of eight 64-byte ones, onto the last: 64 * (7 - a) bytes.
constexpr FoldPair FOLD_4096 = fold_over(4096);  // eight 64-byte accumulators
constexpr FoldPair FOLD_ZMM_TAIL[7] = {fold_over(3584), fold_over(3072), fold_over(2560), fold_over(2048),
                                       fold_over(1536), fold_over(1024), fold_over(512)};

static_assert(FOLD_128.high_terms == 0x1751997d0 && FOLD_128.low_terms == 0x0ccaa009e,
              "x^160 and x^96 modulo the CRC-32 polynomial");
static_assert(FOLD_512.high_terms == 0x154442bd4 && FOLD_512.low_terms == 0x1c6e41596,
              "x^544 and x^480 modulo the CRC-32 polynomial");

// The final reduction, 128 bits to the 32-bit register, stays in the
// vector unit: the folded remainder's higher half folds onto the lower over
// 64 bits (x^96), then its highest 32 bits over 32 (x^64), and a Barrett
// step takes the 64-bit rest modulo P: q = floor(R / P) through
// MU = floor(x^64 / P), then R - q * P. Tables would do the same with 16
// lookups, but a delivery of 32 KiB pushes them out of the first-level
// cache, and the misses at the end of every call cost more than the folding.
constexpr uint64_t FOLD_64 = fold_constant(64);
constexpr uint64_t BARRETT_MU = 0x1f7011641;      // x^64 / P, reflected, 33 bits
constexpr uint64_t BARRETT_P = 0x1db710641;       // P reflected, 33 bits
static_assert(FOLD_64 == 0x163cd6124, "x^64 modulo the CRC-32 polynomial");

#define CRC_TARGET_PCLMUL __attribute__((target("pclmul,sse4.1")))

CRC_TARGET_PCLMUL uint32_t crc_fold_finish(__m128i x)
{
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k96 = _mm_set_epi64x(FOLD_128.low_terms, 0);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, k96, 0x10), _mm_srli_si128(x, 8));
    const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(FOLD_64));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00), _mm_srli_si128(x, 4));
    const __m128i barrett = _mm_set_epi64x(static_cast<long long>(BARRETT_MU), static_cast<long long>(BARRETT_P));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}
#define CRC_TARGET_VPCLMUL __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))
#define CRC_TARGET_VPCLMUL512 __attribute__((target("vpclmulqdq,avx512f,avx2,pclmul,sse4.1")))

CRC_TARGET_PCLMUL inline __m128i fold_constants128(FoldPair k)
{
    return _mm_set_epi64x(k.low_terms, k.high_terms);
}

CRC_TARGET_PCLMUL inline __m128i fold128(__m128i a, __m128i k, __m128i next)
{
    const __m128i hi = _mm_clmulepi64_si128(a, k, 0x00);
    const __m128i lo = _mm_clmulepi64_si128(a, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

CRC_TARGET_PCLMUL inline __m128i load128(const unsigned char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Over buffers larger than the caches the folding outruns what the
// hardware prefetcher fetches by itself; asking for the line 2 KiB ahead
// keeps the loads from waiting on memory. Only addresses inside the buffer
// are formed.
// The 512-bit folding consumes the buffer faster still and asks further
// ahead.
constexpr size_t PREFETCH_AHEAD = 2048;
constexpr size_t PREFETCH_AHEAD_512 = 4096;  // further was no better over 32 KiB deliveries

CRC_TARGET_PCLMUL inline void prefetch_ahead(const unsigned char *p, size_t n)
{
    if (n > PREFETCH_AHEAD)
        _mm_prefetch(reinterpret_cast<const char *>(p + PREFETCH_AHEAD), _MM_HINT_T0);
}

// The 512-bit folding also asks for the lines past the buffer's end: a
// caller that runs a large buffer through in pieces (32 KiB deliveries)
// would otherwise start every piece with its first 4 KiB not asked for, and
// over memory that is an eighth of each piece waiting on the loads. A
// prefetch is only a hint: it never faults, reads nothing the program sees
// and changes no result; where nothing follows the buffer it costs a few
// lines of cache. The address is computed as an integer, as it may lie
// outside any object.
CRC_TARGET_PCLMUL inline void prefetch_past(const unsigned char *p, size_t ahead)
{
    _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(p) + ahead), _MM_HINT_T0);
}

// Folds the 16-byte blocks after a single accumulator, then reduces it and
// hands the last bytes to the table loop.
CRC_TARGET_PCLMUL uint32_t crc_fold_tail(__m128i x, const unsigned char *p, size_t n)
{
    const __m128i k128 = fold_constants128(FOLD_128);
    for (; n >= 16; p += 16, n -= 16)
        x = fold128(x, k128, load128(p));
    return crc_slice16(crc_fold_finish(x), p, n);
}

// Four 16-byte accumulators 64 bytes apart keep the multiplier busy while
// each product's latency runs out.
CRC_TARGET_PCLMUL uint32_t crc_pclmul(uint32_t crc, const unsigned char *p, size_t n)
{
    if (n < 64)
        return crc_slice16(crc, p, n);
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load128(p + 16);
    __m128i x2 = load128(p + 32);
    __m128i x3 = load128(p + 48);
    p += 64;
    n -= 64;
    const __m128i k512 = fold_constants128(FOLD_512);
    for (; n >= 64; p += 64, n -= 64) {
        prefetch_ahead(p, n);
        x0 = fold128(x0, k512, load128(p));
        x1 = fold128(x1, k512, load128(p + 16));
        x2 = fold128(x2, k512, load128(p + 32));
        x3 = fold128(x3, k512, load128(p + 48));
    }
    const __m128i k128 = fold_constants128(FOLD_128);
    x1 = fold128(x0, k128, x1);
    x2 = fold128(x1, k128, x2);
    x3 = fold128(x2, k128, x3);
    return crc_fold_tail(x3, p, n);
}

CRC_TARGET_VPCLMUL inline __m256i fold_constants256(FoldPair k)
{
    return _mm256_set_epi64x(k.low_terms, k.high_terms, k.low_terms, k.high_terms);
}

CRC_TARGET_VPCLMUL inline __m256i fold256(__m256i a, __m256i k, __m256i next)
{
    const __m256i hi = _mm256_clmulepi64_epi128(a, k, 0x00);
    const __m256i lo = _mm256_clmulepi64_epi128(a, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(hi, lo), next);
}

CRC_TARGET_VPCLMUL inline __m256i load256(const unsigned char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The same folding two lanes at a time: four 32-byte accumulators cover 128
// bytes, so each lane folds over 1024 bits. At the end the accumulators
// fold into one (256 bits apart), its low lane into its high lane, and the
// 16-byte path finishes.
CRC_TARGET_VPCLMUL uint32_t crc_vpclmul_avx2(uint32_t crc, const unsigned char *p, size_t n)
{
    if (n < 256)
        return crc_pclmul(crc, p, n);
    __m256i y0 = _mm256_xor_si256(load256(p), _mm256_set_epi64x(0, 0, 0, crc));
    __m256i y1 = load256(p + 32);
    __m256i y2 = load256(p + 64);
    __m256i y3 = load256(p + 96);
    p += 128;
    n -= 128;
    const __m256i k1024 = fold_constants256(FOLD_1024);
    for (; n >= 128; p += 128, n -= 128) {
        prefetch_ahead(p, n);
        prefetch_ahead(p + 64, n - 64);
        y0 = fold256(y0, k1024, load256(p));
        y1 = fold256(y1, k1024, load256(p + 32));
        y2 = fold256(y2, k1024, load256(p + 64));
        y3 = fold256(y3, k1024, load256(p + 96));
    }
    const __m256i k256 = fold_constants256(FOLD_256);
    y1 = fold256(y0, k256, y1);
    y2 = fold256(y1, k256, y2);
    y3 = fold256(y2, k256, y3);
    const __m128i x = fold128(_mm256_castsi256_si128(y3), fold_constants128(FOLD_128),
                              _mm256_extracti128_si256(y3, 1));
    return crc_fold_tail(x, p, n);
}

CRC_TARGET_VPCLMUL512 inline __m512i fold_constants512(FoldPair k)
{
    return _mm512_set_epi64(k.low_terms, k.high_terms, k.low_terms, k.high_terms, k.low_terms, k.high_terms,
                            k.low_terms, k.high_terms);
}

CRC_TARGET_VPCLMUL512 inline __m512i fold512(__m512i a, __m512i k, __m512i next)
{
    const __m512i hi = _mm512_clmulepi64_epi128(a, k, 0x00);
    const __m512i lo = _mm512_clmulepi64_epi128(a, k, 0x11);
    return _mm512_ternarylogic_epi64(hi, lo, next, 0x96);  // hi ^ lo ^ next
}

CRC_TARGET_VPCLMUL512 inline __m512i load512(const unsigned char *p)
{
    return _mm512_loadu_si512(reinterpret_cast<const void *>(p));
}

// Four lanes at a time, in eight 64-byte accumulators that cover 512 bytes,
// so each lane folds over 4096 bits: more loads in flight than the 256-bit
// folding has, which the memory can serve once the buffer is larger than
// the caches. At the end each accumulator folds straight onto the last one,
// over its own distance, and so does each lane onto the last lane: side by
// side rather than one after the other, as over a 32 KiB delivery the
// reduction's latency is a part of the time worth saving. Then the 16-byte
// path finishes.
constexpr int ZMM_ACCUMULATORS = 8;
static_assert(sizeof FOLD_ZMM_TAIL / sizeof FOLD_ZMM_TAIL[0] == ZMM_ACCUMULATORS - 1, "one distance per accumulator");

CRC_TARGET_VPCLMUL512 uint32_t crc_vpclmul_avx512(uint32_t crc, const unsigned char *p, size_t n)
{
    constexpr size_t stride = 64 * ZMM_ACCUMULATORS;
    if (n < 2 * stride)
        return crc_vpclmul_avx2(crc, p, n);
    __m512i z[ZMM_ACCUMULATORS];
    for (int a = 0; a < ZMM_ACCUMULATORS; a++)
        z[a] = load512(p + 64 * a);
    z[0] = _mm512_xor_si512(z[0], _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, crc));
    p += stride;
    n -= stride;
    const __m512i k = fold_constants512(FOLD_4096);
    for (; n >= stride; p += stride, n -= stride) {
        for (size_t line = 0; line < stride; line += 64)
            prefetch_past(p + line, PREFETCH_AHEAD_512);
        for (int a = 0; a < ZMM_ACCUMULATORS; a++)
            z[a] = fold512(z[a], k, load512(p + 64 * a));
    }
    const __m512i zero = _mm512_setzero_si512();
    __m512i last = z[ZMM_ACCUMULATORS - 1];
    for (int a = 0; a < ZMM_ACCUMULATORS - 1; a++)
        last = _mm512_xor_si512(last, fold512(z[a], fold_constants512(FOLD_ZMM_TAIL[a]), zero));
    alignas(64) unsigned char lanes[64];
    _mm512_store_si512(reinterpret_cast<void *>(lanes), last);
    const __m128i x = _mm_xor_si128(
        _mm_xor_si128(fold128(load128(lanes), fold_constants128(FOLD_384), load128(lanes + 48)),
                      fold128(load128(lanes + 16), fold_constants128(FOLD_256), _mm_setzero_si128())),
        fold128(load128(lanes + 32), fold_constants128(FOLD_128), _mm_setzero_si128()));
    return crc_fold_tail(x, p, n);
}

bool cpu_has_pclmul()
{
    return cpu_has(CPU_PCLMUL | CPU_SSE41);
}

bool cpu_has_vpclmul_avx2()
{
    return cpu_has(CPU_PCLMUL | CPU_SSE41 | CPU_AVX2 | CPU_VPCLMULQDQ);
}

bool cpu_has_vpclmul_avx512()
{
    return cpu_has(CPU_PCLMUL | CPU_SSE41 | CPU_AVX2 | CPU_VPCLMULQDQ | CPU_AVX512F);
}
#endif  // __x86_64__

bool always() { return true; }

struct VariantEntry {
    const char *name;
    CrcFn fn;              // null where this build has no such code
    bool (*supported)();   // the running CPU can execute fn
};

// Indexed by CrcVariant, slowest first.
#if defined(__x86_64__)
constexpr VariantEntry variants[CRC_VARIANT_COUNT] = {
    {"bytewise", crc_bytewise, always},
    {"slice16", crc_slice16, always},
    {"pclmul", crc_pclmul, cpu_has_pclmul},
    {"vpclmul-avx2", crc_vpclmul_avx2, cpu_has_vpclmul_avx2},
    {"vpclmul-avx512", crc_vpclmul_avx512, cpu_has_vpclmul_avx512},
};
#else
bool never() { return false; }
constexpr VariantEntry variants[CRC_VARIANT_COUNT] = {
    {"bytewise", crc_bytewise, always},
    {"slice16", crc_slice16, always},
    {"pclmul", nullptr, never},
    {"vpclmul-avx2", nullptr, never},
    {"vpclmul-avx512", nullptr, never},
};
#endif

CrcVariant choose_variant()
{
    for (int v = CRC_VARIANT_COUNT - 1; v > CRC_SLICE16; --v)
        if (variants[v].supported())
            return static_cast<CrcVariant>(v);
    return CRC_SLICE16;
}

// The variants take a 32-bit register. A register with higher bits set
// (callers may pass any 64-bit value) is taken through the defining loop
// first: each byte moves those bits down by 8, and since every table entry
// is below 2^32 they are gone after at most four bytes.
uint64_t crc_run(CrcFn fn, uint64_t crc, const unsigned char *p, size_t n)
{
    for (; (crc >> 32) != 0 && n > 0; ++p, --n)
        crc = crctable[(crc ^ *p) & 0xff] ^ (crc >> 8);
    return n == 0 ? crc : fn(static_cast<uint32_t>(crc), p, n);
}

// Chosen once, on the first call. Threads that race there all compute the
// same answer, so a relaxed atomic is all the ordering needed.
std::atomic<CrcFn> chosen_fn{nullptr};

CrcFn dispatched_fn()
{
    CrcFn fn = chosen_fn.load(std::memory_order_relaxed);
    if (fn == nullptr) {
        fn = variants[choose_variant()].fn;
        chosen_fn.store(fn, std::memory_order_relaxed);
    }
    return fn;
}

}  // namespace

uint64_t CrcUpdate(uint64_t crc, const unsigned char *buffer, int64_t length)
{
    if (length <= 0)
        return crc;
    return crc_run(dispatched_fn(), crc, buffer, static_cast<size_t>(length));
}

const char *crc_variant_name(CrcVariant variant)
{
    return variant >= 0 && variant < CRC_VARIANT_COUNT ? variants[variant].name : "unknown";
}

bool crc_variant_supported(CrcVariant variant)
{
    return variant >= 0 && variant < CRC_VARIANT_COUNT && variants[variant].fn != nullptr &&
           variants[variant].supported();
}

CrcVariant crc_dispatched_variant()
{
    return choose_variant();
}

uint64_t crc_update_variant(CrcVariant variant, uint64_t crc, const unsigned char *buffer,
                            int64_t length)
{
    if (length <= 0)
        return crc;
    const CrcFn fn = crc_variant_supported(variant) ? variants[variant].fn : crc_bytewise;
    return crc_run(fn, crc, buffer, static_cast<size_t>(length));
}
