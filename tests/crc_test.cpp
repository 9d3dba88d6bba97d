// crc_test.cpp: CRC-32 against its check value and against zlib, and every
// fast variant the machine supports against the defining byte-wise loop.
#define TVLLIB_INTERNAL
#include "crc.h"
#include "cpu_flags.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

uint64_t crc32_of(const unsigned char *data, int64_t length)
{
    return CrcUpdate(0xffffffff, data, length) ^ 0xffffffff;
}

TEST(Crc, CheckValueOfTheNineDigits)
{
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(crc32_of(digits, 9), 0xcbf43926u);
}

TEST(Crc, EmptyOrNegativeLengthLeavesTheRegister)
{
    const unsigned char byte = 0x5a;
    EXPECT_EQ(CrcUpdate(0xffffffff, &byte, 0), 0xffffffffu);
    EXPECT_EQ(CrcUpdate(0xffffffff, &byte, -1), 0xffffffffu);
    EXPECT_EQ(CrcUpdate(0x12345678, nullptr, 0), 0x12345678u);
    EXPECT_EQ(CrcUpdate(0x12345678, &byte, INT64_MIN), 0x12345678u);
    EXPECT_EQ(CrcUpdate(UINT64_MAX, &byte, -5), UINT64_MAX);
}

TEST(Crc, PiecesGiveTheSameRegisterAsTheWhole)
{
    std::vector<unsigned char> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
    const int64_t n = static_cast<int64_t>(data.size());
    const uint64_t whole = CrcUpdate(0xffffffff, data.data(), n);
    EXPECT_EQ(whole ^ 0xffffffff, crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_LT(whole, UINT64_C(1) << 32);  // the register stays within 32 bits
    for (int64_t cut : {int64_t(1), int64_t(7), int64_t(4096), n - 1}) {
        SCOPED_TRACE(cut);
        uint64_t r = CrcUpdate(0xffffffff, data.data(), cut);
        r = CrcUpdate(r, data.data() + cut, n - cut);
        EXPECT_EQ(r, whole);
    }
}

// ---- the variants against the definition ----

// The defining loop on a 64-bit register, its table entries computed bit by
// bit here so that the library's tables are checked too.
struct Reference {
    std::array<uint64_t, 256> table{};
    Reference()
    {
        for (uint64_t n = 0; n < 256; ++n) {
            uint64_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320 ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint64_t update(uint64_t crc, const unsigned char *p, size_t n) const
    {
        for (size_t i = 0; i < n; ++i)
            crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
        return crc;
    }
};

std::vector<CrcVariant> supported_variants()
{
    std::vector<CrcVariant> v;
    for (int i = 0; i < CRC_VARIANT_COUNT; ++i)
        if (crc_variant_supported(static_cast<CrcVariant>(i)))
            v.push_back(static_cast<CrcVariant>(i));
    return v;
}

// Registers of every kind: below 2^32, with a few high bits, all ones.
uint64_t random_register(std::mt19937_64 &rng)
{
    const uint64_t r = rng();
    switch (r % 4) {
    case 0:  return r & 0xffffffff;
    case 1:  return r;
    case 2:  return (r & 0xffffffff) | (UINT64_C(1) << (32 + (r >> 59)));
    default: return (r >> 8) & 1 ? UINT64_MAX : 0xffffffff;
    }
}

class CrcVariants : public testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937_64 rng(20240707);
        data.resize(kLarge + 64);
        for (unsigned char &b : data)
            b = static_cast<unsigned char>(rng());
    }

    // Runs every supported variant over the bytes at offset, of length n,
    // from register crc, and compares with the definition.
    void check_all(size_t offset, size_t n, uint64_t crc)
    {
        const unsigned char *p = data.data() + offset;
        const uint64_t want = ref.update(crc, p, n);
        for (CrcVariant v : variants) {
            const uint64_t got = crc_update_variant(v, crc, p, static_cast<int64_t>(n));
            if (got != want) {
                ADD_FAILURE() << crc_variant_name(v) << ": offset " << offset << ", length " << n
                              << ", register 0x" << std::hex << crc << ": got 0x" << got
                              << ", want 0x" << want;
                ++failures;
            }
        }
    }

    static constexpr size_t kLarge = 3 * 1024 * 1024 + 13;
    const Reference ref;
    const std::vector<CrcVariant> variants = supported_variants();
    std::vector<unsigned char> data;
    int failures = 0;
};

TEST_F(CrcVariants, BytewiseAndSlicingRunEverywhere)
{
    std::string names;
    for (CrcVariant v : variants)
        names += std::string(" ") + crc_variant_name(v);
    std::printf("variants on this machine:%s; CrcUpdate runs %s\n", names.c_str(),
                crc_variant_name(crc_dispatched_variant()));
    EXPECT_TRUE(crc_variant_supported(CRC_BYTEWISE));
    EXPECT_TRUE(crc_variant_supported(CRC_SLICE16));
    EXPECT_FALSE(crc_variant_supported(CRC_VARIANT_COUNT));
}

TEST_F(CrcVariants, EveryLengthUpToPastFourKibibytes)
{
    std::mt19937_64 rng(1);
    for (size_t n = 0; n <= 4200 && failures < 10; ++n)
        check_all((n * 7) % 64, n, random_register(rng));
}

// Lengths around every threshold of the folding loops (4, 16, 64, 128 and
// 256 bytes and their multiples), at every alignment.
TEST_F(CrcVariants, EveryAlignmentAroundTheBlockSizes)
{
    const size_t lengths[] = {1,   3,   4,   5,   8,   15,  16,  17,  31,  32,  33,  63,
                              64,  65,  79,  80,  127, 128, 129, 191, 192, 255, 256, 257,
                              271, 383, 384, 385, 511, 512, 513, 1023, 1024, 1040, 4095, 4097};
    std::mt19937_64 rng(2);
    for (size_t offset = 0; offset < 64 && failures < 10; ++offset)
        for (size_t n : lengths)
            check_all(offset, n, random_register(rng));
}

TEST_F(CrcVariants, LargeBuffersAtSeveralAlignments)
{
    std::mt19937_64 rng(3);
    for (size_t offset : {0, 1, 17, 32, 63})
        check_all(offset, kLarge - offset, random_register(rng));
}

// A register carried from one piece to the next, each piece through a
// randomly chosen variant, gives the register of the whole.
TEST_F(CrcVariants, RandomSplitsAcrossVariants)
{
    std::mt19937_64 rng(4);
    const size_t total = 300000;
    for (int round = 0; round < 20 && failures == 0; ++round) {
        const uint64_t start = random_register(rng);
        const size_t offset = rng() % 64;
        uint64_t crc = start;
        for (size_t at = 0; at < total;) {
            const size_t limit = (rng() % 3 == 0) ? 8 : (rng() % 2 ? 300 : 20000);
            const size_t n = std::min<size_t>(rng() % (limit + 1), total - at);
            const CrcVariant v = variants[rng() % variants.size()];
            crc = crc_update_variant(v, crc, data.data() + offset + at, static_cast<int64_t>(n));
            at += n;
        }
        EXPECT_EQ(crc, ref.update(start, data.data() + offset, total)) << "round " << round;
    }
}

// The folding asks for lines past the end of the buffer (a prefetch is a
// hint and may point anywhere); buffers that end just before a page the
// process may not touch must still be read within their bounds only.
TEST_F(CrcVariants, BuffersEndingAtAnInaccessiblePage)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = 4 * page;
    void *map = mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    unsigned char *base = static_cast<unsigned char *>(map);
    ASSERT_EQ(mprotect(base + span, page, PROT_NONE), 0);
    std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(span), base);
    std::mt19937_64 rng(6);
    for (size_t n : {size_t(1024), size_t(1536), page, span - 7, span}) {
        const unsigned char *p = base + span - n;
        const uint64_t crc = random_register(rng);
        const uint64_t want = ref.update(crc, p, n);
        for (CrcVariant v : variants)
            EXPECT_EQ(crc_update_variant(v, crc, p, static_cast<int64_t>(n)), want)
                << crc_variant_name(v) << ", length " << n;
    }
    munmap(map, span + page);
}

