// TVLlib_font.cpp: finding the engine's data files, reading the one font of a
// run into the glyph store, and looking glyphs up.
//
// Every byte is read through Zgetc, so a font may be a plain file or a zip
// member. A font is trusted as far as its data goes: malformed rows are
// read as they stand, and a file that ends where a glyph would begin
// leaves the glyphs it does not reach to code 0. What is fatal is a file
// that cannot be trusted at all: missing or damaged, a foreign magic, a
// short header, a height the file cannot hold, a too-wide declaration, or
// a file cut short inside its comments or a glyph (see walkfont).
#include "TVLlib.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

int hasdirsep(const char *s1)
{
    if (strchr(s1, '/') != nullptr)
        return 1;
    if (strchr(s1, '\\') != nullptr)
        return 1;
    return 0;
}

// Copies the n bytes of s to p; returns the end of the copy.
static char *append(char *p, const char *s, size_t n)
{
    memcpy(p, s, n);
    return p + n;
}

char *TVLpath(const char *name, const char *suffix, struct stat *st)
{
    size_t dirlen = strlen(fontdirname), namelen = strlen(name), suffixlen = strlen(suffix);
    char *path = (char *)myalloc(dirlen + namelen + suffixlen + 2);
    // Once the path under fontdirname exists, it stands: a file that is
    // there but unreadable is not replaced by one of the same name elsewhere.
    // The paths are joined by hand: a host that renders many small banners
    // looks a font up for each, and formatting would cost more than the
    // rest of the look.
    if (!hasdirsep(name)) {
        char *p = append(append(append(path, fontdirname, dirlen), "/", 1), name, namelen);
        *append(p, suffix, suffixlen) = '\0';
        if (stat(path, st) == 0)
            return path;
    }
    *append(append(path, name, namelen), suffix, suffixlen) = '\0';
    if (stat(path, st) == 0)
        return path;
    free(path);
    return nullptr;
}

// errno stays as Zopen (or stat) left it, so that TVLopenfailed can tell
// why there is no stream.
ZFILE *TVLopen(const char *name, const char *suffix)
{
    struct stat st;
    char *path = TVLpath(name, suffix, &st);
    if (path == nullptr)
        return nullptr;
    ZFILE *file = Zopen(path, "rb");
    int error = errno;
    free(path);
    errno = error;
    return file;
}

// ---- Files that cannot be read as they were stored ----
// The open refusals of a zip archive and the failures of a stream, each
// with the message that names it; the file's name takes the first %s, and
// a stream failure whose errno the library kept (a read error, a
// temporary file that could not be made or written) says it after the
// message, ": REASON". Every other reason to have no stream is the
// caller's "Unable to open".
struct filefault {
    int code;
    const char *format;
};
static const filefault openfaults[] = {  // errno after Zopen
    {ENOKEY, "%s: zip member is encrypted\n"},
    {ENOTSUP, "%s: zip member uses an unsupported compression method\n"},
    {ENODATA, "%s: zip member is empty or a directory\n"},
    {EBADMSG, "%s: zip archive is damaged (unusable headers)\n"},
};
static const filefault streamfaults[] = {  // Zerror
    {ZIO_READ_ERROR, "%s: read error"},
    {ZIO_TRUNCATED, "%s: zip member is truncated"},
    {ZIO_BAD_DATA, "%s: zip member is damaged (malformed compressed data)"},
    {ZIO_BAD_SIZE, "%s: zip member is damaged (size does not match)"},
    {ZIO_BAD_CRC, "%s: zip member is damaged (CRC mismatch)"},
    {ZIO_STORE_FULL, "%s: cannot write temporary file"},
};

const char *TVLopenfault(int error)
{
    for (const filefault &f : openfaults)
        if (f.code == error)
            return f.format;
    return nullptr;
}

void TVLopenfailed(const char *name, const char *unable)
{
    const char *fault = TVLopenfault(errno);
    tvl_fatal(fault ? fault : unable, name);
}

// How an open fails for the file at path, as the line after "Unable to
// open" says it; false when it opens now or is a refused zip archive.
static bool describeopen(const char *path, char *buf, size_t size)
{
    ZFILE *file = Zopen(path, "rb");
    int error = errno;
    if (file != nullptr) {
        Zclose(file);
        return false;
    }
    if (TVLopenfault(error) != nullptr)
        return false;
    if (error == EISDIR)
        snprintf(buf, size, "%s is a directory", path);
    else if (error == ESPIPE)
        snprintf(buf, size, "%s is not a regular file", path);
    else
        snprintf(buf, size, "%s: %s", path, strerror(error));
    return true;
}

