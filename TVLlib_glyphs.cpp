// TVLlib_glyphs.cpp: the glyph store of the current font and the lookup of
// a glyph by its code. The font reader (TVLlib_font.cpp) hands each glyph
// over whole; getletter finds it again, in the same time for a font of a
// hundred glyphs or of ten thousand.
#include "TVLlib_internal.h"

#include <stdlib.h>
#include <string.h>

// ---- Glyph index ----
// getletter must find the newest glyph of a code. The list stays the store,
// newest first; beside it an open-addressing table maps each code to its
// newest node, so a lookup costs the same for 100 glyphs or 10 000. The
// table describes the list that starts at `head`; when fcharlist is
// anything else (a fresh readfont, or a host that rebuilt the list), it is
// rebuilt from the list. A short banner looks up a handful of glyphs,
// fewer than it takes to build the table for a font of hundreds, so the
// first WALKED_LOOKUPS lookups of a list walk it instead, and only the
// next one builds the table.
struct glyphslot {
    fcharnode *node; // null: empty slot
};
struct glyphindex {
    glyphslot *slots;
    size_t mask;         // capacity - 1; capacity is a power of two
    size_t count;        // occupied slots
    fcharnode *head;     // the list the table describes
    fcharnode *walked;   // the list the walks below were of
    int walks;           // lookups that walked it
};
static glyphindex gindex;

static size_t slotof(inchr code)
{
    // Fibonacci hashing spreads consecutive codes over the table.
    return (size_t)(((uint64_t)code * 0x9E3779B97F4A7C15ull) >> 20) & gindex.mask;
}

static glyphslot *findslot(inchr code)
{
    size_t i = slotof(code);
    while (gindex.slots[i].node != nullptr && gindex.slots[i].node->ord != code)
        i = (i + 1) & gindex.mask;
    return &gindex.slots[i];
}

static void resetindex(size_t capacity)
{
    free(gindex.slots);
    gindex.slots = (glyphslot *)myalloc(sizeof(glyphslot) * capacity);
    for (size_t i = 0; i < capacity; i++)
        gindex.slots[i].node = nullptr;
    gindex.mask = capacity - 1;
    gindex.count = 0;
}

// Doubles the table, moving every indexed node over.
static void growindex(void)
{
    glyphslot *old = gindex.slots;
    size_t oldcapacity = old == nullptr ? 0 : gindex.mask + 1;
    gindex.slots = nullptr;
    resetindex(oldcapacity == 0 ? 256 : oldcapacity * 2);
    for (size_t i = 0; i < oldcapacity; i++)
        if (old[i].node != nullptr) {
            *findslot(old[i].node->ord) = old[i];
            gindex.count++;
        }
    free(old);
}

// Records node as the newest glyph of its code. `newest` is false while the
// list is walked from its head during a rebuild: an older node then never
// replaces the one already found.
static void indexglyph(fcharnode *node, bool newest)
{
    if (gindex.slots == nullptr || (gindex.count + 1) * 2 > gindex.mask + 1)
        growindex();
    glyphslot *slot = findslot(node->ord);
    if (slot->node == nullptr) {
        slot->node = node;
        gindex.count++;
    } else if (newest) {
        slot->node = node;
    }
}

// The table is sized once, for every node of the list, so that it never
// grows during the rebuild.
static void rebuildindex(void)
{
    size_t nodes = 0;
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        nodes++;
    size_t capacity = 256;
    while ((nodes + 1) * 2 > capacity)
        capacity *= 2;
    resetindex(capacity);
    gindex.head = fcharlist;
    for (fcharnode *n = fcharlist; n != nullptr; n = n->next)
        indexglyph(n, false);
}

void resetglyphindex(void)
{
    free(gindex.slots);
    gindex = glyphindex();
}

// The newest node of code, as the table would give it.
static fcharnode *walklist(inchr code)
{
    for (fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == code)
            return n;
    return nullptr;
}

static fcharnode *lookup(inchr code)
{
    if (gindex.head != fcharlist || gindex.slots == nullptr) {
        if (gindex.walked != fcharlist) {
            gindex.walked = fcharlist;
            gindex.walks = 0;
        }
        if (gindex.walks < WALKED_LOOKUPS) {
            gindex.walks++;
            return walklist(code);
        }
        rebuildindex();
    }
    return findslot(code)->node;
}

// ---- The glyph store ----
// A font's glyphs live in its arena: each glyph is its node, then its row
// pointers, then its rows, each NUL-terminated at its exact length, laid
// one after the other in a few large blocks. A font of thousands of glyphs
// is mostly rows of a few bytes, so one allocation per glyph (or per row)
// would cost more in the allocator than the rows themselves; the arena
// takes a block for many glyphs at a time and frees the font in one walk
// of its blocks. The glyph index is not kept while a font is read: the
// first lookup builds it once, for all the glyphs.
// Aligned as a node is, so that the data after the record starts aligned
// for one on 32-bit targets too, where the record's three words are 12 bytes.
struct alignas(fcharnode) glyphblock {
    glyphblock *next;  // the block taken before this one
    size_t used;       // bytes of its data given out
    size_t capacity;   // bytes of data, which follow the record
};
static_assert(sizeof(glyphblock) % alignof(fcharnode) == 0, "the data is aligned for nodes");
struct glypharena {
    glyphblock *blocks;  // the newest first
};
// The first block holds a small font; each later one is twice the size of
// the one before, up to the largest, so that a large font takes few blocks
// and a block taken late never stands mostly unused.
enum : size_t { FIRST_BLOCK = 16384, LARGEST_BLOCK = 1 << 20 };