TEST_F(CrcVariants, EmptyOrNegativeLengthLeavesTheRegisterInEveryVariant)
{
    for (CrcVariant v : variants) {
        SCOPED_TRACE(crc_variant_name(v));
        EXPECT_EQ(crc_update_variant(v, UINT64_MAX, nullptr, 0), UINT64_MAX);
        EXPECT_EQ(crc_update_variant(v, 0x1234, data.data(), -64), 0x1234u);
    }
}

TEST_F(CrcVariants, CrcUpdateRunsTheFastestSupportedVariant)
{
    EXPECT_EQ(crc_dispatched_variant(), variants.back());
    std::mt19937_64 rng(5);
    for (size_t n : {0, 5, 100, 1000, 70000}) {
        const uint64_t crc = random_register(rng);
        EXPECT_EQ(CrcUpdate(crc, data.data() + 3, static_cast<int64_t>(n)),
                  ref.update(crc, data.data() + 3, n));
    }
}

// The CPU's own flag list is an independent witness that the run-time check
// finds the carry-less multiply where it exists.
TEST_F(CrcVariants, DetectionAgreesWithTheKernelsFlagList)
{
#if !defined(__x86_64__)
    EXPECT_FALSE(crc_variant_supported(CRC_PCLMUL));
    EXPECT_FALSE(crc_variant_supported(CRC_VPCLMUL_AVX2));
#else
    std::set<std::string> flags = kernelcpuflags();
    if (flags.empty())
        GTEST_SKIP() << "no flag list in /proc/cpuinfo";
    auto has = [&](const char *flag) { return flags.count(flag) > 0; };
    bool pclmul = has("pclmulqdq"), sse41 = has("sse4_1"), vpclmul = has("vpclmulqdq"),
         avx2 = has("avx2"), avx512f = has("avx512f");
    EXPECT_EQ(crc_variant_supported(CRC_PCLMUL), pclmul && sse41);
    EXPECT_EQ(crc_variant_supported(CRC_VPCLMUL_AVX2), pclmul && sse41 && vpclmul && avx2);
    EXPECT_EQ(crc_variant_supported(CRC_VPCLMUL_AVX512),
              pclmul && sse41 && vpclmul && avx2 && avx512f);
#endif
}

}  // namespace