// Place 0 is fontdirname/name+suffix, place 1 name+suffix, as TVLpath
// tries them; path holds room for the longer.
static void placepath(int place, const char *name, const char *suffix, char *path)
{
    char *p = path;
    if (place == 0)
        p = append(append(p, fontdirname, strlen(fontdirname)), "/", 1);
    *append(append(p, name, strlen(name)), suffix, strlen(suffix)) = '\0';
}

// The places are TVLpath's, in its order: the first that stands is the one
// TVLopen opened. A place whose status cannot be taken for a reason other
// than its absence (a directory on the way that may not be searched) is
// the cause when no later place has the file.
bool TVLopencause(const char *name, const char *suffix, char *buf, size_t size)
{
    char *path = (char *)myalloc(strlen(fontdirname) + strlen(name) + strlen(suffix) + 2);
    int unreachable = 0, unreachableplace = 0;  // errno and place of the first such place
    bool cause = false;
    int place = hasdirsep(name) ? 1 : 0;
    for (; place < 2; place++) {
        placepath(place, name, suffix, path);
        struct stat st;
        if (stat(path, &st) == 0)
            break;
        if (errno != ENOENT && errno != ENOTDIR && unreachable == 0) {
            unreachable = errno;
            unreachableplace = place;
        }
    }
    if (place < 2) {
        cause = describeopen(path, buf, size);
    } else if (unreachable != 0) {
        placepath(unreachableplace, name, suffix, path);
        snprintf(buf, size, "%s: %s", path, strerror(unreachable));
        cause = true;
    }
    free(path);
    return cause;
}

// What the reader left unread is read all the same: only a stream read
// to its end has had its CRC and sizes checked, and damage anywhere in it
// means the bytes already taken cannot be trusted either.
void TVLfinish(ZFILE *file, const char *name)
{
    unsigned char rest[4096];
    while (Zread(rest, 1, sizeof rest, file) > 0)
        continue;
    int fault = Zerror(file), error = Zerrno(file);
    if (TVLclose(file) == 0)
        return;
    // Memory that ran out is the run's failure, not the file's.
    if (fault == ZIO_NO_MEMORY)
        tvl_fatal("Out of memory\n", "");
    const char *format = "%s: zip member is damaged";
    for (const filefault &f : streamfaults)
        if (f.code == fault)
            format = f.format;
    char message[128];
    snprintf(message, sizeof message, "%s%s\n", format, error != 0 ? ": %s" : "");
    tvl_fatalwith(message, name, error != 0 ? strerror(error) : "");
}

// Every line end (LF, CR LF, lone CR) reaches the caller as one LF. A line
// longer than maxlen loses the byte that did not fit; the rest of it stays in
// the stream for the next call.
char *myfgets(char *line, int maxlen, ZFILE *fp)
{
    char *p = line;
    for (;;) {
        int c = Zgetc(fp);
        if (c == -1) {
            *p = '\0';
            return nullptr;
        }
        if (p - line >= maxlen) {
            line[maxlen > 0 ? maxlen : 0] = '\0';
            return line;
        }
        *p++ = (char)c;
        if (c == '\n') {
            *p = '\0';
            return line;
        }
        if (c == '\r') {
            int next = Zgetc(fp);
            p[-1] = '\n';
            *p = '\0';
            if (next == '\n')
                return line;
            if (next == -1)
                return nullptr;
            Zungetc(fp);
            return line;
        }
    }
}

// Consumes the rest of a line as skiptoeol does, keeping its first
// keep - 1 bytes, NUL-terminated, in line (when not null). True when the
// line ended with its line end (a CR at the very end of the stream
// included), false when the stream ended before one.
static bool readtoeol(ZFILE *fp, char *line, size_t keep)
{
    size_t n = 0;
    bool ended;
    for (;;) {
        int c = Zgetc(fp);
        if (c == -1) {
            ended = false;
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c == '\r') {
            int next = Zgetc(fp);
            if (next != '\n' && next != -1)
                Zungetc(fp);
            ended = true;
            break;
        }
        if (n + 1 < keep)
            line[n++] = (char)c;
    }
    if (keep > 0)
        line[n] = '\0';
    return ended;
}

// False when the stream ended before a line end, so that a header asking
// for billions of comment lines stops at the end of the file, and a
// comment block cut short shows.
bool skiptoeol(ZFILE *fp)
{
    return readtoeol(fp, nullptr, 0);
}

