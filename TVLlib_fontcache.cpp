// TVLlib_fontcache.cpp: readfont, with the fonts already read kept loaded.
// A host that renders many banners would otherwise read and parse the same
// font file for each. readfont finds the file with one search and, when it
// has read that same file before and the file has not changed since, makes
// the kept glyph store current again; otherwise it reads the file with
// readfontfile and keeps the result. Either way the settings are then set
// from the font's layout exactly as a fresh read sets them, so the cache is
// invisible in what is rendered.
//
// A file is the same when its device and inode match; it is unchanged when
// its modification time and size match too. A file rewritten within one
// tick of the file system's clock can keep its time, so a font whose time
// was that close to the moment it was read is not trusted: it is read again
// at every use until a read finds it older.
//
// The cache is small and each font in it owns its store and its kept
// comment lines; a font pushed out, or replaced by a newer version of its
// file, is freed, so memory stays bounded whatever the number of reads. The
// kept lines depend on fontcommentprefix, so a font is used again only under
// the prefix it was read with.
#include "TVLlib_internal.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

struct fontkey {
    dev_t dev;
    ino_t ino;
    struct timespec mtime;
    off_t size;
};

struct cachedfont {
    bool used;          // the slot holds a font
    bool trusted;       // read well after its last change: a change would show in the key
    fontkey key;
    fcharnode *store;   // the glyphs, newest first
    glypharena *arena;  // their memory, owned here
    int height;         // charheight of every glyph in the store
    char hardblank;
    char *comments;     // fontcomments, owned here; null: none kept
    size_t commentslength;
    char *prefix;       // a copy of the fontcommentprefix it was read with; null: none
    fontlayout layout;
    unsigned long lastuse;  // for choosing the slot to reuse
};

// Eight fonts hold a typical host's working set; each costs what its file
// holds.
enum { CACHE_SLOTS = 8 };
// Seconds by which a file's time must precede the read for the key to be
// trusted: covers clock ticks of any file system (two seconds on FAT).
enum { TRUST_MARGIN = 2 };

static cachedfont cache[CACHE_SLOTS];
static unsigned long usecount;

static fontkey keyof(const struct stat *st)
{
    return fontkey{st->st_dev, st->st_ino, st->st_mtim, st->st_size};
}

static bool samefile(const fontkey *a, const fontkey *b)
{
    return a->dev == b->dev && a->ino == b->ino;
}

static bool unchanged(const fontkey *a, const fontkey *b)
{
    return a->mtime.tv_sec == b->mtime.tv_sec && a->mtime.tv_nsec == b->mtime.tv_nsec &&
           a->size == b->size;
}

// Whether the font's kept lines are those the current prefix asks for.
static bool sameprefix(const cachedfont *f)
{
    const char *want = fontcommentprefix != nullptr && fontcommentprefix[0] != '\0'
                           ? fontcommentprefix
                           : nullptr;
    if (f->prefix == nullptr || want == nullptr)
        return f->prefix == want;
    return strcmp(f->prefix, want) == 0;
}

static cachedfont *findfont(const fontkey *key)
{
    for (cachedfont &f : cache)
        if (f.used && samefile(&f.key, key))
            return &f;
    return nullptr;
}

static void dropfont(cachedfont *f)
{
    if (fcharlist == f->store)
        fcharlist = nullptr;
    if (fontcomments == f->comments) {
        fontcomments = nullptr;
        fontcommentslength = 0;
    }
    freefontstore(f->arena);
    free(f->comments);
    free(f->prefix);
    f->used = false;
    f->store = nullptr;
    f->arena = nullptr;
    f->comments = nullptr;
    f->prefix = nullptr;
}

// The slot for a font just read: the one of an older version of the same
// file, else a free one, else the one used longest ago. The store just read
// is current and in no slot, so the font freed here is never in use.
static cachedfont *slotfor(const fontkey *key, bool known)
{
    cachedfont *f = known ? findfont(key) : nullptr;
    if (f == nullptr) {
        f = &cache[0];
        for (cachedfont &c : cache) {
            if (!c.used) {
                f = &c;
                break;
            }
            if (c.lastuse < f->lastuse)
                f = &c;
        }
    }
    if (f->used)
        dropfont(f);
    return f;
}

// The copy of the prefix is made first: running out of memory for it
// leaves the font just read unkept, for the next read or clear to free.
static void keepfont(cachedfont *f, const fontkey *key, bool known, fontlayout layout)
{
    char *prefix = nullptr;
    if (fontcommentprefix != nullptr && fontcommentprefix[0] != '\0') {
        size_t n = strlen(fontcommentprefix) + 1;
        prefix = (char *)myalloc(n);
        memcpy(prefix, fontcommentprefix, n);
    }
    f->used = true;
    f->key = *key;
    f->trusted = known && (long long)key->mtime.tv_sec + TRUST_MARGIN <= (long long)time(nullptr);
    f->store = fcharlist;
    f->arena = takestore();
    f->height = charheight;
    f->hardblank = hardblank;
    f->comments = (char *)fontcomments;
    f->commentslength = fontcommentslength;
    f->prefix = prefix;
    f->layout = layout;
}

static void usefont(cachedfont *f)
{
    fcharlist = f->store;
    charheight = f->height;
    hardblank = f->hardblank;
    fontcomments = f->comments;
    fontcommentslength = f->commentslength;
    f->lastuse = ++usecount;
}

// Set from the start of readfontfile until the font read is in its slot.
// A fatal error that a host survives (tvl_guarded) may end the read
// halfway and leave the glyphs and the kept lines made so far as the
// current ones, in no slot; the next read or clear frees them. An error
// before the read began its store leaves the list it found, which a slot
// owns, and no arena being filled: a slot takes its arena over from the
// glyph store (takestore), which then forgets it.
static bool reading;

static bool ownscomments(const char *comments)
{
    for (const cachedfont &c : cache)
        if (c.used && c.comments == comments)
            return true;
    return false;
}

static void dropunfinished(void)
{
    if (!reading)
        return;
    reading = false;
    if (fontcomments != nullptr && !ownscomments(fontcomments))
        free((char *)fontcomments);
    fontcomments = nullptr;
    fontcommentslength = 0;
    dropstore();
}

// The key is the status the search took, before the read: should the file
// change during the read, the next use sees a newer key and reads it
// again. The same search gives the path that is read, so the key always
// belongs to the file read (or to none, when the search found nothing and
// the read fails).
void readfont(void)
{
    dropunfinished();
    // "" would be looked for as the file ".tvg", and reported as a font
    // that is not there.
    if (fontname == nullptr || fontname[0] == '\0')
        tvl_fatalas(TVL_FATAL_BAD_VALUE, "font name is empty\n", "", "");
    tvl_found *found = TVLfind(fontname, ".tvg");
    bool known = found->what == TVL_FOUND_FILE;
    fontkey key = known ? keyof(&found->st) : fontkey{};
    cachedfont *f = known ? findfont(&key) : nullptr;
    if (f == nullptr || !f->trusted || !unchanged(&f->key, &key) || !sameprefix(f)) {
        reading = true;
        fontlayout layout = readfontfile(found);
        f = slotfor(&key, known);
        keepfont(f, &key, known, layout);
        reading = false;
    }
    usefont(f);
    applyfontlayout(f->layout);
}

void fontcache_clear(void)
{
    dropunfinished();
    for (cachedfont &f : cache)
        if (f.used)
            dropfont(&f);
    fcharlist = nullptr;
    fontcomments = nullptr;
    fontcommentslength = 0;
    resetglyphindex();
}
