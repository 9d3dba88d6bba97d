// inflate_calls_test.cpp: the decoder's call contract: empty pushes, bytes
// after the final block, refused output, an error that stays, missing
// callbacks, foreign and damaged handles, bad arguments.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "counting_alloc.h"
#include "deflate_writer.h"
#include "inflate_fixture.h"
#include <zlib.h>

#include <stdint.h>

#include <algorithm>
#include <memory>

namespace {

// ---- The call contract ----

TEST(InflateCalls, ZeroLengthPushOnFreshHandleCallsNothing)
{
    // The counter is shared by the tests, so each one resets it before its first allocation;
    // requests and live then count this test's handle alone.
    counter = Counter();
    Sink sink;
    void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
    ASSERT_NE(h, nullptr);
    // Creating the handle takes exactly one allocation, the record itself, with the window inside
    // it. The same count after the pushes shows that an empty push allocates nothing.
    EXPECT_EQ(counter.requests, 1);
    unsigned char none = 0;
    EXPECT_EQ(InflatePutBuffer(h, &none, 0), 0);
    // A null buffer is fine as long as the length is 0; with a positive length it is refused.
    EXPECT_EQ(InflatePutBuffer(h, nullptr, 0), 0);
    EXPECT_EQ(sink.calls, 0);
    EXPECT_EQ(counter.requests, 1);
    // Terminate returns 1 for a stream that has not ended as well as for an error, and frees the
    // record either way.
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
    // The push succeeded and the output is complete, yet terminate returns 1 because three bytes
    // of the final block's own push were left unread. The later-push case below returns 0.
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
    // A delivery holds at most 32768 bytes, so 150000 bytes need at least five, and even the
    // fourth, the last one refused here, comes before the end.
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
            // This moves on even when the push fails, so the push after the loop starts behind the
            // failed piece.
            at += k;
        }
        EXPECT_EQ(rc, 1);
        // The refused call is itself counted, so equality means that nothing was delivered after
        // it.
        EXPECT_EQ(sink.calls, fail_output);
        // The record accounts for one allocation; anything above that is what terminate must free
        // besides the record.
        EXPECT_GT(counter.live, 1) << "the block's tables should still be held";
        long requests = counter.requests;
        EXPECT_EQ(InflatePutBuffer(h, copy.data() + at, (int64_t)(copy.size() - at)), 1);
        // Even an empty push, which returns 0 on a sound handle, reports the kept error.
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
    // This stream is complete and valid by itself, so a result of 1 can only come from the error
    // the first push left.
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
    // No request was made, so the callbacks are checked before anything is allocated.
    EXPECT_EQ(counter.requests, 0);
    // Nothing has been requested since the reset, so request 1 is the record's own allocation; its
    // failure must give a null handle.
    counter.fail_at = 1;
    EXPECT_EQ(InflateInitialize(&sink, sink_put, counting_malloc, counting_free), nullptr);
    // A null AppState is handed through as it is.
    counter = Counter();
    // The callback refuses its bytes if app is not null, so a push result of 0 proves that null
    // arrived.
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
    // With the second word right, the first alone must cause the refusal. The unique_ptr still
    // owns this record, so terminate must not release it.
    foreign->runtimetypeid2 = INFLATE_TYPEID;
    EXPECT_EQ(InflatePutBuffer(foreign.get(), &byte, 1), 1);
    EXPECT_EQ(InflateTerminate(foreign.get()), 1);

    // The words compare as 64-bit values: a difference above bit 31 counts.
    for (int word = 1; word <= 2; word++) {
        // The second value flips bit 40 and leaves the low 32 bits equal, so a comparison cut to
        // 32 bits would accept the damaged word.
        for (uint64_t damage : {(uint64_t)1, (uint64_t)1 << 40}) {
            SCOPED_TRACE(testing::Message() << "word " << word << " xor " << damage);
            counter = Counter();
            Sink sink;
            void *h = InflateInitialize(&sink, sink_put, counting_malloc, counting_free);
            InflateState *is = static_cast<InflateState *>(h);
            // A reference into the live record, so that the same XOR can damage and later repair
            // it; it must not be used once terminate has freed the handle.
            uint64_t &id = word == 1 ? is->runtimetypeid1 : is->runtimetypeid2;
            id ^= damage;
            Bytes stream = zdeflate(text(100), 6, Z_DEFAULT_STRATEGY);
            EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 1);
            EXPECT_EQ(InflateTerminate(h), 1);
            EXPECT_EQ(counter.live, 1) << "a refused handle is not released";
            EXPECT_EQ(sink.calls, 0);
            id ^= damage;               // repaired, the handle works as before
            // The same stream is pushed again from its first byte, which works only if the refused
            // push took no input and set no lasting error.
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
    // Unlike a bad stream or refused output, a bad argument fails only its own call and is not
    // kept in the handle.
    EXPECT_EQ(InflatePutBuffer(h, &byte, -1), 1);
    EXPECT_EQ(InflatePutBuffer(h, nullptr, 5), 1);
    // Refused without harm: the handle still decodes.
    Bytes stream = zdeflate(text(100), 6, Z_DEFAULT_STRATEGY);
    EXPECT_EQ(InflatePutBuffer(h, stream.data(), (int64_t)stream.size()), 0);
    EXPECT_EQ(InflateTerminate(h), 0);
    EXPECT_EQ(counter.live, 0);
}

}  // namespace
