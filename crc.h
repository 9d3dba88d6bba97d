/* crc.h: CRC-32 as zip records it (reflected, polynomial 0xEDB88320).
 * The register is neither inverted on entry nor on exit: seed it with
 * 0xffffffff, update it over the data in as many pieces as you like, and
 * invert the low 32 bits at the end. Safe on any number of threads. */
#ifndef TVL_CRC_H
#define TVL_CRC_H

#include <stdint.h>

#include "tvllib_api.h"

TVLLIB_BEGIN_DECLS

/* Returns the register after running the length bytes at buffer through it;
 * crc unchanged when length is 0 or negative. */
TVLLIB_API uint64_t CrcUpdate(uint64_t crc, const unsigned char *buffer, int64_t length);

TVLLIB_END_DECLS

#if defined(__cplusplus) && defined(TVLLIB_INTERNAL)
/* ---- Internal: the ways of computing the register ----
 * For the library's sources, its tests and the benchmarks only. Every
 * variant gives the register of the one-lookup-per-byte loop, for every
 * register, length and split; they differ only in speed and in the CPU
 * features they need. CrcUpdate runs the fastest one the CPU supports. */

enum CrcVariant {
    CRC_BYTEWISE,      /* one table lookup per byte: the definition */
    CRC_SLICE16,       /* 16 lookups per 16 bytes; any CPU */
    CRC_PCLMUL,        /* carry-less-multiply folding, x86-64 with PCLMULQDQ and SSE4.1 */
    CRC_VPCLMUL_AVX2,  /* the same in 256-bit vectors; also VPCLMULQDQ and AVX2 */
    CRC_VPCLMUL_AVX512, /* the same in 512-bit vectors; also AVX-512F */
    CRC_VARIANT_COUNT
};

/* A short fixed name ("bytewise", "slice16", "pclmul", "vpclmul-avx2",
 * "vpclmul-avx512"). */
const char *crc_variant_name(CrcVariant variant);

/* true when this build has the variant and the running CPU can execute it. */
bool crc_variant_supported(CrcVariant variant);

/* The variant CrcUpdate runs on this CPU. */
CrcVariant crc_dispatched_variant();

/* CrcUpdate through the given variant; an unsupported one runs the
 * bytewise loop instead, so the result is the same either way. */
uint64_t crc_update_variant(CrcVariant variant, uint64_t crc, const unsigned char *buffer,
                            int64_t length);
#endif /* __cplusplus && TVLLIB_INTERNAL */

#endif
