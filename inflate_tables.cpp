// inflate_tables.cpp: the decoder's lower layer. Turns code lengths into
// multi-level lookup tables (huft_build, huft_free) and sets up the tables
// of a block: the fixed codes, or a dynamic header read from the input ring.
// The state machine in inflate.cpp calls the set-ups at a block's start and
// releases the tables at its end.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <string.h>

// Base lengths of length codes 257..285; 286 and 287 have none.
const ush cplens[31] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0};
// Extra bits of length codes 257..285; 286 and 287 are invalid.
const ush cplext[31] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, HUFT_INVALID, HUFT_INVALID};
// Base distances of distance codes 0..29; 30 and 31 have none.
const ush cpdist[32] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
    8193, 12289, 16385, 24577, 0, 0};
// Extra bits of distance codes 0..29; 30 and 31 are invalid. A dynamic
// header may declare 32 distance codes, so the last two can be reached.
const ush cpdext[32] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, HUFT_INVALID, HUFT_INVALID};
// Position i of a dynamic header's code-length lengths is symbol border[i].
const uint32_t border[19] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// mask_bits[n] keeps the low n bits.
const ush mask_bits[17] = {
    0x0000, 0x0001, 0x0003, 0x0007, 0x000f, 0x001f, 0x003f, 0x007f, 0x00ff,
    0x01ff, 0x03ff, 0x07ff, 0x0fff, 0x1fff, 0x3fff, 0x7fff, 0xffff};
const int lbits = 9;
const int dbits = 6;

namespace {

constexpr unsigned int BMAX = 16;     // longest code length huft_build takes
constexpr unsigned int N_MAX = 288;   // most values in one code
constexpr unsigned int FIXED_LITERALS = 288;
constexpr unsigned int FIXED_DISTANCES = 30;
constexpr unsigned int MAX_LENGTHS = 288 + 32;  // literal/length plus distance lengths
constexpr unsigned int CODE_LENGTH_CODES = 19;

// byte_reversed[b]: the bits of b in the opposite order.
struct ByteReversed {
    uch v[256];
    constexpr ByteReversed() : v()
    {
        for (unsigned int b = 0; b < 256; b++) {
            unsigned int r = 0;
            for (unsigned int j = 0; j < 8; j++)
                r |= ((b >> j) & 1) << (7 - j);
            v[b] = (uch)r;
        }
    }
};
constexpr ByteReversed byte_reversed;
static_assert(byte_reversed.v[1] == 0x80 && byte_reversed.v[0x0f] == 0xf0, "bit reversal");

// The len (at most 16) low bits of code in the opposite order: a canonical
// code, most significant bit first, as the stream delivers it. Two lookups
// instead of a loop whose length depends on the code.
inline unsigned int reversed_code(unsigned int code, unsigned int len)
{
    unsigned int left = (code << (16 - len)) & 0xffff;
    return ((unsigned int)byte_reversed.v[left & 0xff] << 8 | byte_reversed.v[left >> 8]);
}

// Allocates one table of 2^width slots behind its link slot and returns the
// address of slot 1, or null.
huft *table_alloc(InflateState *is, int width)
{
    int64_t slots = ((int64_t)1 << width) + 1;
    huft *q = static_cast<huft *>(is->malloc_ptr(slots * (int64_t)sizeof(huft)));
    if (!q)
        return nullptr;
    q->v.t = nullptr;
    return q + 1;
}

}  // namespace

void huft_free(InflateState *is, huft *t)
{
    while (t) {
        huft *block = t - 1;          // the allocation starts at the link slot
        t = block->v.t;
        is->free_ptr(block);
    }
}