void readmagic(ZFILE *fp, char *magic)
{
    for (int i = 0; i < 4; i++)
        magic[i] = (char)Zgetc(fp);
    magic[4] = '\0';
}

// ---- The header line ----
// The header reads as the scanf format "%*c%c %d %*d %d %d %d %d %d" would
// read it. It is scanned by hand so that a value out of range has a defined
// result: like the C library, a number saturates at the 64-bit limits and is
// then cut to int.
bool scanheaderint(const char **s, int *out)
{
    const char *p = *s;
    while (isasciispace((unsigned char)*p))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    uint64_t mag = 0;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (mag > (UINT64_MAX - 9) / 10)
            saturated = true;
        else
            mag = mag * 10 + (uint64_t)(*p - '0');
    }
    int64_t v;
    if (negative)
        v = (saturated || mag > (uint64_t)INT64_MAX + 1) ? INT64_MIN : (int64_t)(0 - mag);
    else
        v = (saturated || mag > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)mag;
    *out = (int)(int32_t)(uint32_t)(uint64_t)v;
    *s = p;
    return true;
}

// The header's values from its line; see fontheader.
static fontheader parseheader(const char *line)
{
    fontheader fh = {};
    const char *s = line;
    if (*s == '\0') {
        fh.numsread = -1; // an input failure before the first conversion
        return fh;
    }
    s++; // the skipped character
    if (*s == '\0')
        return fh;
    fh.hardblank = *s++;
    fh.numsread = 1;
    if (!scanheaderint(&s, &fh.charheight))
        return fh;
    fh.numsread = 2;
    int ignored;
    if (!scanheaderint(&s, &ignored))
        return fh;
    int *rest[] = {&fh.maxlen, &fh.smush, &fh.cmtlines, &fh.ffright2left, &fh.smush2};
    for (int *field : rest) {
        if (!scanheaderint(&s, field))
            return fh;
        fh.numsread++;
    }
    return fh;
}

// A header line that ends the file is parsed as empty, as ever; cut tells
// whether it had its line end.
fontheader readfontheader(ZFILE *fp)
{
    char magic[5];
    readmagic(fp, magic);
    char line[256];
    bool cut = false;
    if (myfgets(line, 255, fp) == nullptr) {
        size_t got = strlen(line);
        cut = got == 0 || line[got - 1] != '\n';
        line[0] = '\0';
    }
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n')
        cut = !skiptoeol(fp);
    fontheader fh = parseheader(line);
    memcpy(fh.magic, magic, sizeof magic);
    fh.cut = cut;
    return fh;
}

// The layout of a short header: 0 kerning, negative full width, positive
// the rule bits with smushing.
static int layoutfromsmush(int smush)
{
    if (smush == 0)
        return SM_KERN;
    if (smush < 0)
        return 0;
    return (smush & (SM_RULES & ~SM_HARDBLANK)) | SM_SMUSH;
}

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

// An empty store with an empty index, for readfont to fill.
static void startstore(void)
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
// A glyph is two allocations: its node, and one block that holds the row
// pointers followed by the rows, each NUL-terminated at its exact length.
// A font of thousands of glyphs is mostly rows of a few bytes; one block
// per glyph instead of one allocation per row makes such a font load in
// about half the time and memory. Releasing a glyph is freeing thechar,
// then the node.
//
// The rows of the glyph being read collect in `pending`, back to back, each
// with its NUL; the buffer is reused from glyph to glyph. A glyph is linked
// only once all its rows are read, so a fatal error that a host survives
// leaves no half-made glyph in the store, only rows in `pending`, which the
// next glyph drops (startglyph).
static char *pending;
static size_t pendingsize, pendingcapacity;

static void startglyph(void)
{
    pendingsize = 0;
}

static void addrow(const char *text, size_t len)
{
    size_t need = pendingsize + len + 1;
    if (need > pendingcapacity) {
        size_t capacity = pendingcapacity * 2 > need ? pendingcapacity * 2 : need + 256;
        char *grown = (char *)myalloc(capacity);
        if (pendingsize > 0)
            memcpy(grown, pending, pendingsize);
        free(pending);
        pending = grown;
        pendingcapacity = capacity;
    }
    memcpy(pending + pendingsize, text, len);
    pending[pendingsize + len] = '\0';
    pendingsize = need;
}

