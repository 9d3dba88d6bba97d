// deflate_writer.h: DEFLATE streams made for the decoder's tests. zlib
// writes the ordinary ones (raw DEFLATE, any level and strategy) and serves
// as the oracle for what a stream decodes to; a small bit writer builds the
// ones zlib never writes: stored, fixed and dynamic blocks field by field,
// malformed headers, invalid codes, codes shaped to end a stream in awkward
// places. The streams more than one suite uses are here as well; those of
// one suite stay beside its tests.
#ifndef TVL_TESTS_DEFLATE_WRITER_H
#define TVL_TESTS_DEFLATE_WRITER_H

#include <gtest/gtest.h>
#include "canonical_codes.h"
#include <zlib.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<unsigned char>;

// ---- zlib as the oracle ----

inline Bytes zdeflate(const Bytes &data, int level, int strategy, size_t flush_every = 0, int flush = Z_SYNC_FLUSH)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 64 + (flush_every ? data.size() / flush_every * 16 : 0));
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    size_t at = 0;
    do {
        size_t k = flush_every ? std::min(flush_every, data.size() - at) : data.size() - at;
        z.next_in = const_cast<unsigned char *>(data.data()) + at;
        z.avail_in = (uInt)k;
        at += k;
        int mode = at == data.size() ? Z_FINISH : flush;
        int rc = deflate(&z, mode);
        EXPECT_EQ(rc, mode == Z_FINISH ? Z_STREAM_END : Z_OK);
        EXPECT_EQ(z.avail_in, 0u);
    } while (at < data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// zlib's raw inflate; true when the stream ends exactly at the end of the input.
inline bool zinflate(const Bytes &stream, Bytes *out)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK)
        return false;
    out->clear();
    unsigned char buf[16384];
    z.next_in = const_cast<unsigned char *>(stream.data());
    z.avail_in = (uInt)stream.size();
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out->insert(out->end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK && !(z.avail_in == 0 && z.avail_out != 0));
    bool ok = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

// ---- Data of several kinds ----

inline Bytes text(size_t n, unsigned seed = 7)
{
    static const char *words[] = {"the ", "banner ", "font ", "glyph ", "smush ", "row ", "of ",
                                  "characters ", "wide ", "kern ", "\n", "line ", "a ", "zip "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n)
        s += words[rng() % (sizeof words / sizeof *words)];
    s.resize(n);
    return Bytes(s.begin(), s.end());
}

inline Bytes random_bytes(size_t n, unsigned seed = 11)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &c : b)
        c = (unsigned char)rng();
    return b;
}

inline Bytes long_runs(size_t n)
{
    std::mt19937 rng(3);
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), std::min<size_t>(n - b.size(), 1 + rng() % 5000), (unsigned char)rng());
    return b;
}

// ---- Bit writer for hand-built streams ----

// DEFLATE packs fields least significant bit first and Huffman codes most
// significant bit first, both from bit 0 of each byte up.
struct BitWriter {
    Bytes bytes;
    size_t nbits = 0;

    void bit(unsigned b)
    {
        if (nbits % 8 == 0)
            bytes.push_back(0);
        bytes.back() |= (unsigned char)((b & 1) << (nbits % 8));
        nbits++;
    }
    void bits(uint32_t value, unsigned count)  // a field, LSB first
    {
        for (unsigned j = 0; j < count; j++)
            bit(value >> j);
    }
    void code(uint32_t value, unsigned length)  // a Huffman code, MSB first
    {
        for (unsigned j = length; j-- > 0;)
            bit(value >> j);
    }
    void align()                       // zero bits up to the byte boundary
    {
        while (nbits % 8)
            bit(0);
    }
    void block_header(bool final, unsigned type)
    {
        bits(final, 1);               // BFINAL
        bits(type, 2);                // BTYPE: 0 stored, 1 fixed, 2 dynamic
    }
    void stored(bool final, const Bytes &data, int nlen_flip = 0)
    {
        block_header(final, 0);
        align();
        bits((uint32_t)data.size(), 16);                        // LEN
        bits((~(uint32_t)data.size() ^ (uint32_t)nlen_flip) & 0xffff, 16);  // NLEN
        for (unsigned char c : data)
            bits(c, 8);
    }
};

inline constexpr unsigned kLengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr unsigned kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                           193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                           8193, 12289, 16385, 24577};
inline constexpr unsigned kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Fixed literal/length code of symbol 0..287 (RFC 1951 3.2.6).
inline void fixed_symbol(BitWriter &w, unsigned sym)
{
    if (sym < 144)
        w.code(0x30 + sym, 8);
    else if (sym < 256)
        w.code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.code(sym - 256, 7);
    else
        w.code(0xc0 + sym - 280, 8);
}

