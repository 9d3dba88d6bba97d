// TVLlib_files.cpp: the engine's data files: finding a font or control
// file, opening it, keeping track of the streams a fatal error may leave
// open, finishing a file with the verdict of its stream, and the line
// reader every file format shares.
//
// A file is looked for once: one search tries each place with one stat
// and records what it found, which serves the open, the font cache's key
// and, should the open fail, the host's explanation of why (the
// openfailed hook). Nothing is opened twice to learn why it did not open.
#include "TVLlib_internal.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int hasdirsep(const char *s1)
{
    if (strchr(s1, '/') != nullptr)
        return 1;
    if (strchr(s1, '\\') != nullptr)
        return 1;
    return 0;
}

// ---- The search ----

// The record of the last search, with its path buffer, kept and grown from
// search to search: a host that renders many banners looks a font up for
// each, and a path that would need freeing on every way out of a run
// (a fatal error among them) would be one more thing to lose.
static tvl_found found;
static size_t foundcap;

// Copies the n bytes of s to p; returns the end of the copy.
static char *append(char *p, const char *s, size_t n)
{
    memcpy(p, s, n);
    return p + n;
}

// Place 0 is fontdirname/name+suffix, place 1 name+suffix: the path of a
// place, in the record's buffer. The '/' is put in even after a
// fontdirname that ends in one. The paths are joined by hand: formatting
// would cost more than the rest of the look.
static char *placepath(int place, const char *name, const char *suffix)
{
    size_t dirlen = strlen(fontdirname), namelen = strlen(name), suffixlen = strlen(suffix);
    size_t need = dirlen + namelen + suffixlen + 2;
    if (need > foundcap) {
        char *grown = (char *)myalloc(need);
        free(found.path);
        found.path = grown;
        foundcap = need;
    }
    char *p = found.path;
    if (place == 0)
        p = append(append(p, fontdirname, dirlen), "/", 1);
    *append(append(p, name, namelen), suffix, suffixlen) = '\0';
    return found.path;
}

// Once the path under fontdirname exists, it stands: a file that is there
// but unreadable is not replaced by one of the same name elsewhere. A place
// whose status cannot be taken for a reason other than its absence (a
// directory on the way that may not be searched) is what the search
// reports when no later place has the file.
tvl_found *TVLfind(const char *name, const char *suffix)
{
    found.name = name;
    found.suffix = suffix;
    found.error = 0;
    int unreachable = 0, unreachableplace = 0;  // errno and place of the first such place
    for (int place = hasdirsep(name) ? 1 : 0; place < 2; place++) {
        if (stat(placepath(place, name, suffix), &found.st) == 0) {
            found.what = TVL_FOUND_FILE;
            return &found;
        }
        if (errno != ENOENT && errno != ENOTDIR && unreachable == 0) {
            unreachable = errno;
            unreachableplace = place;
        }
    }
    if (unreachable != 0) {
        placepath(unreachableplace, name, suffix);
        found.what = TVL_FOUND_UNREACHABLE;
        found.error = unreachable;
    } else {
        found.what = TVL_FOUND_NOTHING;
    }
    return &found;
}

// errno stays as Zopen left it, and the record keeps it for the hint.
ZFILE *TVLopenfound(tvl_found *f)
{
    if (f->what != TVL_FOUND_FILE) {
        errno = ENOENT;
        return nullptr;
    }
    ZFILE *file = Zopen(f->path, "rb");
    f->error = file == nullptr ? errno : 0;
    return file;
}

ZFILE *TVLopen(const char *name, const char *suffix)
{
    return TVLopenfound(TVLfind(name, suffix));
}

