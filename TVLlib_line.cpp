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

// Working storage of addchar, kept from call to call and grown as needed:
// the measured length of every line row and glyph row, and a scratch row
// for placing right to left.
static int *rowlens;
static int rowlenscap;
static outchr *scratch;
static size_t scratchcap;

static void reserve(int rows, size_t room)
{
    if (rows > rowlenscap) {
        free(rowlens);
        rowlens = (int *)myalloc(sizeof(int) * 2 * (size_t)rows);
        rowlenscap = rows;
    }
    if (room > scratchcap) {
        free(scratch);
        scratch = (outchr *)myalloc(room);
        scratchcap = room;
    }
}

// Column k of a glyph row of length glen, read as exactly currcharwidth
// columns: blank where a ragged row is short.
static outchr glyphcol(const outchr *glyph, int glen, int k)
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

// Left to right: the glyph's first `amount` columns fall on the line's last
// ones, and the rest is appended. When the overlap reaches before the line's
// start, those columns pile onto column 0 (they are blank in the glyph, so
// column 0 keeps its own character).
static void placeleft(outchr *line, int linelen, const outchr *glyph, int glen, int amount)
{
    if (linelen < outlinelen)
        memset(line + linelen, ' ', (size_t)(outlinelen - linelen));
    if (outlinelen > 0) {
        for (int k = 0; k < amount; k++) {
            int p = outlinelen - amount + k;
            if (p < 0)
                p = 0;
            line[p] = merge(line[p], glyphcol(glyph, glen, k));
        }
    }
    outchr *out = line + outlinelen;
    for (int k = amount; k < currcharwidth; k++)
        *out++ = glyphcol(glyph, glen, k);
    *out = '\0';
}

// Right to left: the glyph goes in front, its last `amount` columns over the
// line's first ones.
static void placeright(outchr *line, int linelen, const outchr *glyph, int glen, int amount)
{
    outchr *t = scratch;
    for (int k = 0; k < currcharwidth; k++)
        t[k] = glyphcol(glyph, glen, k);
    for (int k = 0; k < amount; k++) {
        int q = currcharwidth - amount + k;
        t[q] = merge(t[q], line[k]);
    }
    // A line row shorter than the line reads as blank where it is short.
    int tail = outlinelen - amount;
    int have = linelen - amount;
    if (have < 0)
        have = 0;
    if (have > tail)
        have = tail;
    memcpy(t + currcharwidth, line + amount, (size_t)have);
    memset(t + currcharwidth + have, ' ', (size_t)(tail - have));
    t[currcharwidth + tail] = '\0';
    memcpy(line, t, (size_t)(currcharwidth + tail) + 1);
}

int addchar(inchr c)
{
    getletter(c);
    // Every row is measured once; smushamt and the placing share the
    // lengths, and neither reads past a row's end.
    reserve(charheight, 1);
    int *linelen = rowlens, *glyphlen = rowlens + charheight;
    for (int r = 0; r < charheight; r++) {
        size_t ll = strlen(outputline[r]);
        linelen[r] = ll < (size_t)outlinelen ? (int)ll : outlinelen;
        size_t gl = strlen(currchar[r]);
        glyphlen[r] = gl < (size_t)currcharwidth ? (int)gl : currcharwidth;
    }
    int smushamount = (smushmode & (64 | 128)) ? smushamt_known(linelen, glyphlen) : 0;
    if ((long long)outlinelen + currcharwidth - smushamount > outlinelenlimit)
        return 0;
    if (inchrlinelen >= inchrlinelenlimit)
        return 0;

    if (right2left != 0)
        reserve(charheight, (size_t)outlinelen + (size_t)currcharwidth + 1);
    for (int r = 0; r < charheight; r++) {
        if (right2left == 0)
            placeleft(outputline[r], linelen[r], currchar[r], glyphlen[r], smushamount);
        else
            placeright(outputline[r], linelen[r], currchar[r], glyphlen[r], smushamount);
    }
    outlinelen += currcharwidth - smushamount;
    inchrline[inchrlinelen++] = c;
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
        fwrite(spaces, 1, chunk, stdout);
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
        if (justification == 1)
            putspaces((width - n) / 2);
        else if (justification == 2)
            putspaces(width - n - 1);
    }
    // Runs between hardblanks go out in one write each.
    const outchr *p = string, *end = string + n;
    while (p < end) {
        const outchr *run = p;
        while (p < end && *p != hardblank)
            p++;
        fwrite(run, 1, (size_t)(p - run), stdout);
        if (p < end) {
            putchar(' ');
            p++;
        }
    }
    putchar('\n');
}

void tvl_flush(void)
{
    for (int r = 0; r < charheight; r++)
        putstring(outputline[r]);
    clearline();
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
    clearline();
    for (int k = 0; k < len1; k++)
        addchar(part1[k]);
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
