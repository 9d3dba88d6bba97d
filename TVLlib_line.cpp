// TVLlib_line.cpp: placing glyphs on the line being assembled, breaking it
// where it fills up, and printing it row by row, justified.
//
// Every row of the line is kept exactly outlinelen columns wide: each glyph
// adds currcharwidth - overlap columns to every row, and glyph rows are read
// as exactly currcharwidth columns (blank where a ragged font row is short),
// so no row is ever read or written past its end.
//
// Placing a glyph costs its own width, never the line's, so that a line of
// any width is assembled in time linear in its length. Left to right the
// rows grow at their end, in outputline itself. Right to left they grow at
// their front, which in outputline would move every row for every glyph;
// there the rows are assembled in a store of their own, each row ending at
// the end of its slot and growing toward the slot's start. outputline is
// written from the store when smushamt is asked or by syncline; tvl_flush
// prints the rows from the store itself.
#include "TVLlib_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// What addchar knows of the line it left last, kept from call to call: a
// measure of every row, so that placing a glyph never rescans the line,
// where the rows are, and a snapshot for splitline. The record names the
// line it describes (the row array, its height, width and number of
// codes); a line emptied, replaced or resized since then no longer matches,
// and is measured afresh from outputline.
//
// The snapshot is the line as it stood before the first space of its latest
// run of spaces was added: what splitline would otherwise rebuild by adding
// the first part again from an empty line. Both give the same rows: the
// first glyph on an empty line is never merged, and every later one meets
// the same neighbours. Copying the line for every word would cost its whole
// width each time; instead the snapshot keeps the few columns that later
// glyphs merge into, saved just before they change. Glyphs join the line at
// one edge (its end left to right, its start right to left) and merge only
// into the columns nearest that edge, so the saved columns are always the
// `depth` columns of the snapshot's line nearest its joining edge. When the
// rows move between outputline and the store (the direction turned round
// in the middle of a line, or outputline brought up to date), the snapshot
// becomes a whole copy of its rows, which a move costs anyway; glyphs may
// then join the line at either edge.
struct linesnapshot {
    bool valid;
    int codes;               // inchrlinelen then: the length of the first part
    int width;               // outlinelen then
    int height, rightleft, mode;
    linerow *info;           // the rows' measures then
    int infocap;
    outchr **glyph;          // currchar, currcharwidth, previouscharwidth
    int glyphwidth, glyphprevious;
    // Column d from the joining edge of row r, as it was, is
    // saved[d * height + r], for d below depth.
    outchr *saved;
    size_t savedcap;
    int depth;
    // A whole copy instead: height rows of width + 1 bytes.
    bool whole;
    outchr *rows;
    size_t rowscap;
};

// The right-to-left rows: `height` slots of `slot` bytes each. Row r ends
// with its NUL in the last byte of slot r and begins outlinelen bytes
// before it, so a glyph put in front of the line is written into the free
// bytes ahead of the row, and nothing already placed moves.
struct frontstore {
    outchr *bytes;
    size_t slot;
    int height;
};

struct linecache {
    // Working storage, grown as needed, all three in one block: the start
    // of every line row, the measure of every line row, the length of every
    // glyph row.
    outchr **rowstart;
    linerow *rowinfo;
    int *glyphlens;
    int rowcap;
    frontstore store;
    // The line rowinfo describes; a width of -1 matches no line.
    outchr **line;
    int height, width, codes;
    // The rows are in the store (right to left) rather than in outputline,
    // which then holds what it held when the store took them over.
    bool instore;
    linesnapshot snap;
};
static linecache cache = {nullptr, nullptr, nullptr, 0, {nullptr, 0, 0}, nullptr, 0, -1, -1, false, {}};

static bool cache_matches(void)
{
    return cache.line == outputline && cache.height == charheight &&
           cache.width == outlinelen && cache.codes == inchrlinelen;
}

// rowinfo now describes the current line.
static void cache_record(void)
{
    cache.line = outputline;
    cache.height = charheight;
    cache.width = outlinelen;
    cache.codes = inchrlinelen;
}

static void cache_forget(void)
{
    cache.width = -1;
    cache.instore = false;
}

