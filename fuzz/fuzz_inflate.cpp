// fuzz_inflate.cpp: the DEFLATE decoder against arbitrary input, and
// against zlib.
//
// The input is a raw DEFLATE stream followed by one plan byte that decides
// how the stream is cut into pushes. The stream is decoded three times: in
// one push; in pushes of sizes drawn from the plan (zero-length pushes
// included); and in one push with an allocator that fails one request.
// Whatever the cuts, the decoded bytes are the same, so every pair of runs
// must agree on a common prefix (an error cuts delivery short at a point
// that depends on the pushes) and, when neither failed, on all of it.
// Whenever zlib's raw inflate accepts the stream as one complete stream,
// our bytes must be zlib's and InflateTerminate must return 0.
#include <stdint.h>
#include <string.h>

#include <vector>

#include <zlib.h>

#include "fuzz_support.h"
#include "inflate.h"

namespace {

struct Run {
    std::vector<uint8_t> out;
    bool failed = false;     // some InflatePutBuffer returned 1
    int terminate = -1;      // InflateTerminate's result
    int64_t live = 0;        // allocations not yet released
    int64_t allocations = 0;
    int64_t failat = -1;     // the allocation that fails (1-based), or -1
};

Run *current;

int sink(void *app, unsigned char *buffer, int64_t length)
{
    Run *run = static_cast<Run *>(app);
    FUZZ_CHECK(run == current);
    FUZZ_CHECK(length >= 1 && length <= 32768);
    run->out.insert(run->out.end(), buffer, buffer + length);
    return 0;
}

void *counting_malloc(int64_t size)
{
    FUZZ_CHECK(size > 0);
    if (++current->allocations == current->failat)
        return nullptr;
    void *p = malloc((size_t)size);
    if (p != nullptr)
        current->live++;
    return p;
}

void counting_free(void *p)
{
    FUZZ_CHECK(p != nullptr);
    current->live--;
    free(p);
}

// Piece sizes of a plan: a small generator seeded from the plan byte and
// the stream's length. The low two bits choose the scale of the pieces.
struct Cutter {
    uint32_t x;
    unsigned scale;
    Cutter(uint8_t plan, size_t n) : x(((uint32_t)plan * 0x9E3779B9u) ^ (uint32_t)n ^ 0x5bd1e995u), scale(plan & 3)
    {
        if (x == 0)
            x = 1;
    }
    uint32_t next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    size_t piece()
    {
        static const size_t big[] = {0, 1, 2, 8191, 8192, 16383, 16384, 16385};
        switch (scale) {
        case 0: return 1;
        case 1: return next() % 8;
        case 2: return next() % 301;
        default: return big[next() % 8];
        }
    }
};

void decode(Run &run, const uint8_t *data, size_t n, Cutter *cutter)
{
    current = &run;
    void *is = InflateInitialize(&run, sink, counting_malloc, counting_free);
    if (is == nullptr) {
        FUZZ_CHECK(run.failat == 1);  // only the record itself can fail here
        run.failed = true;
        current = nullptr;
        return;
    }
    size_t at = 0;
    // Each cut is pushed even after a failure, which must then be refused.
    do {
        size_t len = cutter ? cutter->piece() : n;
        if (len > n - at)
            len = n - at;
        int r = InflatePutBuffer(is, const_cast<uint8_t *>(data) + at, (int64_t)len);
        FUZZ_CHECK(r == 0 || r == 1);
        if (run.failed)
            FUZZ_CHECK(r == 1);
        run.failed = run.failed || r == 1;
        at += len;
    } while (at < n);
    if (run.failed)
        FUZZ_CHECK(InflatePutBuffer(is, nullptr, 0) == 1);
    run.terminate = InflateTerminate(is);
    FUZZ_CHECK(run.terminate == 0 || run.terminate == 1);
    if (run.failed)
        FUZZ_CHECK(run.terminate == 1);
    FUZZ_CHECK(run.live == 0);
    current = nullptr;
}

bool common_prefix_agrees(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    return n == 0 || memcmp(a.data(), b.data(), n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t plan = data[size - 1];
    size_t n = size - 1;

    Run whole;
    decode(whole, data, n, nullptr);

    Run cut;
    Cutter cutter(plan, n);
    decode(cut, data, n, &cutter);
    FUZZ_CHECK(whole.failed == cut.failed);
    FUZZ_CHECK(common_prefix_agrees(whole.out, cut.out));
    if (!whole.failed)
        FUZZ_CHECK(whole.out == cut.out);

    Run starved;
    starved.failat = 1 + (plan >> 2) % 8;
    decode(starved, data, n, nullptr);
    FUZZ_CHECK(common_prefix_agrees(whole.out, starved.out));
    if (!starved.failed)
        FUZZ_CHECK(!whole.failed && whole.out == starved.out);

    // Where zlib decodes the input to the end of a final block, so must
    // we; when no byte was left over, the stream also ends sound.
    std::vector<uint8_t> zout;
    size_t left;
    if (fuzz_zlib_inflate(data, n, SIZE_MAX, &zout, &left) == Z_STREAM_END) {
        FUZZ_CHECK(!whole.failed);
        FUZZ_CHECK(whole.out == zout);
        if (left == 0) {
            FUZZ_CHECK(whole.terminate == 0);
            FUZZ_CHECK(cut.terminate == 0);
        }
    }
    return 0;
}
