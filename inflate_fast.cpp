// inflate_fast.cpp: the decoder's fast loop. inflate_codes (inflate.cpp)
// calls inflate_fast before each symbol of a compressed block; the loop
// decodes the run of symbols that lie far from the ends of the input and of
// the window, and leaves the rest to the per-symbol path (decode_symbol).
// The fast tables it reads are built in inflate_tables.cpp.
//
// Most symbols lie far from both the end of the buffered input and the end
// of the window, where the snapshot, the byte-wise bit reader and the
// byte-wise copy of the per-symbol path buy nothing. The fast loop decodes
// those with the bit reader in locals: a 64-bit buffer refilled by one
// 8-byte load per symbol (a symbol with its extra bits and distance takes at
// most 48 bits, and a refill leaves at least 56), one lookup in the fast
// tables for most codes, and matches copied in words. It runs while the ring
// holds 8 more unread bytes without wrapping and each symbol, with its
// spill, fits before the window's end, so it never delivers output, never
// reads past the pushed input and never writes outside the window. Symbols
// it does not handle itself (the end of the block, an invalid code, a
// distance beyond the bytes produced so far) it leaves, unread, to the
// per-symbol path, which decides them as it always does; so do the last
// bytes of the input, the bytes across the ring's wrap and the symbol that
// would cross the window's end, where the window is delivered and the
// per-symbol path's rollback may be needed.
//
// Handing back must leave the bit reader exactly as the per-symbol path
// would: the same bit position, and the same bytes moved from the ring into
// bb (they decide, among other things, whether InflateTerminate finds bytes
// left unread). The per-symbol path moves a byte into bb when a lookup needs
// its bits, and a lookup may look further ahead than its code. So the fast
// loop remembers where its last two iterations (one to four symbols each)
// began. On leaving, it puts the bit reader at the start of the last
// iteration it finished, with only the bytes that hold bits before that
// point taken from the ring, and decodes that iteration's symbols once more
// with the per-symbol path, writing nothing. inflate_fast_setup admits only
// blocks whose tables make that enough: no lookup of an earlier symbol
// reaches further than the root lookup of the symbol after it. Bytes that
// were in bb when the loop began stay there, as the ring may have been
// refilled over them since.

// Entry conditions, checked by inflate_fast: the handle lets the fast loop
// run (fastpath), the fast tables hold the block's codes (fastready), wp is
// at most FAST_WP_LAST, and the ring holds at least FAST_ENTER_INPUT unread
// bytes before its wrap.
#define TVLLIB_INTERNAL
#include "inflate.h"
#include "cpu_features.h"

#include <string.h>

