// inflate_fast_test.cpp: the fast loop against the per-symbol path. Two
// handles take the same pushes, one with the fast loop switched off, and
// must agree after every push: on random codes, zlib's streams, pushes
// that end near the loop's thresholds, matches and literal runs up to the
// window's end, errors in long blocks, and blocks kept off the fast loop.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "counting_alloc.h"
#include "deflate_writer.h"
#include "cpu_flags.h"
#include "inflate_fixture.h"
#include <zlib.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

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

// ---- Random dynamic blocks ----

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

// The kernel's flag list is an independent witness that the run-time check
// finds BMI1 and BMI2 where the CPU has them.
TEST(InflateFast, DetectionAgreesWithTheKernelsFlagList)
{
#if !defined(__x86_64__)
    EXPECT_FALSE(inflate_fast_variant_supported(FAST_BMI2));
#else
    std::set<std::string> flags = kernelcpuflags();
    if (flags.empty())
        GTEST_SKIP() << "no flag list in /proc/cpuinfo";
    bool bmi1 = flags.count("bmi1") > 0, bmi2 = flags.count("bmi2") > 0;
    EXPECT_EQ(inflate_fast_variant_supported(FAST_BMI2), bmi1 && bmi2);
#endif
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

}  // namespace