namespace {

// Code lengths put in canonical code order (RFC 1951 3.2.2): the count of
// each length, and the values by length and by value within a length, those
// of length 0 first. Both kinds of table are built from one such order.
struct codeorder {
    unsigned int count[BMAX + 1];
    unsigned int value[N_MAX];
};

// False when there are more than N_MAX lengths or one is above BMAX.
// Neighbouring values mostly share a length, and a count or an offset
// bumped once per value would make each bump wait for the one before; the
// lengths are counted and placed in four parts, each through arrays of its
// own, so that four such chains run side by side. The last part also takes
// the values left over when n is not a multiple of four; parts come in
// value order, so every length keeps its values in value order.
bool order_codes(const unsigned int *b, unsigned int n, codeorder *o)
{
    if (n > N_MAX)
        return false;
    constexpr unsigned int PARTS = 4;
    constexpr unsigned int SLOTS = 32;  // a power of two above BMAX, for the mask
    uint16_t part[PARTS][SLOTS] = {};  // counts and slots are at most N_MAX: 16 bits, half the zeroing
    const unsigned int q = n / PARTS;
    const unsigned int *b1 = b + q, *b2 = b + 2 * q, *b3 = b + 3 * q;
    bool bad = false;
    for (unsigned int i = 0; i < q; i++) {
        bad |= (b[i] > BMAX) | (b1[i] > BMAX) | (b2[i] > BMAX) | (b3[i] > BMAX);
        part[0][b[i] & (SLOTS - 1)]++;
        part[1][b1[i] & (SLOTS - 1)]++;
        part[2][b2[i] & (SLOTS - 1)]++;
        part[3][b3[i] & (SLOTS - 1)]++;
    }
    for (unsigned int i = PARTS * q; i < n; i++) {
        bad |= b[i] > BMAX;
        part[3][b[i] & (SLOTS - 1)]++;
    }
    if (bad)
        return false;
    unsigned int sum = 0;             // part[j][l] becomes the next slot of length l in part j
    for (unsigned int l = 0; l <= BMAX; l++) {
        unsigned int count = 0;
        for (unsigned int j = 0; j < PARTS; j++) {
            unsigned int c = part[j][l];
            part[j][l] = sum + count;
            count += c;
        }
        o->count[l] = count;
        sum += count;
    }
    for (unsigned int i = 0; i < q; i++) {
        o->value[part[0][b[i]]++] = i;
        o->value[part[1][b1[i]]++] = q + i;
        o->value[part[2][b2[i]]++] = 2 * q + i;
        o->value[part[3][b3[i]]++] = 3 * q + i;
    }
    for (unsigned int i = PARTS * q; i < n; i++)
        o->value[part[3][b[i]]++] = i;
    return true;
}

// The root is built as the fast tables are: the codes of length k go into
// its first 2^k slots, one store each, and that part is copied to double it
// before the codes of length k + 1 go in; so a short code is replicated by
// a few large copies instead of one store per slot. Doubles the first
// *size slots of root until there are 2^k.
void grow_root(huft *root, unsigned int k, unsigned int *size)
{
    while (*size < (1u << k)) {
        memcpy(root + *size, root, *size * sizeof *root);
        *size *= 2;
    }
}

// ---- huft_build: one walk over the codes ----
//
// The codes are walked in canonical order, the current one kept
// bit-reversed, so that its low bits are the ones the stream delivers first
// and it can index a table directly. The tables open along the current code
// form a path of levels from the root (level 0) down: the table at a level
// handles the code bits above .. above + width - 1 of the codes under it,
// and a code longer than that goes on through a pointer slot into the
// level below. For each code the walk opens the tables it needs
// (open_tables), stores its leaf (place_leaf), steps to the next code and
// backs up over the tables that code no longer falls in.

// The code being built, as far as the tables' sizes depend on it.
struct CodeShape {
    unsigned int count[BMAX + 1];     // codes of each length, the dummies counted at the longest
    unsigned int longest;             // longest code length
    int width_limit;                  // the root width asked for, clamped: tables widen up to it
    unsigned int end_length;          // length of the end-of-block code; BMAX for a code without one
};

// The tables open along the current code.
struct TablePath {
    huft *table[BMAX];                // the table open at each level
    unsigned int prefix[BMAX];        // the code that opened each level's table, reversed: every
                                      // code under that table has the same bits above it
    int widths[BMAX + 1];             // index width of level h in widths[h + 1]; level -1 has 0
    int level;                        // the deepest open level; -1 before the root
    int above;                        // code bits the levels above that one handle
    huft **link;                      // where the next table is chained in
    unsigned int rootsize;            // root slots built so far (see grow_root)
    int widest;                       // the widest table opened below the root

