/* inflate.h: raw DEFLATE decoder that is pushed its input.
 * Push the compressed stream (RFC 1951 blocks, no zlib or gzip wrapper) in
 * pieces of any size. Each call decodes as far as the input allows and
 * passes the bytes to your output callback. They point into the decoder's
 * window, so copy them before the callback returns. The decoder never asks
 * for input and never blocks; what it needs to go on lives in its handle.
 * All memory comes from your callbacks, and InflateTerminate gives back
 * every block the decoder obtained. One thread per handle.
 *
 * Calling order: InflateInitialize once, InflatePutBuffer for consecutive
 * pieces of the stream, InflateTerminate once. */
#ifndef TVL_INFLATE_H
#define TVL_INFLATE_H

#include <stdint.h>

#include "tvllib_api.h"

TVLLIB_BEGIN_DECLS

/* Receives 1 to 32768 decoded bytes, in order, each byte exactly once;
 * the bytes are valid only during the call. Returns 0 to go on, anything
 * else to stop the decoder with an error. */
typedef int (*InflatePutBufferCallback)(void *AppState, unsigned char *buffer, int64_t length);
/* Returns size bytes of memory, or null. */
typedef void *(*InflateMallocCallback)(int64_t size);
/* Releases memory that the allocation callback returned. */
typedef void (*InflateFreeCallback)(void *buffer);

/* Returns a new decoder handle, or null when a callback is missing or the
 * state cannot be allocated. AppState (may be null) is handed back to
 * putbuffer_ptr unchanged. */
TVLLIB_API void *InflateInitialize(void *AppState, InflatePutBufferCallback putbuffer_ptr,
                                   InflateMallocCallback malloc_ptr, InflateFreeCallback free_ptr);

/* Decodes the length bytes at buffer, the next piece of the stream; length
 * 0 goes on with what the decoder already holds. 0: no error so far (the
 * stream may still be incomplete); all output the input allows has been
 * delivered. 1: error (malformed data, refused output, no memory for a
 * block's tables); every later call on this handle returns 1 as well. Also
 * 1, changing nothing, for a null or foreign handle, a negative length, or
 * a null buffer with a positive length. Bytes pushed after the end of the
 * final block are ignored. */
TVLLIB_API int InflatePutBuffer(void *InflateState, unsigned char *buffer, int64_t length);

/* Releases the decoder whatever its state. 0 when the final block ended and
 * every pushed byte was consumed; 1 otherwise (error, unfinished stream, or
 * bytes pushed in the same call as the end of the final block). The handle
 * is gone. A null or foreign handle: 1, nothing released. */
TVLLIB_API int InflateTerminate(void *InflateState);

TVLLIB_END_DECLS

#if defined(__cplusplus) && defined(TVLLIB_INTERNAL)
/* ---- Internal: the decoder's record, tables and bit reader ----
 * For the library's sources and its own tests only. */

typedef uint64_t ulg;
typedef uint16_t ush;
typedef uint8_t uch;

/* One slot of a decoding table. Its kind is in e:
 *   0..14          length or distance base in v.n, e extra bits follow
 *   HUFT_END       end of block
 *   HUFT_LITERAL   literal (or plain code-length symbol) in v.n
 *   HUFT_SUBTABLE + w (w 1..16)  pointer, in v.t, to a sub-table indexed
 *                  by w more bits
 *   HUFT_INVALID   a pattern no code of the table's code has
 * b is the number of bits this slot accounts for at its level: the code's
 * bits below the levels above it for a leaf, the parent's index width for a
 * pointer. Every table is one allocation of 2^width + 1 slots; slot 0 is a
 * link whose v.t points at slot 1 of the next table built for the same code
 * (null for the last), and every table pointer points at slot 1. */
struct huft {
    uch e;
    uch b;
    union {
        ush n;
        huft *t;
    } v;
};

constexpr uch HUFT_END = 15;
constexpr uch HUFT_LITERAL = 16;
constexpr uch HUFT_SUBTABLE = 16;     /* plus the sub-table's index width */
constexpr uch HUFT_INVALID = 99;      /* also the extra bits of the values no code may name */

