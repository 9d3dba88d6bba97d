// inflate_test.cpp: the push-driven decoder. zlib makes the streams for the
// bulk of the tests (raw DEFLATE, every level and strategy), and a small bit
// writer builds the ones zlib never writes: malformed headers, invalid
// codes, codes shaped to end a stream in awkward places. Each stream is
// pushed whole, in 8192-byte pieces, a byte at a time and in random pieces,
// with a counting allocator so that every run can show it gave back all it
// took.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "canonical_codes.h"
#include "counting_alloc.h"
#include "table_fixture.h"
#include <zlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Output sink ----

struct Sink {
    Bytes out;
    std::vector<int64_t> chunks;
    long calls = 0;
    long fail_at = 0;                 // this call (1-based) refuses its bytes
    const InflateState *is = nullptr; // set once the handle exists
    bool bad_chunk = false;           // empty, too long, or outside the window
};

int sink_put(void *app, unsigned char *buffer, int64_t length)
{
    Sink *s = static_cast<Sink *>(app);
    s->calls++;
    if (length < 1 || length > 32768)
        s->bad_chunk = true;
    if (s->is && (buffer < s->is->window || buffer + length > s->is->window + INFLATE_WINDOW_SIZE))
        s->bad_chunk = true;
    if (s->calls == s->fail_at)
        return 1;
    s->out.insert(s->out.end(), buffer, buffer + length);
    s->chunks.push_back(length);
    return 0;
}

// ---- Pushing a stream ----

enum Split { WHOLE, PIECES_8192, BYTES, RANDOM };
const Split kSplits[] = {WHOLE, PIECES_8192, BYTES, RANDOM};
const char *split_name(Split s)
{
    return s == WHOLE ? "whole" : s == PIECES_8192 ? "8192-byte pieces" : s == BYTES ? "one byte at a time"
                                                                                        : "random pieces";
}

std::vector<size_t> piece_sizes(size_t n, Split split, unsigned seed)
{
    std::vector<size_t> sizes;
    std::mt19937 rng(seed);
    for (size_t at = 0; at < n;) {
        size_t k = split == WHOLE ? n : split == PIECES_8192 ? 8192 : split == BYTES ? 1
                  : (rng() % 8 == 0 ? 0 : 1 + rng() % 3000);
        k = std::min(k, n - at);
        sizes.push_back(k);
        at += k;
    }
    return sizes;
}

struct Outcome {
    int put = 0;                      // first nonzero push result, else 0
    int term = -1;
    long live = 0;                    // allocations not given back
    std::unique_ptr<Sink> sink{new Sink};
    bool initialized = true;
};

Outcome decode(const Bytes &stream, Split split = WHOLE, long fail_alloc = 0, long fail_output = 0,
           unsigned seed = 1)
{
    counter = Counter();
    counter.fail_at = fail_alloc;
    Outcome r;
    r.sink->fail_at = fail_output;
    void *h = InflateInitialize(r.sink.get(), sink_put, counting_malloc, counting_free);
    if (!h) {
        r.initialized = false;
        r.live = counter.live;
        return r;
    }
    r.sink->is = static_cast<InflateState *>(h);
    Bytes copy = stream;
    size_t at = 0;
    for (size_t k : piece_sizes(copy.size(), split, seed)) {
        int rc = InflatePutBuffer(h, copy.data() + at, (int64_t)k);
        at += k;
        if (rc != 0) {
            r.put = rc;
            break;
        }
    }
    r.sink->is = nullptr;
    r.term = InflateTerminate(h);
    r.live = counter.live;
    return r;
}

// ---- zlib as the oracle ----

Bytes zdeflate(const Bytes &data, int level, int strategy, size_t flush_every = 0, int flush = Z_SYNC_FLUSH)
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
bool zinflate(const Bytes &stream, Bytes *out)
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

Bytes text(size_t n, unsigned seed = 7)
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

Bytes random_bytes(size_t n, unsigned seed = 11)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &c : b)
        c = (unsigned char)rng();
    return b;
}

Bytes long_runs(size_t n)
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

const unsigned kLengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned kDistBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
                                8193, 12289, 16385, 24577};
const unsigned kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Fixed literal/length code of symbol 0..287 (RFC 1951 3.2.6).
void fixed_symbol(BitWriter &w, unsigned sym)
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
void fixed_match(BitWriter &w, unsigned length, unsigned distance)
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

void fixed_literals(BitWriter &w, const std::string &s)
{
    for (unsigned char c : s)
        fixed_symbol(w, c);
}

const unsigned kBorder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct ClOp {
    unsigned sym, extra;              // code-length symbol and its repeat bits
};

// A complete code-length code over all 19 symbols: 0..12 get 4 bits,
// 13..18 get 5.
std::vector<unsigned> flat_cl()
{
    std::vector<unsigned> cl(19, 4);
    for (unsigned s = 13; s < 19; s++)
        cl[s] = 5;
    return cl;
}

// Each length as its own code-length symbol.
std::vector<ClOp> plain_ops(const std::vector<unsigned> &lengths)
{
    std::vector<ClOp> ops;
    for (unsigned l : lengths)
        ops.push_back({l, 0});
    return ops;
}

// A dynamic block's header, after its three block-header bits.
void dynamic_header(BitWriter &w, unsigned nl, unsigned nd, const std::vector<unsigned> &cl, unsigned nb,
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

DynamicCode dynamic_block(BitWriter &w, bool final, const std::vector<unsigned> &lit,
                          const std::vector<unsigned> &dist)
{
    w.block_header(final, 2);
    std::vector<unsigned> all = lit;
    all.insert(all.end(), dist.begin(), dist.end());
    dynamic_header(w, (unsigned)lit.size(), (unsigned)dist.size(), flat_cl(), 19, plain_ops(all));
    return {lit, dist, canonical_codes(lit), canonical_codes(dist)};
}

// Literal/length lengths: 288 values, the named ones set.
std::vector<unsigned> lengths_of(unsigned n, std::initializer_list<std::pair<unsigned, unsigned>> set)
{
    std::vector<unsigned> l(n, 0);
    for (auto p : set)
        l[p.first] = p.second;
    return l;
}

// A small complete literal/length code: 'a'..'d' and the end code, plus
// length symbol 257 (length 3); distances 0 and 1 (1 and 2 back).
std::vector<unsigned> small_lit()
{
    return lengths_of(257 + 1, {{'a', 2}, {'b', 3}, {'c', 3}, {'d', 3}, {256, 3}, {257, 2}});
}

// ---- Streams from zlib ----

TEST(InflateZlib, EveryKindLevelStrategyAndSplitGivesZlibsInput)
{
    struct Kind {
        const char *what;
        Bytes data;
    };
    const Kind kinds[] = {
        {"text", text(50000)},
        {"random bytes", random_bytes(40000)},
        {"long runs", long_runs(120000)},
        {"empty", Bytes()},
        {"one byte", Bytes(1, 'x')},
        {"larger than the window", text(200000, 99)},
    };
    struct Mode {
        int level, strategy;
    };
    const Mode modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                          {9, Z_DEFAULT_STRATEGY}, {6, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},
                          {6, Z_RLE},              {1, Z_FIXED},            {9, Z_FIXED}};
    for (const Kind &k : kinds) {
        for (const Mode &m : modes) {
            Bytes stream = zdeflate(k.data, m.level, m.strategy);
            for (Split split : kSplits) {
                SCOPED_TRACE(testing::Message() << k.what << ", level " << m.level << ", strategy "
                                                << m.strategy << ", " << split_name(split));
                Outcome r = decode(stream, split);
                EXPECT_EQ(r.put, 0);
                EXPECT_EQ(r.term, 0);
                EXPECT_TRUE(r.sink->out == k.data) << "output differs";
                EXPECT_FALSE(r.sink->bad_chunk);
                EXPECT_EQ(r.live, 0);
            }
        }
    }
}