// Room for `rows` rows in the per-row records. One block, so that a fatal
// error (out of memory), which a host's tvl_guarded survives, leaves either
// the old records or the new ones.
static void reserve(int rows)
{
    if (rows <= cache.rowcap)
        return;
    size_t n = (size_t)rows;
    static_assert(alignof(outchr *) >= alignof(linerow) && alignof(linerow) >= alignof(int),
                  "each array starts aligned after the one before");
    char *block = (char *)myalloc((sizeof(outchr *) + sizeof(linerow) + sizeof(int)) * n);
    free(cache.rowstart);
    cache.rowstart = (outchr **)block;
    cache.rowinfo = (linerow *)(block + sizeof(outchr *) * n);
    cache.glyphlens = (int *)(block + (sizeof(outchr *) + sizeof(linerow)) * n);
    cache.rowcap = rows;
    cache_forget();
}

// ---- The right-to-left store ----

// The NUL that ends row r in the store.
static outchr *storeend(int r)
{
    return cache.store.bytes + cache.store.slot * (size_t)(r + 1) - 1;
}

// Slots of at least width + 1 bytes for charheight rows. When `keep` is set
// the rows in the store (outlinelen wide) move over. Slots grow by doubling
// up to the widest line the limit allows, so a line that grows glyph by
// glyph is moved only a few times.
static void storereserve(long long width, bool keep)
{
    frontstore &st = cache.store;
    size_t need = (size_t)width + 1;
    if (need <= st.slot && charheight <= st.height)
        return;
    size_t slot = st.slot;
    if (need > slot) {
        size_t widest = outlinelenlimit >= 0 ? (size_t)outlinelenlimit + 1 : 1;
        slot = slot > 128 ? slot * 2 : 256;
        if (slot > widest)
            slot = widest;
        if (slot < need)
            slot = need;
    }
    int height = charheight > st.height ? charheight : st.height;
    if (height > 0 && slot > SIZE_MAX / (size_t)height)
        tvl_nomemory();
    outchr *bytes = (outchr *)myalloc(slot * (size_t)height);
    if (keep) {
        size_t rowbytes = (size_t)outlinelen + 1;
        for (int r = 0; r < charheight && r < st.height; r++)
            memcpy(bytes + slot * (size_t)(r + 1) - rowbytes, storeend(r) - outlinelen, rowbytes);
    }
    free(st.bytes);
    st.bytes = bytes;
    st.slot = slot;
    st.height = height;
}

// The store takes over the rows of outputline, which are outlinelen wide.
static void storeload(void)
{
    storereserve(outlinelen, false);
    size_t rowbytes = (size_t)outlinelen + 1;
    for (int r = 0; r < charheight; r++)
        memcpy(storeend(r) - outlinelen, outputline[r], rowbytes);
    cache.instore = true;
}

static void wholesnapshot(void);

void syncline(void)
{
    if (!cache.instore || !cache_matches())
        return;
    wholesnapshot();
    size_t rowbytes = (size_t)outlinelen + 1;
    for (int r = 0; r < charheight; r++)
        memcpy(outputline[r], storeend(r) - outlinelen, rowbytes);
    // outputline is the line again; the store takes it back from there.
    cache.instore = false;
}

// The start of every line row, where it is now.
static outchr *const *linerows(void)
{
    if (!cache.instore)
        return outputline;
    for (int r = 0; r < charheight; r++)
        cache.rowstart[r] = storeend(r) - outlinelen;
    return cache.rowstart;
}

// Brings the record up to the current line, with its rows where the
// direction wants them.
static void knowline(void)
{
    bool rightleft = right2left != 0;
    if (cache_matches()) {
        if (rightleft == cache.instore)
            return;
        // The direction changed in the middle of a line.
        if (cache.instore) {
            syncline();
        } else {
            wholesnapshot();
            storeload();
        }
        return;
    }
    cache.snap.valid = false; // the line was emptied or replaced from outside
    cache.instore = false;

    for (int r = 0; r < charheight; r++) {
        // A row that a host left short reads as blank up to the line's
        // width; one left long is cut to it.
        outchr *line = outputline[r];
        size_t have = strlen(line);
        if (have < (size_t)outlinelen)
            memset(line + have, ' ', (size_t)outlinelen - have);
        line[outlinelen] = '\0';
        cache.rowinfo[r] = measurerow(line);
    }
    if (rightleft)
        storeload();
    cache_record();
}

