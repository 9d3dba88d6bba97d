// TVLlib_control.cpp: control files. readcontrol turns each line of a file
// into mapping commands for handlemapping or into decoding settings for the
// input reader (multibyte, gn, gndbl, gl, gr).
//
// A control file has no syntax errors: each command reads what it needs and
// takes what it finds, a value missing at a line end is taken from the next
// line wherever whitespace is skipped, and the end of the file reads as -1
// (a character) or 0 (a number), after which every command stops at once.
// Nothing is buffered, so neither long lines nor binary garbage can reach
// past anything.
//
// Every byte is read with Zgetc. A reader leaves a byte unread by pushing it
// back with Zungetc right after reading it, never after -1; the stream
// allows one push-back between reads, and the readers keep to that.
#include "TVLlib_internal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

// ---- Lists ----

// Every append counts, so that the mapping index can tell a list that grew
// (or was released and read again) from the one it was built for.
static unsigned long commandappends;

static void appendcommand(int thecommand, inchr rangelo, inchr rangehi, inchr offset)
{
    comnode *cm = (comnode *)myalloc(sizeof(comnode));
    cm->thecommand = thecommand;
    cm->rangelo = rangelo;
    cm->rangehi = rangehi;
    cm->offset = offset;
    cm->next = nullptr;
    *commandlistend = cm;
    commandlistend = &cm->next;
    commandappends++;
}

void readcontrolfiles(void)
{
    for (cfnamenode *cfn = cfilelist; cfn != nullptr; cfn = cfn->next)
        readcontrol(cfn->thename);
}

void addcontrolfile(const char *name)
{
    cfnamenode *cfn = (cfnamenode *)myalloc(sizeof(cfnamenode));
    cfn->thename = name;
    cfn->next = nullptr;
    *cfilelistend = cfn;
    cfilelistend = &cfn->next;
}

void clearcfilelist(void)
{
    cfnamenode *cfn = cfilelist;
    while (cfn != nullptr) {
        cfnamenode *next = cfn->next;
        free(cfn);
        cfn = next;
    }
    cfilelist = nullptr;
    cfilelistend = &cfilelist;
}

// ---- Mapping ----
// The freeze nodes cut the command list into stages. Within a stage the
// first mapping whose range holds the code applies, and the rest of the
// stage is passed over; the next stage sees the new code. Walking the list
// for every character would cost its whole length each time, so the
// mappings are looked up in an index built from the list once.
//
// What a stage does depends only on which range the code falls in: the
// endpoints of its ranges cut the codes into pieces, and on each piece the
// same mapping wins (or none, which is an offset of 0: a code passes a
// stage unchanged either way). The index keeps every stage as its sorted
// pieces, neighbours of equal offset joined, and leaves out the stages
// that change no code; a lookup is one binary search per stage. A stage of
// n mappings has at most 2n + 1 pieces.
//
// The index describes the list that starts at `head` and ends at `end`
// after `appends` appends; a list appended to, released or replaced since
// then is indexed afresh on the next lookup. The list is meant to stay as
// read once the control files are read; a host that changes nodes in place
// calls resetmappingindex.
struct mappingindex {
    bool built;
    const comnode *head;
    comnode **end;
    unsigned long appends;
    size_t stages;    // stages that change some code
    size_t *first;    // stages + 1 entries: stage s is pieces first[s] to first[s + 1] - 1
    inchr *start;     // piece k covers the codes from start[k] up to the next piece's start
    inchr *offset;    // and adds offset[k]; in the block of start, after it
    size_t *unpainted; // scratch of a build: the next piece no mapping has claimed yet
};
static mappingindex mapindex;

void resetmappingindex(void)
{
    free(mapindex.first);
    free(mapindex.start);
    free(mapindex.unpainted);
    mapindex = mappingindex();
}

static bool isfreeze(const comnode *cm)
{
    return cm->thecommand == 0;
}

// A range that holds any code at all: one with rangelo above rangehi never
// applies.
static bool holdsany(const comnode *cm)
{
    return cm->rangelo <= cm->rangehi;
}

// The last of the sorted bounds[0..n) that is at most code; bounds[0] is.
// The halving has no branch on the data (the choice is a conditional move),
// since which way a text's codes go is anything but predictable.
static size_t boundindex(const inchr *bounds, size_t n, inchr code)
{
    const inchr *base = bounds;
    while (n > 1) {
        size_t half = n / 2;
        base = base[half] <= code ? base + half : base;
        n -= half;
    }
    return (size_t)(base - bounds);
}