inline bool huft_is_subtable(const huft *slot)
{
    return slot->e > HUFT_SUBTABLE && slot->e != HUFT_INVALID;
}

constexpr uint64_t INFLATE_TYPEID = 0xabcdabcdu;  /* both identity words of a live record */
/* The input ring only has to hold the largest unit that is read whole: a
 * dynamic block header is at most 2311 bits, under 300 bytes. */
constexpr unsigned int INFLATE_BUFFER_SIZE = 16384;
constexpr unsigned int INFLATE_WINDOW_SIZE = 32768;  /* the farthest a distance reaches */

/* Fast tables: the current block's codes once more, for the fast loop in
 * inflate_fast.cpp. One entry per pattern of the root's index bits, and one
 * level of sub-tables behind the root for longer codes (the longest code,
 * 15 bits, needs 4 more literal/length bits or 7 more distance bits). A
 * literal/length entry has 32 bits, a distance entry 64 (a base distance
 * takes 15 bits above the fields below):
 *   bits  0..7   bits the entry consumes: the code's bits at this level,
 *                plus the extra bits of a length or distance; for a
 *                sub-table pointer, the root's index width
 *   bits  8..15  index width of the lookup that comes next: the distance
 *                root's after a length, the literal/length root's after a
 *                literal or a distance; a pointer: its sub-table's width
 *   bits 16..19  the code's bits at this level (where a length's or a
 *                distance's extra bits start)
 *   bit  20      literal
 *   bit  21      sub-table pointer
 *   bit  22      leave the fast loop: end of block, or a pattern the block's
 *                code leaves invalid (the per-symbol path then decides)
 *   bits 23..    the literal, the base length or distance, or for a
 *                pointer the sub-table's offset behind the root
 * Bits 0..15 are the start and width of the next lookup's index in the bits
 * the entry begins: BMI's bextr takes them as its control word, so the
 * next index comes from one instruction on the entry just loaded. Bits 20
 * and 21 are 0 in a length or distance entry, so the fast loop takes bits
 * 16..21 as one 6-bit count. A table that would not fit (only incomplete
 * distance codes can come close) leaves the block to the per-symbol path. */
constexpr unsigned FAST_LIT_BITS = 11;
constexpr unsigned FAST_DIST_BITS = 8;
/* The sizes are the root plus the most sub-table entries any complete code
 * can need when each sub-table is sized as fast_build sizes it (wide enough
 * for the codes left under its root pattern). The maxima are those of an
 * exhaustive search over the numbers of codes of each length, the search of
 * zlib's examples/enough.c, which sizes its sub-tables the same way:
 *   "enough 288 11 15": 2^11 = 2048 root entries + 294 = 2342, for every
 *                       literal/length code of up to 288 values;
 *   "enough 32 8 15":   2^8 = 256 root entries + 146 = 402, for every
 *                       distance code of up to 32 values.
 * An incomplete code can need more; fast_build then gives up. */
constexpr unsigned FAST_LIT_SIZE = (1u << FAST_LIT_BITS) + 294;
constexpr unsigned FAST_DIST_SIZE = (1u << FAST_DIST_BITS) + 146;
static_assert(FAST_LIT_SIZE == 2342 && FAST_DIST_SIZE == 402, "enough 288 11 15, enough 32 8 15");
constexpr uint32_t FAST_LITERAL = 1u << 20;
constexpr uint32_t FAST_SUBTABLE = 1u << 21;
constexpr uint32_t FAST_EXIT = 1u << 22;
constexpr unsigned FAST_VALUE_SHIFT = 23;

/* Block states, the value of InflateState.state (an int):
 *   BLOCK_HEADER -> STORED_LEN -> STORED_COPY -> BLOCK_HEADER
 *   BLOCK_HEADER -> FIXED_SETUP -> FIXED_CODES -> BLOCK_HEADER
 *   BLOCK_HEADER -> DYNAMIC_SETUP (-> DYNAMIC_SETUP) -> DYNAMIC_CODES -> BLOCK_HEADER
 * The first state of each kind of block must equal its BTYPE (0 stored,
 * 1 fixed, 2 dynamic): the block header's handler stores BTYPE as the next
 * state. The state after it is that value plus 10. A state stays while the
 * input runs short, except FIXED_SETUP, which reads no input and so moves
 * on or fails at once; DYNAMIC_SETUP rolls back a header it could not read
 * whole, with nothing left allocated. */
