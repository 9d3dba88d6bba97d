// crc_test.cpp: CRC-32 against its check value and against zlib.
#include "crc.h"

#include <cstdint>
#include <vector>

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

}  // namespace
