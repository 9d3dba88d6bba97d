// inflate_setup_test.cpp: the dynamic block set-up on the record directly:
// a header cut anywhere rolls back and then reads the same tables, the
// results and root widths of sound and faulty headers, the fast loop's
// admission, and allocation failing at any table.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "counting_alloc.h"
#include "deflate_writer.h"
#include "table_fixture.h"
#include <zlib.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// ---- Dynamic header set-up, on the record directly ----

class DynamicSetup : public TableTest {
protected:
    // Puts the first n bytes of stream in the ring and takes the three
    // block-header bits.
    void load(const Bytes &stream, size_t n)
    {
        // With these four fields at zero, append writes from buffer[0], and until the ring wraps
        // is->bp equals the number of stream bytes taken, which is how the cut test measures a
        // header.
        is->bb = 0;
        is->bk = 0;
        is->bp = 0;
        is->bs = 0;
        append(stream, 0, n);
        // Three bits need one byte, so n must be at least 1. A failed ASSERT here leaves load
        // only; the calling test goes on.
        ASSERT_TRUE(inflate_need(is.get(), 3));
        inflate_drop(is.get(), 3);
    }
    // Writes behind the bytes still waiting: bp is where reading stands and bs counts the bytes
    // from there, so their sum, wrapped at the ring's size, is the next free place. The waiting
    // bytes together must fit INFLATE_BUFFER_SIZE.
    void append(const Bytes &stream, size_t from, size_t to)
    {
        for (size_t j = from; j < to; j++)
            is->buffer[(is->bp + is->bs++) % INFLATE_BUFFER_SIZE] = stream[j];
    }
    // Leaves tl and td holding the old addresses, which may then be compared but not followed. A
    // test that expects null must clear them itself.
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
    // The root width comes first, so equal slots under different widths still compare unequal, and
    // a code without a table gives just its width.
    std::vector<int> flat = {width};
    if (!root)
        return flat;
    // A work list that grows while it is walked: each pointer slot queues its sub-table, whose
    // index width is e less HUFT_SUBTABLE. Indexing by k stays valid when push_back moves the
    // storage.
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
            // load has to take three bits, so cut 0 still loads one byte; it then skips the short
            // attempt and checks only the full read.
            load(stream, std::max<size_t>(cut, 1));
            // Taken after load, so a rollback must return to just behind the block-header bits,
            // not to the start of the stream. tl and td may be stale here and serve only as values
            // that must not change.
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
            // The rest lands behind the bytes given back, so the second attempt sees one unbroken
            // header only if the first restored its position exactly.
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
    // 20/64 + 10/128 is 50/128, well short of a full code: an incomplete distance code still
    // counts as sound, and its root is 7 bits wide.
    for (unsigned d = 0; d < 30; d++)
        dist[d] = d < 20 ? 6 : 7;
    struct Case {
        const char *what;
        Bytes stream;
        SetupResult result;
        // Compared for SOUND results only; the zeros in the other rows are never looked at.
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
        // The previous case's release leaves freed addresses here; cleared, they let the failure
        // branch show that no table was left behind.
        is->tl = is->td = nullptr;
        ASSERT_EQ(inflate_dynamic_setup(is.get()), c.result);
        if (c.result == SetupResult::SOUND) {
            // Only the two finished codes may still hold memory, so whatever else the set-up
            // allocated must have been given back.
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
        // A block needs its end code, so 256 joins whenever the random 2 to 285 symbols missed it.
        if (std::find(some.begin(), some.end(), 256u) == some.end())
            some.push_back(256);
        // The length limits are 9 to 15 bits here and 5 to 15 below. The lower ends matter: 512
        // leaves hold 286 symbols and 32 hold 30, whereas a smaller limit would keep random_code
        // looping forever.
        std::vector<unsigned> lit = random_code(rng, 286, some, 9 + rng() % 7);
        std::vector<unsigned> dist = random_code(rng, 30, dist_symbols, 5 + rng() % 11);
        Bytes stream = dynamic_lengths(lit, dist, false);
        load(stream, stream.size());
        is->tl = is->td = nullptr;
        ASSERT_EQ(inflate_dynamic_setup(is.get()), SetupResult::SOUND);
        // Saved first, because the next call overwrites fastready with the decision made from the
        // built tables.
        const int from_header = is->fastready;
        inflate_fast_setup(is.get(), lit.data(), 286, dist.data(), 30);
        EXPECT_EQ(from_header, is->fastready);
        (from_header ? ready : refused)++;
        release();
    }
    // Both answers must turn up often, or the comparison would prove little about one of them.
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
        // Fewer requests than fail means the failure was never reached, so this run had all its
        // memory and ends the loop.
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
