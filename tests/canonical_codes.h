// canonical_codes.h: the canonical Huffman codes of a set of code lengths
// (RFC 1951 3.2.2), worked out the plain way, for the decoder's tests to
// check tables against and to write streams with.
#ifndef TVL_TESTS_CANONICAL_CODES_H
#define TVL_TESTS_CANONICAL_CODES_H

#include <stddef.h>

#include <vector>

// The code of each value, most significant bit first; 0 where a length is 0.
inline std::vector<unsigned> canonical_codes(const std::vector<unsigned> &lengths)
{
    unsigned count[17] = {0}, next[17] = {0};
    for (unsigned l : lengths)
        if (l)
            count[l]++;
    unsigned code = 0;
    for (int bits = 1; bits <= 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<unsigned> codes(lengths.size(), 0);
    for (size_t v = 0; v < lengths.size(); v++)
        if (lengths[v])
            codes[v] = next[lengths[v]]++;
    return codes;
}

#endif