    explicit TablePath(huft **root) : level(-1), above(0), link(root), rootsize(0), widest(0)
    {
        widths[0] = 0;
        prefix[0] = 0;
    }
    int &width(int h) { return widths[h + 1]; }
    // True when a code of length len ends in the deepest open table.
    bool fits(unsigned int len) { return (int)len <= above + width(level); }
};

// The unused patterns of the longest length once the codes of every length
// have taken theirs (a Kraft sum from the shortest length up), or -1 when
// the lengths ask for more patterns than there are.
int spare_patterns(const unsigned int *count, unsigned int shortest, unsigned int longest)
{
    int spare = 1 << shortest;
    for (unsigned int l = shortest; l < longest; l++, spare <<= 1) {
        spare -= (int)count[l];
        if (spare < 0)
            return -1;
    }
    spare -= (int)count[longest];
    return spare < 0 ? -1 : spare;
}

// The index width of a table opened at code bit `above` for a code of
// length len, the first of the `left` codes of that length still to place.
// The table starts as wide as that code and widens while the codes that
// follow would leave part of it empty, up to the width limit or the longest
// code. The width grows before it is tested against the limit, so a table
// that starts at the limit and is not filled by its own codes ends one bit
// wider.
//
// The table that holds the end-of-block code ends exactly at that code's
// length, so that decoding it never needs bits beyond it: the stream can
// then end at the byte that holds its last bit.
__attribute__((always_inline)) inline int table_width(const CodeShape &code, unsigned int len, unsigned int left, int above)
{
    int limit = (int)code.longest - above < code.width_limit ? (int)code.longest - above : code.width_limit;
    int bits = (int)len - above;
    unsigned int empty = 1u << bits;  // slots the codes placed so far leave empty
    if (empty > left) {
        empty -= left;
        while (++bits < limit) {
            empty <<= 1;
            if (empty <= code.count[above + bits])
                break;
            empty -= code.count[above + bits];
        }
    }
    if ((unsigned int)(above + bits) > code.end_length && (unsigned int)above < code.end_length)
        bits = (int)code.end_length - above;
    return bits;
}

// Opens tables, one level deeper each, until the current code (rev, of
// length len, the first of the `left` codes of that length still to place)
// fits in the deepest: each is chained in behind the last, and below the
// root a pointer slot in its parent leads to it. False when a table cannot
// be allocated; the tables of the code are then all released. The walk
// asks fits() before it calls this, so that a code that fits, as most do,
// costs the loop over the codes one comparison.
__attribute__((always_inline)) inline bool open_tables(InflateState *is, const CodeShape &code, TablePath &path,
                                                       unsigned int len, unsigned int left, unsigned int rev)
{
    while (!path.fits(len)) {
        path.above += path.width(path.level);
        int h = ++path.level;
        int bits = table_width(code, len, left, path.above);
        path.width(h) = bits;
        huft *q = table_alloc(is, bits);
        if (!q) {
            if (h > 0)
                huft_free(is, path.table[0]);
            return false;
        }
        *path.link = q;
        path.link = &q[-1].v.t;
        path.table[h] = q;
        if (h == 0) {
            // Patterns no code of this length takes belong to longer
            // codes; they are overwritten before the root is done.
            huft unset;
            unset.e = HUFT_INVALID;
            unset.b = 0;
            unset.v.t = nullptr;
            path.rootsize = 1u << len;
            for (unsigned int j = 0; j < path.rootsize; j++)
                q[j] = unset;
        } else {
            if (bits > path.widest)
                path.widest = bits;
            grow_root(path.table[0], (unsigned int)path.width(0), &path.rootsize);
            path.prefix[h] = rev;
            huft pointer;
            pointer.b = (uch)path.width(h - 1);
            pointer.e = (uch)(HUFT_SUBTABLE + bits);
            pointer.v.t = q;
            path.table[h - 1][(rev & ((1u << path.above) - 1)) >> (path.above - path.width(h - 1))] = pointer;
        }
    }
    return true;
}

// What the leaves of a code's values hold: a value below `simple` stands
// for itself (256 for the end of block); a value v from `simple` on stands
// for base[v - simple] with extra[v - simple] extra bits.
struct ValueKinds {
    unsigned int simple;
    const ush *base;
    const ush *extra;
};

// The leaf of value v, or of a dummy code when v is null; bits is the
// code's length below the levels above its table.
__attribute__((always_inline)) inline huft leaf_of(const ValueKinds &kinds, const unsigned int *v, unsigned int bits)
{
    huft leaf;
    leaf.b = (uch)bits;
    if (!v) {
        leaf.e = HUFT_INVALID;
        leaf.v.n = 0;
    } else if (*v < kinds.simple) {
        leaf.e = *v == 256 ? HUFT_END : HUFT_LITERAL;
        leaf.v.n = (ush)*v;
    } else {
        leaf.e = (uch)(kinds.extra[*v - kinds.simple] & 0xff);
        leaf.v.n = kinds.base[*v - kinds.simple];
    }
    return leaf;
}

// Stores the leaf of the current code (rev, of length len) in every slot of
// the deepest open table whose low len - above index bits match the code.
// In the root that is one store into the part built so far, which
// grow_root copies for the longer codes.
__attribute__((always_inline)) inline void place_leaf(TablePath &path, unsigned int len, unsigned int rev, huft leaf)
{
    if (path.level == 0) {
        grow_root(path.table[0], len, &path.rootsize);
        path.table[0][rev] = leaf;
        return;
    }
    huft *t = path.table[path.level];
    unsigned int step = 1u << (len - (unsigned int)path.above);
    for (unsigned int j = rev >> path.above; j < (1u << path.width(path.level)); j += step)
        t[j] = leaf;
}

// huft_build from the order of its lengths b[0 .. n-1]. Each table is sized
// to the codes under it (table_width), up to the requested root width.
// *below (when not null): the index width of the widest table it opened
// below the root, 0 for none.
int huft_build_ordered(InflateState *is, const codeorder &o, const unsigned int *b, unsigned int n,
                       unsigned int s, const ush *d, const ush *e, huft **t, int *m, int *below = nullptr)
{
    if (below)
        *below = 0;
    if (o.count[0] == n) {
        *t = nullptr;
        *m = 0;
        return HUFT_COMPLETE;
    }

    CodeShape code;
    memcpy(code.count, o.count, sizeof code.count);
    unsigned int shortest = 1;
    while (code.count[shortest] == 0)
        shortest++;
    code.longest = BMAX;
    while (code.count[code.longest] == 0)
        code.longest--;
    if (*m < (int)shortest)
        *m = (int)shortest;
    if (*m > (int)code.longest)
        *m = (int)code.longest;
    code.width_limit = *m;
    code.end_length = n > 256 ? b[256] : BMAX;

    // The patterns left at the longest length become dummy codes, decoded
    // as invalid.
    int spare = spare_patterns(code.count, shortest, code.longest);
    if (spare < 0)
        return HUFT_BAD_LENGTHS;
    code.count[code.longest] += (unsigned int)spare;

    const unsigned int *values = o.value + o.count[0];  // values in code order
    const unsigned int *real_end = o.value + n;         // values with a code end here; dummies follow
    const ValueKinds kinds = {s, d, e};

    TablePath path(t);
    unsigned int rev = 0;             // current code, bit-reversed
    unsigned int canonical = 0;       // the same code, most significant bit first
    for (unsigned int len = shortest; len <= code.longest; len++, canonical <<= 1) {
        for (unsigned int left = code.count[len]; left > 0; left--) {
            if (!path.fits(len) && !open_tables(is, code, path, len, left, rev))
                return HUFT_NO_MEMORY;
            const unsigned int *v = values < real_end ? values++ : nullptr;
            place_leaf(path, len, rev, leaf_of(kinds, v, len - (unsigned int)path.above));

            // Next code in reversed bit order (0 after the last): the next
            // canonical code, reversed. A longer code appends zeros, which
            // leaves the reversed code as it is.
            canonical++;
            rev = reversed_code(canonical, len);

            // Back up over the tables the next code is no longer under.
            while ((rev & ((1u << path.above) - 1)) != path.prefix[path.level]) {
                path.level--;
                path.above -= path.width(path.level);
            }
        }
    }

    // The root is whole here: a sub-table's opening completed it, or, with
    // none, the longest length is the root's width and its codes grew the
    // root to its full size.
    *m = path.width(0);
    if (below)
        *below = path.widest;
    return (spare != 0 && code.longest != 1) ? HUFT_INCOMPLETE : HUFT_COMPLETE;
}

// Makes the tables just built the current block's.
void use_tables(InflateState *is, huft *tl, huft *td, int bl, int bd)
{
    is->tl = tl;
    is->td = td;
    is->bl = bl;
    is->bd = bd;
}

// ---- Fast tables ----

constexpr unsigned int MAX_CODE = 15;  // longest code a DEFLATE header or the fixed code gives

// The fast entry of a literal/length value whose code has c bits at its level.
struct FastLitLeaf {
    uint32_t operator()(unsigned int v, unsigned int c) const;
};
uint32_t FastLitLeaf::operator()(unsigned int v, unsigned int c) const
{
    if (v < 256)
        return (uint32_t)v << FAST_VALUE_SHIFT | FAST_LITERAL | FAST_LIT_BITS << 8 | c;
    unsigned int i = v - 257;
    if (v == 256 || cplext[i] == HUFT_INVALID)  // end of block, or 286 / 287
        return FAST_EXIT;
    return (uint32_t)cplens[i] << FAST_VALUE_SHIFT | c << 16 | FAST_DIST_BITS << 8 | (c + cplext[i]);
}

struct FastDistLeaf {
    uint64_t operator()(unsigned int v, unsigned int c) const;
};
uint64_t FastDistLeaf::operator()(unsigned int v, unsigned int c) const
{
    if (cpdext[v] == HUFT_INVALID)              // 30 / 31
        return FAST_EXIT;
    return (uint64_t)cpdist[v] << FAST_VALUE_SHIFT | c << 16 | FAST_LIT_BITS << 8 | (c + cpdext[v]);
}

// Builds the fast table of the code in order o (lengths at most 15) into
// t[0 .. cap-1], root width rb. Codes are taken in canonical order
// (RFC 1951 3.2.2), kept bit-reversed so that they index the table in
// stream bit order. The root grows with the code length: codes of length l
// go into its first 2^l entries, which are then copied to double them
// before the codes of length l + 1 go in, so every store is sequential. The
// long codes that share their first rb bits come one after the other, and
// each such group gets one sub-table, sized as the remaining counts
// require. Patterns no code reaches (an incomplete code, or no code at all)
// leave the fast loop. False when the table would not fit. The lengths
// have passed huft_build, so the code is not over-subscribed; every store
// is bounded by the table all the same.
template <class Entry, class Leaf>
bool fast_build(const codeorder &o, unsigned int rb, Entry *t, unsigned int cap, Leaf leaf)
{
    unsigned int count[MAX_CODE + 1];
    memcpy(count, o.count, sizeof count);
    const unsigned int *sorted = o.value;
    count[0] = 0;

    uint32_t kraft = 0;
    for (unsigned int l = 1; l <= MAX_CODE; l++)
        kraft += count[l] << (MAX_CODE - l);
    const bool complete = kraft == 1u << MAX_CODE;
    const unsigned int root = 1u << rb;

    // The root, one length at a time: size is the part built so far. It
    // starts at the shortest length, with patterns no code takes yet.
    unsigned int first = 1;
    while (first < rb && count[first] == 0)
        first++;
    unsigned int size = 1u << first;
    for (unsigned int j = 0; j < size; j++)
        t[j] = FAST_EXIT;
    unsigned int k = o.count[0];      // next value in canonical order
    unsigned int code = 0;            // its code, most significant bit first
    for (unsigned int l = first; l <= rb; l++, code <<= 1) {
        if (l > first) {
            memcpy(t + size, t, size * sizeof *t);
            size *= 2;
        }
        for (unsigned int c = 0; c < count[l]; c++, k++, code++)
            t[reversed_code(code, l)] = leaf(sorted[k], l);  // l bits: inside the part built
    }

    unsigned int left[MAX_CODE + 1];  // codes of each length not placed yet
    for (unsigned int l = 0; l <= MAX_CODE; l++)
        left[l] = l > rb ? count[l] : 0;
    unsigned int next = root;         // first free entry behind the root
    unsigned int prefix = root;       // root pattern of the open sub-table; none yet
    unsigned int sub = 0, subbits = 0;
    for (unsigned int l = rb + 1; l <= MAX_CODE; l++, code <<= 1) {
        for (unsigned int c = 0; c < count[l]; c++, k++, code++) {
            unsigned int rev = reversed_code(code, l);
            if ((rev & (root - 1)) != prefix) {
                prefix = rev & (root - 1);
                subbits = l - rb;
                int room = 1 << subbits;
                while (rb + subbits < MAX_CODE) {
                    room -= (int)left[rb + subbits];
                    if (room <= 0)
                        break;
                    subbits++;
                    room <<= 1;
                }
                if (next + (1u << subbits) > cap)
                    return false;
                sub = next;
                next += 1u << subbits;
                t[prefix] = (Entry)(sub - root) << FAST_VALUE_SHIFT | FAST_SUBTABLE | subbits << 8 | rb;
                if (!complete)
                    for (unsigned int j = 0; j < (1u << subbits); j++)
                        t[sub + j] = FAST_EXIT;
            }
            Entry e = leaf(sorted[k], l - rb);
            for (unsigned int j = rev >> rb; j < (1u << subbits); j += 1u << (l - rb))
                t[sub + j] = e;
            left[l]--;
        }
    }
    return true;
}

// The widest table below the table t (index width w), at any depth; 0 when
// there is none. first is the first index whose slot may point to a table:
// below the root only the slots of codes longer than w can, and in
// canonical order those codes come last, so their first w bits are the last
// patterns, from the number the shorter codes take. Sub-tables are searched
// whole (first 0).
int widest_below(const huft *t, int w, unsigned int first)
{
    int widest = 0;
    for (unsigned int q = first; q < (1u << w); q++) {
        const huft *slot = &t[reversed_code(q, (unsigned int)w)];
        if (!huft_is_subtable(slot))
            continue;
        int sw = slot->e - HUFT_SUBTABLE;
        int below = widest_below(slot->v.t, sw, 0);
        if (below > sw)
            sw = below;
        if (sw > widest)
            widest = sw;
    }
    return widest;
}

// widest_below for the root t (width w) of the code with count[l] codes of
// length l.
int widest_below_root(const huft *t, int w, const unsigned int *count)
{
    unsigned int taken = 0;           // w-bit patterns of the codes no longer than w
    for (int l = 1; l <= w; l++)
        taken += count[l] << (w - l);
    return widest_below(t, w, taken);
}

// The fast loop hands back to the per-symbol path by decoding the last
// symbol it took once more, the per-symbol way (inflate.cpp explains why).
// That leaves the bit reader exactly where the per-symbol path would have
// it only if no earlier lookup of the per-symbol path reached further ahead
// than the root lookup of the symbol after it. A lookup of w bits in a table
// below the root, or of the distance root, reaches at most w - 1 bits past
// its symbol, and the next symbol's root lookup reaches bl bits past that
// symbol's start; so every such w must be at most bl + 1. The codes zlib
// and the fixed block make always qualify (bl 9 and tables of at most 10
// bits, or bl 7 and tables of 1 and 2 bits); blocks that do not stay on the
// per-symbol path. litbelow, distbelow: the widest table below each root
// (0 for none, and for no distance table).
void fast_setup_ordered(InflateState *is, const codeorder &lit, const codeorder &dist, int litbelow, int distbelow)
{
    is->fastready = 0;
    if (lit.count[BMAX] != 0 || dist.count[BMAX] != 0)  // no DEFLATE code is 16 bits long
        return;
    int reach = is->bl + 1;
    if (is->bd > reach || litbelow > reach || distbelow > reach)
        return;
    is->fastfixed = 0;
    if (!fast_build(lit, FAST_LIT_BITS, is->fastlit, FAST_LIT_SIZE, FastLitLeaf()) ||
        !fast_build(dist, FAST_DIST_BITS, is->fastdist, FAST_DIST_SIZE, FastDistLeaf()))
        return;
    is->fastready = 1;
}

}  // namespace