// The next piece from j on that no mapping has claimed (n when none);
// claimed pieces point past themselves, and paths are halved on the way.
static size_t nextunpainted(size_t *next, size_t j)
{
    while (next[j] != j) {
        next[j] = next[next[j]];
        j = next[j];
    }
    return j;
}

// Indexes the stage of mappings from `from` up to the next freeze node (or
// the end) into the pieces from `base` on; returns how many it made. The
// mappings claim pieces in list order, so each piece keeps the first
// mapping that holds it.
static size_t indexstage(const comnode *from, size_t base)
{
    inchr *bounds = mapindex.start + base;
    inchr *offsets = mapindex.offset + base;
    size_t n = 0;
    bounds[n++] = INT64_MIN;
    for (const comnode *cm = from; cm != nullptr && !isfreeze(cm); cm = cm->next) {
        if (!holdsany(cm))
            continue;
        bounds[n++] = cm->rangelo;
        if (cm->rangehi < INT64_MAX)
            bounds[n++] = cm->rangehi + 1;
    }
    std::sort(bounds, bounds + n);
    size_t pieces = 1;
    for (size_t j = 1; j < n; j++)
        if (bounds[j] != bounds[pieces - 1])
            bounds[pieces++] = bounds[j];

    size_t *next = mapindex.unpainted;
    for (size_t j = 0; j < pieces; j++) {
        next[j] = j;
        offsets[j] = 0;
    }
    next[pieces] = pieces;
    for (const comnode *cm = from; cm != nullptr && !isfreeze(cm); cm = cm->next) {
        if (!holdsany(cm))
            continue;
        size_t lo = boundindex(bounds, pieces, cm->rangelo);
        size_t hi = cm->rangehi < INT64_MAX ? boundindex(bounds, pieces, cm->rangehi + 1) : pieces;
        for (size_t j = nextunpainted(next, lo); j < hi; j = nextunpainted(next, j + 1)) {
            offsets[j] = cm->offset;
            next[j] = j + 1;
        }
    }

    size_t kept = 1;
    for (size_t j = 1; j < pieces; j++)
        if (offsets[j] != offsets[kept - 1]) {
            bounds[kept] = bounds[j];
            offsets[kept] = offsets[j];
            kept++;
        }
    return kept == 1 && offsets[0] == 0 ? 0 : kept;
}

// Room for n pieces: the starts, then the offsets, in one block.
static inchr *pieceblock(size_t n)
{
    return (inchr *)myalloc(sizeof(inchr) * 2 * n);
}

static void shrinkpieces(size_t used)
{
    inchr *start = pieceblock(used);
    memcpy(start, mapindex.start, sizeof(inchr) * used);
    memcpy(start + used, mapindex.offset, sizeof(inchr) * used);
    free(mapindex.start);
    mapindex.start = start;
    mapindex.offset = start + used;
}

// Every array is sized for the whole list before any is filled, and each
// belongs to mapindex from its allocation on, so an allocation that fails
// (fatal, but survivable under tvl_guarded) loses nothing.
static void buildmappingindex(void)
{
    resetmappingindex();
    size_t stages = 1, pieces = 1, widest = 1, stagesize = 1;
    for (const comnode *cm = commandlist; cm != nullptr; cm = cm->next) {
        if (isfreeze(cm)) {
            stages++;
            pieces++;
            stagesize = 1;
        } else {
            pieces += 2;
            stagesize += 2;
        }
        if (stagesize > widest)
            widest = stagesize;
    }
    mapindex.first = (size_t *)myalloc(sizeof(size_t) * (stages + 1));
    mapindex.start = pieceblock(pieces);
    mapindex.offset = mapindex.start + pieces;
    mapindex.unpainted = (size_t *)myalloc(sizeof(size_t) * (widest + 1));

    size_t used = 0, s = 0;
    const comnode *from = commandlist;
    for (;;) {
        size_t made = indexstage(from, used);
        if (made > 0) {
            mapindex.first[s++] = used;
            used += made;
        }
        while (from != nullptr && !isfreeze(from))
            from = from->next;
        if (from == nullptr)
            break;
        from = from->next;
    }
    mapindex.first[s] = used;
    mapindex.stages = s;
    free(mapindex.unpainted);
    mapindex.unpainted = nullptr;
    // Shared ends and joined neighbours leave fewer pieces than the list
    // could have made: a run of single codes has one end per code, and is
    // one piece when they share an offset.
    if (used < pieces - pieces / 4)
        shrinkpieces(used);

    mapindex.head = commandlist;
    mapindex.end = commandlistend;
    mapindex.appends = commandappends;
    mapindex.built = true;
}