// A length/distance pair: its symbol and extra bits in the fixed code.
inline void fixed_match(BitWriter &w, unsigned length, unsigned distance)
{
    unsigned i = 28;
    while (kLengthBase[i] > length || (i == 28 && length != 258))
        i--;
    fixed_symbol(w, 257 + i);
    w.bits(length - kLengthBase[i], kLengthExtra[i]);
    unsigned d = 29;
    while (kDistBase[d] > distance)
        d--;
    w.code(d, 5);                                  // fixed distance code
    w.bits(distance - kDistBase[d], kDistExtra[d]);
}

inline void fixed_literals(BitWriter &w, const std::string &s)
{
    for (unsigned char c : s)
        fixed_symbol(w, c);
}

inline constexpr unsigned kBorder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct ClOp {
    unsigned sym, extra;              // code-length symbol and its repeat bits
};

// A complete code-length code over all 19 symbols: 0..12 get 4 bits,
// 13..18 get 5.
inline std::vector<unsigned> flat_cl()
{
    std::vector<unsigned> cl(19, 4);
    for (unsigned s = 13; s < 19; s++)
        cl[s] = 5;
    return cl;
}

// Each length as its own code-length symbol.
inline std::vector<ClOp> plain_ops(const std::vector<unsigned> &lengths)
{
    std::vector<ClOp> ops;
    for (unsigned l : lengths)
        ops.push_back({l, 0});
    return ops;
}

// A dynamic block's header, after its three block-header bits.
inline void dynamic_header(BitWriter &w, unsigned nl, unsigned nd, const std::vector<unsigned> &cl, unsigned nb,
                           const std::vector<ClOp> &ops)
{
    w.bits(nl - 257, 5);                          // HLIT
    w.bits(nd - 1, 5);                            // HDIST
    w.bits(nb - 4, 4);                            // HCLEN
    for (unsigned j = 0; j < nb; j++)
        w.bits(cl[kBorder[j]], 3);                // code-length code lengths, border order
    std::vector<unsigned> codes = canonical_codes(cl);
    for (const ClOp &op : ops) {
        w.code(codes[op.sym], cl[op.sym]);
        if (op.sym == 16)
            w.bits(op.extra, 2);                  // repeat 3..6
        else if (op.sym == 17)
            w.bits(op.extra, 3);                  // zeros 3..10
        else if (op.sym == 18)
            w.bits(op.extra, 7);                  // zeros 11..138
    }
}

// A dynamic block with the given code lengths; returns the codes so that the
// caller can write symbols with them.
struct DynamicCode {
    std::vector<unsigned> lit, dist, litcodes, distcodes;
    void symbol(BitWriter &w, unsigned sym) const { w.code(litcodes[sym], lit[sym]); }
    void distance_code(BitWriter &w, unsigned d) const { w.code(distcodes[d], dist[d]); }
};

inline DynamicCode dynamic_block(BitWriter &w, bool final, const std::vector<unsigned> &lit,
                                 const std::vector<unsigned> &dist)
{
    w.block_header(final, 2);
    std::vector<unsigned> all = lit;
    all.insert(all.end(), dist.begin(), dist.end());
    dynamic_header(w, (unsigned)lit.size(), (unsigned)dist.size(), flat_cl(), 19, plain_ops(all));
    return {lit, dist, canonical_codes(lit), canonical_codes(dist)};
}

// Literal/length lengths: 288 values, the named ones set.
inline std::vector<unsigned> lengths_of(unsigned n, std::initializer_list<std::pair<unsigned, unsigned>> set)
{
    std::vector<unsigned> l(n, 0);
    for (auto p : set)
        l[p.first] = p.second;
    return l;
}

// A small complete literal/length code: 'a'..'d' and the end code, plus
// length symbol 257 (length 3); distances 0 and 1 (1 and 2 back).
inline std::vector<unsigned> small_lit()
{
    return lengths_of(257 + 1, {{'a', 2}, {'b', 3}, {'c', 3}, {'d', 3}, {256, 3}, {257, 2}});
}

// A random complete prefix code: each of the given symbols gets a length
// of 1 to maxlen, the others 0. Leaves of a random binary tree, split at
// random, so both short and long codes come up.
inline std::vector<unsigned> random_code(std::mt19937 &rng, size_t n, const std::vector<unsigned> &symbols,
                                         unsigned maxlen = 15)
{
    std::vector<unsigned> depth = {0};
    while (depth.size() < std::max<size_t>(symbols.size(), 2)) {
        size_t i = rng() % depth.size();
        if (depth[i] < maxlen) {
            depth[i]++;
            depth.push_back(depth[i]);
        }
    }
    std::shuffle(depth.begin(), depth.end(), rng);
    std::vector<unsigned> lengths(n, 0);
    for (size_t k = 0; k < symbols.size(); k++)
        lengths[symbols[k]] = depth[k];
    return lengths;
}

// ---- Streams of chosen symbols, with the output they must give ----

// Writes symbols of one block and keeps the output they stand for.
struct SymbolWriter {
    BitWriter &w;
    Bytes &out;
    std::function<void(unsigned)> symbol;          // literal/length symbol
    std::function<void(unsigned)> distance_code;