enum BlockState {
    BLOCK_HEADER  = -1,           /* between blocks; next bits are BFINAL and BTYPE */
    STORED_LEN    =  0,           /* stored block; LEN/NLEN not read yet */
    STORED_COPY   = 10,           /* stored block; storelength bytes to go */
    FIXED_SETUP   =  1,           /* fixed codes; tables not built yet (the fast tables
                                   * may be kept from an earlier fixed block) */
    FIXED_CODES   = 11,           /* fixed codes; decoding symbols */
    DYNAMIC_SETUP =  2,           /* dynamic codes; header not read whole yet */
    DYNAMIC_CODES = 12,           /* dynamic codes; decoding symbols */
};

/* The decoder's whole state, one allocation; the handle is its address.
 * Fields up to runtimetypeid2 keep this order. */
struct InflateState {
    uint64_t runtimetypeid1;      /* INFLATE_TYPEID */
    int errorencountered;         /* 1 from the first error on, for good */
    int state;                    /* a BlockState */

    /* Current block's tables; owned only while state is FIXED_CODES or
     * DYNAMIC_CODES. */
    huft *tl;                     /* literal/length root */
    huft *td;                     /* distance root; null when no distance has a code */
    int bl;                       /* index width of tl */
    int bd;                       /* index width of td */
    unsigned int storelength;     /* stored block: bytes still to copy */
    int lastblock;                /* 1 once the final block's header is read */

    /* Bit reader: the next unread bit of the stream is bit 0 of bb; bits
     * of bb above bk are always 0. */
    ulg bb;
    unsigned int bk;              /* valid bits in bb */
    /* Input ring: the unread bytes are buffer[(bp + j) % 16384] for j in
     * 0..bs-1; new input is only written behind them. bp is a running count
     * (2^32 is a multiple of the ring size, so wrapping keeps the index). */
    unsigned int bp;
    unsigned int bs;              /* unread bytes, at most 16384 */
    uch buffer[INFLATE_BUFFER_SIZE];

    /* Catch snapshot of the bit reader, taken where a unit that must be
     * read whole begins; rolling back to it makes that unit's bytes unread
     * again (they are still in the ring, which never overwrites them). */
    ulg catch_bb;
    unsigned int catch_bk;
    unsigned int catch_bp;
    unsigned int catch_bs;

    /* Window: the last 32768 decoded bytes, written circularly. The bytes
     * window[wf .. wp-1] are decoded but not yet delivered; wf <= wp, and
     * wp < 32768 between steps (it reaches 32768 only to be flushed). */
    unsigned int wp;
    unsigned int wf;
    uch window[INFLATE_WINDOW_SIZE];

    /* The caller's side. */
    void *AppState;               /* first argument of putbuffer_ptr */
    InflatePutBufferCallback putbuffer_ptr;
    InflateMallocCallback malloc_ptr;
    InflateFreeCallback free_ptr;

    /* 1 once the window has been filled and flushed: from then on every
     * distance up to 32768 has decoded bytes behind it. Before that the
     * stream has produced exactly wp bytes, and a distance beyond wp would
     * reach bytes that were never written. */
    int windowfull;

    /* Fast decoding. The fast loop takes over from the per-symbol path
     * while the input and the window leave room for whole symbols; it
     * decodes with the fast tables, which the block set-ups fill from the
     * same code lengths as tl and td. They live in the record, so a block
     * allocates nothing more than its huft tables. */
    int fastpath;                 /* 1 (InflateInitialize): the fast loop may run; 0: never */
    int fastready;                /* 1: the fast tables hold the current block's codes */
    int fastfixed;                /* 1: they hold the fixed codes (reused by the next fixed block) */
    unsigned int fastruns;        /* times the fast loop ran: lets tests see that it did */
    int fastvariant;              /* a FastVariant the CPU supports (InflateInitialize: the fastest) */
    uint32_t fastlit[FAST_LIT_SIZE];
    uint64_t fastdist[FAST_DIST_SIZE];