// Offsets come from 32-bit numbers, but a long chain of stages can add up
// past the 64-bit range, so the sum wraps instead of overflowing.
inchr handlemapping(inchr c)
{
    // Without control files there is nothing to look up, or to build.
    if (commandlist == nullptr)
        return c;
    if (!mapindex.built || mapindex.head != commandlist || mapindex.end != commandlistend ||
        mapindex.appends != commandappends)
        buildmappingindex();
    for (size_t s = 0; s < mapindex.stages; s++) {
        size_t first = mapindex.first[s];
        size_t k = first + boundindex(mapindex.start + first, mapindex.first[s + 1] - first, c);
        c = (inchr)((uint64_t)c + (uint64_t)mapindex.offset[k]);
    }
    return c;
}

// ---- Lexical readers ----

void skipws(ZFILE *fp)
{
    int c;
    do
        c = Zgetc(fp);
    while (isasciispace(c));
    if (c != -1)
        Zungetc(fp);
}

// Value of c as a digit of "0123456789ABCDEF", either case, whatever the
// base; -1 for any other byte (NUL included).
static int digitvalue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Accumulates digits up to the first other byte, which is left unread.
// Numbers wrap modulo 2^32, as a 32-bit register would, so the arithmetic is
// done unsigned.
static uint32_t readdigits(ZFILE *fp, uint32_t base)
{
    uint32_t acc = 0;
    for (;;) {
        int c = Zgetc(fp);
        if (c == -1)
            break;
        int d = digitvalue(c);
        if (d < 0) {
            Zungetc(fp);
            break;
        }
        acc = acc * base + (uint32_t)d;
    }
    return acc;
}

// The 32-bit bit pattern v as a signed 32-bit value.
static inchr signed32(uint32_t v)
{
    return v <= (uint32_t)INT32_MAX ? (inchr)v : (inchr)v - ((inchr)1 << 32);
}

void readnum(ZFILE *fp, inchr *nump)
{
    skipws(fp);
    int c = Zgetc(fp);
    bool negative = c == '-';
    if (!negative && c != -1)
        Zungetc(fp);

    uint32_t base = 10;
    c = Zgetc(fp);
    if (c == '0') {
        base = 8;
        c = Zgetc(fp);
        if (c == 'x' || c == 'X')
            base = 16;
        else if (c != -1)
            Zungetc(fp);
    } else if (c != -1) {
        Zungetc(fp);
    }

    uint32_t acc = readdigits(fp, base);
    *nump = signed32(negative ? 0u - acc : acc);
}

// readTchar, also telling whether its last read was a byte that may still
// be pushed back. It is not after a number escape: the number reader has
// already pushed back the byte that ended the number, or met the end of the
// file.
static inchr readcharacter(ZFILE *fp, bool *pushable)
{
    *pushable = false;
    int c = Zgetc(fp);
    if (c == '\n' || c == '\r') {
        Zungetc(fp);  // the line end stays for the command to deal with
        return 0;
    }
    if (c != '\\')
        return c;
    int next = Zgetc(fp);
    *pushable = next != -1;
    switch (next) {
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case 'x':
        *pushable = false;
        return signed32(readdigits(fp, 16));
    default:
        break;
    }
    if (next == '-' || (next >= '0' && next <= '9')) {
        Zungetc(fp);
        *pushable = false;
        inchr num;
        readnum(fp, &num);
        return num;
    }
    return next < 128 ? next : next - 256;  // as a signed byte: 0x80..0xFF give -128..-1
}

inchr readTchar(ZFILE *fp)
{
    bool pushable;
    return readcharacter(fp, &pushable);
}

// A name of 10 or 13 stands for a line end: the byte that gave it (the 'n'
// or 'r' of the escape, or the line end after a backslash) is pushed back to
// be read again, and the name is 0. When a number escape gave it, its
// terminating byte is already unread and the stream can take no second
// push-back, so the position stays just after the number.
inchr charsetname(ZFILE *fp)
{
    bool pushable;
    inchr name = readcharacter(fp, &pushable);
    if (name != 10 && name != 13)
        return name;
    if (pushable)
        Zungetc(fp);
    return 0;
}

