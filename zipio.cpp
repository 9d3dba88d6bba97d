// zipio.cpp: the stream record, its paged store and the plain-file path.
// Zopen reads the head of the file and hands a zip member over to
// zipio_member.cpp; everything else is served from the file itself. All
// reads, of either kind, go through BufferRead one window or one block at a
// time, so the member half only has to make bytes present in the store.
#define TVLLIB_INTERNAL
#include "zipio.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ZipioState *state_of(ZFILE *stream)
{
    return reinterpret_cast<ZipioState *>(stream);
}

// Turns the fast path off and makes fileposition exact again. While ptr is
// set, fileposition is the offset of the byte _Zgetc last returned, so its
// window is getoff even when ptr has run to the end of getbuf.
void synchronise(ZipioState *zs)
{
    if (zs->ptr != nullptr) {
        zs->fileposition = (zs->fileposition & ~static_cast<uint64_t>(ZIPIO_WINDOW_MASK)) +
                           static_cast<uint64_t>(zs->ptr - zs->getbuf);
        zs->ptr = nullptr;
    }
    zs->len = 0;
}

// A short read of the plain file means it shrank or failed; of the
// temporary file, that it could not be read back. Either way the bytes
// asked for are not there; only a failure has an errno to tell why.
int read_from_file(ZipioState *zs, uint64_t offset, unsigned char *buffer, uint64_t length)
{
    errno = 0;
    if (ZipReadAt(zs->tmpfil, offset, buffer, length) != 0) {
        zs->errorcode = ZIO_READ_ERROR;
        zs->errornumber = errno;
        return 1;
    }
    return 0;
}

// The paged store's one walk, shared by reading and appending: visits the
// bytes offset .. offset+length-1 page by page as visit(page slot, offset
// within the page, bytes walked before, piece length). 1 when the range
// runs past what memory may hold or visit refuses a piece.
template <typename Visit>
int walk_pages(ZipioState *zs, uint64_t offset, uint64_t length, Visit visit)
{
    if (offset + length > ZIPIO_MEMORY_LIMIT)
        return 1;
    for (uint64_t done = 0; done < length;) {
        uint64_t within = offset & ZIPIO_PAGE_MASK;
        uint64_t piece = ZIPIO_PAGE - within;
        if (piece > length - done)
            piece = length - done;
        if (visit(zs->ptrbuf[offset / ZIPIO_PAGE], within, done, piece) != 0)
            return 1;
        offset += piece;
        done += piece;
    }
    return 0;
}

// A page missing in range is one that could not be taken when its bytes
// arrived: memory ran out.
int read_from_pages(ZipioState *zs, uint64_t offset, unsigned char *buffer, uint64_t length)
{
    int failed = walk_pages(zs, offset, length,
                            [buffer](const unsigned char *page, uint64_t within, uint64_t done,
                                     uint64_t piece) {
                                if (page == nullptr)
                                    return 1;
                                std::memcpy(buffer + done, page + within, piece);
                                return 0;
                            });
    if (failed) {
        zs->errorcode = ZIO_NO_MEMORY;
        zs->errornumber = ENOMEM;
    }
    return failed;
}

// Writing through the stdio buffer would report a full disk only at some
// later seek, after outinf already counted the bytes; flushing each
// delivery makes the failure belong to the delivery that caused it, with
// its errno (ENOSPC, EFBIG, EIO) in errornumber.
int append_to_file(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    errno = 0;
    bool written = zs->outinf <= INT64_MAX &&
                   fseeko(zs->tmpfil, static_cast<off_t>(zs->outinf), SEEK_SET) == 0 &&
                   std::fwrite(buffer, 1, length, zs->tmpfil) == length &&
                   std::fflush(zs->tmpfil) == 0;
    if (written)
        return 0;
    zs->errornumber = errno != 0 ? errno : EIO;
    return 1;
}