// ---- Placing a glyph ----

// Column k (below currcharwidth) of a glyph row of length glen: blank where
// a ragged row is short.
static outchr glyphcol_padded(const outchr *glyph, int glen, int k)
{
    return k < glen ? glyph[k] : ' ';
}

// Merges the two characters of an overlapping column. The overlap is chosen
// so that they always merge; should a host-made line not, the left-hand
// character stays rather than cutting the row short.
static outchr merge(outchr lch, outchr rch)
{
    outchr m = smushem(lch, rch);
    return m != '\0' ? m : lch;
}

// The first non-space and the last non-blank column of a glyph row read as
// currcharwidth columns (currcharwidth and -1 when there are none).
static void glyphbounds(const outchr *glyph, int glen, int *first, int *last)
{
    int f = 0;
    while (f < glen && glyph[f] == ' ')
        f++;
    int l = glen - 1;
    while (l >= 0 && glyph[l] == ' ')
        l--;
    *first = f == glen ? currcharwidth : f;
    *last = l;
}

// A merged column is blank only when both of its characters are, so what
// is known of a row moves with the columns that come in.
static int earlier(int a, int b)
{
    return a < b ? a : b;
}

// Left to right: the glyph's first `amount` columns fall on the line's last
// ones, and the rest is appended. When the overlap reaches before the line's
// start, those columns pile onto column 0 (they are blank in the glyph, so
// column 0 keeps its own character).
static void placeleft(outchr *line, linerow *lr, const outchr *glyph, int glen, int amount)
{
    // The globals go into locals first: stores into the row could alias them.
    const int linewidth = outlinelen, glyphwidth = currcharwidth;
    int shift = linewidth - amount; // where glyph column 0 lands
    if (linewidth > 0) {
        for (int k = 0; k < amount; k++) {
            int p = shift + k < 0 ? 0 : shift + k;
            line[p] = merge(line[p], glyphcol_padded(glyph, glen, k));
        }
    }
    outchr *out = line + linewidth;
    int real = glen > amount ? glen - amount : 0; // columns the row has
    memcpy(out, glyph + amount, (size_t)real);
    memset(out + real, ' ', (size_t)(glyphwidth - amount - real));
    out[glyphwidth - amount] = '\0';

    int gfirst, glast;
    glyphbounds(glyph, glen, &gfirst, &glast);
    int width = linewidth + glyphwidth - amount;
    int pos = shift + glast < 0 ? 0 : shift + glast;
    if (glast >= 0 && pos > lr->last)
        lr->last = pos;
    int lead = lr->lead < linewidth ? lr->lead : width;
    if (gfirst < glyphwidth)
        lead = earlier(lead, shift + gfirst < 0 ? 0 : shift + gfirst);
    lr->lead = lead;
    lr->len = width;
}

// Right to left, in the store: the glyph goes in front, its last `amount`
// columns over the line's first ones; `end` is the row's NUL.
static void placeright(outchr *end, linerow *lr, const outchr *glyph, int glen, int amount)
{
    const int linewidth = outlinelen, glyphwidth = currcharwidth;
    int shift = glyphwidth - amount; // where line column 0 lands
    outchr *line = end - linewidth;
    for (int k = 0; k < amount; k++)
        line[k] = merge(glyphcol_padded(glyph, glen, shift + k), line[k]);
    outchr *front = line - shift;
    int real = glen < shift ? glen : shift; // columns the row has
    memcpy(front, glyph, (size_t)real);
    memset(front + real, ' ', (size_t)(shift - real));

    int gfirst, glast;
    glyphbounds(glyph, glen, &gfirst, &glast);
    int width = glyphwidth + linewidth - amount;
    int last = lr->last >= 0 ? shift + lr->last : -1;
    lr->last = glast > last ? glast : last;
    int lead = lr->lead < linewidth ? shift + lr->lead : width;
    lr->lead = earlier(lead, gfirst < glyphwidth ? gfirst : width);
    lr->len = width;
}