TEST(InflateZlib, FlushedStreamsWithEmptyStoredBlocks)
{
    Bytes data = text(70000, 5);
    for (int flush : {Z_SYNC_FLUSH, Z_FULL_FLUSH}) {
        for (int level : {0, 6}) {
            Bytes stream = zdeflate(data, level, Z_DEFAULT_STRATEGY, 1000, flush);
            for (Split split : kSplits) {
                SCOPED_TRACE(testing::Message() << "flush " << flush << ", level " << level << ", "
                                                << split_name(split));
                Outcome r = decode(stream, split);
                EXPECT_EQ(r.term, 0);
                EXPECT_TRUE(r.sink->out == data);
                EXPECT_FALSE(r.sink->bad_chunk);
            }
        }
    }
}

// A push delivers what it decoded before it returns, and a delivery stops at
// the window's end, so the chunks depend only on where the pushes end.
TEST(InflateZlib, DeliveriesAreWindowSlicesAndEndEveryPush)
{
    Bytes data = text(100000, 21);
    Bytes stream = zdeflate(data, 9, Z_DEFAULT_STRATEGY);
    Outcome r = decode(stream, WHOLE);
    ASSERT_EQ(r.term, 0);
    const std::vector<int64_t> whole = {32768, 32768, 32768, 100000 - 3 * 32768};
    EXPECT_EQ(r.sink->chunks, whole);

    Outcome pieces = decode(stream, PIECES_8192);
    ASSERT_EQ(pieces.term, 0);
    EXPECT_GE(pieces.sink->chunks.size(), stream.size() / 8192);
    int64_t total = 0;
    for (int64_t c : pieces.sink->chunks) {
        // A chunk never runs past a multiple of 32768 in the output.
        EXPECT_LE(total % 32768 + c, 32768);
        total += c;
    }
}

TEST(InflateZlib, StreamCutAnywhereFinishesWithALaterPush)
{
    // Small enough that every cut can be tried: a dynamic block with its
    // header, then the symbols.
    Bytes data = text(3000, 17);
    Bytes stream = zdeflate(data, 9, Z_DEFAULT_STRATEGY);
    ASSERT_LT(stream.size(), 2000u);
    for (size_t cut = 0; cut <= stream.size(); cut++) {
        SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << stream.size() << " bytes");
        counter = Counter();
        Sink sink;
        void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
        ASSERT_NE(h, nullptr);
        Bytes copy = stream;
        EXPECT_EQ(InflatePutBuffer(h, copy.data(), (int64_t)cut), 0);
        EXPECT_EQ(InflatePutBuffer(h, copy.data() + cut, (int64_t)(copy.size() - cut)), 0);
        EXPECT_EQ(InflateTerminate(h), 0);
        EXPECT_TRUE(sink.out == data);
        EXPECT_EQ(counter.live, 0);
    }
}

TEST(InflateZlib, TruncatedStreamFailsOnlyAtTerminateAndFreesAll)
{
    Bytes data = text(60000, 23);
    Bytes stream = zdeflate(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t keep : {(size_t)0, (size_t)1, (size_t)10, stream.size() / 2, stream.size() - 1}) {
        SCOPED_TRACE(testing::Message() << "first " << keep << " bytes");
        Bytes part(stream.begin(), stream.begin() + (long)keep);
        for (Split split : {WHOLE, BYTES}) {
            Outcome r = decode(part, split);
            EXPECT_EQ(r.put, 0);
            EXPECT_EQ(r.term, 1);
            EXPECT_EQ(r.live, 0);
            EXPECT_TRUE(std::equal(r.sink->out.begin(), r.sink->out.end(), data.begin()));
        }
    }
}

TEST(InflateZlib, AllocationFailingAtEachRequestReportsFailureAndFreesAll)
{
    Bytes data = text(20000, 31);
    const Bytes streams[] = {
        zdeflate(data, 9, Z_DEFAULT_STRATEGY, 4000, Z_FULL_FLUSH),  // several dynamic blocks
        zdeflate(data, 6, Z_FIXED, 5000, Z_SYNC_FLUSH),            // fixed and empty stored blocks
    };
    for (const Bytes &stream : streams) {
        for (long fail = 1;; fail++) {
            SCOPED_TRACE(testing::Message() << "request " << fail << " fails");
            Outcome r = decode(stream, RANDOM, fail);
            EXPECT_EQ(r.live, 0);
            if (counter.requests < fail) {   // nothing failed: the run must succeed
                EXPECT_EQ(r.term, 0);
                EXPECT_TRUE(r.sink->out == data);
                EXPECT_GT(fail, 10);
                break;
            }
            if (r.initialized) {
                EXPECT_EQ(r.put, 1);
                EXPECT_EQ(r.term, 1);
            } else {
                EXPECT_EQ(fail, 1);
            }
        }
    }
}

// Mutated zlib streams: whatever the bytes, nothing is read or written out
// of bounds (the sanitizer build watches) and nothing leaks; and a stream
// that zlib decodes to its end we decode to the same bytes.
TEST(InflateZlib, MutatedStreamsAreSafeAndAgreeWithZlibWhenValid)
{
    std::mt19937 rng(2024);
    const Bytes seeds[] = {
        zdeflate(text(3000, 41), 9, Z_DEFAULT_STRATEGY),
        zdeflate(text(2000, 43), 6, Z_FIXED),
        zdeflate(long_runs(4000), 6, Z_RLE),
        zdeflate(random_bytes(300), 0, Z_DEFAULT_STRATEGY),
    };
    int agreed = 0;
    for (int round = 0; round < 3000; round++) {
        Bytes s = seeds[round % 4];
        int flips = 1 + (int)(rng() % 4);
        for (int j = 0; j < flips; j++)
            s[rng() % s.size()] ^= (unsigned char)(1u << (rng() % 8));
        if (rng() % 4 == 0)
            s.resize(rng() % s.size());
        SCOPED_TRACE(testing::Message() << "round " << round);
        Outcome r = decode(s, RANDOM, 0, 0, (unsigned)round);
        EXPECT_EQ(r.live, 0);
        EXPECT_FALSE(r.sink->bad_chunk);
        Bytes want;
        if (zinflate(s, &want)) {
            Outcome whole = decode(s, WHOLE);
            EXPECT_EQ(whole.term, 0);
            EXPECT_TRUE(whole.sink->out == want);
            agreed++;
        }
    }
    EXPECT_GT(agreed, 0);
}

// ---- Hand-built streams ----

struct HandCase {
    const char *what;
    Bytes stream;
    bool valid;
    std::string output;               // for a valid stream
};

Bytes stored_len0()
{
    BitWriter w;
    w.stored(true, Bytes());
    return w.bytes;
}

Bytes stored_bad_nlen()
{
    BitWriter w;
    w.stored(true, Bytes{'a', 'b'}, 0x0100);
    return w.bytes;
}

Bytes block_type3()
{
    BitWriter w;
    w.block_header(true, 3);
    w.bits(0, 13);
    return w.bytes;
}

Bytes fixed_with(const std::string &before, unsigned symbol)
{
    BitWriter w;
    w.block_header(true, 1);
    fixed_literals(w, before);
    fixed_symbol(w, symbol);
    w.bits(0, 16);                    // room for any extra bits
    fixed_symbol(w, 256);
    return w.bytes;
}

Bytes fixed_distance_code(unsigned code)
{
    BitWriter w;
    w.block_header(true, 1);
    fixed_literals(w, "ab");
    fixed_symbol(w, 257);             // length 3
    w.code(code, 5);                  // distance code
    w.bits(0, 16);
    fixed_symbol(w, 256);
    return w.bytes;
}

Bytes fixed_match_stream(const std::string &before, unsigned length, unsigned distance)
{
    BitWriter w;
    w.block_header(true, 1);
    fixed_literals(w, before);
    fixed_match(w, length, distance);
    fixed_symbol(w, 256);
    return w.bytes;
}