// Pages are taken only when their first byte arrives, so memory follows
// what was decoded rather than the size the header declares.
int append_to_pages(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    return walk_pages(zs, zs->outinf, length,
                      [buffer](unsigned char *&page, uint64_t within, uint64_t done,
                               uint64_t piece) {
                          if (page == nullptr)
                              page = static_cast<unsigned char *>(std::malloc(ZIPIO_PAGE));
                          if (page == nullptr)
                              return 1;
                          std::memcpy(page + within, buffer + done, piece);
                          return 0;
                      });
}

// The read modes fopen knows, with "e" for close-on-exec: 'r' first, then
// 'b' and 'e' at most once each, in either order. Any other letter would
// ask fopen to write, create or truncate.
bool read_mode(const char *mode, bool *cloexec)
{
    if (mode == nullptr || mode[0] != 'r')
        return false;
    bool binary = false, closeonexec = false;
    for (const char *m = mode + 1; *m != '\0'; ++m) {
        bool &seen = *m == 'b' ? binary : closeonexec;
        if ((*m != 'b' && *m != 'e') || seen)
            return false;
        seen = true;
    }
    *cloexec = closeonexec;
    return true;
}

// Opens path without blocking (a FIFO with no writer would otherwise wait
// forever inside open) and keeps it only when it is a regular file: a
// stream is served by offset, and only a regular file has fixed offsets.
// Returns 0 with OpenFile set and *size the file's size, or the errno
// value for Zopen.
int open_regular(ZipioState *zs, const char *path, bool cloexec, uint64_t *size)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (cloexec ? O_CLOEXEC : 0));
    if (fd < 0)
        return errno;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = ESPIPE;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    else if ((zs->OpenFile = fdopen(fd, "rb")) == nullptr)
        error = errno;
    if (error != 0)
        close(fd);
    else
        *size = static_cast<uint64_t>(st.st_size);
    return error;
}