// Makes the charheight pending rows a glyph of code ord at the head of the
// list.
static void storeglyph(inchr ord)
{
    fcharnode *node = (fcharnode *)myalloc(sizeof(fcharnode));
    size_t pointers = sizeof(outchr *) * (size_t)charheight;
    char *block = (char *)myalloc(pointers + pendingsize);
    node->ord = ord;
    node->thechar = (outchr **)block;
    char *row = block + pointers;
    memcpy(row, pending, pendingsize);
    for (int r = 0; r < charheight; r++) {
        node->thechar[r] = row;
        row += strlen(row) + 1;
    }
    // Linked only when whole.
    node->next = fcharlist;
    fcharlist = node;
    // A node pushed onto the indexed list keeps the index current; anything
    // else leaves it to be rebuilt.
    if (gindex.slots != nullptr && gindex.head == node->next) {
        gindex.head = node;
        indexglyph(node, true);
    }
}

// The length of a row's text: trailing whitespace is stripped, then every
// trailing copy of the end mark, which is whatever the last visible
// character is. *mark is that character (-1 for a row of whitespace only)
// and *marks the number of its copies.
static size_t rowtextlength(const char *line, size_t len, int *mark, size_t *marks)
{
    size_t k = len;
    while (k > 0 && isasciispace((unsigned char)line[k - 1]))
        k--;
    *mark = -1;
    *marks = 0;
    if (k > 0) {
        char endchar = line[k - 1];
        size_t end = k;
        while (k > 0 && line[k - 1] == endchar)
            k--;
        *mark = (unsigned char)endchar;
        *marks = end - k;
    }
    return k;
}

// Rows are nearly all of a large font's bytes. When the stream's buffer
// already holds a whole row ended by a lone LF, with no CR or NUL in it and
// short enough for myfgets to keep it whole, the row is taken from the
// buffer in one pass; myfgets would have stored the same characters. Any
// other line goes through myfgets.
static bool bufferedrow(ZFILE *file, const char **line, size_t *len)
{
    size_t avail = file->len > 0 ? (size_t)file->len : 0;
    if (avail > 255)
        avail = 255;
    const unsigned char *start = file->ptr;
    for (size_t i = 0; i < avail; i++) {
        unsigned char c = start[i];
        if (c == '\n') {
            *line = (const char *)start;
            *len = i;
            file->ptr += i + 1;
            file->len -= (int32_t)(i + 1);
            return true;
        }
        if (c == '\r' || c == '\0')
            return false;
    }
    return false;
}

// ---- Rows and glyphs, as the file goes on ----
// How a row read went (readrow).
enum rowend {
    ROW_WHOLE,  // a row with its line end, or ending the file with its end mark
    ROW_BLANK,  // whitespace only, with its line end: whole, and empty
    ROW_NONE,   // the file ended where the row would begin
    ROW_CUT,    // the file ended inside the row, before its line end and end mark
};

// Adds the row line[0..len) to the pending glyph, judged as readrow
// says; ended: the line had its line end (or went on past 255 bytes).
static inline rowend keeprow(const char *line, size_t len, bool ended, int *lastmark)
{
    int mark;
    size_t marks;
    size_t text = rowtextlength(line, len, &mark, &marks);
    if (!ended && (mark < 0 || (*lastmark >= 0 ? mark != *lastmark : marks < 2)))
        return ROW_CUT;
    addrow(line, text);
    if (mark < 0)
        return ROW_BLANK;
    *lastmark = mark;
    return ROW_WHOLE;
}

// A row that is not whole in the stream's buffer, through myfgets.
[[gnu::noinline]] static rowend readrowslowly(ZFILE *file, int *lastmark)
{
    char templine[256];
    bool got = myfgets(templine, 255, file) != nullptr;
    size_t len = strlen(templine);
    if (got)
        return keeprow(templine, len, true, lastmark);
    if (len == 0)
        return ROW_NONE;
    return keeprow(templine, len, templine[len - 1] == '\n', lastmark);  // a lone CR ends it
}

// Reads one row and adds its text to the pending glyph, unless the file
// ended first (ROW_NONE, ROW_CUT: nothing added). *lastmark is the end
// mark of the last row read that had one (-1: none yet); a row that ends
// the file without its line end is whole only with that mark, or, with no
// row before it, with its mark doubled, as a glyph's last row carries it.
// Inlined into the loops over a glyph's rows: it runs for every row.
static inline rowend readrow(ZFILE *file, int *lastmark)
{
    const char *line;
    size_t len;
    if (bufferedrow(file, &line, &len))
        return keeprow(line, len, true, lastmark);
    return readrowslowly(file, lastmark);
}