// Six 9-bit literals bring 3 + 54 + 7 bits to exactly 8 bytes.
Bytes fixed_ending_on_byte_boundary()
{
    BitWriter w;
    w.block_header(true, 1);
    for (int j = 0; j < 6; j++)
        fixed_symbol(w, 0xe9);
    fixed_symbol(w, 256);
    EXPECT_EQ(w.nbits, 64u);
    return w.bytes;
}

Bytes mixed_blocks()
{
    BitWriter w;
    w.stored(false, Bytes{'s', 't', 'o'});
    w.block_header(false, 1);
    fixed_literals(w, "red");
    fixed_match(w, 5, 3);             // "redre"
    fixed_symbol(w, 256);
    DynamicCode c = dynamic_block(w, true, small_lit(), {1, 1});
    c.symbol(w, 'a');
    c.symbol(w, 'b');
    c.symbol(w, 257);                 // length 3
    c.distance_code(w, 1);            // distance 2
    c.symbol(w, 'd');
    c.symbol(w, 256);
    return w.bytes;
}

// Code-length code given explicitly, then the ops; a valid literal block
// "a" follows when the header is sound.
Bytes dynamic_raw(unsigned nl, unsigned nd, const std::vector<unsigned> &cl, unsigned nb,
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
Bytes dynamic_runs_to_end(unsigned nd, unsigned last_run)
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
Bytes dynamic_short_end(int fs, int bs)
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

// A header whose last code-length symbol has a 1-bit code in a 7-bit
// code-length table, then a block of r 'a's with 1-bit codes: the header's
// last lookup looks 6 bits past its code, into the block and the padding.
Bytes dynamic_short_header_end(int r)
{
    std::vector<unsigned> cl(19, 0);
    cl[0] = 1;
    cl[1] = 2;
    cl[18] = 3;
    cl[17] = 4;
    cl[16] = 5;
    cl[2] = 6;
    cl[3] = 7;
    cl[4] = 7;
    BitWriter w;
    w.block_header(true, 2);
    // 'a' and the end code get 1 bit; the one distance length is 0.
    dynamic_header(w, 257, 1, cl, 19, {{18, 97 - 11}, {1, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0}, {0, 0}});
    for (int j = 0; j < r; j++)
        w.code(0, 1);                 // 'a'
    w.code(1, 1);                     // end of block
    return w.bytes;
}

// HLIT 31 and HDIST 31: 288 and 32 lengths, with codes for the symbols RFC
// 1951 does not define (286, 287, distances 30, 31).
Bytes dynamic_full_size(int use)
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

Bytes dynamic_lengths(const std::vector<unsigned> &lit, const std::vector<unsigned> &dist, bool use_length)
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

std::vector<HandCase> hand_cases()
{
    std::vector<unsigned> zero_cl(19, 0);
    std::vector<unsigned> over_cl(19, 0);
    over_cl[0] = over_cl[1] = over_cl[18] = 1;
    std::vector<unsigned> incomplete_cl(19, 0);
    incomplete_cl[1] = 1;
    incomplete_cl[18] = 2;
    std::vector<unsigned> one_bit_cl(19, 0);
    one_bit_cl[18] = 1;

    return {
        {"stored block with LEN 0", stored_len0(), true, ""},
        {"stored block whose NLEN is not the complement", stored_bad_nlen(), false, ""},
        {"block type 3", block_type3(), false, ""},
        {"fixed length symbol 286", fixed_with("ab", 286), false, ""},
        {"fixed length symbol 287", fixed_with("ab", 287), false, ""},
        {"fixed distance code 30", fixed_distance_code(30), false, ""},
        {"fixed distance code 31", fixed_distance_code(31), false, ""},
        {"distance one byte before the stream began", fixed_match_stream("ab", 3, 3), false, ""},
        {"distance back to the stream's first byte", fixed_match_stream("ab", 3, 2), true, "ababa"},
        {"length 258 at distance 1", fixed_match_stream("x", 258, 1), true, std::string(259, 'x')},
        {"final end code on a byte boundary", fixed_ending_on_byte_boundary(), true, std::string(6, '\xe9')},
        {"stored, fixed and dynamic blocks", mixed_blocks(), true, "storedredreababad"},
        {"over-subscribed code-length code", dynamic_raw(257, 1, over_cl, 19, {}), false, ""},
        {"incomplete code-length code", dynamic_raw(257, 1, incomplete_cl, 19, {}), false, ""},
        {"code-length code without codes", dynamic_raw(257, 1, zero_cl, 19, {}), false, ""},
        {"spare pattern of a one-bit code-length code",
         [&] {
             BitWriter w;
             w.block_header(true, 2);
             dynamic_header(w, 257, 1, one_bit_cl, 19, {});
             w.bit(1);                // the pattern no code-length symbol has
             w.bits(0, 16);
             return w.bytes;
         }(),
         false, ""},
        {"literal/length code without codes", dynamic_raw(257, 1, flat_cl(), 19, {{18, 127}, {18, 127}, {17, 0}}),
         false, ""},
        {"incomplete literal/length code", dynamic_lengths(lengths_of(257, {{'a', 1}, {256, 2}}), {1}, false),
         false, ""},
        {"over-subscribed literal/length code",
         dynamic_lengths(lengths_of(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1}, false), false, ""},
        {"repeat running past the declared lengths", dynamic_runs_to_end(10, 11), false, ""},
        {"run of 18 ending exactly at the declared lengths", dynamic_runs_to_end(11, 11), true, "a"},
        {"leading 16 repeats zero lengths",
         [] {
             BitWriter w;
             w.block_header(true, 2);
             // 6 zeros from a leading 16, 91 more, then 'a' and the end code.
             dynamic_header(w, 257, 1, flat_cl(), 19,
                            {{16, 3}, {18, 91 - 11}, {1, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0}, {0, 0}});
             w.code(0, 1);            // 'a'
             w.code(1, 1);            // end of block
             return w.bytes;
         }(),
         true, "a"},
        {"HLIT 31 and HDIST 31 with the extra codes unused", dynamic_full_size(0), true, "azaza"},
        {"length symbol 286 in a dynamic block", dynamic_full_size(1), false, ""},
        {"distance code 30 in a dynamic block", dynamic_full_size(2), false, ""},
        {"no distance codes, literals only", dynamic_lengths(small_lit(), {0}, false), true, "a"},
        {"no distance codes and a length symbol", dynamic_lengths(small_lit(), {0}, true), false, ""},
        {"incomplete distance code is accepted", dynamic_lengths(small_lit(), {1, 0, 2}, false), true, "a"},
    };
}

TEST(InflateStreams, HandBuiltStreamsDecodeOrFailInEverySplit)
{
    for (const HandCase &c : hand_cases()) {
        for (Split split : kSplits) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << split_name(split));
            Outcome r = decode(c.stream, split);
            EXPECT_EQ(r.live, 0);
            EXPECT_FALSE(r.sink->bad_chunk);
            if (c.valid) {
                EXPECT_EQ(r.put, 0);
                EXPECT_EQ(r.term, 0);
                EXPECT_EQ(std::string(r.sink->out.begin(), r.sink->out.end()), c.output);
                if (c.output.empty()) {
                    EXPECT_EQ(r.sink->calls, 0);
                }
            } else {
                EXPECT_EQ(r.put, 1);
                EXPECT_EQ(r.term, 1);
            }
        }
    }
}

TEST(InflateStreams, StreamEndsRightAfterAShortEndCodeInAWideTable)
{
    for (int bs = 0; bs < 2; bs++) {
        for (int fs = 0; fs < 8; fs++) {
            Bytes stream = dynamic_short_end(fs, bs);
            std::string want = std::string(bs, 'b') + std::string(fs, 'f') + "a";
            for (Split split : kSplits) {
                SCOPED_TRACE(testing::Message() << bs << " b, " << fs << " f, " << split_name(split));
                Outcome r = decode(stream, split);
                EXPECT_EQ(r.put, 0);
                EXPECT_EQ(r.term, 0);
                EXPECT_EQ(std::string(r.sink->out.begin(), r.sink->out.end()), want);
            }
        }
    }
}