namespace {

constexpr unsigned int MAX_MATCH = 258;
// A match copy may write this many bytes past its end, less one.
constexpr unsigned int FAST_SPILL = 32;
// Matches from further back go to the per-symbol path: their source may
// take in the bytes just ahead of wp that a copy has spilled over.
constexpr unsigned int FAST_FARTHEST = INFLATE_WINDOW_SIZE - FAST_SPILL;
// The last wp at which the loop starts: the longest match and its spill
// stay inside the window.
constexpr unsigned int FAST_WP_LAST = INFLATE_WINDOW_SIZE - MAX_MATCH - FAST_SPILL;
// Once it runs, the last wp at which an iteration may begin: its literals
// (three at most) leave wp below the window's end, which only the
// per-symbol path reaches, as it delivers the window there. A match checks
// its own room, with its spill, before it is copied, so that the loop goes
// on up to the first symbol that does not fit before the window's end, and
// only that symbol and the few after it take the per-symbol path.
constexpr unsigned int FAST_WP_TAIL = INFLATE_WINDOW_SIZE - 4;
// The window's old bytes are saved ahead of the writes in chunks this size
// (more than one iteration ever writes past its start).
constexpr unsigned int FAST_CHUNK = 512;
constexpr unsigned int FAST_CHUNKS = INFLATE_WINDOW_SIZE / FAST_CHUNK;
// The loop starts only with this much unread input before the ring's wrap:
// leaving costs one symbol decoded twice, so a few symbols should be won.
constexpr unsigned int FAST_ENTER_INPUT = 32;

inline uint64_t load_le64(const uch *p)
{
    uint64_t v;
    memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void copy8(uch *d, const uch *s)
{
    uint64_t v;
    memcpy(&v, s, 8);
    memcpy(d, &v, 8);
}

inline void copy16(uch *d, const uch *s)
{
    uch v[16];
    memcpy(v, s, 16);
    memcpy(d, v, 16);
}

// The match copies below move whole words and may write up to 31 bytes past
// the match's end (FAST_SPILL); see "Window chunks" for why that is safe.

// s at least 16 bytes before d, or at least 32 after it: no word read takes
// a byte that a word written before it changed, unless that byte was final.
// Two words always, so that most matches (up to 32 bytes) take no branch.
inline void copy_spill16(uch *d, const uch *s, unsigned int n)
{
    copy16(d, s);
    copy16(d + 16, s + 16);
    for (unsigned int j = 32; j < n; j += 16)
        copy16(d + j, s + j);
}

// s 8 to 15 bytes before d: 8 bytes at a time, each word's source final
// before it is read.
inline void copy_spill8(uch *d, const uch *s, unsigned int n)
{
    copy8(d, s);
    copy8(d + 8, s + 8);
    for (unsigned int j = 16; j < n; j += 8)
        copy8(d + j, s + j);
}

// A distance of 1 to 7, shorter than a word: the bytes repeat with that
// period. The first 8 are copied byte by byte; that word is then stored at
// multiples of the period.
inline void copy_near(uch *d, unsigned int distance, unsigned int n)
{
    const uch *s = d - distance;
    for (unsigned int j = 0; j < 8; j++)
        d[j] = s[j];
    if (n <= 8)
        return;
    uint64_t pattern;
    memcpy(&pattern, d, 8);
    const unsigned int step = 8 / distance * distance;
    for (unsigned int j = step; j < n; j += step)
        memcpy(d + j, &pattern, 8);
}

// Copies a match of length bytes to window[wp ..]. The source starts at
// window[from], from the same round of the window (behind wp) or from the
// previous one (ahead of wp: at least FAST_SPILL bytes ahead, since the
// distance is at most FAST_FARTHEST). A source that runs up to the window's
// end, or a short distance at the window's start, is copied byte by byte,
// wrapping, and without spill.
// Before the window is full (Full false) every distance is at most wp.
template <bool Full>
inline void fast_copy(uch *window, unsigned int wp, unsigned int length, unsigned int distance)
{
    uch *d = window + wp;
    unsigned int from = (wp - distance) % INFLATE_WINDOW_SIZE;
    if (!Full && distance >= 16) {
        copy_spill16(d, d - distance, length);
    } else if (distance >= 16 && from + length + FAST_SPILL <= INFLATE_WINDOW_SIZE) {
        copy_spill16(d, window + from, length);
    } else if (distance <= wp) {
        if (distance >= 8)
            copy_spill8(d, d - distance, length);
        else
            copy_near(d, distance, length);
    } else {
        for (unsigned int j = 0; j < length; j++)
            d[j] = window[(from + j) % INFLATE_WINDOW_SIZE];
    }
}

// Puts the bit reader at bit from of the fast loop's input (counted from
// the ring position bp0 where the loop began; negative: inside the bb the
// loop began with), where a symbol the loop decoded begins, and decodes the
// symbols from there up to bit to once more, the per-symbol way, writing
// nothing.
void fast_hand_back(InflateState *is, const uch *base, int64_t from, int64_t to, ulg bb0, unsigned int bk0,
                    unsigned int bp0, unsigned int bs0)
{
    if (from >= 0) {
        unsigned int bytes = (unsigned int)((from + 7) / 8);
        is->bk = (unsigned int)(8 * (int64_t)bytes - from);
        is->bb = is->bk ? (ulg)(base[bytes - 1] >> (8 - is->bk)) : 0;
        is->bp = bp0 + bytes;
        is->bs = bs0 - bytes;
    } else {
        is->bk = (unsigned int)-from;
        is->bb = bb0 >> (bk0 - is->bk);
        is->bp = bp0;
        is->bs = bs0;
    }
    // Every symbol here was decoded whole by the fast loop; the test on the
    // kind only guards the loop.
    while (8 * (int64_t)(is->bp - bp0) - is->bk < to) {
        Symbol sym = decode_symbol(is);
        if (sym.kind != Symbol::LITERAL && sym.kind != Symbol::MATCH)
            break;
    }
}

// ---- Window chunks ----
//
// Match copies move whole words and so may spill up to 31 bytes past the
// match (FAST_SPILL). Past wp the window holds bytes of its previous round,
// which later matches may still reach: the spill only ever covers
// window[wp .. wp+31], whose bytes only a match from more than FAST_FARTHEST
// back would read (that one is left to the per-symbol path). Once the window
// has been filled, the loop saves the old bytes of each 512-byte chunk of
// the window before it writes there, and on leaving puts those of
// window[wp .. wp+31] back. Before that, nothing past wp is ever read.
struct WindowChunks {
    uch saved[2][FAST_CHUNK];         // chunk c in saved[c & 1]
    unsigned int next = 0;            // chunks next - 2 and next - 1 are saved

    void save_next(const uch *window)
    {
        if (next < FAST_CHUNKS)
            for (unsigned int j = 0; j < FAST_CHUNK; j += 16)
                copy16(saved[next & 1] + j, window + next * FAST_CHUNK + j);
        next++;
    }
    // The last wp before the loop must save the next chunk: wp stays below
    // chunk next - 1, so that an iteration writes into saved chunks only.
    unsigned int stop() const
    {
        unsigned int begin = (next - 1) * FAST_CHUNK;
        return begin <= FAST_WP_TAIL ? begin - 1 : FAST_WP_TAIL;
    }
    // Saves the chunk of wp and the one after it; returns stop().
    unsigned int start(const uch *window, unsigned int wp)
    {
        next = wp / FAST_CHUNK;
        save_next(window);
        save_next(window);
        return stop();
    }
    // Puts back what spilled copies past wp overwrote; chunks not saved yet
    // were not written.
    void restore(uch *window, unsigned int wp) const
    {
        unsigned int end = wp + FAST_SPILL;
        if (end > next * FAST_CHUNK)
            end = next * FAST_CHUNK;
        if (end > INFLATE_WINDOW_SIZE)
            end = INFLATE_WINDOW_SIZE;
        for (unsigned int j = wp; j < end; j++)
            window[j] = saved[(j / FAST_CHUNK) & 1][j % FAST_CHUNK];
    }
};

// ---- The loop's bit reader ----
//
// The bit reader lives in the loop's locals: bitbuf, the bits not yet
// consumed (bit 0 next), and bitsleft, whose low 6 bits count them. Entries
// are subtracted from bitsleft whole, and their upper bits only disturb the
// bits above. in points at the next input byte not yet in bitbuf. A refill
// adds whole bytes up to 56..63 bits; a literal takes at most 15, so up to
// three literals follow one refill. Each entry's successor is looked up as
// soon as the entry itself is loaded, from the bits it begins (see
// next_index), ahead of the literal's store or the match copy. cur_* and
// prev_* mark where the current and the previous iteration began.

// Tops bitbuf up with one 8-byte load; in advances by the whole bytes taken.
#define FAST_REFILL()                                   \
    do {                                                \
        bitbuf |= load_le64(in) << (bitsleft & 63);     \
        in += 7 - ((bitsleft >> 3) & 7);                \
        bitsleft |= 56;                                 \
    } while (0)

// Marks the start of an iteration.
#define FAST_MARK()           \
    do {                      \
        prev_in = cur_in;     \
        prev_left = cur_left; \
        cur_in = in;          \
        cur_left = bitsleft;  \
    } while (0)

// Past wp_stop or the end of the input: leave at the end of the input or
// the window, else save the next chunk and go on.
#define FAST_PASSED_STOP()                                        \
    do {                                                          \
        if (!Full || in > in_last || wp > FAST_WP_TAIL)           \
            goto leave_before;                                    \
        chunks.save_next(window);                                 \
        wp_stop = chunks.stop();                                  \
    } while (0)

// Marks a test that is almost always false, for the code layout.
#define FAST_RARELY(x) __builtin_expect(!!(x), 0)

// Consumes entry e's bits.
#define FAST_CONSUME(e)     \
    do {                    \
        bitbuf >>= (e) & 63; \
        bitsleft -= (e);    \
    } while (0)

// The index that entry e, just looked up in bits (the bit buffer before e
// is consumed), gives the lookup after it: the width-bit field that starts
// where e's bits end. Width is the next table's root width when the caller
// knows it, else 0 to take it from e (a sub-table pointer). With BMI, e's
// low 16 bits are the control word of one bextr; without, the shift is the
// one that consumes e, which the compiler shares.
template <bool Bmi2, unsigned Width>
__attribute__((always_inline)) inline uint64_t next_index(uint64_t e, uint64_t bits)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (Bmi2) {
        uint64_t index;
        __asm__("bextr %2, %1, %0" : "=r"(index) : "r"(bits), "r"(e));
        return index;
    }
#endif
    const unsigned int width = Width ? Width : (unsigned int)(e >> 8) & 0xff;
    return (bits >> (e & 63)) & ((1u << width) - 1);
}

// The entry that sub-table pointer p of table t leads to (its root has
// root entries, the sub-tables follow); p is consumed.
#define FAST_SUBTABLE_ENTRY(t, root, p, e)                                            \
    do {                                                                              \
        (e) = (t)[(root) + ((p) >> FAST_VALUE_SHIFT) + next_index<Bmi2, 0>((p), bitbuf)]; \
        FAST_CONSUME(p);                                                              \
    } while (0)

// The base in entry e plus its extra bits, which follow the code's bits in
// bits (the bit buffer before e was consumed). Written so that the compiler
// finds one bzhi for the mask (the low byte is the whole count) and one
// shrx for the shift (bits 20 and 21 of a length or distance entry are 0,
// so bits 16..21 are the code's bits, and a 6-bit count needs no mask).
template <bool Bmi2>
__attribute__((always_inline)) inline unsigned int entry_value(uint64_t e, uint64_t bits)
{
    uint64_t low;
#if defined(__x86_64__) && defined(__GNUC__)
    // The compilers do not always see the bzhi in the expression below, and
    // the intrinsic is not available where the library's baseline lacks BMI2.
    if constexpr (Bmi2)
        __asm__("bzhi %2, %1, %0" : "=r"(low) : "r"(bits), "r"(e));
    else
#endif
        low = bits & ((1ull << (e & 0xff)) - 1);
    return (unsigned int)(e >> FAST_VALUE_SHIFT) + (unsigned int)(low >> ((e >> 16) & 63));
}

// Decodes what it can as described above; returns with the bit reader at
// the first symbol it left, as the per-symbol path would have it there.
// Full: the window has been filled once (windowfull).
// Always inlined, so that each variant below compiles the whole loop for
// its own instruction set.
template <bool Full, bool Bmi2>
__attribute__((always_inline)) inline void inflate_fast_loop(InflateState *is)
{
    // The tables are read through is, not through pointers of their own:
    // the loop is short of registers, and one base serves both.
    const ulg bb0 = is->bb;
    const unsigned int bk0 = is->bk, bp0 = is->bp, bs0 = is->bs;
    const unsigned int at = bp0 % INFLATE_BUFFER_SIZE;
    const unsigned int avail = bs0 < INFLATE_BUFFER_SIZE - at ? bs0 : INFLATE_BUFFER_SIZE - at;
    const uch *const base = is->buffer + at;
    const uch *const in_last = base + avail - 8;    // a refill reads 8 bytes
    uch *const window = is->window;
    constexpr uint32_t lit_mask = (1u << FAST_LIT_BITS) - 1;
    constexpr unsigned int lit_root = 1u << FAST_LIT_BITS;
    constexpr unsigned int dist_root = 1u << FAST_DIST_BITS;

    const uch *in = base;
    uint64_t bitbuf = bb0;                            // bits above the count: 0 or the stream's next bits
    unsigned int bitsleft = bk0;
    unsigned int wp = is->wp;
    const uch *cur_in = nullptr, *prev_in = nullptr;
    unsigned int cur_left = 0, prev_left = 0;
    const uch *from_in, *to_in;
    unsigned int from_left, to_left;
    uint32_t e;

    WindowChunks chunks;
    unsigned int wp_stop = Full ? chunks.start(window, wp) : FAST_WP_TAIL;
    if (in > in_last || wp > wp_stop)
        goto leave_before;

    FAST_REFILL();
    e = is->fastlit[bitbuf & lit_mask];
    for (;;) {
        // Refilled; e is the entry of the symbol that begins here.
        FAST_MARK();
        if (FAST_RARELY(e & (FAST_SUBTABLE | FAST_EXIT))) {
            if (e & FAST_EXIT)
                goto leave_current;
            const uint32_t p = e;
            FAST_SUBTABLE_ENTRY(is->fastlit, lit_root, p, e);
            if (e & FAST_EXIT)
                goto leave_current;
        }
        // Each entry's successor is looked up from the bits before the
        // entry is consumed, so that the lookups follow one another as
        // closely as the tables allow.
        if (e & FAST_LITERAL) {
            uint32_t next = is->fastlit[next_index<Bmi2, FAST_LIT_BITS>(e, bitbuf)];
            FAST_CONSUME(e);
            window[wp++] = (uch)(e >> FAST_VALUE_SHIFT);
            e = next;
            if (e & FAST_LITERAL) {
                next = is->fastlit[next_index<Bmi2, FAST_LIT_BITS>(e, bitbuf)];
                FAST_CONSUME(e);
                window[wp++] = (uch)(e >> FAST_VALUE_SHIFT);
                e = next;
                if (e & FAST_LITERAL) {
                    next = is->fastlit[next_index<Bmi2, FAST_LIT_BITS>(e, bitbuf)];
                    FAST_CONSUME(e);
                    window[wp++] = (uch)(e >> FAST_VALUE_SHIFT);
                    e = next;
                }
            }
            if (FAST_RARELY(in > in_last || wp > wp_stop))
                FAST_PASSED_STOP();
            FAST_REFILL();
            continue;
        }
        uint64_t saved_bits = bitbuf;
        uint64_t d = is->fastdist[next_index<Bmi2, FAST_DIST_BITS>(e, bitbuf)];
        FAST_CONSUME(e);
        const unsigned int length = entry_value<Bmi2>(e, saved_bits);
        if (FAST_RARELY(d & (FAST_SUBTABLE | FAST_EXIT))) {
            if (d & FAST_EXIT)
                goto leave_current;
            const uint64_t p = d;
            FAST_SUBTABLE_ENTRY(is->fastdist, dist_root, p, d);
            if (d & FAST_EXIT)
                goto leave_current;
        }
        saved_bits = bitbuf;
        // The next symbol's entry is looked up before the copy, unless the
        // input ends here, and before the refill when the bits left cover
        // the root (a match takes at most 48 of the 56 a refill leaves, and
        // most far fewer), so that the refill stays off the lookup's path.
        const bool more = in <= in_last;
        if (more)
            e = is->fastlit[next_index<Bmi2, FAST_LIT_BITS>(d, bitbuf)];
        FAST_CONSUME(d);
        const unsigned int distance = entry_value<Bmi2>(d, saved_bits);
        // Before the window is full: a distance beyond the bytes produced so
        // far (an error). After: one from further back than the loop copies.
        // And a match that, with its spill, would not end inside the window.
        if (FAST_RARELY(distance > (Full ? FAST_FARTHEST : wp) || wp + length + FAST_SPILL > INFLATE_WINDOW_SIZE))
            goto leave_current;
        if (more) {
            const bool few = (bitsleft & 63) < FAST_LIT_BITS;
            FAST_REFILL();
            if (few)
                e = is->fastlit[bitbuf & lit_mask];
        }
        fast_copy<Full>(window, wp, length, distance);
        wp += length;
        if (FAST_RARELY(!more || wp > wp_stop)) {
            FAST_PASSED_STOP();
            if (!more)
                goto leave_before;
        }
    }

leave_before:
    // Stopped before a symbol: the last iteration began at cur.
    from_in = cur_in;
    from_left = cur_left;
    to_in = in;
    to_left = bitsleft;
    goto hand_back;
leave_current:
    // The symbol that begins the current iteration goes to the per-symbol
    // path; the iteration before it began at prev.
    from_in = prev_in;
    from_left = prev_left;
    to_in = cur_in;
    to_left = cur_left;
hand_back:
    if (Full)
        chunks.restore(window, wp);
    is->wp = wp;
    if (from_in)                      // else nothing was decoded, nothing changed
        fast_hand_back(is, base, 8 * (int64_t)(from_in - base) - (from_left & 63),
                       8 * (int64_t)(to_in - base) - (to_left & 63), bb0, bk0, bp0, bs0);
}

#undef FAST_REFILL
#undef FAST_MARK
#undef FAST_PASSED_STOP
#undef FAST_CONSUME
#undef FAST_RARELY
#undef FAST_SUBTABLE_ENTRY

// ---- Variants ----
//
// The loop as it is, for any CPU, and compiled once more for BMI1 and BMI2
// (shrx, bzhi: the loop's many shifts by a count in a register, and masks
// of a variable width, become one instruction each; bextr takes the next
// index in one). The variant keeps the name "bmi2". InflateInitialize picks the
// fastest the CPU runs, as the CRC dispatch does; the library itself is
// built for the baseline instruction set.
using FastLoop = void (*)(InflateState *);

void fast_portable_filling(InflateState *is) { inflate_fast_loop<false, false>(is); }
void fast_portable_full(InflateState *is) { inflate_fast_loop<true, false>(is); }

bool always() { return true; }

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("bmi,bmi2"))) void fast_bmi2_filling(InflateState *is) { inflate_fast_loop<false, true>(is); }
__attribute__((target("bmi,bmi2"))) void fast_bmi2_full(InflateState *is) { inflate_fast_loop<true, true>(is); }
bool cpu_has_bmi2() { return cpu_has(CPU_BMI | CPU_BMI2); }
#else
constexpr FastLoop fast_bmi2_filling = nullptr;
constexpr FastLoop fast_bmi2_full = nullptr;
bool cpu_has_bmi2() { return false; }
#endif