    void literal(unsigned char c)
    {
        symbol(c);
        out.push_back(c);
    }
    // A length/distance pair as its codes and extra bits.
    void match(unsigned code, unsigned extra, unsigned dcode, unsigned dextra)
    {
        symbol(257 + code);
        w.bits(extra, kLengthExtra[code]);
        distance_code(dcode);
        w.bits(dextra, kDistExtra[dcode]);
        unsigned length = kLengthBase[code] + extra, distance = kDistBase[dcode] + dextra;
        for (unsigned j = 0; j < length; j++)
            out.push_back(out[out.size() - distance]);
    }
    void match(unsigned length, unsigned distance)
    {
        unsigned i = 28;
        while (kLengthBase[i] > length || (i == 28 && length != 258))
            i--;
        unsigned d = 29;
        while (kDistBase[d] > distance)
            d--;
        match(i, length - kLengthBase[i], d, distance - kDistBase[d]);
    }
};

inline SymbolWriter fixed_writer(BitWriter &w, Bytes &out)
{
    return {w, out, [&w](unsigned s) { fixed_symbol(w, s); }, [&w](unsigned d) { w.code(d, 5); }};
}

// ---- Streams more than one suite uses ----

// A final stored block of two bytes whose NLEN is not LEN's complement.
inline Bytes stored_bad_nlen()
{
    BitWriter w;
    w.stored(true, Bytes{'a', 'b'}, 0x0100);
    return w.bytes;
}

// Code-length code given explicitly, then the ops; a valid literal block
// "a" follows when the header is sound.
inline Bytes dynamic_raw(unsigned nl, unsigned nd, const std::vector<unsigned> &cl, unsigned nb,
                         const std::vector<ClOp> &ops)
{
    BitWriter w;
    w.block_header(true, 2);
    dynamic_header(w, nl, nd, cl, nb, ops);
    w.bits(0, 16);
    return w.bytes;
}

// The sound header of a block whose only codes are 'a' (0) and the end code
// (1), with nl = 257 and the zeros written as runs of 18 that end exactly
// at nl + nd, followed by "a" and the end code.
inline Bytes dynamic_runs_to_end(unsigned nd, unsigned last_run)
{
    BitWriter w;
    w.block_header(true, 2);
    std::vector<ClOp> ops = {{18, 97 - 11}, {1, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0},
                             {18, last_run - 11}};
    dynamic_header(w, 257, nd, flat_cl(), 19, ops);
    w.code(0, 1);                     // 'a'
    w.code(1, 1);                     // end of block
    return w.bytes;
}

// Literal/length code with its end code 1 bit long and 'a' 2 bits long
// under a 5-bit sub-table: decoding 'a' looks at 4 bits past its code,
// more than the end code and the padding may hold. Any number of 'f'
// (6 bits) and 'b' (3 bits) before it moves where the stream ends.
inline Bytes dynamic_short_end(int fs, int bs)
{
    BitWriter w;
    DynamicCode c = dynamic_block(
        w, true, lengths_of(257, {{256, 1}, {'a', 2}, {'b', 3}, {'c', 4}, {'d', 5}, {'e', 6}, {'f', 6}}), {0});
    for (int j = 0; j < bs; j++)
        c.symbol(w, 'b');
    for (int j = 0; j < fs; j++)
        c.symbol(w, 'f');
    c.symbol(w, 'a');
    c.symbol(w, 256);
    return w.bytes;
}

// HLIT 31 and HDIST 31: 288 and 32 lengths, with codes for the symbols RFC
// 1951 does not define (286, 287, distances 30, 31).
inline Bytes dynamic_full_size(int use)
{
    std::vector<unsigned> lit = lengths_of(288, {{'a', 2}, {256, 2}, {257, 3}, {286, 3}, {287, 3}});
    lit['z'] = 3;
    std::vector<unsigned> dist(32, 0);
    dist[0] = 2;
    dist[1] = 2;
    dist[30] = 2;
    dist[31] = 2;
    BitWriter w;
    DynamicCode c = dynamic_block(w, true, lit, dist);
    c.symbol(w, 'a');
    c.symbol(w, 'z');
    c.symbol(w, 257);
    c.distance_code(w, 1);            // length 3, distance 2: "aza"
    if (use == 1) {
        c.symbol(w, 286);
        w.bits(0, 8);
    } else if (use == 2) {
        c.symbol(w, 257);
        c.distance_code(w, 30);
        w.bits(0, 16);
    }
    c.symbol(w, 256);
    return w.bytes;
}

// A final dynamic block with the given code lengths: 'a', then when
// use_length is set length symbol 257 with room for any extra bits, then
// the end code.
inline Bytes dynamic_lengths(const std::vector<unsigned> &lit, const std::vector<unsigned> &dist, bool use_length)
{
    BitWriter w;
    DynamicCode c = dynamic_block(w, true, lit, dist);
    c.symbol(w, 'a');
    if (use_length) {
        c.symbol(w, 257);
        w.bits(0, 16);
    }
    c.symbol(w, 256);
    return w.bytes;
}

#endif