// ---- The snapshot ----

// Column d from the joining edge of row r of the snapshot's line, where
// that column is now.
static outchr *snapcolumn(int r, int d)
{
    if (cache.snap.rightleft == 0)
        return outputline[r] + cache.snap.width - 1 - d;
    return storeend(r) - cache.snap.width + d;
}

// glyph, width and previous: the glyph state that adding the line's codes
// from an empty line would leave.
static void takesnapshot(outchr **glyph, int width, int previous)
{
    linesnapshot &snap = cache.snap;
    if (charheight > snap.infocap) {
        linerow *info = (linerow *)myalloc(sizeof(linerow) * (size_t)charheight);
        free(snap.info);
        snap.info = info;
        snap.infocap = charheight;
    }
    memcpy(snap.info, cache.rowinfo, sizeof(linerow) * (size_t)charheight);
    snap.codes = inchrlinelen;
    snap.width = outlinelen;
    snap.height = charheight;
    snap.rightleft = right2left;
    snap.mode = smushmode;
    snap.glyph = glyph;
    snap.glyphwidth = width;
    snap.glyphprevious = previous;
    snap.depth = 0;
    snap.whole = false;
    snap.valid = true;
}

// The snapshot as a whole copy, taken before the rows move. Until then its
// line is where it was taken, but for the saved columns.
static void wholesnapshot(void)
{
    linesnapshot &snap = cache.snap;
    if (!snap.valid || snap.whole)
        return;
    size_t rowbytes = (size_t)snap.width + 1;
    size_t need = rowbytes * (size_t)snap.height;
    if (need > snap.rowscap) {
        outchr *rows = (outchr *)myalloc(need);
        free(snap.rows);
        snap.rows = rows;
        snap.rowscap = need;
    }
    for (int r = 0; r < snap.height; r++) {
        outchr *copy = snap.rows + rowbytes * (size_t)r;
        const outchr *from = snap.rightleft == 0 ? outputline[r] : storeend(r) - snap.width;
        memcpy(copy, from, (size_t)snap.width);
        copy[snap.width] = '\0';
        for (int d = 0; d < snap.depth; d++) {
            int col = snap.rightleft == 0 ? snap.width - 1 - d : d;
            copy[col] = snap.saved[(size_t)d * (size_t)snap.height + (size_t)r];
        }
    }
    snap.whole = true;
}

// Saves the columns of the snapshot's line that placing a glyph with this
// overlap is about to merge into. Left to right the merges reach from
// column outlinelen - amount (or 0) to the end, right to left from the
// start to column amount - 1; the line has grown by outlinelen - snap.width
// columns at its joining edge since, so either way they reach amount -
// (outlinelen - snap.width) columns into the snapshot's line.
static void savesnapshotcolumns(int amount)
{
    linesnapshot &snap = cache.snap;
    if (!snap.valid || snap.whole)
        return;
    long long reach = (long long)snap.width - outlinelen + amount;
    int need = reach < snap.width ? (int)reach : snap.width;
    if (need <= snap.depth)
        return;
    size_t height = (size_t)charheight;
    size_t bytes = (size_t)need * height;
    if (bytes > snap.savedcap) {
        size_t cap = snap.savedcap * 2 > bytes ? snap.savedcap * 2 : bytes;
        outchr *saved = (outchr *)myalloc(cap);
        if (snap.depth > 0)
            memcpy(saved, snap.saved, (size_t)snap.depth * height);
        free(snap.saved);
        snap.saved = saved;
        snap.savedcap = cap;
    }
    for (int d = snap.depth; d < need; d++)
        for (int r = 0; r < charheight; r++)
            snap.saved[(size_t)d * height + (size_t)r] = *snapcolumn(r, d);
    snap.depth = need;
}