int huft_build(InflateState *is, const unsigned int *b, unsigned int n, unsigned int s,
               const ush *d, const ush *e, huft **t, int *m)
{
    codeorder o;
    if (!order_codes(b, n, &o))
        return HUFT_BAD_LENGTHS;
    return huft_build_ordered(is, o, b, n, s, d, e, t, m);
}

void inflate_fast_setup(InflateState *is, const unsigned int *lit, unsigned int nl, const unsigned int *dist,
                        unsigned int nd)
{
    codeorder lo, dorder;
    if (!order_codes(lit, nl, &lo) || !order_codes(dist, nd, &dorder)) {
        is->fastready = 0;
        return;
    }
    fast_setup_ordered(is, lo, dorder, widest_below_root(is->tl, is->bl, lo.count),
                       is->td ? widest_below_root(is->td, is->bd, dorder.count) : 0);
}

SetupResult inflate_fixed_setup(InflateState *is)
{
    unsigned int lengths[FIXED_LITERALS];
    unsigned int i = 0;
    for (; i < 144; i++)
        lengths[i] = 8;
    for (; i < 256; i++)
        lengths[i] = 9;
    for (; i < 280; i++)
        lengths[i] = 7;
    for (; i < FIXED_LITERALS; i++)
        lengths[i] = 8;
    huft *tl;
    int bl = 7;
    int r = huft_build(is, lengths, FIXED_LITERALS, 257, cplens, cplext, &tl, &bl);
    if (r != HUFT_COMPLETE)           // the fixed code is complete: only memory can fail
        return SetupResult::NO_MEMORY;

    // The fixed distance code has 30 values in 32 patterns: incomplete by
    // design, the two spare patterns decode as invalid.
    unsigned int dist[FIXED_DISTANCES];
    for (i = 0; i < FIXED_DISTANCES; i++)
        dist[i] = 5;
    huft *td;
    int bd = 5;
    r = huft_build(is, dist, FIXED_DISTANCES, 0, cpdist, cpdext, &td, &bd);
    if (r != HUFT_COMPLETE && r != HUFT_INCOMPLETE) {
        huft_free(is, tl);
        return SetupResult::NO_MEMORY;
    }
    use_tables(is, tl, td, bl, bd);
    // The fast tables of the fixed codes stay valid until a dynamic block
    // overwrites them.
    if (is->fastfixed) {
        is->fastready = 1;
    } else {
        inflate_fast_setup(is, lengths, FIXED_LITERALS, dist, FIXED_DISTANCES);
        is->fastfixed = is->fastready;
    }
    return SetupResult::SOUND;
}

