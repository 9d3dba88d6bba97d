// inflate.cpp: the decoder's state machine. InflatePutBuffer tops up the
// input ring, runs the handler of the current block state, and repeats until
// the input is used up; decoded bytes go into the window and out through the
// caller's callback. Tables and block headers are in inflate_tables.cpp.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <string.h>

namespace {

enum {                   // value of InflateState.state
    BLOCK_HEADER  = -1,  // between blocks; next bits are BFINAL and BTYPE
    STORED_LEN    =  0,  // stored block; LEN/NLEN not read yet
    STORED_COPY   = 10,  // stored block; storelength bytes to go
    FIXED_SETUP   =  1,  FIXED_CODES   = 11,  // tables not built / decoding
    DYNAMIC_SETUP =  2,  DYNAMIC_CODES = 12,  // header incomplete / decoding
};  // -1 -> 0 -> 10 -> -1;   -1 -> 1 -> 11 -> -1;   -1 -> 2 (-> 2) -> 12 -> -1

// Handler results. Running short of input is not a failure: the handler
// stops with the unit in progress rolled back, and a later push goes on.
enum { STEP_OK = 0, STEP_ERROR = 1 };

InflateState *inflate_handle(void *handle)
{
    InflateState *is = static_cast<InflateState *>(handle);
    // The closing word is read only when the opening one matches, so a short
    // record of another kind is not read past its first word.
    if (!is || is->runtimetypeid1 != INFLATE_TYPEID || is->runtimetypeid2 != INFLATE_TYPEID)
        return nullptr;
    return is;
}

// ---- Window ----

// Hands window[wf .. wp-1] to the caller; nothing when it is empty.
int deliver(InflateState *is)
{
    if (is->wf < is->wp) {
        if (is->putbuffer_ptr(is->AppState, is->window + is->wf, (int64_t)(is->wp - is->wf)) != 0)
            return STEP_ERROR;
    }
    is->wf = is->wp;
    return STEP_OK;
}

// Called whenever wp may have reached the window's end: delivers the rest of
// the window and starts it again from 0.
int wrap_window(InflateState *is)
{
    if (is->wp < INFLATE_WINDOW_SIZE)
        return STEP_OK;
    if (deliver(is) != STEP_OK)
        return STEP_ERROR;
    is->wp = 0;
    is->wf = 0;
    is->windowfull = 1;
    return STEP_OK;
}

int put_byte(InflateState *is, unsigned int byte)
{
    is->window[is->wp++] = (uch)byte;
    return wrap_window(is);
}

// Copies length bytes from distance bytes back. The copy is split where the
// source or the destination reaches the window's end; it runs forwards byte
// by byte, so a distance shorter than the length repeats the last bytes.
int copy_match(InflateState *is, unsigned int length, unsigned int distance)
{
    unsigned int d = is->wp - distance;
    while (length > 0) {
        d %= INFLATE_WINDOW_SIZE;
        unsigned int c = INFLATE_WINDOW_SIZE - (d > is->wp ? d : is->wp);
        if (c > length)
            c = length;
        for (unsigned int j = 0; j < c; j++)
            is->window[is->wp + j] = is->window[d + j];
        is->wp += c;
        d += c;
        length -= c;
        if (wrap_window(is) != STEP_OK)
            return STEP_ERROR;
    }
    return STEP_OK;
}

// ---- Block header and stored blocks ----

int inflate_block_header(InflateState *is)
{
    inflate_catch(is);
    if (!inflate_need(is, 3))
        return STEP_OK;
    unsigned int bfinal = (unsigned int)(is->bb & 1);
    unsigned int btype = (unsigned int)(is->bb >> 1) & 3;
    inflate_drop(is, 3);
    if (btype == 3)
        return STEP_ERROR;
    is->lastblock = (int)bfinal;
    is->state = (int)btype;
    return STEP_OK;
}

int inflate_stored_header(InflateState *is)
{
    inflate_catch(is);
    inflate_drop(is, is->bk % 8);     // LEN starts at a byte boundary
    if (!inflate_need(is, 16)) {
        inflate_rollback(is);
        return STEP_OK;
    }
    unsigned int len = (unsigned int)(is->bb & 0xffff);
    inflate_drop(is, 16);
    if (!inflate_need(is, 16)) {
        inflate_rollback(is);
        return STEP_OK;
    }
    unsigned int nlen = (unsigned int)(is->bb & 0xffff);
    inflate_drop(is, 16);
    if (len != (~nlen & 0xffff))
        return STEP_ERROR;
    is->storelength = len;
    is->state = STORED_COPY;
    return STEP_OK;
}

// Bytes copied so far are final; storelength counts what is left.
int inflate_stored_copy(InflateState *is)
{
    while (is->storelength > 0) {
        if (!inflate_need(is, 8))
            return STEP_OK;
        unsigned int byte = (unsigned int)(is->bb & 0xff);
        inflate_drop(is, 8);
        is->storelength--;
        if (put_byte(is, byte) != STEP_OK)
            return STEP_ERROR;
    }
    is->state = BLOCK_HEADER;
    return STEP_OK;
}

// ---- Compressed blocks ----

// One decoded symbol of a compressed block, before it touches the window.
struct Symbol {
    enum { SHORT, BAD, LITERAL, MATCH, END } kind;
    unsigned int length;              // the byte of a literal, or the match length
    unsigned int distance;
};

// The leaf for the next code in the table chain rooted at t (width w), its
// bits dropped; null when the input runs short first. An invalid slot (99)
// is returned as found, with its bits still in place.
const huft *decode_code(InflateState *is, const huft *t, int w)
{
    const huft *slot = inflate_lookup(is, t, w);
    while (slot && slot->e > 16) {
        if (slot->e == INFLATE_INVALID)
            return slot;
        inflate_drop(is, slot->b);
        slot = inflate_lookup(is, slot->v.t, slot->e - 16);
    }
    if (slot)
        inflate_drop(is, slot->b);
    return slot;
}

// Decodes one symbol with its extra bits and, for a length, its distance.
// Every bit of the symbol is gathered before anything is written, so when
// the input runs short the caller rolls back to the snapshot taken before
// the symbol and the window has nothing to take back. This is the path for
// every symbol; a faster loop for symbols far from the input's end may sit
// beside it, as long as it leaves the same state behind.
Symbol decode_symbol(InflateState *is)
{
    Symbol sym = {Symbol::SHORT, 0, 0};
    const huft *t = decode_code(is, is->tl, is->bl);
    if (!t)
        return sym;
    if (t->e == INFLATE_INVALID) {
        sym.kind = Symbol::BAD;
        return sym;
    }
    if (t->e == 16) {
        sym.kind = Symbol::LITERAL;
        sym.length = t->v.n & 0xff;
        return sym;
    }
    if (t->e == 15) {
        sym.kind = Symbol::END;
        return sym;
    }

    if (!inflate_need(is, t->e))
        return sym;
    sym.length = t->v.n + (unsigned int)(is->bb & mask_bits[t->e]);
    inflate_drop(is, t->e);

    // A block whose distance code is empty has no length symbols to use.
    if (!is->td) {
        sym.kind = Symbol::BAD;
        return sym;
    }
    t = decode_code(is, is->td, is->bd);
    if (!t)
        return sym;
    if (t->e > 13) {                  // 99, or anything no distance can carry
        sym.kind = Symbol::BAD;
        return sym;
    }
    if (!inflate_need(is, t->e))
        return sym;
    sym.distance = t->v.n + (unsigned int)(is->bb & mask_bits[t->e]);
    inflate_drop(is, t->e);
    sym.kind = Symbol::MATCH;
    return sym;
}

// ---- Fast loop ----
//
// Most symbols lie far from both the end of the buffered input and the end
// of the window, where the snapshot, the byte-wise bit reader and the
// byte-wise copy of the per-symbol path buy nothing. The fast loop decodes
// those with the bit reader in locals: a 64-bit buffer refilled by one
// 8-byte load per symbol (a symbol with its extra bits and distance takes at
// most 48 bits, and a refill leaves at least 56), one lookup in the fast
// tables for most codes, and matches copied in words. It runs while the ring
// holds 8 more unread bytes without wrapping and the window has room for the
// longest match before its end, so it never delivers output, never reads
// past the pushed input and never writes outside the window. Symbols it
// does not handle itself (the end of the block, an invalid code, a distance
// beyond the bytes produced so far) it leaves, unread, to the per-symbol
// path, which decides them as it always does; so do the last bytes of the
// input, the bytes across the ring's wrap and the last bytes of the window,
// where the window is delivered and the per-symbol path's rollback may be
// needed.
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

constexpr unsigned int MAX_MATCH = 258;
// A match copy may write this many bytes past its end, less one.
constexpr unsigned int FAST_SPILL = 32;
// Matches from further back go to the per-symbol path: their source may
// take in the bytes just ahead of wp that a copy has spilled over.
constexpr unsigned int FAST_FARTHEST = INFLATE_WINDOW_SIZE - FAST_SPILL;
// The last wp at which a symbol may start: the longest match and its spill
// stay inside the window.
constexpr unsigned int FAST_WP_LAST = INFLATE_WINDOW_SIZE - MAX_MATCH - FAST_SPILL;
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
// the match's end (FAST_SPILL); see inflate_fast_loop for why that is safe.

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
    } else if (Full && distance >= 16 && from + length + FAST_SPILL <= INFLATE_WINDOW_SIZE) {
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

inline bool fast_usable(const InflateState *is)
{
    if (!is->fastpath || !is->fastready || is->wp > FAST_WP_LAST)
        return false;
    unsigned int before_wrap = INFLATE_BUFFER_SIZE - is->bp % INFLATE_BUFFER_SIZE;
    return (is->bs < before_wrap ? is->bs : before_wrap) >= FAST_ENTER_INPUT;
}

Symbol decode_symbol(InflateState *is);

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

inline void save_chunk(uch *to, const uch *from)
{
    for (unsigned int j = 0; j < FAST_CHUNK; j += 16)
        copy16(to + j, from + j);
}

// Decodes what it can as described above; returns with the bit reader at
// the first symbol it left, as the per-symbol path would have it there.
//
// The bit count lives in the low 6 bits of bitsleft: entries are subtracted
// whole, and their upper bits only disturb the bits above. A refill adds
// whole bytes up to 56..63 bits; a literal takes at most 15, so up to three
// literals follow one refill, and the next entry is looked up as soon as
// the bits of the symbol before it are gone, ahead of the match copy.
//
// Match copies move whole words and so may spill up to 31 bytes past the
// match (FAST_SPILL). Past wp the window holds bytes of its previous round,
// which later matches may still reach: the spill only ever covers
// window[wp .. wp+31], whose bytes only a match from more than FAST_FARTHEST
// back would read (that one is left to the per-symbol path). Once the window
// has been filled (Full), the loop saves the old bytes of each 512-byte
// chunk of the window before it writes there, and on leaving puts those of
// window[wp .. wp+31] back. Before that, nothing past wp is ever read.
template <bool Full>
void inflate_fast_loop(InflateState *is)
{
    const uint32_t *const lit = is->fastlit;
    const uint32_t *const dist = is->fastdist;
    const ulg bb0 = is->bb;
    const unsigned int bk0 = is->bk, bp0 = is->bp, bs0 = is->bs;
    const unsigned int at = bp0 % INFLATE_BUFFER_SIZE;
    const unsigned int avail = bs0 < INFLATE_BUFFER_SIZE - at ? bs0 : INFLATE_BUFFER_SIZE - at;
    const uch *const base = is->buffer + at;
    const uch *const in_last = base + avail - 8;    // a refill reads 8 bytes
    uch *const window = is->window;
    constexpr uint32_t lit_mask = (1u << FAST_LIT_BITS) - 1;
    constexpr uint32_t dist_mask = (1u << FAST_DIST_BITS) - 1;

    const uch *in = base;
    uint64_t bitbuf = bb0;                            // bits above the count: 0 or the stream's next bits
    unsigned int bitsleft = bk0;
    unsigned int wp = is->wp;
    // Where the current and the previous iteration began.
    const uch *cur_in = nullptr, *prev_in = nullptr;
    unsigned int cur_left = 0, prev_left = 0;
    const uch *from_in, *to_in;
    unsigned int from_left, to_left;
    uint32_t e;

    // Full: the old bytes of chunks next_chunk - 2 and next_chunk - 1, in the
    // slot of their number's parity; wp stays below chunk next_chunk - 1, so
    // that an iteration writes into saved chunks only. wp_stop: the last wp
    // before the loop must leave or save a chunk.
    uch saved[Full ? 2 : 1][Full ? FAST_CHUNK : 1];
    unsigned int next_chunk = FAST_CHUNKS + 1;
    unsigned int wp_stop = FAST_WP_LAST;
    if (Full) {
        next_chunk = wp / FAST_CHUNK;
        for (int j = 0; j < 2; j++, next_chunk++)
            if (Full && next_chunk < FAST_CHUNKS)
                save_chunk(saved[next_chunk & 1], window + next_chunk * FAST_CHUNK);
        if ((next_chunk - 1) * FAST_CHUNK <= FAST_WP_LAST)
            wp_stop = (next_chunk - 1) * FAST_CHUNK - 1;
    }

    if (in > in_last || wp > wp_stop)
        goto leave_before;
#define FAST_REFILL()                                        \
    do {                                                     \
        bitbuf |= load_le64(in) << (bitsleft & 63);          \
        in += 7 - ((bitsleft >> 3) & 7);                     \
        bitsleft |= 56;                                      \
    } while (0)
#define FAST_MARK()          \
    do {                     \
        prev_in = cur_in;    \
        prev_left = cur_left; \
        cur_in = in;         \
        cur_left = bitsleft; \
    } while (0)
// Past wp_stop or the input: leave at the end of the input or the window,
// else save the next chunk.
#define FAST_PASSED_STOP()                                                                      \
    do {                                                                                        \
        if (!Full || in > in_last || wp > FAST_WP_LAST)                                         \
            goto leave_before;                                                                  \
        if (next_chunk < FAST_CHUNKS)                                                           \
            save_chunk(saved[next_chunk & 1], window + next_chunk * FAST_CHUNK);                \
        next_chunk++;                                                                           \
        wp_stop = (next_chunk - 1) * FAST_CHUNK <= FAST_WP_LAST ? (next_chunk - 1) * FAST_CHUNK - 1 \
                                                                : FAST_WP_LAST;                 \
    } while (0)
    FAST_REFILL();
    e = lit[bitbuf & lit_mask];
    for (;;) {
        // Refilled; e is the entry of the symbol that begins here.
        FAST_MARK();
        if (e & (FAST_SUBTABLE | FAST_EXIT)) {
            if (e & FAST_EXIT)
                goto leave_current;
            bitbuf >>= FAST_LIT_BITS;
            bitsleft -= FAST_LIT_BITS;
            e = lit[(e >> 16) + (bitbuf & ((1u << ((e >> 8) & 15)) - 1))];
            if (e & FAST_EXIT)
                goto leave_current;
        }
        uint64_t saved_bits = bitbuf;
        bitbuf >>= e & 63;
        bitsleft -= e;
        if (e & FAST_LITERAL) {
            window[wp++] = (uch)(e >> 16);
            e = lit[bitbuf & lit_mask];
            if (e & FAST_LITERAL) {
                bitbuf >>= e & 63;
                bitsleft -= e;
                window[wp++] = (uch)(e >> 16);
                e = lit[bitbuf & lit_mask];
                if (e & FAST_LITERAL) {
                    bitbuf >>= e & 63;
                    bitsleft -= e;
                    window[wp++] = (uch)(e >> 16);
                    e = lit[bitbuf & lit_mask];
                }
            }
            if (in > in_last || wp > wp_stop)
                FAST_PASSED_STOP();
            FAST_REFILL();
            continue;
        }
        unsigned int length =
            (e >> 16) + (unsigned int)((saved_bits & ((1ull << (e & 63)) - 1)) >> ((e >> 8) & 15));

        uint32_t d = dist[bitbuf & dist_mask];
        if (d & (FAST_SUBTABLE | FAST_EXIT)) {
            if (d & FAST_EXIT)
                goto leave_current;
            bitbuf >>= FAST_DIST_BITS;
            bitsleft -= FAST_DIST_BITS;
            d = dist[(d >> 16) + (bitbuf & ((1u << ((d >> 8) & 15)) - 1))];
            if (d & FAST_EXIT)
                goto leave_current;
        }
        saved_bits = bitbuf;
        bitbuf >>= d & 63;
        bitsleft -= d;
        unsigned int distance =
            (d >> 16) + (unsigned int)((saved_bits & ((1ull << (d & 63)) - 1)) >> ((d >> 8) & 15));
        // Before the window is full: a distance beyond the bytes produced so
        // far (an error). After: one from further back than the loop copies.
        if (distance > (Full ? FAST_FARTHEST : wp))
            goto leave_current;
        // The next symbol's entry is looked up before the copy, unless the
        // input ends here, and before the refill when the bits left cover
        // the root (a match takes at most 48 of the 56 a refill leaves, and
        // most far fewer), so that the refill stays off the lookup's path.
        const bool more = in <= in_last;
        if (more) {
            e = lit[bitbuf & lit_mask];
            const bool few = (bitsleft & 63) < FAST_LIT_BITS;
            FAST_REFILL();
            if (few)
                e = lit[bitbuf & lit_mask];
        }
        fast_copy<Full>(window, wp, length, distance);
        wp += length;
        if (!more || wp > wp_stop) {
            FAST_PASSED_STOP();
            if (!more)
                goto leave_before;
        }
    }
#undef FAST_REFILL
#undef FAST_MARK
#undef FAST_PASSED_STOP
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
    if (Full) {
        // Put back what spilled copies overwrote; chunks not saved yet were
        // not written.
        unsigned int end = wp + FAST_SPILL;
        if (end > next_chunk * FAST_CHUNK)
            end = next_chunk * FAST_CHUNK;
        if (end > INFLATE_WINDOW_SIZE)
            end = INFLATE_WINDOW_SIZE;
        for (unsigned int j = wp; Full && j < end; j++)
            window[j] = saved[(j / FAST_CHUNK) & 1][j % FAST_CHUNK];
    }
    is->wp = wp;
    if (from_in)                      // else nothing was decoded, nothing changed
        fast_hand_back(is, base, 8 * (int64_t)(from_in - base) - (from_left & 63),
                       8 * (int64_t)(to_in - base) - (to_left & 63), bb0, bk0, bp0, bs0);
}

void inflate_fast(InflateState *is)
{
    if (is->windowfull)
        inflate_fast_loop<true>(is);
    else
        inflate_fast_loop<false>(is);
}

// Decodes symbols until the end of the block or of the buffered input. At
// the end of the block its tables go, literal/length chain first.
int inflate_codes(InflateState *is)
{
    for (;;) {
        if (fast_usable(is)) {
            is->fastruns++;
            inflate_fast(is);
        }
        inflate_catch(is);
        Symbol sym = decode_symbol(is);
        switch (sym.kind) {
        case Symbol::SHORT:
            inflate_rollback(is);
            return STEP_OK;
        case Symbol::BAD:
            return STEP_ERROR;
        case Symbol::LITERAL:
            if (put_byte(is, sym.length) != STEP_OK)
                return STEP_ERROR;
            break;
        case Symbol::MATCH:
            // Before the window has been filled once, the stream has produced
            // exactly wp bytes; a distance beyond them names bytes that were
            // never decoded.
            if (!is->windowfull && sym.distance > is->wp)
                return STEP_ERROR;
            if (copy_match(is, sym.length, sym.distance) != STEP_OK)
                return STEP_ERROR;
            break;
        case Symbol::END:
            huft_free(is, is->tl);
            huft_free(is, is->td);
            is->tl = nullptr;
            is->td = nullptr;
            is->state = BLOCK_HEADER;
            return STEP_OK;
        }
    }
}

int inflate_setup(InflateState *is, int result, int decoding)
{
    if (result == INFLATE_NEED_INPUT)
        return STEP_OK;
    if (result != 0)
        return STEP_ERROR;
    is->state = decoding;
    return STEP_OK;
}

// The dispatch. A handler decodes as far as the buffered input allows and
// never fails for want of input: each unit that must be read whole (block
// header, LEN/NLEN pair, dynamic header, one symbol with its extra bits and
// distance) starts with a catch snapshot of the bit reader, and a need that
// finds the ring empty rolls back to it and ends the handler. The unit's
// bytes are still unread in the ring, and the next push reads it again from
// its first bit. Only what a finished unit produced is ever written to the
// window, so a rollback never takes output back.
int run_state(InflateState *is)
{
    switch (is->state) {
    case BLOCK_HEADER:  return inflate_block_header(is);
    case STORED_LEN:    return inflate_stored_header(is);
    case STORED_COPY:   return inflate_stored_copy(is);
    case FIXED_SETUP:   return inflate_setup(is, inflate_fixed_setup(is), FIXED_CODES);
    case DYNAMIC_SETUP: return inflate_setup(is, inflate_dynamic_setup(is), DYNAMIC_CODES);
    case FIXED_CODES:
    case DYNAMIC_CODES: return inflate_codes(is);
    default:            return STEP_ERROR;
    }
}

// Moves as much of the caller's input as the ring has room for, behind the
// unread bytes. Returns the number of bytes moved.
unsigned int fill_ring(InflateState *is, const unsigned char *in, int64_t avail)
{
    unsigned int room = INFLATE_BUFFER_SIZE - is->bs;
    unsigned int n = avail < (int64_t)room ? (unsigned int)avail : room;
    for (unsigned int j = 0; j < n;) {
        unsigned int at = (is->bp + is->bs) % INFLATE_BUFFER_SIZE;
        unsigned int run = INFLATE_BUFFER_SIZE - at;
        if (run > n - j)
            run = n - j;
        memcpy(is->buffer + at, in + j, run);
        is->bs += run;
        j += run;
    }
    return n;
}

}  // namespace