// Reads the rest of 'gn 94 F', 'gn 96F' or 'gn 94x94 F'. A byte that fails
// the test for the next character of the form is consumed by the test, even
// a line end; the skip that follows then removes the next line too.
void charset(int n, ZFILE *fp)
{
    // A set number outside G0..G3 designates nothing.
    if (n < 0 || n > 3) {
        skiptoeol(fp);
        return;
    }
    skipws(fp);
    if (Zgetc(fp) != '9') {
        skiptoeol(fp);
        return;
    }
    int ch = Zgetc(fp);
    if (ch == '6') {
        inchr name = charsetname(fp);  // no whitespace is skipped after "96"
        gn[n] = name * 65536 + 128;
        gndbl[n] = 0;
        skiptoeol(fp);
        return;
    }
    if (ch != '4') {
        skiptoeol(fp);
        return;
    }
    int c = Zgetc(fp);
    if (c == 'x') {
        if (Zgetc(fp) != '9' || Zgetc(fp) != '4') {
            skiptoeol(fp);
            return;
        }
        skipws(fp);
        gn[n] = charsetname(fp) * 65536;
        gndbl[n] = 1;
        skiptoeol(fp);
        return;
    }
    if (c != -1)
        Zungetc(fp);
    skipws(fp);
    inchr name = charsetname(fp);
    gn[n] = name * 65536;
    gndbl[n] = 0;
    // Nothing after the name is consumed: what follows it on the line is
    // read as the next command.
}

// ---- Commands ----

// "first target": maps the one code first to target.
static void numbermapping(ZFILE *fp)
{
    inchr firstch, lastch;
    readnum(fp, &firstch);
    skipws(fp);
    readnum(fp, &lastch);
    skiptoeol(fp);
    appendcommand(1, firstch, firstch, lastch - firstch);
}

// "t first[-last] target": maps a range onto the codes from target on.
static void translation(ZFILE *fp)
{
    skipws(fp);
    inchr firstch = readTchar(fp);
    inchr lastch = firstch;
    int dashcheck = Zgetc(fp);
    if (dashcheck == '-')
        lastch = readTchar(fp);
    else if (dashcheck != -1)
        Zungetc(fp);
    skipws(fp);
    inchr offset = readTchar(fp) - firstch;
    skiptoeol(fp);
    appendcommand(1, firstch, lastch, offset);
}

// 'gL d' and 'gR d' store d - '0' as it comes; the input reader decides
// what a value outside 0..3 selects.
static int invokedset(ZFILE *fp)
{
    skipws(fp);
    int d = Zgetc(fp);
    skiptoeol(fp);
    return d - '0';
}

static void designation(ZFILE *fp)
{
    multibyte = MULTIBYTE_ISO2022;
    skipws(fp);
    int c = Zgetc(fp);
    switch (c) {
    case '0': case '1': case '2': case '3':
        charset(c - '0', fp);
        break;
    case 'L': case 'l':
        gl = invokedset(fp);
        break;
    case 'R': case 'r':
        gr = invokedset(fp);
        break;
    default:
        skiptoeol(fp);
        break;
    }
}

// Every file begins a stage of its own. The mode letters consume only
// themselves, so the rest of their line is read as further commands.
void readcontrol(const char *controlname)
{
    static const fatalmessage unable = {"%s: Unable to open control file\n",
                                         TVL_FATAL_CONTROL_MISSING};
    ZFILE *controlfile = TVLopenreader(controlname, ".tvc", unable);
    appendcommand(0, 0, 0, 0);

    for (;;) {
        int command = Zgetc(controlfile);
        if (command == -1)
            break;
        switch (command) {
        case '\n': case '\r':
            break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            Zungetc(controlfile);
            numbermapping(controlfile);
            break;
        case 't':
            translation(controlfile);
            break;
        case 'f':
            skiptoeol(controlfile);
            appendcommand(0, 0, 0, 0);
            break;
        case 'b': multibyte = MULTIBYTE_DOUBLEBYTE; break;
        case 'u': multibyte = MULTIBYTE_UTF8; break;
        case 'h': multibyte = MULTIBYTE_HZ; break;
        case 'j': multibyte = MULTIBYTE_DOUBLEBYTE_J; break;
        case 'g':
            designation(controlfile);
            break;
        default:
            skiptoeol(controlfile);  // comments and unknown commands
            break;
        }
    }
    TVLfinish(controlfile, controlname);
}
