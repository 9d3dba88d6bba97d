// huft_test.cpp: decoding tables built from code lengths. The tables are
// checked by walking them the way the decoder does, with every code of a
// code sent through in stream bit order, and against the shapes that the
// decoder's push-driven design depends on (root widths, sub-table counts).
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <gtest/gtest.h>
#include "canonical_codes.h"
#include "counting_alloc.h"
#include "table_fixture.h"

#include <stdlib.h>

#include <memory>
#include <random>
#include <vector>

namespace {

class Huft : public TableTest {
protected:
    int build(const std::vector<unsigned> &lengths, unsigned s, huft **t, int *m)
    {
        const ush *d = s < lengths.size() ? (s == 257 ? cplens : cpdist) : nullptr;
        const ush *e = s < lengths.size() ? (s == 257 ? cplext : cpdext) : nullptr;
        return huft_build(is.get(), lengths.data(), (unsigned)lengths.size(), s, d, e, t, m);
    }
};

// Decodes the stream-order bits (first bit in bit 0) with the tables rooted
// at t of width w, as the decoder does: returns the leaf, and in *used the
// bits it accounts for.
const huft *walk(const huft *t, int w, uint32_t bits, int *used)
{
    *used = 0;
    const huft *slot = &t[bits & mask_bits[w]];
    while (huft_is_subtable(slot)) {
        *used += slot->b;
        bits >>= slot->b;
        w = slot->e - HUFT_SUBTABLE;
        slot = &slot->v.t[bits & mask_bits[w]];
    }
    *used += slot->b;
    return slot;
}

uint32_t reversed(unsigned code, unsigned length)
{
    uint32_t r = 0;
    for (unsigned j = 0; j < length; j++)
        r |= ((code >> j) & 1u) << (length - 1 - j);
    return r;
}

// Checks every bit pattern as long as the longest code: a pattern that
// starts with a value's code decodes to that value, with exactly the code's
// bits and the value's operation; a pattern that starts with no code (the
// spare patterns of an incomplete code) decodes as invalid.
void expect_decodes(const std::vector<unsigned> &lengths, unsigned s, const huft *t, int w)
{
    std::vector<unsigned> codes = canonical_codes(lengths);
    unsigned g = 0;
    for (unsigned l : lengths)
        g = l > g ? l : g;
    std::vector<int> owner(1u << g, -1);
    for (unsigned v = 0; v < lengths.size(); v++)
        if (lengths[v])
            for (uint32_t high = 0; high < (1u << (g - lengths[v])); high++)
                owner[reversed(codes[v], lengths[v]) | (high << lengths[v])] = (int)v;
    int failures = 0;
    for (uint32_t pattern = 0; pattern < owner.size() && failures < 5; pattern++) {
        SCOPED_TRACE(testing::Message() << "pattern " << pattern << " of " << g << " bits");
        int used;
        const huft *leaf = walk(t, w, pattern, &used);
        int v = owner[pattern];
        if (v < 0) {
            failures += leaf->e != HUFT_INVALID;
            EXPECT_EQ(leaf->e, HUFT_INVALID);
            continue;
        }
        unsigned wante = v < (int)s ? (v == 256 ? 15 : 16)
                         : (s == 257 ? cplext[v - s] : cpdext[v - s]) & 0xff;
        unsigned wantn = v < (int)s ? (unsigned)v : s == 257 ? cplens[v - s] : cpdist[v - s];
        bool ok = used == (int)lengths[v] && leaf->e == wante && leaf->v.n == wantn;
        failures += !ok;
        EXPECT_TRUE(ok) << "value " << v << " length " << lengths[v] << ": got e " << (int)leaf->e
                        << " n " << leaf->v.n << " after " << used << " bits";
    }
}

// A random complete set of code lengths for n values: start from one code of
// length 0 and split random codes in two until there are n.
std::vector<unsigned> random_complete_lengths(std::mt19937 &rng, unsigned n, unsigned maxlen)
{
    std::vector<unsigned> lengths(1, 0);
    while (lengths.size() < n) {
        size_t pick = rng() % lengths.size();
        if (lengths[pick] >= maxlen) {
            // find any splittable code
            pick = lengths.size();
            for (size_t j = 0; j < lengths.size(); j++)
                if (lengths[j] < maxlen) {
                    pick = j;
                    break;
                }
            if (pick == lengths.size())
                break;
        }
        lengths[pick]++;
        lengths.push_back(lengths[pick]);
    }
    std::shuffle(lengths.begin(), lengths.end(), rng);
    return lengths;
}

TEST_F(Huft, AllLengthsZeroGiveNoTableAndWidthZero)
{
    std::vector<unsigned> lengths(30, 0);
    huft *t = reinterpret_cast<huft *>(&counter);
    int m = 6;
    EXPECT_EQ(build(lengths, 0, &t, &m), HUFT_COMPLETE);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(counter.requests, 0);
    huft_free(is.get(), nullptr);     // releasing the empty chain is a no-op
}

TEST_F(Huft, SingleOneBitCodeIsCompleteAndItsSparePatternInvalid)
{
    std::vector<unsigned> lengths(19, 0);
    lengths[18] = 1;
    huft *t;
    int m = 7;
    EXPECT_EQ(build(lengths, 19, &t, &m), HUFT_COMPLETE);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(t[0].e, HUFT_LITERAL);
    EXPECT_EQ(t[0].b, 1);
    EXPECT_EQ(t[0].v.n, 18);
    EXPECT_EQ(t[1].e, HUFT_INVALID);
    EXPECT_EQ(t[1].b, 1);
    huft_free(is.get(), t);
}

TEST_F(Huft, TwoOneBitCodesAreComplete)
{
    std::vector<unsigned> lengths = {1, 0, 1};
    huft *t;
    int m = 7;
    EXPECT_EQ(build(lengths, 3, &t, &m), HUFT_COMPLETE);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(t[0].v.n, 0);
    EXPECT_EQ(t[1].v.n, 2);
    huft_free(is.get(), t);
}

TEST_F(Huft, OverSubscribedLengthsAllocateNothingAndLeaveResultUntouched)
{
    const std::vector<std::vector<unsigned>> cases = {
        {1, 1, 1},
        {2, 2, 2, 2, 3},
        {0, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    };
    for (const auto &lengths : cases) {
        huft *t = reinterpret_cast<huft *>(&counter);
        int m = 7;
        EXPECT_EQ(build(lengths, (unsigned)lengths.size(), &t, &m), HUFT_BAD_LENGTHS);
        EXPECT_EQ(t, reinterpret_cast<huft *>(&counter));
    }
    EXPECT_EQ(counter.requests, 0);
}

TEST_F(Huft, LengthsOutOfRangeAreRefused)
{
    std::vector<unsigned> lengths = {1, 17};
    huft *t;
    int m = 7;
    EXPECT_EQ(build(lengths, 2, &t, &m), HUFT_BAD_LENGTHS);
    EXPECT_EQ(counter.requests, 0);
}

TEST_F(Huft, FixedSetupHasRootWidthsSevenAndFive)
{
    ASSERT_EQ(inflate_fixed_setup(is.get()), SetupResult::SOUND);
    EXPECT_EQ(is->bl, 7);
    EXPECT_EQ(is->bd, 5);
    // The 8- and 9-bit literal/length codes sit under 104 small sub-tables;
    // the distance code needs none.
    EXPECT_EQ(chain_length(is->tl), 105);
    EXPECT_EQ(chain_length(is->td), 1);

    std::vector<unsigned> lit(288);
    for (unsigned v = 0; v < 288; v++)
        lit[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    expect_decodes(lit, 257, is->tl, is->bl);
    std::vector<unsigned> codes = canonical_codes(lit);
    for (unsigned v : {286u, 287u}) {
        int used;
        EXPECT_EQ(walk(is->tl, is->bl, reversed(codes[v], 8), &used)->e, HUFT_INVALID) << v;
    }
    // Distance codes 30 and 31 are the fixed code's two spare patterns.
    std::vector<unsigned> dist(30, 5);
    expect_decodes(dist, 0, is->td, is->bd);
    for (unsigned code : {30u, 31u}) {
        int used;
        EXPECT_EQ(walk(is->td, is->bd, reversed(code, 5), &used)->e, HUFT_INVALID) << code;
    }
    huft_free(is.get(), is->tl);
    huft_free(is.get(), is->td);
}

struct WidthCase {
    const char *what;
    std::vector<unsigned> lengths;    // value -> length
    unsigned s;
    int requested, root;
    int result;
};

std::vector<unsigned> spread(std::initializer_list<std::pair<unsigned, unsigned>> runs, unsigned n)
{
    // runs: (count, length) pairs assigned to consecutive values from 0.
    std::vector<unsigned> lengths(n, 0);
    unsigned v = 0;
    for (auto r : runs)
        for (unsigned j = 0; j < r.first; j++)
            lengths[v++] = r.second;
    return lengths;
}

std::vector<unsigned> with_end_code(std::vector<unsigned> lengths, unsigned eob)
{
    lengths[256] = eob;
    return lengths;
}

TEST_F(Huft, RootWidthFollowsShortestCodeAndEndOfBlockCode)
{
    const WidthCase cases[] = {
        // 14 literals and the end code of 4 bits, one of 5 and two of 6:
        // without the cut the widening would give a 6-bit root.
        {"end-of-block code of 4 bits caps the root", with_end_code(spread({{14, 4}, {1, 5}, {2, 6}}, 288), 4),
         257, 9, 4, HUFT_COMPLETE},
        // Every code 11 bits or longer: the root grows to the shortest code.
        {"requested width below the shortest code", with_end_code(spread({{200, 11}, {56, 12}}, 288), 11),
         257, 9, 11, HUFT_INCOMPLETE},
        {"distance code 20 x 6 and 10 x 7 bits", spread({{20, 6}, {10, 7}}, 30), 0, 6, 7, HUFT_INCOMPLETE},
        // One 1-bit code, then 30 of 6 and 4 of 7 bits: the root widens
        // from 1 bit while the longer codes fill it, and stops at 6.
        {"widening stops at the requested width", spread({{1, 1}, {30, 6}, {4, 7}}, 35), 35, 6, 6,
         HUFT_COMPLETE},
        {"requested width above the longest code", spread({{2, 2}, {4, 3}}, 30), 0, 6, 3, HUFT_COMPLETE},
        {"code-length code fits one table", spread({{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}, 19), 19, 7, 5,
         HUFT_COMPLETE},
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.what);
        huft *t;
        int m = c.requested;
        ASSERT_EQ(build(c.lengths, c.s, &t, &m), c.result);
        EXPECT_EQ(m, c.root);
        expect_decodes(c.lengths, c.s, t, m);
        huft_free(is.get(), t);
        EXPECT_EQ(counter.live, 0);
    }
}

// Every slot of the table t (index width w) and of the tables below it is
// set: it accounts for at least one bit, as each leaf, spare pattern and
// pointer does. A slot the build left unwritten would not.
void expect_every_slot_set(const huft *t, int w, int *failures)
{
    for (unsigned q = 0; q < (1u << w) && *failures < 5; q++) {
        if (t[q].b == 0) {
            ADD_FAILURE() << "slot " << q << " of a " << w << "-bit table is not set";
            ++*failures;
        } else if (huft_is_subtable(&t[q])) {
            expect_every_slot_set(t[q].v.t, t[q].e - HUFT_SUBTABLE, failures);
        }
    }
}

TEST_F(Huft, EveryCodeOfRandomCodesDecodesToItsValue)
{
    std::mt19937 rng(1951);
    for (int round = 0; round < 120; round++) {
        bool literal = round % 2 == 0;
        unsigned n = literal ? 257 + rng() % 32 : 1 + rng() % 30;
        std::vector<unsigned> lengths = random_complete_lengths(rng, n, round % 4 == 0 ? 15 : 12);
        // Drop a few codes now and then: incomplete codes must still decode
        // what they have.
        if (round % 3 == 0)
            for (int j = 0; j < 3; j++)
                lengths[rng() % n] = 0;
        SCOPED_TRACE(testing::Message() << "round " << round);
        huft *t;
        int m = literal ? lbits : dbits;
        int r = build(lengths, literal ? 257 : 0, &t, &m);
        ASSERT_LE(r, HUFT_INCOMPLETE);
        if (!t)
            continue;
        if (literal && lengths[256]) {
            EXPECT_LE(m, (int)lengths[256]) << "root wider than the end-of-block code";
        }
        expect_decodes(lengths, literal ? 257 : 0, t, m);
        int unset = 0;
        expect_every_slot_set(t, m, &unset);
        EXPECT_EQ(counter.live, chain_length(t));
        huft_free(is.get(), t);
        EXPECT_EQ(counter.live, 0);
    }
}

// ---- Fast tables ----

// The fast table entry for the stream-order bits, and in *used the code's
// bits it accounts for (below the extra bits).
template <class Entry>
Entry fast_walk(const Entry *t, unsigned rb, uint32_t bits, int *used)
{
    Entry e = t[bits & ((1u << rb) - 1)];
    *used = 0;
    if (e & FAST_SUBTABLE) {
        EXPECT_EQ(e & 0xff, rb) << "a pointer consumes the root's bits";
        *used = (int)rb;
        e = t[(1u << rb) + (e >> FAST_VALUE_SHIFT) + ((bits >> rb) & ((1u << ((e >> 8) & 0xff)) - 1))];
    }
    *used += e & FAST_LITERAL ? (int)(e & 0xff) : (int)((e >> 16) & 15);
    return e;
}

// Every 15-bit pattern must decode through the fast table to what the huft
// tables give: the same literal, or the same base and code bits with the
// extra bits counted in; the end code and every invalid pattern leave. A
// leaf names the width of the lookup after it: the distance root's after a
// length, the literal/length root's after a literal or a distance.
template <class Entry>
void expect_fast_matches_huft(const Entry *fast, unsigned rb, const huft *t, int w, bool literal)
{
    int failures = 0;
    for (uint32_t pattern = 0; pattern < (1u << 15) && failures < 5; pattern++) {
        int used, fused;
        const huft *leaf = walk(t, w, pattern, &used);
        Entry e = fast_walk(fast, rb, pattern, &fused);
        const unsigned next = (unsigned)(e >> 8) & 0xff;
        bool ok;
        if (leaf->e == HUFT_INVALID || leaf->e == HUFT_END) {
            ok = (e & FAST_EXIT) != 0;
        } else if (leaf->e == HUFT_LITERAL) {
            ok = literal && (e & FAST_LITERAL) && (e >> FAST_VALUE_SHIFT) == leaf->v.n && fused == used &&
                 next == FAST_LIT_BITS;
        } else {
            // The loop reads bits 16..21 as the code's bits: bits 20 and 21 clear.
            ok = !(e & (FAST_LITERAL | FAST_EXIT | FAST_SUBTABLE)) && (e >> FAST_VALUE_SHIFT) == leaf->v.n &&
                 fused == used && (e & 0xff) - ((e >> 16) & 15) == leaf->e &&
                 ((e >> 16) & 63) == ((e >> 16) & 15) && next == (literal ? FAST_DIST_BITS : FAST_LIT_BITS);
        }
        failures += !ok;
        EXPECT_TRUE(ok) << "pattern " << pattern << ": huft e " << (int)leaf->e << " n " << leaf->v.n << " after "
                        << used << " bits; fast entry " << std::hex << (uint64_t)e;
    }
}

TEST_F(Huft, FastTablesDecodeEveryPatternAsTheHuftTablesDo)
{
    ASSERT_EQ(inflate_fixed_setup(is.get()), SetupResult::SOUND);
    EXPECT_EQ(is->fastready, 1);
    EXPECT_EQ(is->fastfixed, 1);
    expect_fast_matches_huft(is->fastlit, FAST_LIT_BITS, is->tl, is->bl, true);
    expect_fast_matches_huft(is->fastdist, FAST_DIST_BITS, is->td, is->bd, false);
    huft_free(is.get(), is->tl);
    huft_free(is.get(), is->td);

    std::mt19937 rng(1952);
    int ready = 0;
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        unsigned nl = 257 + rng() % 32, nd = 1 + rng() % 32;
        std::vector<unsigned> lit = random_complete_lengths(rng, nl, 15);
        std::vector<unsigned> dist = random_complete_lengths(rng, nd, round % 2 ? 15 : 10);
        if (round % 3 == 0)           // an incomplete distance code
            dist[rng() % nd] = 0;
        huft *tl, *td;
        int bl = lbits, bd = dbits;
        ASSERT_EQ(build(lit, 257, &tl, &bl), HUFT_COMPLETE);
        ASSERT_LE(build(dist, 0, &td, &bd), HUFT_INCOMPLETE);
        is->tl = tl;
        is->td = td;
        is->bl = bl;
        is->bd = bd;
        is->fastfixed = 1;
        inflate_fast_setup(is.get(), lit.data(), nl, dist.data(), nd);
        if (is->fastready) {
            EXPECT_EQ(is->fastfixed, 0) << "the fixed codes are overwritten";
            ready++;
            expect_fast_matches_huft(is->fastlit, FAST_LIT_BITS, tl, bl, true);
            if (td)
                expect_fast_matches_huft(is->fastdist, FAST_DIST_BITS, td, bd, false);
        }
        huft_free(is.get(), tl);
        huft_free(is.get(), td);
    }
    EXPECT_GT(ready, 10);
}

TEST_F(Huft, AllocationFailureAtAnyTableReleasesEverything)
{
    std::vector<unsigned> lit(288);
    for (unsigned v = 0; v < 288; v++)
        lit[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    for (long fail = 1; fail <= 105; fail++) {
        SCOPED_TRACE(testing::Message() << "failing table " << fail);
        counter = Counter();
        counter.fail_at = fail;
        huft *t;
        int m = 7;
        EXPECT_EQ(build(lit, 257, &t, &m), HUFT_NO_MEMORY);
        EXPECT_EQ(counter.live, 0);
    }
    // Fixed set-up: failing in the distance table also gives back the
    // literal/length chain.
    for (long fail : {1L, 50L, 105L, 106L}) {
        counter = Counter();
        counter.fail_at = fail;
        EXPECT_EQ(inflate_fixed_setup(is.get()), SetupResult::NO_MEMORY) << fail;
        EXPECT_EQ(counter.live, 0) << fail;
    }
}

}  // namespace