    uint64_t runtimetypeid2;      /* INFLATE_TYPEID; closes the record */
};

/* Results of huft_build. */
enum {
    HUFT_COMPLETE = 0,            /* every bit pattern has a value */
    HUFT_INCOMPLETE = 1,          /* tables built; unassigned patterns are HUFT_INVALID */
    HUFT_BAD_LENGTHS = 2,         /* over-subscribed; nothing allocated */
    HUFT_NO_MEMORY = 3            /* everything this call allocated released */
};

/* Results of the block set-ups. A type of its own, so that no set-up result
 * is taken for a huft_build result with the same number. */
enum class SetupResult {
    SOUND,                        /* the block's tables are set */
    MALFORMED,                    /* a header field or code that DEFLATE does not allow */
    BAD_LENGTHS,                  /* an over-subscribed code */
    NO_MEMORY,                    /* a table could not be allocated */
    NEED_INPUT                    /* the header is not all in the buffered input yet */
};

/* Constant tables (inflate_tables.cpp). */
extern const ush cplens[31];      /* base length of length code 257 + i */
extern const ush cplext[31];      /* extra bits of length code 257 + i; HUFT_INVALID: no such code */
extern const ush cpdist[32];      /* base distance of distance code i */
extern const ush cpdext[32];      /* extra bits of distance code i; HUFT_INVALID: no such code */
constexpr unsigned int MAX_DIST_EXTRA = 13;  /* the most extra bits of a distance code (28 and 29) */
extern const uint32_t border[19]; /* storage order of the code-length code lengths */
extern const ush mask_bits[17];   /* mask_bits[n] = 2^n - 1 */
extern const int lbits;           /* 9: requested root width, dynamic literal/length */
extern const int dbits;           /* 6: requested root width, dynamic distance */

/* Builds the decoding tables for n values with code lengths b[0..n-1]
 * (0: no code; at most 16). Values below s are simple (the slot carries the
 * value); the others take base d[v - s] and extra bits e[v - s] (d and e may
 * be null when s >= n). *m: requested root width in, actual width out.
 * *t: the root, null when every length is 0 (then *m is 0). Tables come from
 * is->malloc_ptr. Returns a HUFT_ result. */
int huft_build(InflateState *is, const unsigned int *b, unsigned int n, unsigned int s,
               const ush *d, const ush *e, huft **t, int *m);

/* Releases the table chain rooted at t (may be null) through is->free_ptr. */
void huft_free(InflateState *is, huft *t);

/* Sets tl, td, bl (7), bd (5) to the fixed codes: SOUND, or NO_MEMORY with
 * nothing left allocated. Reads no input. */
SetupResult inflate_fixed_setup(InflateState *is);

/* Reads a dynamic block header, just after its three block-header bits, and
 * sets tl, td, bl, bd: SOUND with the bit reader past the header;
 * NEED_INPUT when the header is not complete yet, the bit reader as it was
 * before the call; MALFORMED; BAD_LENGTHS; NO_MEMORY. Anything but SOUND
 * leaves no table allocated and tl, td unchanged. */
SetupResult inflate_dynamic_setup(InflateState *is);

/* Fills the fast tables from the code lengths of the block whose huft
 * tables were just built (is->tl, td, bl, bd set) and sets fastready: 0
 * when the tables would not fit, or when the block's huft tables have a
 * shape for which leaving the fast loop could not restore the bit reader
 * exactly as the per-symbol path leaves it (see inflate_fast.cpp).
 * Allocates nothing and never fails the block. */
void inflate_fast_setup(InflateState *is, const unsigned int *lit, unsigned int nl, const unsigned int *dist,
                        unsigned int nd);

/* One decoded symbol of a compressed block, before it touches the window. */
struct Symbol {
    enum { SHORT, BAD, LITERAL, MATCH, END } kind;
    unsigned int length;          /* the byte of a literal, or the match length */
    unsigned int distance;
};