TEST(InflateStreams, StreamEndsRightAfterAShortCodeLengthCode)
{
    for (int r = 0; r < 8; r++) {
        Bytes stream = dynamic_short_header_end(r);
        for (Split split : kSplits) {
            SCOPED_TRACE(testing::Message() << r << " a, " << split_name(split));
            Outcome o = decode(stream, split);
            EXPECT_EQ(o.put, 0);
            EXPECT_EQ(o.term, 0);
            EXPECT_EQ(std::string(o.sink->out.begin(), o.sink->out.end()), std::string(r, 'a'));
        }
    }
}

TEST(InflateStreams, FillingTheWindowDeliversItWhole)
{
    Bytes data = random_bytes(32768, 51);
    BitWriter w;
    w.stored(true, data);
    Outcome r = decode(w.bytes);
    EXPECT_EQ(r.term, 0);
    EXPECT_EQ(r.sink->chunks, std::vector<int64_t>{32768});
    EXPECT_TRUE(r.sink->out == data);
}

TEST(InflateStreams, CopyAcrossTheWindowsEndIsDeliveredInOrder)
{
    // 32700 stored bytes, then a copy of 258 at distance 1 whose destination
    // crosses the window's end, then one at distance 300 whose source
    // crosses it.
    Bytes data = random_bytes(32700, 53);
    BitWriter w;
    w.stored(false, data);
    w.block_header(true, 1);
    fixed_match(w, 258, 1);
    fixed_match(w, 200, 300);
    fixed_symbol(w, 256);
    Bytes want = data;
    want.insert(want.end(), 258, data.back());
    for (int j = 0; j < 200; j++)
        want.push_back(want[want.size() - 300]);
    Outcome r = decode(w.bytes);
    EXPECT_EQ(r.term, 0);
    EXPECT_EQ(r.sink->chunks, (std::vector<int64_t>{32768, (int64_t)want.size() - 32768}));
    EXPECT_TRUE(r.sink->out == want);
}

TEST(InflateStreams, DistancesReachTheWholeWindowOnceItIsFull)
{
    Bytes data = random_bytes(40000, 57);
    BitWriter w;
    w.stored(false, data);
    w.block_header(true, 1);
    fixed_match(w, 10, 32768);
    fixed_symbol(w, 256);
    Bytes want = data;
    for (int j = 0; j < 10; j++)
        want.push_back(want[want.size() - 32768]);
    for (Split split : kSplits) {
        SCOPED_TRACE(split_name(split));
        Outcome r = decode(w.bytes, split);
        EXPECT_EQ(r.term, 0);
        EXPECT_TRUE(r.sink->out == want);
    }
}

TEST(InflateStreams, DistanceBeyondOutputFailsEvenAfterEarlierPushes)
{
    // 100 bytes so far and no window wrap: distance 101 names a byte that
    // was never decoded.
    Bytes data = random_bytes(100, 59);
    for (unsigned distance : {100u, 101u}) {
        BitWriter w;
        w.stored(false, data);
        w.block_header(true, 1);
        fixed_match(w, 3, distance);
        fixed_symbol(w, 256);
        Outcome r = decode(w.bytes, BYTES);
        EXPECT_EQ(r.term, distance == 100 ? 0 : 1) << distance;
        EXPECT_EQ(r.live, 0);
    }
}

// ---- The fast loop against the per-symbol path ----
//
// The fast loop must change nothing a caller or a later push can see. Two
// handles take the same pushes, one with the fast loop switched off; after
// every push they must agree on the result, on every delivery so far (its
// length, so the boundaries too, and its bytes) and on every field of the
// record that carries the stream's state, the bit reader and its snapshot
// included.

// The fields that say where a handle stands in the stream, as text, so that
// a difference shows which field it is. storelength means something only
// in a stored block (a fresh record leaves it as allocated).
std::string record_of(const InflateState *is)
{
    char text[400];
    snprintf(text, sizeof text,
             "error %d state %d last %d store %u | bb %llx bk %u bp %u bs %u | catch %llx %u %u %u | wp %u wf %u full %d",
             is->errorencountered, is->state, is->lastblock, is->state == STORED_COPY ? is->storelength : 0,
             (unsigned long long)is->bb, is->bk,
             is->bp, is->bs, (unsigned long long)is->catch_bb, is->catch_bk, is->catch_bp, is->catch_bs, is->wp,
             is->wf, is->windowfull);
    return text;
}

bool same_record(const InflateState *a, const InflateState *b)
{
    return a->errorencountered == b->errorencountered && a->state == b->state && a->lastblock == b->lastblock &&
           (a->state != STORED_COPY || a->storelength == b->storelength) && a->bb == b->bb && a->bk == b->bk &&
           a->bp == b->bp && a->bs == b->bs && a->catch_bb == b->catch_bb && a->catch_bk == b->catch_bk &&
           a->catch_bp == b->catch_bp && a->catch_bs == b->catch_bs && a->wp == b->wp && a->wf == b->wf &&
           a->windowfull == b->windowfull;
}

struct TwinResult {
    Bytes out;                        // what the fast handle delivered
    int term = -1;
    bool failed = false;              // some push returned 1
    unsigned fastruns = 0;            // how often the fast handle's fast loop ran
};

// Pushes stream in the given piece sizes into both handles, the fast one
// running the given variant of the fast loop, and compares them after
// every push; stops at the first push that fails.
TwinResult decode_twin_variant(const Bytes &stream, const std::vector<size_t> &pieces, int variant)
{
    counter = Counter();
    Sink fast_sink, slow_sink;
    void *fh = InflateInitialize(&fast_sink, sink_put, counting_malloc, counting_free);
    void *sh = InflateInitialize(&slow_sink, sink_put, counting_malloc, counting_free);
    InflateState *fast = static_cast<InflateState *>(fh), *slow = static_cast<InflateState *>(sh);
    slow->fastpath = 0;
    fast->fastvariant = variant;
    fast_sink.is = fast;
    slow_sink.is = slow;
    TwinResult r;
    Bytes a = stream, b = stream;     // each handle gets its own copy of the input
    size_t at = 0, compared = 0;      // deliveries compared so far
    for (size_t k = 0; k < pieces.size() && !r.failed; k++) {
        int rf = InflatePutBuffer(fh, a.data() + at, (int64_t)pieces[k]);
        int rs = InflatePutBuffer(sh, b.data() + at, (int64_t)pieces[k]);
        at += pieces[k];
        r.failed = rf != 0;
        bool same_deliveries = fast_sink.chunks.size() == slow_sink.chunks.size() &&
                               std::equal(fast_sink.chunks.begin() + (long)compared, fast_sink.chunks.end(),
                                          slow_sink.chunks.begin() + (long)compared);
        compared = std::min(fast_sink.chunks.size(), slow_sink.chunks.size());
        if (rf != rs || !same_record(fast, slow) || !same_deliveries) {
            ADD_FAILURE() << "push " << k << " of " << pieces[k] << " bytes, ending at " << at << ": results " << rf
                          << " / " << rs << ", deliveries " << fast_sink.chunks.size() << " / "
                          << slow_sink.chunks.size() << "\n  fast: " << record_of(fast)
                          << "\n  slow: " << record_of(slow);
            break;
        }
    }
    EXPECT_TRUE(fast_sink.out == slow_sink.out);
    EXPECT_FALSE(fast_sink.bad_chunk);
    r.out = fast_sink.out;
    r.fastruns = fast->fastruns;
    EXPECT_EQ(slow->fastruns, 0u);
    fast_sink.is = slow_sink.is = nullptr;
    r.term = InflateTerminate(fh);
    EXPECT_EQ(InflateTerminate(sh), r.term);
    EXPECT_EQ(counter.live, 0);
    return r;
}

