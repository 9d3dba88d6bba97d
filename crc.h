/* crc.h: CRC-32 as zip records it (reflected, polynomial 0xEDB88320).
 * The register is neither inverted on entry nor on exit: seed it with
 * 0xffffffff, update it over the data in as many pieces as you like, and
 * invert the low 32 bits at the end. Safe on any number of threads. */
#ifndef TVL_CRC_H
#define TVL_CRC_H

#include <stdint.h>

#ifndef TVLLIB_API
#if defined(TVLLIB_BUILDING)
#define TVLLIB_API __attribute__((visibility("default")))
#else
#define TVLLIB_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Returns the register after running the length bytes at buffer through it;
 * crc unchanged when length is 0 or negative. */
TVLLIB_API uint64_t CrcUpdate(uint64_t crc, const unsigned char *buffer, int64_t length);

#ifdef __cplusplus
}
#endif

#endif
