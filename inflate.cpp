// inflate.cpp: the decoder's state machine. InflatePutBuffer tops up the
// input ring, runs the handler of the current block state, and repeats until
// the input is used up; decoded bytes go into the window and out through the
// caller's callback. Tables and block headers are in inflate_tables.cpp.
#define TVLLIB_INTERNAL
#include "inflate.h"

#include <string.h>

namespace {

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

// BTYPE becomes the next state as it is.
static_assert(STORED_LEN == 0 && FIXED_SETUP == 1 && DYNAMIC_SETUP == 2, "a block's first state is its BTYPE");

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

// The leaf for the next code in the table chain rooted at t (width w), its
// bits dropped; null when the input runs short first. An invalid slot is
// returned as found, with its bits still in place.
const huft *decode_code(InflateState *is, const huft *t, int w)
{
    const huft *slot = inflate_lookup(is, t, w);
    while (slot && slot->e > HUFT_SUBTABLE) {
        if (slot->e == HUFT_INVALID)
            return slot;
        inflate_drop(is, slot->b);
        slot = inflate_lookup(is, slot->v.t, slot->e - HUFT_SUBTABLE);
    }
    if (slot)
        inflate_drop(is, slot->b);
    return slot;
}

}  // namespace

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
    if (t->e == HUFT_INVALID) {
        sym.kind = Symbol::BAD;
        return sym;
    }
    if (t->e == HUFT_LITERAL) {
        sym.kind = Symbol::LITERAL;
        sym.length = t->v.n & 0xff;
        return sym;
    }
    if (t->e == HUFT_END) {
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
    if (t->e > MAX_DIST_EXTRA) {      // invalid, or a slot no distance code makes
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

namespace {

// Decodes symbols until the end of the block or of the buffered input. At
// the end of the block its tables go, literal/length chain first.
int inflate_codes(InflateState *is)
{
    for (;;) {
        if (is->fastready && is->fastpath)
            inflate_fast(is);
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

// A set-up that needs more input leaves the state as it is; the next push
// runs it again.
int inflate_setup(InflateState *is, SetupResult result, BlockState decoding)
{
    if (result == SetupResult::NEED_INPUT)
        return STEP_OK;
    if (result != SetupResult::SOUND)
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
    is->fastvariant = inflate_fast_dispatched_variant();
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