int addchar(inchr c)
{
    // The glyph state of the line's last character, for a snapshot.
    outchr **glyphbefore = currchar;
    int previousbefore = previouscharwidth;
    getletter(c);
    reserve(charheight);
    knowline();
    // Locals, since stores into the rows could alias the record's pointers.
    linerow *const info = cache.rowinfo;
    int *const glyphlens = cache.glyphlens;
    for (int r = 0; r < charheight; r++) {
        size_t glen = strlen(currchar[r]);
        glyphlens[r] = glen < (size_t)currcharwidth ? (int)glen : currcharwidth;
    }
    int smushamount = (smushmode & (SM_KERN | SM_SMUSH)) ? smushamt_known(linerows(), info, glyphlens) : 0;
    long long width = (long long)outlinelen + currcharwidth - smushamount;
    if (width > outlinelenlimit)
        return 0;
    if (inchrlinelen >= inchrlinelenlimit)
        return 0;

    if (c == ' ' && inchrlinelen > 0 && inchrline[inchrlinelen - 1] != ' ')
        takesnapshot(glyphbefore, previouscharwidth, previousbefore);
    savesnapshotcolumns(smushamount);
    if (cache.instore)
        storereserve(width, true);
    for (int r = 0; r < charheight; r++) {
        if (cache.instore)
            placeright(storeend(r), &info[r], currchar[r], glyphlens[r], smushamount);
        else
            placeleft(outputline[r], &info[r], currchar[r], glyphlens[r], smushamount);
    }
    outlinelen = (int)width;
    inchrline[inchrlinelen++] = c;
    cache_record();
    return 1;
}

