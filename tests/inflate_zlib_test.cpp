// inflate_zlib_test.cpp: the decoder on streams that zlib writes, at every
// level and strategy, with flushes, cut anywhere, truncated, mutated, and
// with each allocation failing in turn. zlib is also the oracle: what it
// decodes to its end, the decoder must decode to the same bytes.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "counting_alloc.h"
#include "deflate_writer.h"
#include "inflate_fixture.h"
#include <zlib.h>

#include <algorithm>
#include <random>

namespace {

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

}  // namespace
