// cpu_features.h: which of the x86-64 extensions that the library's
// vector variants use (crc.cpp, inflate_fast.cpp) the running CPU has and
// its operating system enables. Internal to the library.
//
// The CPU is asked on the first question, not at start-up. The compiler's
// own test (__builtin_cpu_supports) links in a constructor that asks the
// CPU for every feature it knows before main runs, in every program the
// library is part of, and each question is an exit to the hypervisor on a
// virtual machine: that alone cost a short-lived program such as tvl
// about a twentieth of its run time, for a CRC-32 or a DEFLATE member it
// mostly never reads.
#ifndef TVL_CPU_FEATURES_H
#define TVL_CPU_FEATURES_H

#include <stdint.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <atomic>
#include <cpuid.h>

enum : uint32_t {        // bits of cpu_features()
    CPU_SSE41 = 1u << 0,
    CPU_PCLMUL = 1u << 1,
    CPU_AVX2 = 1u << 2,        // with the YMM state enabled
    CPU_VPCLMULQDQ = 1u << 3,  // with the YMM state enabled
    CPU_AVX512F = 1u << 4,     // with the ZMM and mask state enabled
    CPU_BMI = 1u << 5,
    CPU_BMI2 = 1u << 6,
    CPU_PROBED = 1u << 31,     // the CPU has been asked
};

// The extended states the operating system saves and restores (XCR0):
// without them the registers of AVX or AVX-512 may not be used, whatever
// CPUID says of the instructions.
static inline uint64_t cpu_enabled_states(uint32_t leaf1_ecx)
{
    if ((leaf1_ecx & bit_OSXSAVE) == 0)
        return 0;
    uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (uint64_t)hi << 32 | lo;
}

static inline uint32_t cpu_probe(void)
{
    uint32_t features = CPU_PROBED;
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return features;
    if (c & bit_SSE4_1)
        features |= CPU_SSE41;
    if (c & bit_PCLMUL)
        features |= CPU_PCLMUL;
    const uint64_t states = cpu_enabled_states(c);
    const bool ymm = (c & bit_AVX) != 0 && (states & 0x6) == 0x6;  // SSE, AVX
    const bool zmm = ymm && (states & 0xe0) == 0xe0;               // opmask, ZMM0-15 high, ZMM16-31
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return features;
    if (b & bit_BMI)
        features |= CPU_BMI;
    if (b & bit_BMI2)
        features |= CPU_BMI2;
    if (ymm && (b & bit_AVX2))
        features |= CPU_AVX2;
    if (ymm && (c & bit_VPCLMULQDQ))
        features |= CPU_VPCLMULQDQ;
    if (zmm && (b & bit_AVX512F))
        features |= CPU_AVX512F;
    return features;
}

// True when the CPU has every feature in wanted. Each source that asks
// keeps its own answer. Threads that race on the first question all
// compute the same one, so a relaxed atomic is all the ordering needed.
static inline bool cpu_has(uint32_t wanted)
{
    static std::atomic<uint32_t> known{0};
    uint32_t features = known.load(std::memory_order_relaxed);
    if (features == 0) {
        features = cpu_probe();
        known.store(features, std::memory_order_relaxed);
    }
    return (features & wanted) == wanted;
}
#endif  // __x86_64__ && __GNUC__

#endif