struct FastVariantEntry {
    const char *name;
    FastLoop filling, full;           // before and after the window was filled once
    bool (*supported)();              // the running CPU can execute them
};

// Indexed by FastVariant, slowest first.
constexpr FastVariantEntry fast_variants[FAST_VARIANT_COUNT] = {
    {"portable", fast_portable_filling, fast_portable_full, always},
    {"bmi2", fast_bmi2_filling, fast_bmi2_full, cpu_has_bmi2},
};

}  // namespace

const char *inflate_fast_variant_name(int variant)
{
    return variant >= 0 && variant < FAST_VARIANT_COUNT ? fast_variants[variant].name : "unknown";
}

bool inflate_fast_variant_supported(int variant)
{
    return variant >= 0 && variant < FAST_VARIANT_COUNT && fast_variants[variant].full != nullptr &&
           fast_variants[variant].supported();
}

int inflate_fast_dispatched_variant()
{
    for (int v = FAST_VARIANT_COUNT - 1; v > FAST_PORTABLE; --v)
        if (inflate_fast_variant_supported(v))
            return v;
    return FAST_PORTABLE;
}

void inflate_fast(InflateState *is)
{
    if (!is->fastpath || !is->fastready || is->wp > FAST_WP_LAST)
        return;
    unsigned int before_wrap = INFLATE_BUFFER_SIZE - is->bp % INFLATE_BUFFER_SIZE;
    if ((is->bs < before_wrap ? is->bs : before_wrap) < FAST_ENTER_INPUT)
        return;
    is->fastruns++;
    // fastvariant was checked when it was set; an unknown value runs the
    // portable loop.
    const FastVariantEntry &v =
        fast_variants[is->fastvariant > 0 && is->fastvariant < FAST_VARIANT_COUNT ? is->fastvariant : 0];
    (is->windowfull ? v.full : v.filling)(is);
}
