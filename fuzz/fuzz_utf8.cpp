// fuzz_utf8.cpp: the UTF-8 conversions of the library.
//
// The first input byte gives the flags; the rest is taken once as UTF-8
// bytes and once as an array of wide characters. Conversions must agree
// with themselves: what utf8_to_wchar produces encodes with wchar_to_utf8
// and decodes back to the same characters; counting gives the length that
// converting writes; and an output one element too small fails the call.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz_support.h"
#include "utf8.h"

namespace {

// Wide characters to UTF-8 and back, with the same flags.
void round_trip(const std::vector<wchar_t> &wide, int flags)
{
    size_t need = wchar_to_utf8(wide.data(), wide.size(), nullptr, 0, flags);
    if (need == 0)
        return;
    std::vector<char> bytes(need);
    FUZZ_CHECK(wchar_to_utf8(wide.data(), wide.size(), bytes.data(), need, flags) == need);
    if (need > 1)
        FUZZ_CHECK(wchar_to_utf8(wide.data(), wide.size(), bytes.data(), need - 1, flags) == 0);

    std::vector<wchar_t> back(need);
    size_t n = utf8_to_wchar(bytes.data(), need, back.data(), need, flags);
    // Encoding writes only characters that decode again; a zero ends the
    // decoding, so the characters after one are not compared.
    size_t kept = 0;
    while (kept < wide.size() && wide[kept] != 0)
        kept++;
    if (kept < wide.size())
        kept++;
    std::vector<wchar_t> expect;
    for (size_t i = 0; i < kept; i++) {
        wchar_t c = wide[i];
        if (c < 0 || (c >= 0xd800 && c <= 0xdfff) || (c == 0xfeff && (flags & UTF8_STRIP_BOM)))
            continue;
        expect.push_back(c);
    }
    // The standard form of 0x140000..0x17FFFF begins with the forbidden
    // byte F5, which only a decoder that skips errors takes as a lead.
    if (!(flags & UTF8_SKIP_ERRORS))
        for (wchar_t c : expect)
            if (c >= 0x140000 && c <= 0x17ffff) {
                FUZZ_CHECK(n == 0);
                return;
            }
    FUZZ_CHECK(n == expect.size());
    FUZZ_CHECK(memcmp(back.data(), expect.data(), n * sizeof(wchar_t)) == 0);
}

void from_utf8(const char *in, size_t size, int flags)
{
    // Every character takes at least one byte, so size slots always do.
    std::vector<wchar_t> wide(size + 1);
    size_t n = utf8_to_wchar(in, size, wide.data(), size, flags);
    size_t counted = utf8_to_wchar(in, size, nullptr, 0, flags);
    FUZZ_CHECK(n <= size);
    if (n > 0) {
        // Counting tests no values and goes past a zero, so it never
        // finds fewer characters than converting keeps; it fails only on
        // a broken sequence after a zero that ended the conversion.
        FUZZ_CHECK(counted >= n || (counted == 0 && !(flags & UTF8_SKIP_ERRORS)));
        std::vector<wchar_t> small(size + 1);
        if (n > 1)
            FUZZ_CHECK(utf8_to_wchar(in, size, small.data(), n - 1, flags) == 0);
        wide.resize(n);
        for (wchar_t c : wide)
            FUZZ_CHECK(c >= 0);
        round_trip(wide, flags);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    int flags = data[0] & 3;
    const char *in = reinterpret_cast<const char *>(data + 1);
    size_t n = size - 1;
    from_utf8(in, n, flags);

    std::vector<wchar_t> wide(n / sizeof(wchar_t));
    if (!wide.empty()) {
        memcpy(wide.data(), in, wide.size() * sizeof(wchar_t));
        round_trip(wide, flags);
    }
    return 0;
}