// decode_twin_variant for every variant of the fast loop this CPU runs; they
// must also agree with each other. fastruns is the fewest of any variant.
TwinResult decode_twin(const Bytes &stream, const std::vector<size_t> &pieces)
{
    TwinResult first;
    for (int v = 0; v < FAST_VARIANT_COUNT; v++) {
        if (!inflate_fast_variant_supported(v))
            continue;
        SCOPED_TRACE(testing::Message() << "fast loop variant " << inflate_fast_variant_name(v));
        TwinResult r = decode_twin_variant(stream, pieces, v);
        if (v == 0) {
            first = r;
            continue;
        }
        EXPECT_TRUE(r.out == first.out);
        EXPECT_EQ(r.term, first.term);
        EXPECT_EQ(r.failed, first.failed);
        first.fastruns = std::min(first.fastruns, r.fastruns);
    }
    return first;
}

std::vector<size_t> pieces_of(size_t n, size_t first, size_t size)
{
    std::vector<size_t> p;
    size_t at = std::min(first, n);
    if (first > 0)
        p.push_back(at);
    for (; at < n; at += size)
        p.push_back(std::min(size, n - at));
    return p;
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

SymbolWriter fixed_writer(BitWriter &w, Bytes &out)
{
    return {w, out, [&w](unsigned s) { fixed_symbol(w, s); }, [&w](unsigned d) { w.code(d, 5); }};
}

// A random complete prefix code: each of the given symbols gets a length
// of 1 to maxlen, the others 0. Leaves of a random binary tree, split at
// random, so both short and long codes come up.
std::vector<unsigned> random_code(std::mt19937 &rng, size_t n, const std::vector<unsigned> &symbols,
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

// Random symbols of the code at hand: literals, and matches whose distance
// stays within the output so far (a third of them 1 to 9 back, the word
// copy's edge cases).
void random_symbols(std::mt19937 &rng, SymbolWriter &sw, const std::vector<unsigned> &lit,
                    const std::vector<unsigned> &dist, size_t count)
{
    std::vector<unsigned> literals, lengths, dcodes;
    for (unsigned s = 0; s < 256 && s < lit.size(); s++)
        if (lit[s])
            literals.push_back(s);
    for (unsigned s = 257; s < 286 && s < lit.size(); s++)
        if (lit[s])
            lengths.push_back(s - 257);
    for (unsigned d = 0; d < 30 && d < dist.size(); d++)
        if (dist[d])
            dcodes.push_back(d);
    for (size_t k = 0; k < count; k++) {
        std::vector<unsigned> fit;
        for (unsigned d : dcodes)
            if (kDistBase[d] <= sw.out.size() && (rng() % 3 != 0 || kDistBase[d] <= 9))
                fit.push_back(d);
        if (literals.empty() || (!lengths.empty() && !fit.empty() && rng() % 2)) {
            if (fit.empty() || lengths.empty())
                return;
            unsigned code = lengths[rng() % lengths.size()];
            unsigned d = fit[rng() % fit.size()];
            unsigned room = (unsigned)std::min<size_t>(sw.out.size() - kDistBase[d], (1u << kDistExtra[d]) - 1);
            sw.match(code, rng() & ((1u << kLengthExtra[code]) - 1), d, rng() % (room + 1));
        } else {
            sw.literal((unsigned char)literals[rng() % literals.size()]);
        }
    }
}

// Dynamic blocks with random codes and random symbols; out gets the output.
Bytes random_dynamic_stream(unsigned seed, int blocks, size_t symbols, Bytes *out)
{
    std::mt19937 rng(seed);
    BitWriter w;
    out->clear();
    for (int b = 0; b < blocks; b++) {
        std::vector<unsigned> lsyms = {256};
        for (unsigned s = 0; s < 256; s++)
            if (rng() % 4 == 0)
                lsyms.push_back(s);
        for (unsigned s = 257; s < 286; s++)
            if (rng() % 2)
                lsyms.push_back(s);
        std::vector<unsigned> dsyms;
        for (unsigned d = 0; d < 30; d++)
            if (rng() % 2 || d == 0)
                dsyms.push_back(d);
        std::vector<unsigned> lit = random_code(rng, 286, lsyms);
        std::vector<unsigned> dist = random_code(rng, 30, dsyms);
        DynamicCode c = dynamic_block(w, b == blocks - 1, lit, dist);
        SymbolWriter sw{w, *out, [&](unsigned s) { c.symbol(w, s); }, [&](unsigned d) { c.distance_code(w, d); }};
        random_symbols(rng, sw, lit, dist, symbols);
        c.symbol(w, 256);
    }
    return w.bytes;
}

// Every fast-loop test above and below runs each variant this CPU supports
// (decode_twin); a fresh handle runs the fastest of them.
TEST(InflateFast, HandlesStartWithTheFastestSupportedVariant)
{
    EXPECT_TRUE(inflate_fast_variant_supported(FAST_PORTABLE));
    EXPECT_FALSE(inflate_fast_variant_supported(FAST_VARIANT_COUNT));
    EXPECT_FALSE(inflate_fast_variant_supported(-1));
    int fastest = FAST_PORTABLE;
    for (int v = 0; v < FAST_VARIANT_COUNT; v++)
        if (inflate_fast_variant_supported(v))
            fastest = v;
    EXPECT_EQ(inflate_fast_dispatched_variant(), fastest);
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(static_cast<InflateState *>(h)->fastvariant, fastest);
    std::printf("fast loop variant: %s\n", inflate_fast_variant_name(fastest));
    EXPECT_EQ(InflateTerminate(h), 1);
}

TEST(InflateFast, RandomCodesAgreeWithThePerSymbolPathInEverySplit)
{
    int fast_runs = 0;
    for (unsigned seed = 1; seed <= 24; seed++) {
        Bytes want;
        Bytes stream = random_dynamic_stream(seed, 1 + seed % 3, 2500, &want);
        if (seed % 4 == 0)            // bytes after the final block, in the same push
            stream.insert(stream.end(), 40, (unsigned char)seed);
        for (Split split : kSplits) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << split_name(split));
            TwinResult r = decode_twin(stream, piece_sizes(stream.size(), split, seed));
            EXPECT_FALSE(r.failed);
            EXPECT_TRUE(r.out == want);
            // Bytes that come after the final block in the same push are
            // left unread; in a later push they are ignored.
            if (seed % 4 != 0 || split == WHOLE) {
                EXPECT_EQ(r.term, seed % 4 == 0 ? 1 : 0);
            }
            if (split != BYTES)
                fast_runs += r.fastruns > 0;
        }
    }
    EXPECT_GT(fast_runs, 24) << "the fast loop hardly ran";
}

TEST(InflateFast, ZlibStreamsAgreeWithThePerSymbolPath)
{
    struct Kind {
        const char *what;
        Bytes data;
        bool coded;                   // zlib codes it rather than storing it
    };
    const Kind kinds[] = {
        {"text", text(150000, 81), true},
        {"random bytes", random_bytes(60000, 83), false},
        {"long runs", long_runs(150000), true},
    };
    for (const Kind &k : kinds) {
        for (int level : {1, 6, 9}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
                Bytes stream = zdeflate(k.data, level, strategy);
                for (Split split : kSplits) {
                    SCOPED_TRACE(testing::Message() << k.what << ", level " << level << ", strategy " << strategy
                                                    << ", " << split_name(split));
                    TwinResult r = decode_twin(stream, piece_sizes(stream.size(), split, (unsigned)level));
                    EXPECT_EQ(r.term, 0);
                    EXPECT_TRUE(r.out == k.data);
                    if (k.coded && split != BYTES) {
                        EXPECT_GT(r.fastruns, 0u);
                    }
                }
            }
        }
    }
}

// The fast loop starts only with 32 bytes before the ring's wrap and stops
// 8 bytes before the end of the input: pushes of sizes around those, and a
// first push of every length up to a few hundred bytes, so that the ends of
// the pushes and the ring's wrap fall at every byte of the symbols near
// them.
TEST(InflateFast, PushesEndingAtEveryByteNearTheThresholds)
{
    Bytes data = text(60000, 85);
    Bytes stream = zdeflate(data, 9, Z_DEFAULT_STRATEGY);
    for (size_t size = 1; size <= 72; size++) {
        SCOPED_TRACE(testing::Message() << "pieces of " << size);
        TwinResult r = decode_twin(stream, pieces_of(stream.size(), 0, size));
        EXPECT_EQ(r.term, 0);
        EXPECT_TRUE(r.out == data);
    }
    for (size_t first = 0; first < 400; first++) {
        SCOPED_TRACE(testing::Message() << "first push " << first);
        TwinResult r = decode_twin(stream, pieces_of(stream.size(), first, 8192));
        EXPECT_EQ(r.term, 0);
        EXPECT_TRUE(r.out == data);
    }
}