// How a glyph read went (readglyph).
enum glyphend {
    GLYPH_WHOLE,  // all its rows are pending
    GLYPH_NONE,   // the file ended where it would begin, after blank lines at most
    GLYPH_CUT,    // the file ended inside it
};

// Reads a glyph of height rows into the pending rows. A glyph announced by
// a code line must be there; a required one may be missing, the file
// having ended (after blank lines at most) where it would begin.
static glyphend readglyph(ZFILE *file, int height, int *lastmark, bool announced)
{
    startglyph();
    bool blank = true;  // every row so far is blank
    for (int row = 0; row < height; row++) {
        rowend end = readrow(file, lastmark);
        if (end == ROW_CUT)
            return GLYPH_CUT;
        if (end == ROW_NONE)
            return blank && !announced ? GLYPH_NONE : GLYPH_CUT;
        blank = blank && end == ROW_BLANK;
    }
    return GLYPH_WHOLE;
}

// A glyph for one code whatever the file holds: rows it cannot read are
// empty. The loader itself reads through walkfont, which tells a file cut
// short from a whole one.
void readfontchar(ZFILE *file, inchr theord)
{
    int lastmark = -1;
    startglyph();
    for (int row = 0; row < charheight; row++)
        if (readrow(file, &lastmark) >= ROW_NONE)
            addrow("", 0);
    storeglyph(theord);
}

// "%li" over a code line: whitespace, then a C integer with its base prefix.
// A value beyond the 64-bit range saturates, as strtol does.
bool parsecode(const char *line, inchr *code)
{
    while (isasciispace((unsigned char)*line))
        line++;
    char *end;
    errno = 0;
    long long v = strtoll(line, &end, 0);
    if (end == line)
        return false;
    *code = (inchr)v;
    return true;
}

void applyfontlayout(fontlayout fl)
{
    if (smushoverride == SMUSHOVERRIDE_FONT)
        smushmode = fl.smush2;
    else if (smushoverride == SMUSHOVERRIDE_ADD)
        smushmode |= fl.smush2;
    if (right2left < 0)
        right2left = fl.ffright2left;
    if (justification < 0) {  // JUSTIFY_UNSET, as is any other negative value
        // A print direction far outside 0..1 must not overflow the doubling.
        long long j = 2LL * right2left;
        justification = j > INT_MAX ? INT_MAX : j < INT_MIN ? INT_MIN : (int)j;
    }
}

// A fault of a damaged file is reported as the damage: the stream is read
// to its end and checked first. A zip member that fails to decode reads
// as a file that ends, so that check comes before "truncated" too.
[[noreturn]] static void fontfatal(ZFILE *fontfile, const char *name, const char *format)
{
    TVLfinish(fontfile, name);
    tvl_fatal(format, name);
}

static const char truncatedfont[] = "%s: font file is truncated\n";

// Whether the file has at least count bytes in all. Every row of a glyph
// takes at least its line end, so a height above the file's size promises
// rows that are not there, and the store (charheight rows for every glyph)
// would claim memory the file cannot account for. The byte is read, not
// only sought: a zip member's recorded size is believed only once decoded.
static bool holdsbytes(ZFILE *file, int64_t count)
{
    if (count <= 1)
        return true;
    int64_t here = Ztell(file);
    if (here < 0 || Zseek(file, count - 1, 0) != 0)
        return false;
    bool there = Zgetc(file) != -1;
    return Zseek(file, here, 0) == 0 && there;
}

const char *fontheaderfault(ZFILE *fp, const fontheader &fh)
{
    if (fh.numsread >= 3 && fh.maxlen > 255)
        return "%s: character is too wide\n";
    if (memcmp(fh.magic, "tvg2", 4) == 0 && fh.cut)
        return truncatedfont;
    if (memcmp(fh.magic, "tvg2", 4) != 0 || fh.numsread <= 4 || !holdsbytes(fp, fh.charheight))
        return "%s: Not a Tarvel 2 font file\n";
    return nullptr;
}

// ---- The walk ----

// The comment block: count lines, each with its line end; the first one
// kept for the walk's comment callback.
static void readcomments(ZFILE *fp, const char *name, int count, const fontwalk *walk)
{
    for (int i = 0; i < count; i++) {
        char line[256];
        bool keep = i == 0 && walk->comment != nullptr;
        if (!readtoeol(fp, keep ? line : nullptr, keep ? sizeof line : 0))
            fontfatal(fp, name, truncatedfont);
        if (keep)
            walk->comment(walk->arg, line);
    }
}