// A temporary file in TMPDIR (or /tmp) that no one else can reach and that
// vanishes with its last descriptor: an unnamed O_TMPFILE where the file
// system has it, else a named one unlinked at once. Null, with errno
// saying why the second way failed, when neither can be made; the caller
// then keeps the member in memory.
FILE *make_temporary(void)
{
    const char *dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0')
        dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        size_t size = std::strlen(dir) + sizeof "/tvlXXXXXX";
        char *name = static_cast<char *>(std::malloc(size));
        if (name == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        std::snprintf(name, size, "%s/tvlXXXXXX", dir);
        fd = mkostemp(name, O_CLOEXEC);
        int error = errno;
        if (fd >= 0)
            unlink(name);
        std::free(name);
        if (fd < 0) {
            errno = error;
            return nullptr;
        }
    }
    FILE *file = fdopen(fd, "w+b");
    if (file == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

// Read straight from the descriptor at the offset: one call for a window,
// no seek, and no copy through the stdio buffer. Nothing reads the file
// from its stdio position in between but a member's compressed data, which
// seeks there itself first (ZipMemberOpen), and the temporary file is
// flushed after every write.
int ZipReadAt(FILE *file, uint64_t offset, unsigned char *buffer, uint64_t length)
{
    if (offset > INT64_MAX || length > INT64_MAX - offset)
        return 1;
    int fd = fileno(file);
    for (uint64_t done = 0; done < length;) {
        ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 1;
        done += static_cast<uint64_t>(got);
    }
    return 0;
}

void ZipioFail(ZipioState *zs, int code)
{
    synchronise(zs);
    if (!zs->errorencountered) {
        if (code != zs->errorcode)
            zs->errornumber = 0;  // the errno belongs to the reason it came with
        zs->errorcode = code != ZIO_OK ? code : ZIO_READ_ERROR;
    }
    zs->errorencountered = 1;
}

// The size is the one fstat gave at open: a regular file's size is where
// a seek to its end would land, without the seek and the read that stdio
// makes of the last block there. A head cut short (the file shrank since)
// is no window: the first read then finds out what is left.
void BufferInitializePlain(ZipioState *zs, uint64_t size, uint64_t inplen)
{
    zs->tmpfil = zs->OpenFile;
    zs->usiz = size;
    zs->outinf = size;
    uint64_t first = size < ZIPIO_WINDOW ? size : static_cast<uint64_t>(ZIPIO_WINDOW);
    zs->getoff = inplen >= first ? 0 : -1;
}

// A large member would hold a lot of memory; its temporary file is
// anonymous and the platform removes it when it is closed. Without one,
// tmpfil stays null and the pages, none taken yet, are used; the reason
// stays in tmperror, as it is the cause should memory run out.
void BufferInitializeMember(ZipioState *zs)
{
    zs->getoff = -1;
    std::memset(zs->ptrbuf, 0, sizeof zs->ptrbuf);
    if (zs->usiz > ZIPIO_MEMORY_MEMBER_MAX) {
        errno = 0;
        zs->tmpfil = make_temporary();
        if (zs->tmpfil == nullptr)
            zs->tmperror = errno != 0 ? errno : EIO;
    }
}

int BufferRead(ZipioState *zs, uint64_t offset, unsigned char *buffer, uint64_t length)
{
    // The callers keep offset <= usiz, so the sum cannot wrap.
    if (offset + length > zs->usiz)
        return 1;
    if (BufferPump(zs, offset + length) != 0)
        return 1;
    if (zs->tmpfil != nullptr)
        return read_from_file(zs, offset, buffer, length);
    return read_from_pages(zs, offset, buffer, length);
}

int BufferAppend(ZipioState *zs, const unsigned char *buffer, uint64_t length)
{
    int failed = zs->tmpfil != nullptr ? append_to_file(zs, buffer, length)
                                       : append_to_pages(zs, buffer, length);
    if (failed)
        return 1;
    zs->outinf += length;
    return 0;
}

void BufferTerminate(ZipioState *zs)
{
    if (zs->tmpfil == zs->OpenFile)
        return;  // a plain file: Zclose closes it once
    if (zs->tmpfil != nullptr) {
        std::fclose(zs->tmpfil);
        return;
    }
    for (unsigned char *page : zs->ptrbuf)
        std::free(page);
}

// Zopen's steps check the mode, take the state, then the file; a failure
// gives back what was taken, in reverse order, and leaves errno saying why.
ZFILE *Zopen(const char *path, const char *mode)
{
    bool cloexec;
    if (!read_mode(mode, &cloexec)) {
        errno = EINVAL;
        return nullptr;
    }
    ZipioState *zs = static_cast<ZipioState *>(std::malloc(sizeof(ZipioState)));
    if (zs == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // Every count, flag and pointer starts zero (ZIO_OK, no fast path, no
    // decoder); only the CRC register starts elsewhere. The buffers after
    // them are left as they come: zeroing them would touch every page of
    // the record for nothing.
    std::memset(zs, 0, offsetof(ZipioState, inpbuf));
    zs->filecrc = 0xffffffff;

    uint64_t filesize = 0;
    int error = open_regular(zs, path, cloexec, &filesize);
    if (error != 0)
        goto fail_state;
    {
        // The head goes where a plain file's first window belongs; a
        // member's moves on to the input buffer.
        size_t inplen = std::fread(zs->getbuf, 1, ZIPIO_INPUT, zs->OpenFile);
        if (std::ferror(zs->OpenFile)) {
            error = errno != 0 ? errno : EIO;
            goto fail_file;
        }
        if (ZipMemberTest(zs, zs->getbuf, inplen)) {
            std::memcpy(zs->inpbuf, zs->getbuf, inplen);
            error = ZipMemberOpen(zs, inplen);
            if (error != 0)
                goto fail_file;
            return reinterpret_cast<ZFILE *>(zs);
        }
        BufferInitializePlain(zs, filesize, inplen);
    }
    return reinterpret_cast<ZFILE *>(zs);

fail_file:
    std::fclose(zs->OpenFile);
fail_state:
    std::free(zs);
    errno = error;
    return nullptr;
}

// Runs only once the inline Zgetc has found len used up (or the fast path
// off). Leaves the fast path on over the window read, with fileposition on
// the byte returned; ptr and len then cover the rest of the window.
// Reaching the end of a member is when the member is checked as a whole.
int _Zgetc(ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    if (zs->errorencountered) {
        zs->len = 0;  // the inline Zgetc counted it down on the way here
        return -1;
    }
    synchronise(zs);
    if (zs->fileposition >= zs->usiz) {
        if (zs->member && !zs->finished)
            ZipMemberFinish(zs, 1);
        return -1;
    }
    uint64_t offset = zs->fileposition & ~static_cast<uint64_t>(ZIPIO_WINDOW_MASK);
    uint64_t length = zs->usiz - offset;
    if (length > ZIPIO_WINDOW)
        length = ZIPIO_WINDOW;
    if (static_cast<int64_t>(offset) != zs->getoff) {
        // A read that fails part way has already overwritten getbuf, so
        // the window cached before is forgotten; the stream is bad from here.
        if (BufferRead(zs, offset, zs->getbuf, length) != 0) {
            zs->getoff = -1;
            ZipioFail(zs, zs->errorcode);
            return -1;
        }
        zs->getoff = static_cast<int64_t>(offset);
    }
    uint64_t off = zs->fileposition - offset;
    zs->ptr = zs->getbuf + off + 1;
    zs->len = static_cast<int32_t>(length - off - 1);
    return zs->getbuf[off];
}

size_t Zread(void *ptr, size_t size, size_t n, ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    if (zs->errorencountered)
        return 0;
    synchronise(zs);
    if (size == 0)
        return 0;
    uint64_t left = zs->usiz - zs->fileposition;
    // A product beyond 64 bits asks for more than any stream holds: it
    // reads what is left, rather than the small count the product would
    // wrap to.
    uint64_t length;
    if (__builtin_mul_overflow(static_cast<uint64_t>(size), static_cast<uint64_t>(n), &length) ||
        length > left)
        length = left;
    length -= length % size;
    if (length > 0 &&
        BufferRead(zs, zs->fileposition, static_cast<unsigned char *>(ptr), length) != 0) {
        ZipioFail(zs, zs->errorcode);
        return 0;
    }
    zs->fileposition += length;
    // A read that reaches the end checks the member; its bytes are
    // delivered either way, and a mismatch shows in Zerror and Zclose.
    if (zs->fileposition == zs->usiz && zs->member && !zs->finished)
        ZipMemberFinish(zs, 1);
    return length / size;
}

int Zseek(ZFILE *stream, int64_t offset, int whence)
{
    ZipioState *zs = state_of(stream);
    if (zs->errorencountered)
        return -1;
    synchronise(zs);
    // Positions and sizes stay below 2^63 (a plain file's size comes from
    // ftell, and a member above INT64_MAX is refused at open), so the bases
    // fit int64_t.
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(zs->fileposition); break;
    case 2: base = static_cast<int64_t>(zs->usiz); break;
    default: return -1;
    }
    int64_t newoffset;
    if (__builtin_add_overflow(base, offset, &newoffset) || newoffset < 0 ||
        static_cast<uint64_t>(newoffset) > zs->usiz)
        return -1;
    zs->fileposition = static_cast<uint64_t>(newoffset);
    return 0;
}

int64_t Ztell(ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    if (zs->errorencountered)
        return -1;
    synchronise(zs);
    return static_cast<int64_t>(zs->fileposition);
}

int Zerror(ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    return zs->errorencountered ? zs->errorcode : ZIO_OK;
}

int Zerrno(ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    return zs->errorencountered ? zs->errornumber : 0;
}

int Zclose(ZFILE *stream)
{
    ZipioState *zs = state_of(stream);
    synchronise(zs);
    int result = zs->member && !zs->finished ? ZipMemberFinish(zs, 0) : zs->errorencountered;
    BufferTerminate(zs);
    std::fclose(zs->OpenFile);
    std::free(zs);
    return result;
}