// The stream, pushed whole and in 8192-byte pieces (piece_sizes with seed),
// decodes to want through the twin handles, the fast loop taking part.
void expect_fast_decodes_whole_and_in_pieces(const Bytes &stream, const Bytes &want, unsigned seed)
{
    for (Split split : {WHOLE, PIECES_8192}) {
        SCOPED_TRACE(split_name(split));
        TwinResult r = decode_twin(stream, piece_sizes(stream.size(), split, seed));
        EXPECT_EQ(r.term, 0);
        EXPECT_TRUE(r.out == want);
        EXPECT_GT(r.fastruns, 0u);
    }
}

// Long matches whose destination, then whose source, crosses the window's
// end, at every offset of the first one from the end: distances 1 to 9
// (the pattern copies and the first word copy), 16, 300, and the whole
// window back, where source and destination are the same bytes.
TEST(InflateFast, LongMatchesAcrossTheWindowsEnd)
{
    Bytes prefix = random_bytes(32768, 87);
    const unsigned distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 300, 32768 - 300, 32768, 32767, 32761};
    for (unsigned offset = 0; offset < 700; offset += 3) {
        SCOPED_TRACE(testing::Message() << "first match " << offset << " bytes before the end");
        BitWriter w;
        Bytes want(prefix.begin(), prefix.end() - offset);
        w.stored(false, want);
        // A second stored block, so that every distance is in reach once
        // the window has wrapped.
        w.stored(false, Bytes(prefix.begin(), prefix.begin() + 300));
        want.insert(want.end(), prefix.begin(), prefix.begin() + 300);
        w.block_header(true, 1);
        SymbolWriter sw = fixed_writer(w, want);
        for (int round = 0; round < 3; round++)
            for (unsigned d : distances) {
                sw.match(258, d);
                sw.literal((unsigned char)('a' + round));
                sw.match(3 + (d * 7 + round) % 40, d);
            }
        fixed_symbol(w, 256);
        expect_fast_decodes_whole_and_in_pieces(w.bytes, want, offset);
    }
}

// Runs of literals, which the fast loop takes up to three at a time, up to
// the window's end at every alignment, before the window was first filled
// and after. A short match now and then moves the alignment of the runs.
TEST(InflateFast, LiteralRunsUpToTheWindowsEnd)
{
    Bytes prefix = random_bytes(32768, 89);
    for (unsigned offset = 0; offset < 6; offset++) {
        SCOPED_TRACE(testing::Message() << "literals from " << 300 + offset << " bytes before the end");
        BitWriter w;
        Bytes want(prefix.begin(), prefix.end() - 300 - offset);
        w.stored(false, want);
        w.block_header(true, 1);
        SymbolWriter sw = fixed_writer(w, want);
        for (unsigned j = 0; j < 6 * 32768; j++) {
            sw.literal(prefix[(j * 13) % prefix.size()]);
            if (j % 997 == 0)
                sw.match(3 + (j / 997 + offset) % 3, 100);
        }
        fixed_symbol(w, 256);
        expect_fast_decodes_whole_and_in_pieces(w.bytes, want, offset);
    }
}

// Errors that the fast loop hands to the per-symbol path: the same push
// fails, with the record in the same state.
TEST(InflateFast, ErrorsInsideLongBlocksFailAtTheSamePush)
{
    Bytes data = text(40000, 89);
    Bytes prefix;
    BitWriter w;
    w.block_header(true, 1);
    SymbolWriter sw = fixed_writer(w, prefix);
    for (size_t k = 0; k < 3000; k++)
        sw.literal(data[k]);
    for (size_t k = 0; k < 500; k++)          // about 16 KiB in all: a distance of 32577 is too far
        sw.match(3 + k % 50, 1 + (unsigned)(k * 13 % 2500));
    const size_t good_bits = w.nbits;
    struct Case {
        const char *what;
        std::function<void(BitWriter &)> write;
    };
    const Case cases[] = {
        {"length symbol 286", [](BitWriter &b) { fixed_symbol(b, 286); }},
        {"distance code 30", [](BitWriter &b) { fixed_symbol(b, 257); b.code(30, 5); }},
        {"distance beyond the output",
         [](BitWriter &b) { fixed_symbol(b, 257); b.code(29, 5); b.bits(8000, 13); }},
    };
    for (const Case &c : cases) {
        BitWriter bad = w;
        c.write(bad);
        for (int j = 0; j < 40; j++)    // more symbols, so the fast loop is running at the fault
            fixed_symbol(bad, 'x');
        fixed_symbol(bad, 256);
        ASSERT_GT(bad.nbits, good_bits);
        for (Split split : kSplits) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << split_name(split));
            TwinResult r = decode_twin(bad.bytes, piece_sizes(bad.bytes.size(), split, 5));
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.term, 1);
            EXPECT_TRUE(std::equal(r.out.begin(), r.out.end(), prefix.begin()));
            if (split == WHOLE) {
                EXPECT_GT(r.fastruns, 0u);
            }
        }
    }
}

// A block whose tables would let the per-symbol path look further ahead
// than the fast loop can account for stays on the per-symbol path: the
// end code of 1 bit caps the root at 1 bit, under longer tables.
TEST(InflateFast, BlocksWithANarrowRootStayOnThePerSymbolPath)
{
    Bytes stream = dynamic_short_end(5, 1);
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    InflateState *is = static_cast<InflateState *>(h);
    unsigned char one = stream[0];
    EXPECT_EQ(InflatePutBuffer(h, &one, 1), 0);
    Bytes rest(stream.begin() + 1, stream.end() - 1);
    EXPECT_EQ(InflatePutBuffer(h, rest.data(), (int64_t)rest.size()), 0);
    EXPECT_EQ(is->state, DYNAMIC_CODES);
    EXPECT_EQ(is->bl, 1);
    EXPECT_EQ(is->fastready, 0);
    unsigned char last = stream.back();
    EXPECT_EQ(InflatePutBuffer(h, &last, 1), 0);
    EXPECT_EQ(InflateTerminate(h), 0);
    EXPECT_EQ(counter.live, 0);

    Bytes longer = dynamic_short_end(7, 1);
    for (Split split : kSplits) {
        SCOPED_TRACE(split_name(split));
        TwinResult r = decode_twin(longer, piece_sizes(longer.size(), split, 3));
        EXPECT_EQ(r.term, 0);
        EXPECT_EQ(r.fastruns, 0u);
    }
}

// A block whose lookups reach further than the fast loop can account for:
// the end code, 'x' and 'k' have 2 bits, so the root has 2 bits, and 'a'
// (3 bits) sits in a 9-bit sub-table with the codes of 4 to 11 bits. The
// per-symbol path's lookup for 'a' reaches 8 bits past it, beyond the 'x'
// or 'k' after it; bytes it moves into bb that way stay there. A fast loop
// that took this block would hand back with fewer bytes taken, so the
// block must stay on the per-symbol path, and every split and every
// number of bytes behind the stream must give what that path gives.
Bytes dynamic_far_lookup(unsigned lead, unsigned trailing)
{
    std::vector<unsigned> lit = lengths_of(257, {{256, 2}, {'x', 2}, {'k', 2}, {'a', 3}, {'b', 4}, {'c', 5},
                                                 {'d', 6}, {'e', 7}, {'f', 8}, {'g', 9}, {'h', 10}, {'i', 11},
                                                 {'j', 11}});
    BitWriter w;
    DynamicCode c = dynamic_block(w, true, lit, {1, 1});
    std::mt19937 rng(lead);
    for (int j = 0; j < 300; j++)
        c.symbol(w, "xkaxkabcxk"[rng() % 10]);
    for (unsigned j = 0; j < lead; j++)
        c.symbol(w, 'x');
    c.symbol(w, 'a');
    c.symbol(w, 'k');
    c.symbol(w, 256);
    w.bytes.insert(w.bytes.end(), trailing, 0x5a);
    return w.bytes;
}

