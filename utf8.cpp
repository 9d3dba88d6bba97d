// utf8.cpp: UTF-8 to wide characters and back, for callers of the library.
// Both directions take the sequences of up to six bytes of the original
// UTF-8 definition (values up to 0x7FFFFFFF), so that text written by
// older encoders survives a round trip.
#include "utf8.h"

#include <cstdint>

namespace {

// What a byte means when it starts a sequence: the sequence length (0: not
// a lead byte), the mask of the payload bits it carries, and whether it is
// forbidden. A forbidden byte fails the call, unless errors are skipped,
// in which case C0, C1 and F5 lead like their neighbours (and a broken
// sequence after them is skipped like any other).
struct Lead {
    uint8_t length;
    uint8_t mask;
    bool forbidden;
};

struct LeadRange {
    unsigned first, last;
    Lead lead;
};

constexpr LeadRange kLeadRanges[] = {
    {0x00, 0x7f, {1, 0x7f, false}},
    {0x80, 0xbf, {0, 0x00, false}},  // continuation bytes
    {0xc0, 0xc1, {2, 0x1f, true}},   // only ever overlong
    {0xc2, 0xdf, {2, 0x1f, false}},
    {0xe0, 0xef, {3, 0x0f, false}},
    {0xf0, 0xf4, {4, 0x07, false}},
    {0xf5, 0xf5, {4, 0x07, true}},
    {0xf6, 0xf7, {4, 0x07, false}},
    {0xf8, 0xfb, {5, 0x03, false}},
    {0xfc, 0xfd, {6, 0x01, false}},
    {0xfe, 0xfe, {0, 0x00, false}},
    {0xff, 0xff, {0, 0x00, true}},
};

struct LeadTable {
    Lead byte[256];
};

constexpr LeadTable make_lead_table()
{
    LeadTable t{};
    for (const LeadRange &r : kLeadRanges)
        for (unsigned b = r.first; b <= r.last; ++b)
            t.byte[b] = r.lead;
    return t;
}

constexpr LeadTable kLeads = make_lead_table();

constexpr bool utf8_forbitten(unsigned char octet) { return kLeads.byte[octet].forbidden; }
constexpr bool wchar_forbitten(int64_t sym) { return sym >= 0xd800 && sym <= 0xdfff; }

static_assert(utf8_forbitten(0xc0) && utf8_forbitten(0xc1) && utf8_forbitten(0xf5) &&
                  utf8_forbitten(0xff) && !utf8_forbitten(0xfe),
              "the forbidden bytes");

constexpr int64_t kByteOrderMark = 0xfeff;

bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// The length of the sequence starting at in[0], with insize bytes left,
// or 0 when it is broken: not a lead, forbidden (without skip), cut short,
// or with a byte that does not continue it.
unsigned sequence_length(const unsigned char *in, size_t insize, bool skip)
{
    const Lead &lead = kLeads.byte[in[0]];
    if (lead.length == 0 || (lead.forbidden && !skip) || insize < lead.length)
        return 0;
    for (unsigned k = 1; k < lead.length; ++k)
        if (!is_continuation(in[k]))
            return 0;
    return lead.length;
}

int64_t decode(const unsigned char *in, unsigned n)
{
    int64_t value = in[0] & kLeads.byte[in[0]].mask;
    for (unsigned k = 1; k < n; ++k)
        value = (value << 6) | (in[k] & 0x3f);
    return value;
}

unsigned encoded_length(int64_t c)
{
    return c <= 0x7f ? 1 : c <= 0x7ff ? 2 : c <= 0xffff ? 3 : c <= 0x1fffff ? 4 : c <= 0x3ffffff ? 5 : 6;
}

// The lead byte's marker for each length 2 to 6.
constexpr unsigned char kLeadMarker[7] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};

void encode(int64_t c, unsigned n, unsigned char *out)
{
    if (n == 1) {
        out[0] = static_cast<unsigned char>(c);
        return;
    }
    for (unsigned k = n - 1; k > 0; --k) {
        out[k] = static_cast<unsigned char>(0x80 | (c & 0x3f));
        c >>= 6;
    }
    out[0] = static_cast<unsigned char>(kLeadMarker[n] | c);
}

}  // namespace

size_t utf8_to_wchar(const char *in, size_t insize, wchar_t *out, size_t outsize, int flags)
{
    if (in == nullptr || insize == 0 || (out != nullptr && outsize == 0))
        return 0;
    const bool skip = flags & UTF8_SKIP_ERRORS;
    const bool strip = flags & UTF8_STRIP_BOM;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(in);
    size_t count = 0;
    for (size_t p = 0; p < insize;) {
        unsigned n = sequence_length(s + p, insize - p, skip);
        if (n == 0) {
            // Skipping resynchronises one byte at a time.
            if (!skip)
                return 0;
            ++p;
            continue;
        }
        if (out == nullptr) {  // counting looks at no value
            ++count;
            p += n;
            continue;
        }
        if (count >= outsize)
            return 0;
        int64_t value = decode(s + p, n);
        out[count] = static_cast<wchar_t>(value);
        p += n;
        if (value == 0)
            return count + 1;  // a zero ends the text, as it would a C string
        if (wchar_forbitten(value)) {
            if (!skip)
                return 0;
            continue;  // its slot is taken by the next character
        }
        if (value == kByteOrderMark && strip)
            continue;
        ++count;
    }
    return count;
}

size_t wchar_to_utf8(const wchar_t *in, size_t insize, char *out, size_t outsize, int flags)
{
    if (in == nullptr || insize == 0 || (out != nullptr && outsize == 0))
        return 0;
    const bool skip = flags & UTF8_SKIP_ERRORS;
    const bool strip = flags & UTF8_STRIP_BOM;
    size_t count = 0;
    for (size_t i = 0; i < insize; ++i) {
        int64_t c = in[i];
        if (wchar_forbitten(c) || c < 0) {
            if (!skip)
                return 0;
            continue;
        }
        if (c == kByteOrderMark && strip)
            continue;
        unsigned n = encoded_length(c);
        if (out != nullptr) {
            if (outsize - count < n)
                return 0;
            encode(c, n, reinterpret_cast<unsigned char *>(out) + count);
        }
        count += n;
    }
    return count;
}