namespace {

// The set-up result of a huft_build that made no usable table. Only the
// distance code may be incomplete; an incomplete literal/length or
// code-length code is malformed.
SetupResult refused(int built)
{
    switch (built) {
    case HUFT_INCOMPLETE:  return SetupResult::MALFORMED;
    case HUFT_BAD_LENGTHS: return SetupResult::BAD_LENGTHS;
    default:               return SetupResult::NO_MEMORY;
    }
}

// Reads the code lengths of the literal/length and distance codes with the
// code-length table cl (root width r) into ll[0 .. count-1]: SOUND,
// NEED_INPUT, or MALFORMED for a sequence DEFLATE does not allow. The
// caller owns cl.
SetupResult read_code_lengths_with(BitReader *is, const huft *cl, int r, unsigned int *ll, unsigned int count)
{
    unsigned int last = 0;            // a leading 16 repeats zeros
    unsigned int i = 0;
    while (i < count) {
        const huft *slot = inflate_lookup(is, cl, r);
        if (!slot)
            return SetupResult::NEED_INPUT;
        // The only other slot a code-length table can hold is the spare
        // pattern of a code made of one 1-bit code: it names no symbol.
        if (slot->e != HUFT_LITERAL)
            return SetupResult::MALFORMED;
        inflate_drop(is, slot->b);
        unsigned int sym = slot->v.n;
        if (sym < 16) {
            ll[i++] = last = sym;
            continue;
        }
        unsigned int bits = sym == 16 ? 2 : sym == 17 ? 3 : 7;
        unsigned int base = sym == 18 ? 11 : 3;
        if (!inflate_need(is, bits))
            return SetupResult::NEED_INPUT;
        unsigned int repeat = base + (unsigned int)(is->bb & mask_bits[bits]);
        inflate_drop(is, bits);
        if (sym != 16)
            last = 0;
        if (repeat > count - i)
            return SetupResult::MALFORMED;
        while (repeat-- > 0)
            ll[i++] = last;
    }
    return SetupResult::SOUND;
}

// The same with the record's bit reader, copied into locals for the loop:
// the stores into ll could otherwise be the reader's fields, for all the
// compiler knows, and each code would wait for them to be read back.
SetupResult read_code_lengths(InflateState *is, const huft *cl, int r, unsigned int *ll, unsigned int count)
{
    BitReader reader(is);
    SetupResult result = read_code_lengths_with(&reader, cl, r, ll, count);
    reader.store(is);
    return result;
}

// Reads the header fields up to the code lengths, builds the literal/length
// and distance tables and, on success only, makes them the block's (tl, td,
// bl, bd, and the fast tables from the same lengths). Same results as
// inflate_dynamic_setup; on anything but SOUND nothing is left allocated.
SetupResult read_dynamic_header(InflateState *is)
{
    if (!inflate_need(is, 5))
        return SetupResult::NEED_INPUT;
    unsigned int nl = 257 + (unsigned int)(is->bb & 0x1f);
    inflate_drop(is, 5);
    if (!inflate_need(is, 5))
        return SetupResult::NEED_INPUT;
    unsigned int nd = 1 + (unsigned int)(is->bb & 0x1f);
    inflate_drop(is, 5);
    if (!inflate_need(is, 4))
        return SetupResult::NEED_INPUT;
    unsigned int nb = 4 + (unsigned int)(is->bb & 0xf);
    inflate_drop(is, 4);

    // The code-length code's lengths start at 0; the others are all
    // written before they are read.
    unsigned int ll[MAX_LENGTHS];
    memset(ll, 0, CODE_LENGTH_CODES * sizeof *ll);
    for (unsigned int j = 0; j < nb; j++) {
        if (!inflate_need(is, 3))
            return SetupResult::NEED_INPUT;
        ll[border[j]] = (unsigned int)(is->bb & 7);
        inflate_drop(is, 3);
    }

    huft *cl;
    int r = 7;
    int built = huft_build(is, ll, CODE_LENGTH_CODES, CODE_LENGTH_CODES, nullptr, nullptr, &cl, &r);
    if (built == HUFT_INCOMPLETE)
        huft_free(is, cl);
    if (built != HUFT_COMPLETE)
        return refused(built);
    if (!cl)                          // no code-length symbol has a code
        return SetupResult::MALFORMED;

    SetupResult result = read_code_lengths(is, cl, r, ll, nl + nd);
    huft_free(is, cl);
    if (result != SetupResult::SOUND)
        return result;

    // The orders of the two codes serve their huft tables and then their
    // fast tables.
    codeorder lit, dist;
    huft *tl;
    int bl = lbits, litbelow, distbelow;
    built = order_codes(ll, nl, &lit) ? huft_build_ordered(is, lit, ll, nl, 257, cplens, cplext, &tl, &bl, &litbelow)
                                      : HUFT_BAD_LENGTHS;
    if (built == HUFT_INCOMPLETE)
        huft_free(is, tl);
    if (built != HUFT_COMPLETE)
        return refused(built);
    if (!tl)                          // a block needs at least its end code
        return SetupResult::MALFORMED;

    // An incomplete distance code is allowed; its spare patterns are invalid.
    huft *td;
    int bd = dbits;
    built = order_codes(ll + nl, nd, &dist)
                ? huft_build_ordered(is, dist, ll + nl, nd, 0, cpdist, cpdext, &td, &bd, &distbelow)
                : HUFT_BAD_LENGTHS;
    if (built != HUFT_COMPLETE && built != HUFT_INCOMPLETE) {
        huft_free(is, tl);
        return refused(built);
    }
    use_tables(is, tl, td, bl, bd);
    fast_setup_ordered(is, lit, dist, litbelow, distbelow);
    return SetupResult::SOUND;
}

}  // namespace

// The header is read whole or not at all: when the buffered input ends
// inside it, the bit reader goes back to the header's first bit and the
// engine calls again once more input has been pushed. A header is under 300
// bytes, so reading it again costs little.
SetupResult inflate_dynamic_setup(InflateState *is)
{
    inflate_catch(is);
    SetupResult result = read_dynamic_header(is);
    if (result == SetupResult::NEED_INPUT)
        inflate_rollback(is);
    return result;
}