TEST(InflateFast, BlocksWhoseLookupsReachFurtherStayOnThePerSymbolPath)
{
    for (unsigned lead = 0; lead < 8; lead++) {
        // Enough bytes after the end code put it where the fast loop would run.
        for (unsigned trailing : {0u, 1u, 2u, 9u, 12u, 20u}) {
            Bytes stream = dynamic_far_lookup(lead, trailing);
            for (Split split : kSplits) {
                SCOPED_TRACE(testing::Message() << lead << " x, " << trailing << " bytes after, "
                                                << split_name(split));
                TwinResult r = decode_twin(stream, piece_sizes(stream.size(), split, lead));
                EXPECT_FALSE(r.failed);
                EXPECT_EQ(r.fastruns, 0u);
            }
        }
    }
}

// ---- The call contract ----

TEST(InflateCalls, ZeroLengthPushOnFreshHandleCallsNothing)
{
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(counter.requests, 1);
    unsigned char none = 0;
    EXPECT_EQ(InflatePutBuffer(h, &none, 0), 0);
    EXPECT_EQ(InflatePutBuffer(h, nullptr, 0), 0);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(counter.requests, 1);
    EXPECT_EQ(InflateTerminate(h), 1);   // no final block seen
    EXPECT_EQ(counter.live, 0);
}

TEST(InflateCalls, BytesAfterTheFinalBlock)
{
    Bytes data = text(5000, 61);
    Bytes stream = zdeflate(data, 6, Z_DEFAULT_STRATEGY);
    Bytes extra = {0x12, 0x34, 0x56};

    // In the same push: decoding stops at the final block's end and the
    // bytes stay unread.
    Bytes joined = stream;
    joined.insert(joined.end(), extra.begin(), extra.end());
    Outcome same = decode(joined, WHOLE);
    EXPECT_EQ(same.put, 0);
    EXPECT_EQ(same.term, 1);
    EXPECT_TRUE(same.sink->out == data);
    EXPECT_EQ(same.live, 0);

    // In a later push: ignored.
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    Bytes copy = stream;
    EXPECT_EQ(InflatePutBuffer(h, copy.data(), (int64_t)copy.size()), 0);
    long calls = sink.calls;
    EXPECT_EQ(InflatePutBuffer(h, extra.data(), (int64_t)extra.size()), 0);
    EXPECT_EQ(sink.calls, calls);
    EXPECT_EQ(InflateTerminate(h), 0);
    EXPECT_TRUE(sink.out == data);
    EXPECT_EQ(counter.live, 0);
}

TEST(InflateCalls, RefusedOutputFailsForGoodAndTerminateFreesAll)
{
    Bytes data = text(150000, 67);
    Bytes stream = zdeflate(data, 9, Z_DEFAULT_STRATEGY);
    for (long fail_output : {1L, 2L, 4L}) {
        SCOPED_TRACE(testing::Message() << "delivery " << fail_output << " refused");
        counter = Counter();
        Sink sink;
        sink.fail_at = fail_output;
        void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
        Bytes copy = stream;
        int rc = 0;
        size_t at = 0;
        while (rc == 0 && at < copy.size()) {
            size_t k = std::min<size_t>(8192, copy.size() - at);
            rc = InflatePutBuffer(h, copy.data() + at, (int64_t)k);
            at += k;
        }
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(sink.calls, fail_output);
        EXPECT_GT(counter.live, 1) << "the block's tables should still be held";
        long requests = counter.requests;
        EXPECT_EQ(InflatePutBuffer(h, copy.data() + at, (int64_t)(copy.size() - at)), 1);
        EXPECT_EQ(InflatePutBuffer(h, nullptr, 0), 1);
        EXPECT_EQ(sink.calls, fail_output);
        EXPECT_EQ(counter.requests, requests);
        EXPECT_EQ(InflateTerminate(h), 1);
        EXPECT_EQ(counter.live, 0);
    }
}

TEST(InflateCalls, ErrorStaysSetWhateverIsPushedNext)
{
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    Bytes bad = stored_bad_nlen();
    EXPECT_EQ(InflatePutBuffer(h, bad.data(), (int64_t)bad.size()), 1);
    Bytes good = zdeflate(text(100), 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(InflatePutBuffer(h, good.data(), (int64_t)good.size()), 1);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(InflateTerminate(h), 1);
    EXPECT_EQ(counter.live, 0);
}

TEST(InflateCalls, InitializeNeedsEveryCallback)
{
    counter = Counter();
    Sink sink;
    EXPECT_EQ(InflateInitialize(&sink, nullptr, counting_malloc, counting_free), nullptr);
    EXPECT_EQ(InflateInitialize(&sink, sink_put, nullptr, counting_free), nullptr);
    EXPECT_EQ(InflateInitialize(&sink, sink_put, counting_malloc, nullptr), nullptr);
    EXPECT_EQ(counter.requests, 0);
    counter.fail_at = 1;
    EXPECT_EQ(InflateInitialize(&sink, sink_put, counting_malloc, counting_free), nullptr);
    // A null AppState is handed through as it is.
    counter = Counter();
    void *h = InflateInitialize(nullptr, [](void *app, unsigned char *, int64_t) { return app ? 1 : 0; },
                                counting_malloc, counting_free);
    Bytes stream = zdeflate(text(10), 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 0);
    EXPECT_EQ(InflateTerminate(h), 0);
    EXPECT_EQ(counter.live, 0);
}

TEST(InflateCalls, NullForeignAndDamagedHandlesAreRefused)
{
    unsigned char byte = 0;
    EXPECT_EQ(InflatePutBuffer(nullptr, &byte, 1), 1);
    EXPECT_EQ(InflateTerminate(nullptr), 1);

    // A record of another kind: its first word is not the identity word.
    std::unique_ptr<InflateState> foreign(new InflateState());
    foreign->runtimetypeid2 = INFLATE_TYPEID;
    EXPECT_EQ(InflatePutBuffer(foreign.get(), &byte, 1), 1);
    EXPECT_EQ(InflateTerminate(foreign.get()), 1);

    // The words compare as 64-bit values: a difference above bit 31 counts.
    for (int word = 1; word <= 2; word++) {
        for (uint64_t damage : {(uint64_t)1, (uint64_t)1 << 40}) {
            SCOPED_TRACE(testing::Message() << "word " << word << " xor " << damage);
            counter = Counter();
            Sink sink;
            void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
            InflateState *is = static_cast<InflateState *>(h);
            uint64_t &id = word == 1 ? is->runtimetypeid1 : is->runtimetypeid2;
            id ^= damage;
            Bytes stream = zdeflate(text(100), 6, Z_DEFAULT_STRATEGY);
            EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 1);
            EXPECT_EQ(InflateTerminate(h), 1);
            EXPECT_EQ(counter.live, 1) << "a refused handle is not released";
            EXPECT_EQ(sink.calls, 0);
            id ^= damage;               // repaired, the handle works as before
            EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 0);
            EXPECT_EQ(InflateTerminate(h), 0);
            EXPECT_EQ(counter.live, 0);
        }
    }
}

TEST(InflateCalls, NegativeLengthOrMissingBufferIsRefused)
{
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    unsigned char byte = 0;
    EXPECT_EQ(InflatePutBuffer(h, &byte, -1), 1);
    EXPECT_EQ(InflatePutBuffer(h, nullptr, 5), 1);
    // Refused without harm: the handle still decodes.
    Bytes stream = zdeflate(text(100), 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 0);
    EXPECT_EQ(InflateTerminate(h), 0);
    EXPECT_EQ(counter.live, 0);
}

