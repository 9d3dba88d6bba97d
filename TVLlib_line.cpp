// TVLlib_line.cpp: placing glyphs on the line being assembled, breaking it
// where it fills up, and printing it row by row, justified.
//
// Every row of the line is kept exactly outlinelen columns wide: each glyph
// adds currcharwidth - overlap columns to every row, and glyph rows are read
// as exactly currcharwidth columns (blank where a ragged font row is short),
// so no row is ever read or written past its end.
#include "TVLlib.h"

#include <stdlib.h>
#include <string.h>

// What addchar knows of the line it left last, kept from call to call: a
// measure of every row, so that placing a glyph never rescans the line,
// and a snapshot for splitline. The record names the line it describes
// (the row array, its height, width and number of codes); a line emptied,
// replaced or resized since then no longer matches, and is measured afresh.
//
// The snapshot is the line as it stood before the first space of its latest
// run of spaces was added: what splitline would otherwise rebuild by adding
// the first part again from an empty line. Both give the same rows: the
// first glyph on an empty line is never merged, and every later one meets
// the same neighbours.
struct linesnapshot {
    bool valid;
    int codes;               // inchrlinelen then: the length of the first part
    int width;               // outlinelen then
    int height, rightleft, mode;
    outchr *rows;            // height rows of width + 1 bytes
    size_t rowscap;
    linerow *info;
    int infocap;
    outchr **glyph;          // currchar, currcharwidth, previouscharwidth
    int glyphwidth, glyphprevious;
};

struct linecache {
    // Working storage, grown as needed: the measure of every line row, the
    // length of every glyph row, a scratch row for placing right to left.
    linerow *rowinfo;
    int *glyphlens;
    int rowcap;
    outchr *scratch;
    size_t scratchcap;
    // The line rowinfo describes; a width of -1 matches no line.
    outchr **line;
    int height, width, codes;
    linesnapshot snap;
};
static linecache cache = {nullptr, nullptr, 0, nullptr, 0, nullptr, 0, -1, -1, {}};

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
}

static void reserve(int rows, size_t room)
{
    if (rows > cache.rowcap) {
        free(cache.rowinfo);
        free(cache.glyphlens);
        cache.rowinfo = (linerow *)myalloc(sizeof(linerow) * (size_t)rows);
        cache.glyphlens = (int *)myalloc(sizeof(int) * (size_t)rows);
        cache.rowcap = rows;
        cache_forget();
    }
    if (room > cache.scratchcap) {
        free(cache.scratch);
        cache.scratch = (outchr *)myalloc(room);
        cache.scratchcap = room;
    }
}

static void knowline(void)
{
    if (cache_matches())
        return;
    cache.snap.valid = false; // the line was emptied or replaced from outside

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
    cache_record();
}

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

// Right to left: the glyph goes in front, its last `amount` columns over the
// line's first ones.
static void placeright(outchr *line, linerow *lr, const outchr *glyph, int glen, int amount)
{
    const int linewidth = outlinelen, glyphwidth = currcharwidth;
    int shift = glyphwidth - amount; // where line column 0 lands
    outchr *t = cache.scratch;
    memcpy(t, glyph, (size_t)glen);
    memset(t + glen, ' ', (size_t)(glyphwidth - glen));
    for (int k = 0; k < amount; k++)
        t[shift + k] = merge(t[shift + k], line[k]);
    int tail = linewidth - amount;
    memcpy(t + glyphwidth, line + amount, (size_t)tail);
    t[glyphwidth + tail] = '\0';
    memcpy(line, t, (size_t)(glyphwidth + tail) + 1);

    int gfirst, glast;
    glyphbounds(glyph, glen, &gfirst, &glast);
    int width = glyphwidth + tail;
    int last = lr->last >= 0 ? shift + lr->last : -1;
    lr->last = glast > last ? glast : last;
    int lead = lr->lead < linewidth ? shift + lr->lead : width;
    lr->lead = earlier(lead, gfirst < glyphwidth ? gfirst : width);
    lr->len = width;
}

// glyph, width and previous: the glyph state that adding the line's codes
// from an empty line would leave.
static void takesnapshot(outchr **glyph, int width, int previous)
{
    size_t rowbytes = (size_t)outlinelen + 1;
    size_t need = rowbytes * (size_t)charheight;
    if (need > cache.snap.rowscap) {
        free(cache.snap.rows);
        cache.snap.rows = (outchr *)myalloc(need);
        cache.snap.rowscap = need;
    }
    if (charheight > cache.snap.infocap) {
        free(cache.snap.info);
        cache.snap.info = (linerow *)myalloc(sizeof(linerow) * (size_t)charheight);
        cache.snap.infocap = charheight;
    }
    for (int r = 0; r < charheight; r++)
        memcpy(cache.snap.rows + rowbytes * (size_t)r, outputline[r], rowbytes);
    memcpy(cache.snap.info, cache.rowinfo, sizeof(linerow) * (size_t)charheight);
    cache.snap.codes = inchrlinelen;
    cache.snap.width = outlinelen;
    cache.snap.height = charheight;
    cache.snap.rightleft = right2left;
    cache.snap.mode = smushmode;
    cache.snap.glyph = glyph;
    cache.snap.glyphwidth = width;
    cache.snap.glyphprevious = previous;
    cache.snap.valid = true;
}

int addchar(inchr c)
{
    // The glyph state of the line's last character, for a snapshot.
    outchr **glyphbefore = currchar;
    int previousbefore = previouscharwidth;
    getletter(c);
    reserve(charheight, 1);
    knowline();
    // Locals, since stores into the rows could alias the record's pointers.
    linerow *const info = cache.rowinfo;
    int *const glyphlens = cache.glyphlens;
    for (int r = 0; r < charheight; r++) {
        size_t glen = strlen(currchar[r]);
        glyphlens[r] = glen < (size_t)currcharwidth ? (int)glen : currcharwidth;
    }
    int smushamount = (smushmode & (SM_KERN | SM_SMUSH)) ? smushamt_known(info, glyphlens) : 0;
    if ((long long)outlinelen + currcharwidth - smushamount > outlinelenlimit)
        return 0;
    if (inchrlinelen >= inchrlinelenlimit)
        return 0;

    if (c == ' ' && inchrlinelen > 0 && inchrline[inchrlinelen - 1] != ' ')
        takesnapshot(glyphbefore, previouscharwidth, previousbefore);
    if (right2left != 0)
        reserve(charheight, (size_t)outlinelen + (size_t)currcharwidth + 1);
    for (int r = 0; r < charheight; r++) {
        if (right2left == 0)
            placeleft(outputline[r], &info[r], currchar[r], glyphlens[r], smushamount);
        else
            placeright(outputline[r], &info[r], currchar[r], glyphlens[r], smushamount);
    }
    outlinelen += currcharwidth - smushamount;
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
        outputsink(spaces, chunk);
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
    outputsink(out, (size_t)n + 1);
}

void tvl_flush(void)
{
    for (int r = 0; r < charheight; r++)
        putstring(outputline[r]);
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
    size_t rowbytes = (size_t)snap.width + 1;
    for (int r = 0; r < charheight; r++)
        memcpy(outputline[r], snap.rows + rowbytes * (size_t)r, rowbytes);
    memcpy(cache.rowinfo, snap.info, sizeof(linerow) * (size_t)charheight);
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