// The values of a header the loader accepted, as it uses them.
static void completeheader(fontheader *fh)
{
    if (fh->numsread == 5)
        fh->ffright2left = 0;
    if (fh->numsread == 5 || fh->numsread == 6)
        fh->smush2 = layoutfromsmush(fh->smush);
    if (fh->charheight < 1)
        fh->charheight = 1;
}

static void walkglyph(const fontwalk *walk, inchr code)
{
    if (walk->glyph != nullptr)
        walk->glyph(walk->arg, code, pending, pendingsize);
}

// The required glyphs: 32 to 126, then the seven of deutsch.
enum { REQUIRED_GLYPHS = 95 + sizeof deutsch / sizeof deutsch[0] };
static inchr requiredcode(int i)
{
    return i < 95 ? 32 + i : deutsch[i - 95];
}

// The required glyphs in their order, as far as the file reaches; false
// when it ended before the last of them. A glyph that would begin after
// the end of the file is not made: its code falls back to code 0, and
// memory stays with what the file holds.
static bool walkrequired(ZFILE *fp, const char *name, const fontwalk *walk, int height,
                         int *lastmark)
{
    for (int i = 0; i < REQUIRED_GLYPHS; i++) {
        glyphend end = readglyph(fp, height, lastmark, false);
        if (end == GLYPH_CUT)
            fontfatal(fp, name, truncatedfont);
        if (end == GLYPH_NONE)
            return false;
        walkglyph(walk, requiredcode(i));
    }
    return true;
}

// Code-tagged glyphs, up to the first line that is no code line. A code
// line that ends the file has lost its glyph. maxlen is at most 355, as
// the header's is at most 255.
static void walktagged(ZFILE *fp, const char *name, const fontwalk *walk, int height, int maxlen,
                       int *lastmark)
{
    char line[255 + 100 + 2];
    for (;;) {
        bool got = myfgets(line, maxlen + 1, fp) != nullptr;
        inchr code;
        if (!parsecode(line, &code))
            return;
        if (!got || readglyph(fp, height, lastmark, true) != GLYPH_WHOLE)
            fontfatal(fp, name, truncatedfont);
        walkglyph(walk, code);
    }
}

fontheader walkfont(ZFILE *fp, const char *name, const fontwalk *walk)
{
    fontheader fh = readfontheader(fp);
    if (const char *fault = fontheaderfault(fp, fh))
        fontfatal(fp, name, fault);
    readcomments(fp, name, fh.cmtlines, walk);
    completeheader(&fh);
    if (walk->begin != nullptr)
        walk->begin(walk->arg, fh);
    int lastmark = -1;
    if (walkrequired(fp, name, walk, fh.charheight, &lastmark))
        walktagged(fp, name, walk, fh.charheight, (fh.maxlen > 1 ? fh.maxlen : 1) + 100, &lastmark);
    TVLfinish(fp, name);
    return fh;
}

// ---- Loading ----

// The store begins afresh, with the empty glyph of code 0 that every code
// without a glyph falls back on; the store of an earlier readfont belongs
// to the font cache.
static void beginstore(void *, const fontheader &fh)
{
    hardblank = fh.hardblank;
    charheight = fh.charheight;
    startstore();
    startglyph();
    for (int row = 0; row < charheight; row++)
        addrow("", 0);
    storeglyph(0);
}

// The rows are the pending ones, which storeglyph takes.
static void keepglyph(void *, inchr code, const char *, size_t)
{
    storeglyph(code);
}

fontlayout readfontfile(void)
{
    ZFILE *fontfile = TVLtrack(TVLopen(fontname, ".tvg"));
    if (fontfile == nullptr)
        TVLopenfailed(fontname, "%s: Unable to open font file\n");
    const fontwalk load = {nullptr, beginstore, nullptr, keepglyph};
    fontheader fh = walkfont(fontfile, fontname, &load);
    return fontlayout{fh.smush2, fh.ffright2left};
}

// The rows live in the block of thechar, so the height is not needed to
// release them; it stays in the signature for the callers.
void freefontstore(fcharnode *list, int height)
{
    (void)height;
    while (list != nullptr) {
        fcharnode *next = list->next;
        free(list->thechar);
        free(list);
        list = next;
    }
}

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
