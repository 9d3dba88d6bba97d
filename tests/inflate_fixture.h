// inflate_fixture.h: pushing a stream into the decoder, for the decoder's
// tests. A sink takes the deliveries and checks each one against the
// output callback's contract; decode pushes a stream whole, in 8192-byte
// pieces, a byte at a time or in random pieces, with the counting allocator
// (counting_alloc.h), and reports the results and what was left allocated.
#ifndef TVL_TESTS_INFLATE_FIXTURE_H
#define TVL_TESTS_INFLATE_FIXTURE_H

#include "inflate.h"

#include "counting_alloc.h"

#include <stdint.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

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

inline int sink_put(void *app, unsigned char *buffer, int64_t length)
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
inline constexpr Split kSplits[] = {WHOLE, PIECES_8192, BYTES, RANDOM};
inline const char *split_name(Split s)
{
    return s == WHOLE ? "whole" : s == PIECES_8192 ? "8192-byte pieces" : s == BYTES ? "one byte at a time"
                                                                                        : "random pieces";
}

inline std::vector<size_t> piece_sizes(size_t n, Split split, unsigned seed)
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

inline Outcome decode(const Bytes &stream, Split split = WHOLE, long fail_alloc = 0, long fail_output = 0,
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

#endif
