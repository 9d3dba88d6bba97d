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
// rebuilt from the list on the next lookup.
struct glyphslot {
    fcharnode *node; // null: empty slot
};
struct glyphindex {
    glyphslot *slots;
    size_t mask;         // capacity - 1; capacity is a power of two
    size_t count;        // occupied slots
    fcharnode *head;     // the list the table describes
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

static void rebuildindex(void)
{
    resetindex(256);
    gindex.head = fcharlist;
    for (fcharnode *n = fcharlist; n != nullptr; n = n->next)
        indexglyph(n, false);
}

void startstore(void)
{
    fcharlist = nullptr;
    resetindex(256);
    gindex.head = nullptr;
}

void resetglyphindex(void)
{
    free(gindex.slots);
    gindex = glyphindex();
}

static fcharnode *lookup(inchr code)
{
    if (gindex.head != fcharlist || gindex.slots == nullptr)
        rebuildindex();
    return findslot(code)->node;
}

// ---- The glyph store ----
// Each glyph is one allocation: its node, then the row pointers, then the
// rows, each NUL-terminated at its exact length. A font of thousands of
// glyphs is mostly rows of a few bytes; one block per glyph instead of one
// per row and one more for the node makes such a font load in a fraction
// of the time and memory. Releasing a glyph is freeing its node.
void storeglyph(inchr ord, const char *rows, size_t size)
{
    size_t pointers = sizeof(outchr *) * (size_t)charheight;
    char *block = (char *)myalloc(sizeof(fcharnode) + pointers + size);
    fcharnode *node = (fcharnode *)block;
    node->ord = ord;
    node->thechar = (outchr **)(block + sizeof(fcharnode));
    char *row = block + sizeof(fcharnode) + pointers;
    memcpy(row, rows, size);
    for (int r = 0; r < charheight; r++) {
        node->thechar[r] = row;
        row += strlen(row) + 1;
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

// The rows live in the block of the node, so the height is not needed to
// release them; it stays in the signature for the callers.
void freefontstore(fcharnode *list, int height)
{
    (void)height;
    while (list != nullptr) {
        fcharnode *next = list->next;
        free(list);
        list = next;
    }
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