// ---- Files that cannot be read as they were stored ----
// The open refusals of a zip archive and the failures of a stream, each
// with the message that names it and its kind: the file as stored cannot
// be read (an archive that is damaged, or that the reader has no way to
// decode, is one to it), or the system failed to read or store it. The
// file's name takes the first %s, and a stream failure whose errno the
// library kept (a read error, a temporary file that could not be made or
// written) says it after the message, ": REASON". Every other reason to
// have no stream is the caller's "Unable to open".
struct filefault {
    int code;
    const char *format;
    int kind;  // a TVL_FATAL_ value
};
static const filefault openfaults[] = {  // errno after Zopen
    {ENOKEY, "%s: zip member is encrypted\n", TVL_FATAL_DAMAGED},
    {ENOTSUP, "%s: zip member uses an unsupported compression method\n", TVL_FATAL_DAMAGED},
    {ENODATA, "%s: zip member is empty or a directory\n", TVL_FATAL_DAMAGED},
    {EBADMSG, "%s: zip archive is damaged (unusable headers)\n", TVL_FATAL_DAMAGED},
};
static const filefault streamfaults[] = {  // Zerror
    {ZIO_READ_ERROR, "%s: read error", TVL_FATAL_IO},
    {ZIO_TRUNCATED, "%s: zip member is truncated", TVL_FATAL_DAMAGED},
    {ZIO_BAD_DATA, "%s: zip member is damaged (malformed compressed data)", TVL_FATAL_DAMAGED},
    {ZIO_BAD_SIZE, "%s: zip member is damaged (size does not match)", TVL_FATAL_DAMAGED},
    {ZIO_BAD_CRC, "%s: zip member is damaged (CRC mismatch)", TVL_FATAL_DAMAGED},
    {ZIO_STORE_FULL, "%s: cannot write temporary file", TVL_FATAL_IO},
};

static const filefault *openfault(int error)
{
    for (const filefault &f : openfaults)
        if (f.code == error)
            return &f;
    return nullptr;
}

// A zip archive refused has its own message, about the archive; any other
// failure is the reader's "Unable to open", after which the host may say
// why.
void TVLopenfailed(const char *name, const tvl_found *f, const fatalmessage &unable)
{
    const filefault *fault = f->what == TVL_FOUND_FILE ? openfault(f->error) : nullptr;
    if (fault != nullptr)
        tvl_fatalas(fault->kind, fault->format, name, "");
    tvl_fatalopen(unable.kind, unable.format, name, f);
}

ZFILE *TVLopenreader(const char *name, const char *suffix, const fatalmessage &unable)
{
    tvl_found *f = TVLfind(name, suffix);
    ZFILE *file = TVLtrack(TVLopenfound(f));
    if (file == nullptr)
        TVLopenfailed(name, f, unable);
    return file;
}

ZFILE *TVLopenpath(const char *path, const fatalmessage &unable)
{
    ZFILE *file = TVLtrack(Zopen(path, "rb"));
    if (file == nullptr) {
        const filefault *fault = openfault(errno);
        if (fault != nullptr)
            tvl_fatalas(fault->kind, fault->format, path, "");
        tvl_fatalas(unable.kind, unable.format, path, "");
    }
    return file;
}

// ---- Streams of the readers ----
// A fatal error leaves the stream it was reading open (a process that exits
// does not care); tvl_guarded closes it. Only the font and control readers
// track their streams, as only they close them with TVLclose: a stream
// closed another way would stay in its slot after it was freed. The engine
// reads one file at a time, so a few slots are ample; a stream beyond them
// is simply not tracked.
static ZFILE *openstreams[4];

ZFILE *TVLtrack(ZFILE *fp)
{
    if (fp == nullptr)
        return nullptr;
    for (ZFILE *&slot : openstreams)
        if (slot == nullptr) {
            slot = fp;
            break;
        }
    return fp;
}

int TVLclose(ZFILE *fp)
{
    for (ZFILE *&slot : openstreams)
        if (slot == fp)
            slot = nullptr;
    return Zclose(fp);
}

void TVLcloseall(void)
{
    for (ZFILE *&slot : openstreams)
        if (slot != nullptr) {
            Zclose(slot);
            slot = nullptr;
        }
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
        tvl_nomemory();
    const char *format = "%s: zip member is damaged";
    int kind = TVL_FATAL_DAMAGED;
    for (const filefault &f : streamfaults)
        if (f.code == fault) {
            format = f.format;
            kind = f.kind;
        }
    char message[128];
    snprintf(message, sizeof message, "%s%s\n", format, error != 0 ? ": %s" : "");
    tvl_fatalas(kind, message, name, error != 0 ? strerror(error) : "");
}

// ---- Lines ----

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

bool readtoeol(ZFILE *fp, char *line, size_t keep)
{
    size_t n = 0;
    int c;
    while ((c = linebyte(fp)) >= 0)
        if (n + 1 < keep)
            line[n++] = (char)c;
    if (keep > 0)
        line[n] = '\0';
    return c == LINE_END;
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
