// inflate_stream_test.cpp: the decoder on streams built bit by bit: stored,
// fixed and dynamic blocks, malformed headers and invalid codes, codes
// shaped to end a stream in awkward places, and copies across the window's
// end. Each stream is pushed whole, in 8192-byte pieces, a byte at a time
// and in random pieces.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "deflate_writer.h"
#include "inflate_fixture.h"

#include <string>
#include <vector>

namespace {

// ---- Hand-built streams ----

struct HandCase {
    const char *what;
    Bytes stream;
    // A valid stream needs 0 from the pushes and from terminate; an invalid one needs 1 from both.
    bool valid;
    std::string output;               // for a valid stream
};

// Five bytes in all: three header bits padded to a byte, then LEN 0000 and NLEN ffff.
Bytes stored_len0()
{
    BitWriter w;
    w.stored(true, Bytes());
    return w.bytes;
}

Bytes block_type3()
{
    BitWriter w;
    w.block_header(true, 3);
    w.bits(0, 13);
    return w.bytes;
}

// The bits after the symbol matter: a stream that merely ran out would fail at terminate only,
// while these cases expect the push itself to fail.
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

// The fixed distance code is 5 bits wide, so 30 and 31 can be written although no distance belongs
// to them.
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

// The length may exceed the distance, in which case the copy reads bytes it has just written: "ab"
// with length 3 at distance 2 gives "ababa".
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
    // No padding follows the end code, so a decoder that insisted on bits beyond it would never
    // finish. The check keeps that premise true if the symbols change.
    EXPECT_EQ(w.nbits, 64u);
    return w.bytes;
}

// The stored block takes 64 bits and the fixed one 46, so the dynamic block starts at bit 110, and
// its three header bits straddle two bytes.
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

// A header whose last code-length symbol has a 1-bit code in a 7-bit
// code-length table, then a block of r 'a's with 1-bit codes: the header's
// last lookup looks 6 bits past its code, into the block and the padding.
Bytes dynamic_short_header_end(int r)
{
    // 1/2 + 1/4 + 1/8 + 1/16 + 1/32 + 1/64 + 2/128 is exactly 1, so the code is complete. Symbols
    // 2, 3 and 4 are never sent; their long codes are there to widen the table to 7 bits.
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
    // Each 'a' is one bit, so r shifts the stream's end bit by bit.
    for (int j = 0; j < r; j++)
        w.code(0, 1);                 // 'a'
    w.code(1, 1);                     // end of block
    return w.bytes;
}

std::vector<HandCase> hand_cases()
{
    std::vector<unsigned> zero_cl(19, 0);
    std::vector<unsigned> over_cl(19, 0);
    // Three 1-bit codes claim 3/2 of the code space.
    over_cl[0] = over_cl[1] = over_cl[18] = 1;
    std::vector<unsigned> incomplete_cl(19, 0);
    // 1/2 + 1/4 leaves a quarter of the patterns without a symbol.
    incomplete_cl[1] = 1;
    incomplete_cl[18] = 2;
    std::vector<unsigned> one_bit_cl(19, 0);
    // Symbol 18 gets the pattern 0, which leaves 1 unassigned.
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
             // A 16 repeats the previous length, and here there is none. The decoder is expected
             // to take it as 0 and accept the stream, so 6 + 91 zeros put the next length at index
             // 97, 'a'.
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

// decode makes a fresh handle and counter for each run and terminates the handle before it reads
// live, so one case cannot affect the next.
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
                // A block without data must not reach the sink at all, not even with a length of
                // 0.
                if (c.output.empty()) {
                    EXPECT_EQ(r.sink->calls, 0);
                }
            } else {
                // The push has to report the fault; decode stops there, and terminate must then
                // repeat the failure.
                EXPECT_EQ(r.put, 1);
                EXPECT_EQ(r.term, 1);
            }
        }
    }
}

// An 'f' is 6 bits, so changing fs alone reaches only four of the eight bit positions within a
// byte. One 3-bit 'b' shifts the end by an odd amount and brings in the other four.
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

// Eight values of r, one bit apart, put the end of the stream at every bit position of a byte.
// With r at 0 only the end code follows the header, and the output is empty.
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

// Output of exactly one window must arrive as a single chunk, with no empty delivery when the
// stream ends.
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
    // Starts 68 bytes before the window's end, so 190 of its 258 bytes land at the start again.
    fixed_match(w, 258, 1);
    // Output stands at 32958, so the source runs from 32658 to 32858: 110 bytes before the
    // window's end and 90 after it.
    fixed_match(w, 200, 300);
    fixed_symbol(w, 256);
    Bytes want = data;
    want.insert(want.end(), 258, data.back());
    for (int j = 0; j < 200; j++)
        want.push_back(want[want.size() - 300]);
    Outcome r = decode(w.bytes);
    EXPECT_EQ(r.term, 0);
    // 32700 + 258 + 200 is 33158 bytes, so 390 remain for the second delivery.
    EXPECT_EQ(r.sink->chunks, (std::vector<int64_t>{32768, (int64_t)want.size() - 32768}));
    EXPECT_TRUE(r.sink->out == want);
}

// With 40000 bytes out, the next byte goes to window offset 7232, and 32768 back is that same
// offset. The copy must therefore read the old byte there before anything replaces it.
TEST(InflateStreams, DistancesReachTheWholeWindowOnceItIsFull)
{
    Bytes data = random_bytes(40000, 57);
    BitWriter w;
    // One stored block is enough, since its 16-bit LEN reaches 65535.
    w.stored(false, data);
    w.block_header(true, 1);
    fixed_match(w, 10, 32768);
    fixed_symbol(w, 256);
    Bytes want = data;
    for (int j = 0; j < 10; j++)
        want.push_back(want[want.size() - 32768]);
    // The splits also change when the window is delivered, which must not affect what a distance
    // can reach.
    for (Split split : kSplits) {
        SCOPED_TRACE(split_name(split));
        Outcome r = decode(w.bytes, split);
        EXPECT_EQ(r.term, 0);
        EXPECT_TRUE(r.sink->out == want);
    }
}

// Pushed a byte at a time, the stored bytes have been delivered long before the match arrives, so
// the limit must rest on what was decoded, not on what still awaits delivery.
TEST(InflateStreams, DistanceBeyondOutputFailsEvenAfterEarlierPushes)
{
    // 100 bytes so far and no window wrap: distance 101 names a byte that
    // was never decoded.
    Bytes data = random_bytes(100, 59);
    // Both distances use the code with base 97 and differ only in their extra bits, 3 and 4, so
    // the check has to use the full distance.
    for (unsigned distance : {100u, 101u}) {
        BitWriter w;
        w.stored(false, data);
        w.block_header(true, 1);
        fixed_match(w, 3, distance);
        fixed_symbol(w, 256);
        Outcome r = decode(w.bytes, BYTES);
        // Distance 100 reaches the first byte of the output and must succeed; one further back
        // must fail.
        EXPECT_EQ(r.term, distance == 100 ? 0 : 1) << distance;
        EXPECT_EQ(r.live, 0);
    }
}

}  // namespace
