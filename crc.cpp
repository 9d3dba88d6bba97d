// crc.cpp: CRC-32 as zip records it, one table lookup per byte. The streams
// run every decoded byte of a member through CrcUpdate and compare the
// register with the header's value at close.
#include "crc.h"

#include <array>
#include <cstdint>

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

}  // namespace

uint64_t CrcUpdate(uint64_t crc, const unsigned char *buffer, int64_t length)
{
    for (int64_t i = 0; i < length; ++i)
        crc = crctable[(crc ^ buffer[i]) & 0xff] ^ (crc >> 8);
    return crc;
}