// ---- Dynamic header set-up, on the record directly ----

class DynamicSetup : public TableTest {
protected:
    // Puts the first n bytes of stream in the ring and takes the three
    // block-header bits.
    void load(const Bytes &stream, size_t n)
    {
        is->bb = 0;
        is->bk = 0;
        is->bp = 0;
        is->bs = 0;
        append(stream, 0, n);
        ASSERT_TRUE(inflate_need(is.get(), 3));
        inflate_drop(is.get(), 3);
    }
    void append(const Bytes &stream, size_t from, size_t to)
    {
        for (size_t j = from; j < to; j++)
            is->buffer[(is->bp + is->bs++) % INFLATE_BUFFER_SIZE] = stream[j];
    }
    void release()
    {
        huft_free(is.get(), is->tl);
        huft_free(is.get(), is->td);
    }
};

// Every slot of a code's tables, reached from the root through the pointer
// slots; the pointers themselves are left out, as they differ between builds.
std::vector<int> flatten(const huft *root, int width)
{
    std::vector<int> flat = {width};
    if (!root)
        return flat;
    std::vector<std::pair<const huft *, int>> todo = {{root, width}};
    for (size_t k = 0; k < todo.size(); k++) {
        const huft *t = todo[k].first;
        for (int j = 0; j < (1 << todo[k].second); j++) {
            flat.push_back(t[j].e);
            flat.push_back(t[j].b);
            if (huft_is_subtable(&t[j]))
                todo.push_back({t[j].v.t, t[j].e - HUFT_SUBTABLE});
            else
                flat.push_back(t[j].v.n);
        }
    }
    return flat;
}

TEST_F(DynamicSetup, HeaderCutAnywhereRollsBackThenReadsTheSameTables)
{
    const Bytes streams[] = {
        dynamic_short_end(3, 1),
        dynamic_full_size(0),
        zdeflate(text(4000, 71), 9, Z_DEFAULT_STRATEGY),
    };
    for (const Bytes &stream : streams) {
        load(stream, stream.size());
        ASSERT_EQ(inflate_dynamic_setup(is.get()), SetupResult::SOUND);
        size_t header_bytes = is->bp;
        std::vector<int> lit = flatten(is->tl, is->bl), dist = flatten(is->td, is->bd);
        release();
        for (size_t cut = 0; cut < header_bytes; cut++) {
            SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << header_bytes << " bytes");
            load(stream, std::max<size_t>(cut, 1));
            huft *tl = is->tl, *td = is->td;
            ulg bb = is->bb;
            unsigned bk = is->bk, bp = is->bp, bs = is->bs;
            if (cut > 0) {
                ASSERT_EQ(inflate_dynamic_setup(is.get()), SetupResult::NEED_INPUT);
                EXPECT_EQ(is->bb, bb);
                EXPECT_EQ(is->bk, bk);
                EXPECT_EQ(is->bp, bp);
                EXPECT_EQ(is->bs, bs);
                EXPECT_EQ(is->tl, tl);
                EXPECT_EQ(is->td, td);
                EXPECT_EQ(counter.live, 0);
            }
            append(stream, std::max<size_t>(cut, 1), stream.size());
            ASSERT_EQ(inflate_dynamic_setup(is.get()), SetupResult::SOUND);
            EXPECT_EQ(is->bp, header_bytes);
            EXPECT_EQ(flatten(is->tl, is->bl), lit);
            EXPECT_EQ(flatten(is->td, is->bd), dist);
            release();
        }
    }
}

TEST_F(DynamicSetup, ResultsAndRootWidths)
{
    std::vector<unsigned> over_cl(19, 0);
    over_cl[0] = over_cl[1] = over_cl[18] = 1;
    std::vector<unsigned> dist(30, 0);
    for (unsigned d = 0; d < 30; d++)
        dist[d] = d < 20 ? 6 : 7;
    struct Case {
        const char *what;
        Bytes stream;
        SetupResult result;
        int bl, bd;
    };
    const Case cases[] = {
        {"over-subscribed code-length code", dynamic_raw(257, 1, over_cl, 19, {}), SetupResult::BAD_LENGTHS, 0, 0},
        {"over-subscribed literal/length code",
         dynamic_lengths(lengths_of(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1}, false), SetupResult::BAD_LENGTHS, 0, 0},
        {"repeat past the declared lengths", dynamic_runs_to_end(10, 11), SetupResult::MALFORMED, 0, 0},
        {"run ending at the declared lengths, no distance code", dynamic_runs_to_end(11, 11), SetupResult::SOUND, 1, 0},
        {"end code of 1 bit caps the root", dynamic_short_end(0, 0), SetupResult::SOUND, 1, 0},
        {"distance 20 x 6 and 10 x 7 bits", dynamic_lengths(small_lit(), dist, false), SetupResult::SOUND, 3, 7},
        {"HLIT 31, HDIST 31", dynamic_full_size(0), SetupResult::SOUND, 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        load(c.stream, c.stream.size());
        is->tl = is->td = nullptr;
        ASSERT_EQ(inflate_dynamic_setup(is.get()), c.result);
        if (c.result == SetupResult::SOUND) {
            EXPECT_EQ(counter.live, chain_length(is->tl) + chain_length(is->td));
            EXPECT_EQ(is->bl, c.bl);
            EXPECT_EQ(is->bd, c.bd);
            release();
        } else {
            EXPECT_EQ(counter.live, 0);
            EXPECT_EQ(is->tl, nullptr);
            EXPECT_EQ(is->td, nullptr);
        }
    }
}

// A dynamic header decides from the widths its tables were built with
// whether the fast loop may run; on the same lengths that must be what the
// search of the built tables decides.
TEST_F(DynamicSetup, FastLoopAdmittedAsTheTablesBuiltDecide)
{
    std::mt19937 rng(2026);
    std::vector<unsigned> lit_symbols, dist_symbols;
    for (unsigned v = 0; v < 286; v++)
        lit_symbols.push_back(v);
    for (unsigned v = 0; v < 30; v++)
        dist_symbols.push_back(v);
    int ready = 0, refused = 0;
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::shuffle(lit_symbols.begin(), lit_symbols.end(), rng);
        std::vector<unsigned> some(lit_symbols.begin(), lit_symbols.begin() + 2 + rng() % 284);
        if (std::find(some.begin(), some.end(), 256u) == some.end())
            some.push_back(256);
        std::vector<unsigned> lit = random_code(rng, 286, some, 9 + rng() % 7);
        std::vector<unsigned> dist = random_code(rng, 30, dist_symbols, 5 + rng() % 11);
        Bytes stream = dynamic_lengths(lit, dist, false);
        load(stream, stream.size());
        is->tl = is->td = nullptr;
        ASSERT_EQ(inflate_dynamic_setup(is.get()), SetupResult::SOUND);
        const int from_header = is->fastready;
        inflate_fast_setup(is.get(), lit.data(), 286, dist.data(), 30);
        EXPECT_EQ(from_header, is->fastready);
        (from_header ? ready : refused)++;
        release();
    }
    EXPECT_GT(ready, 10);
    EXPECT_GT(refused, 10);
}

TEST_F(DynamicSetup, AllocationFailingAtAnyTableLeavesNothing)
{
    Bytes stream = zdeflate(text(4000, 73), 9, Z_DEFAULT_STRATEGY);
    for (long fail = 1;; fail++) {
        SCOPED_TRACE(testing::Message() << "request " << fail << " fails");
        counter = Counter();
        counter.fail_at = fail;
        load(stream, stream.size());
        SetupResult r = inflate_dynamic_setup(is.get());
        if (counter.requests < fail) {
            EXPECT_EQ(r, SetupResult::SOUND);
            EXPECT_GT(fail, 3);         // code-length, literal/length and distance tables
            release();
            break;
        }
        EXPECT_EQ(r, SetupResult::NO_MEMORY);
        EXPECT_EQ(counter.live, 0);
    }
}

}  // namespace