static void putspaces(long long n)
{
    static const char spaces[64] = {
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
        ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    while (n > 0) {
        size_t chunk = n > 64 ? 64 : (size_t)n;
        hosthooks.sink(spaces, chunk);
        n -= (long long)chunk;
    }
}

void putstring(const outchr *string)
{
    long long width = outputwidth;
    long long n = (long long)strlen(string);
    if (width > 1) {
        if (n >= width)
            n = width - 1;
        if (justification == JUSTIFY_CENTER)
            putspaces((width - n) / 2);
        else if (justification == JUSTIFY_RIGHT)
            putspaces(width - n - 1);
    }
    // The row goes out in one write, hardblanks turned into spaces.
    static outchr *out;
    static size_t outcap;
    if ((size_t)n + 1 > outcap) {
        free(out);
        outcap = (size_t)n + 1;
        out = (outchr *)myalloc(outcap);
    }
    for (long long k = 0; k < n; k++)
        out[k] = string[k] == hardblank ? ' ' : string[k];
    out[n] = '\n';
    hosthooks.sink(out, (size_t)n + 1);
}

// The rows are printed from where they are: the line is emptied next, so
// bringing outputline up to date first would only copy it.
void tvl_flush(void)
{
    // No part of the line can come back.
    cache.snap.valid = false;
    bool fromstore = cache.instore && cache_matches();
    for (int r = 0; r < charheight; r++)
        putstring(fromstore ? storeend(r) - outlinelen : outputline[r]);
    clearline();
}

// Puts back the line of the snapshot when it is the first part of the
// current line: taken on this line, with the settings still the same.
static bool restoresnapshot(int len1)
{
    const linesnapshot &snap = cache.snap;
    if (!snap.valid || snap.codes != len1 || !cache_matches() || snap.height != charheight ||
        snap.rightleft != right2left || snap.mode != smushmode)
        return false;
    size_t height = (size_t)charheight;
    if (snap.whole) {
        // Into wherever the rows are now.
        size_t rowbytes = (size_t)snap.width + 1;
        if (cache.instore)
            storereserve(snap.width, false);
        for (int r = 0; r < charheight; r++) {
            outchr *to = cache.instore ? storeend(r) - snap.width : outputline[r];
            memcpy(to, snap.rows + rowbytes * (size_t)r, rowbytes);
        }
    } else {
        for (int d = 0; d < snap.depth; d++)
            for (int r = 0; r < charheight; r++)
                *snapcolumn(r, d) = snap.saved[(size_t)d * height + (size_t)r];
        // Left to right the row ends where the snapshot's did; right to left
        // it begins there, which outlinelen says.
        if (!cache.instore)
            for (int r = 0; r < charheight; r++)
                outputline[r][snap.width] = '\0';
    }
    memcpy(cache.rowinfo, snap.info, sizeof(linerow) * height);
    outlinelen = snap.width;
    inchrlinelen = snap.codes;
    // Adding one code from an empty line leaves previouscharwidth as the
    // width current before it; more codes leave the width of the one
    // before the last.
    previouscharwidth = len1 == 1 ? currcharwidth : snap.glyphprevious;
    currchar = snap.glyph;
    currcharwidth = snap.glyphwidth;
    cache_record();
    return true;
}

void splitline(void)
{
    int n = inchrlinelen;
    int lastspace = n - 1;
    while (lastspace >= 0 && inchrline[lastspace] != ' ')
        lastspace--;
    // A line without a space has no break point: it is printed as it stands
    // rather than dropped.
    if (lastspace < 0) {
        tvl_flush();
        return;
    }
    int i = lastspace;
    while (i >= 0 && inchrline[i] == ' ')
        i--;

    inchr *part1 = (inchr *)myalloc(sizeof(inchr) * ((size_t)n + 1));
    inchr *part2 = (inchr *)myalloc(sizeof(inchr) * ((size_t)n + 1));
    int len1 = i + 1, len2 = n - lastspace - 1;
    memcpy(part1, inchrline, sizeof(inchr) * (size_t)len1);
    memcpy(part2, inchrline + lastspace + 1, sizeof(inchr) * (size_t)len2);
    if (len1 > 0 && restoresnapshot(len1)) {
        // The first part as it stood; nothing is added again.
    } else {
        clearline();
        for (int k = 0; k < len1; k++)
            addchar(part1[k]);
    }
    tvl_flush();
    for (int k = 0; k < len2; k++)
        addchar(part2[k]);
    free(part1);
    free(part2);
}

// A glyph too wide for an empty line gets rows of its own. Right to left
// keeps its last columns, the ones nearest the line's start.
static void printalone(void)
{
    for (int r = 0; r < charheight; r++) {
        const outchr *row = currchar[r];
        if (right2left != 0 && outputwidth > 1) {
            size_t len = strlen(row);
            size_t keep = outlinelenlimit > 0 ? (size_t)outlinelenlimit : 0;
            if (len > keep)
                row += len - keep;
        }
        putstring(row);
    }
}

// wordbreakmode: -1 just broken (spaces skipped), 0 no word yet, 1 in a word
// with no break point, 2 a space after a word, 3 in a word after such a space.
static int wordbreakmode;

// The working storage stays allocated for the next banner; only what it
// says about a line is forgotten.
void resetline(void)
{
    wordbreakmode = 0;
    cache.snap.valid = false;
    cache_forget();
}

void tvl_putchar(inchr c)
{
    if (wordbreakmode == -1) {
        if (c == ' ')
            return;
        if (c == '\n') {
            wordbreakmode = 0;
            return;
        }
        wordbreakmode = 0;
    }
    if (c == '\n') {
        tvl_flush();
        wordbreakmode = 0;
        return;
    }
    // At most three attempts: a break either leaves part of a word (one more
    // try) or empties the line, where a glyph that still fails prints alone.
    for (;;) {
        if (addchar(c)) {
            if (c == ' ')
                wordbreakmode = wordbreakmode == 0 ? 0 : 2;
            else
                wordbreakmode = wordbreakmode >= 2 ? 3 : 1;
            return;
        }
        if (outlinelen == 0) {
            printalone();
            wordbreakmode = -1;
            return;
        }
        if (c == ' ') {
            if (wordbreakmode == 2)
                splitline();
            else
                tvl_flush();
            wordbreakmode = -1;
            return;
        }
        if (wordbreakmode >= 2) {
            int after = wordbreakmode == 3 ? 1 : 0;
            splitline();
            wordbreakmode = after;
        } else {
            tvl_flush();
            wordbreakmode = 0;
        }
    }
}

void tvl_puts(const char *string)
{
    for (const unsigned char *p = (const unsigned char *)string; *p; p++)
        tvl_putchar(handlemapping(*p));
}