// The arena that the read since the last startstore fills; null once the
// font cache has taken it over (takestore), or before any read.
static glypharena *filling;

void startstore(void)
{
    fcharlist = nullptr;
    resetglyphindex();
    filling = (glypharena *)myalloc(sizeof(glypharena));
    filling->blocks = nullptr;
}

glypharena *takestore(void)
{
    glypharena *arena = filling;
    filling = nullptr;
    return arena;
}

void dropstore(void)
{
    if (filling == nullptr)
        return;
    freefontstore(takestore());
    fcharlist = nullptr;
    resetglyphindex();
}

// size bytes for a glyph, aligned for its node.
static char *arenaspace(glypharena *arena, size_t size)
{
    size = (size + alignof(fcharnode) - 1) & ~(alignof(fcharnode) - 1);
    glyphblock *b = arena->blocks;
    if (b == nullptr || b->capacity - b->used < size) {
        size_t capacity = b == nullptr ? FIRST_BLOCK : b->capacity * 2;
        if (capacity > LARGEST_BLOCK)
            capacity = LARGEST_BLOCK;
        if (capacity < size)
            capacity = size;  // a glyph taller or wider than any block
        glyphblock *grown = (glyphblock *)myalloc(sizeof(glyphblock) + capacity);
        grown->next = b;
        grown->used = 0;
        grown->capacity = capacity;
        arena->blocks = b = grown;
    }
    char *space = (char *)(b + 1) + b->used;
    b->used += size;
    return space;
}

// Lays out the glyph in block (its node, row pointers and rows) and pushes
// it onto fcharlist. lengths gives the rows' lengths; null: measured.
static void placeglyph(char *block, inchr ord, const char *rows, size_t size,
                       const size_t *lengths)
{
    size_t pointers = sizeof(outchr *) * (size_t)charheight;
    fcharnode *node = (fcharnode *)block;
    node->ord = ord;
    node->thechar = (outchr **)(block + sizeof(fcharnode));
    char *row = block + sizeof(fcharnode) + pointers;
    memcpy(row, rows, size);
    for (int r = 0; r < charheight; r++) {
        node->thechar[r] = row;
        row += (lengths != nullptr ? lengths[r] : strlen(row)) + 1;
    }
    node->next = fcharlist;
    fcharlist = node;
    // A node pushed onto the indexed list keeps the index current; anything
    // else leaves it to be rebuilt.
    if (gindex.slots != nullptr && gindex.head == node->next) {
        gindex.head = node;
        indexglyph(node, true);
    }
}

static size_t glyphsize(size_t size)
{
    return sizeof(fcharnode) + sizeof(outchr *) * (size_t)charheight + size;
}

void storeglyph(inchr ord, const char *rows, size_t size, const size_t *lengths)
{
    placeglyph(arenaspace(filling, glyphsize(size)), ord, rows, size, lengths);
}

// A glyph added to a font already read belongs to no arena: the font
// cache frees the arenas it owns, and this glyph may sit on top of any of
// them, or of a list a host made. It stays for the life of the process.
void storeglyphalone(inchr ord, const char *rows, size_t size, const size_t *lengths)
{
    placeglyph((char *)myalloc(glyphsize(size)), ord, rows, size, lengths);
}

void freefontstore(glypharena *arena)
{
    if (arena == nullptr)
        return;
    for (glyphblock *b = arena->blocks; b != nullptr;) {
        glyphblock *next = b->next;
        free(b);
        b = next;
    }
    free(arena);
}

// ---- Lookup ----

// Only getletter before any readfont finds no glyph of code 0: it then uses
// an empty glyph of the current height, so callers always get rows to read.
static outchr **noglyph(void)
{
    static outchr empty[1] = {'\0'};
    static outchr **rows;
    static int rowcount;
    int need = charheight > 1 ? charheight : 1;
    if (rowcount < need) {
        free(rows);
        rows = (outchr **)myalloc(sizeof(outchr *) * (size_t)need);
        rowcount = need;
    }
    for (int r = 0; r < rowcount; r++)
        rows[r] = empty;
    return rows;
}

void resetglyph(void)
{
    hardblank = '\0';
    currchar = nullptr;
    currcharwidth = 0;
    previouscharwidth = 0;
}

void getletter(inchr c)
{
    fcharnode *node = lookup(c);
    if (node == nullptr)
        node = lookup(0);
    currchar = node != nullptr ? node->thechar : noglyph();
    previouscharwidth = currcharwidth;
    currcharwidth = (int)strlen(currchar[0]);
}