extern "C" {

void *InflateInitialize(void *AppState, InflatePutBufferCallback putbuffer_ptr,
                        InflateMallocCallback malloc_ptr, InflateFreeCallback free_ptr)
{
    if (!putbuffer_ptr || !malloc_ptr || !free_ptr)
        return nullptr;
    InflateState *is = static_cast<InflateState *>(malloc_ptr((int64_t)sizeof(InflateState)));
    if (!is)
        return nullptr;
    // The ring, the window, the catch snapshot and the block fields are all
    // written before they are read.
    is->runtimetypeid1 = INFLATE_TYPEID;
    is->runtimetypeid2 = INFLATE_TYPEID;
    is->errorencountered = 0;
    is->state = BLOCK_HEADER;
    is->tl = nullptr;
    is->td = nullptr;
    is->lastblock = 0;
    is->bb = 0;
    is->bk = 0;
    is->bp = 0;
    is->bs = 0;
    is->wp = 0;
    is->wf = 0;
    is->windowfull = 0;
    is->fastpath = 1;
    is->fastready = 0;
    is->fastfixed = 0;
    is->fastruns = 0;
    is->AppState = AppState;
    is->putbuffer_ptr = putbuffer_ptr;
    is->malloc_ptr = malloc_ptr;
    is->free_ptr = free_ptr;
    return is;
}

// Each pass tops up the ring and runs the current state's handler, which
// decodes as far as the buffered input allows. The passes go on while input
// is left to move or the handler moved to another state. A full ring always
// lets a handler progress, since every unit read whole is far smaller.
int InflatePutBuffer(void *handle, unsigned char *buffer, int64_t length)
{
    InflateState *is = inflate_handle(handle);
    if (!is || is->errorencountered || length < 0 || (!buffer && length > 0))
        return 1;
    int64_t moved = 0;
    for (;;) {
        // After the final block nothing more is read; bytes already in the
        // ring stay there unread and make InflateTerminate report them.
        if (is->state == BLOCK_HEADER && is->lastblock)
            break;
        moved += fill_ring(is, buffer + moved, length - moved);
        int before = is->state;
        unsigned int unread = is->bs;
        if (run_state(is) != STEP_OK) {
            is->errorencountered = 1;
            return 1;
        }
        if (is->state == before) {
            if (moved == length)
                break;
            // A full ring that the handler could not touch would drop the
            // caller's remaining input; no valid unit is that long.
            if (is->bs == unread) {
                is->errorencountered = 1;
                return 1;
            }
        }
    }
    if (deliver(is) != STEP_OK) {
        is->errorencountered = 1;
        return 1;
    }
    return 0;
}

int InflateTerminate(void *handle)
{
    InflateState *is = inflate_handle(handle);
    if (!is)
        return 1;
    int result = is->errorencountered || is->bs != 0 || is->state != BLOCK_HEADER || !is->lastblock;
    if (is->state == FIXED_CODES || is->state == DYNAMIC_CODES) {
        huft_free(is, is->tl);
        huft_free(is, is->td);
    }
    InflateFreeCallback release = is->free_ptr;
    release(is);
    return result;
}

}  // extern "C"