/* Decodes one symbol with the block's huft tables, its extra bits and, for
 * a length, its distance (inflate.cpp). SHORT: the input ran out part way;
 * the caller rolls back. */
Symbol decode_symbol(InflateState *is);

/* The fast loop (inflate_fast.cpp): decodes the symbols that lie far from
 * the end of the input and of the window, when the block's fast tables are
 * ready; does nothing otherwise. Leaves the record as the per-symbol path
 * would have left it after the same symbols, never delivers output and
 * never fails: what it cannot decide it leaves, unread, to decode_symbol. */
void inflate_fast(InflateState *is);

/* Variants of the fast loop: the same loop compiled for more of the CPU.
 * Each decodes exactly as the others; tests and benchmarks may set
 * InflateState.fastvariant to any supported one. */
enum FastVariant {
    FAST_PORTABLE = 0,            /* any CPU */
    FAST_BMI2 = 1,                /* x86-64 with BMI1 and BMI2 */
    FAST_VARIANT_COUNT
};
const char *inflate_fast_variant_name(int variant);
/* true when this build has the variant and the running CPU can execute it. */
bool inflate_fast_variant_supported(int variant);
/* The fastest supported variant: what InflateInitialize sets. */
int inflate_fast_dispatched_variant();

/* ---- Bit reader ----
 * Bits are taken least significant first, as DEFLATE packs them. A unit
 * that must be read whole begins with inflate_catch; when a need fails part
 * way, inflate_rollback returns the reader to the start of the unit and the
 * unit is read again once more input has been pushed. */

/* The bit reader is the four fields bb, bk, bp and bs of the record with
 * its ring, or the same fields copied into a BitReader, which a loop over
 * many short units keeps in registers; the helpers below serve either. */
struct BitReader {
    ulg bb;
    unsigned int bk, bp, bs;
    const uch *buffer;

    explicit BitReader(const InflateState *is) : bb(is->bb), bk(is->bk), bp(is->bp), bs(is->bs), buffer(is->buffer) {}
    void store(InflateState *is) const
    {
        is->bb = bb;
        is->bk = bk;
        is->bp = bp;
        is->bs = bs;
    }
};

/* Makes at least n (<= 16) bits available in bb; false when the buffered
 * input runs out first (the bytes taken so far stay in bb). */
template <class Reader>
inline bool inflate_need(Reader *is, unsigned int n)
{
    while (is->bk < n) {
        if (is->bs == 0)
            return false;
        is->bb |= (ulg)is->buffer[is->bp % INFLATE_BUFFER_SIZE] << is->bk;
        is->bp++;
        is->bs--;
        is->bk += 8;
    }
    return true;
}

template <class Reader>
inline void inflate_drop(Reader *is, unsigned int n)
{
    is->bb >>= n;
    is->bk -= n;
}

static inline void inflate_catch(InflateState *is)
{
    is->catch_bb = is->bb;
    is->catch_bk = is->bk;
    is->catch_bp = is->bp;
    is->catch_bs = is->bs;
}

static inline void inflate_rollback(InflateState *is)
{
    is->bb = is->catch_bb;
    is->bk = is->catch_bk;
    is->bp = is->catch_bp;
    is->bs = is->catch_bs;
}

/* The slot of table t (index width w) for the next bits of the stream, or
 * null when the input does not yet hold that slot's own bits. A slot is
 * replicated over every value of the index bits beyond its code, so when
 * fewer than w bits remain the missing high bits may be taken as zeros: the
 * slot found is the right one whenever its b bits are all present. Without
 * this, a short code near the end of a stream, in a table wider than the
 * bits that follow it, would wait forever for bits that never come. */
template <class Reader>
inline const huft *inflate_lookup(Reader *is, const huft *t, int w)
{
    bool whole = inflate_need(is, (unsigned int)w);
    const huft *slot = t + (is->bb & mask_bits[w]);
    if (!whole && slot->b > is->bk)
        return nullptr;
    return slot;
}

#endif /* __cplusplus && TVLLIB_INTERNAL */

#endif
