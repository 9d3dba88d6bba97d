// zipio_test.cpp: streams over plain files and over zip members.
#define TVLLIB_INTERNAL
#include "zipio.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Bytes whose value changes with the page as well as the offset, so a
// byte served from the wrong page shows.
Bytes pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(i * 7 + (i >> 15) * 31 + (i >> 8));
    return b;
}

// A file in the tests' working directory, named after the running test.
std::string scratch_path(const char *suffix = "")
{
    const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zipio_") + t->test_suite_name() + "_" + t->name() + suffix;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return name;
}

std::string write_file(const Bytes &b, const char *suffix = "")
{
    std::string path = scratch_path(suffix);
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        if (!b.empty())
            std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
    }
    return path;
}

int open_descriptors()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        ++n;
    if (d)
        closedir(d);
    return n;
}

// Opens path, runs body on the stream and closes it, expecting Zclose to
// return closed. A stream that does not open fails the test, and body does
// not run.
template <typename Body>
void opened(const std::string &path, int closed, Body body)
{
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr) << path;
    body(z);
    EXPECT_EQ(Zclose(z), closed);
}

// Reads to the end with Zgetc, counting how often the inline path runs
// dry and enters the library: exactly when len has nothing left.
Bytes read_all(ZFILE *z, int *slow_entries = nullptr)
{
    Bytes out;
    int entries = 0;
    for (;;) {
        if (z->len <= 0)
            ++entries;
        int c = Zgetc(z);
        if (c < 0)
            break;
        out.push_back(static_cast<unsigned char>(c));
    }
    if (slow_entries)
        *slow_entries = entries;
    return out;
}

// ---- plain files -------------------------------------------------------

TEST(PlainStream, EmptyFileEndsAtOnce)
{
    std::string path = write_file({});
    int before = open_descriptors();
    opened(path, 0, [&](ZFILE *z) {
        EXPECT_EQ(Zgetc(z), -1);
        EXPECT_EQ(Zgetc(z), -1);
        EXPECT_EQ(Ztell(z), 0);
        EXPECT_EQ(Zseek(z, 0, 0), 0);
        EXPECT_EQ(Zseek(z, 1, 0), -1);
        unsigned char buf[4];
        EXPECT_EQ(Zread(buf, 1, 4, z), 0u);
    });
    EXPECT_EQ(open_descriptors(), before);  // the file was closed
}

TEST(PlainStream, DeliversEveryByteAsStoredAndEntersOncePerWindow)
{
    struct Case { size_t size; int entries; };  // entries: windows + the end
    const size_t w = ZIPIO_WINDOW;
    const Case cases[] = {
        {1, 2}, {29, 2}, {30, 2}, {w - 1, 2}, {w, 2},
        {w + 1, 3}, {4 * w, 5}, {4 * w + 1, 6}, {100000, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Bytes want = pattern(c.size);
        std::string path = write_file(want);
        opened(path, 0, [&](ZFILE *z) {
            int entries = 0;
            EXPECT_EQ(read_all(z, &entries), want);
            EXPECT_EQ(entries, c.entries);
            EXPECT_EQ(Zgetc(z), -1);  // the end stays the end
            EXPECT_EQ(Ztell(z), static_cast<int64_t>(c.size));
        });
    }
}

TEST(PlainStream, PushBackGivesTheSameByteAgain)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {

        for (int i = 0; i < 10; ++i)
            Zgetc(z);
        EXPECT_EQ(Ztell(z), 10);
        Zgetc(z);  // Ztell turned the fast path off: this one enters the library
        Zungetc(z);
        EXPECT_EQ(Ztell(z), 10);
        EXPECT_EQ(Zgetc(z), want[10]);

        // Right after the first byte of a new window, ptr steps back to the
        // start of getbuf.
        ASSERT_EQ(Zseek(z, 32767, 0), 0);
        EXPECT_EQ(Zgetc(z), want[32767]);
        EXPECT_EQ(Zgetc(z), want[32768]);
        Zungetc(z);
        EXPECT_EQ(Zgetc(z), want[32768]);
        Zungetc(z);
        EXPECT_EQ(Ztell(z), 32768);
        EXPECT_EQ(Zgetc(z), want[32768]);
        EXPECT_EQ(Zgetc(z), want[32769]);
    });
}

TEST(PlainStream, TellAfterTenBytesAndOnePushBack)
{
    Bytes want = pattern(100);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Zgetc(z), want[i]);
        Zungetc(z);
        EXPECT_EQ(Ztell(z), 9);
        EXPECT_EQ(Zgetc(z), want[9]);
    });
}

TEST(PlainStream, SeekTargetsAndRefusals)
{
    const size_t size = 40000;
    Bytes want = pattern(size);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        const int64_t usiz = static_cast<int64_t>(size);
        struct Case { const char *what; int64_t start, offset; int whence, result; int64_t after; };
        const Case cases[] = {
            {"to the end", 5, 0, 2, 0, usiz},
            {"to the last byte", 5, -1, 2, 0, usiz - 1},
            {"past the end", 5, 1, 2, -1, 5},
            {"before the start", 5, -1, 0, -1, 5},
            {"relative back", 100, -40, 1, 0, 60},
            {"relative to before the start", 100, -101, 1, -1, 100},
            {"relative to the end", 100, usiz - 100, 1, 0, usiz},
            {"absolute into the second page", 0, 32770, 0, 0, 32770},
            {"whence 3", 5, 0, 3, -1, 5},
            {"whence -1", 5, 0, -1, -1, 5},
            {"offset that would wrap", 5, INT64_MAX, 2, -1, 5},
            {"most negative offset", 5, INT64_MIN, 1, -1, 5},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(Zseek(z, c.start, 0), 0);
            EXPECT_EQ(Zseek(z, c.offset, c.whence), c.result);
            EXPECT_EQ(Ztell(z), c.after);
            int expect = c.after < usiz ? want[static_cast<size_t>(c.after)] : -1;
            EXPECT_EQ(Zgetc(z), expect);
        }
    });
}

TEST(PlainStream, SeekAndTellWorkMidPage)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        for (int i = 0; i < 32770; ++i)
            Zgetc(z);
        EXPECT_EQ(Ztell(z), 32770);
        EXPECT_EQ(z->len, 0);  // every position call turns the fast path off
        EXPECT_EQ(z->ptr, nullptr);
        ASSERT_EQ(Zseek(z, -32770 + 3, 1), 0);  // back into the first page
        EXPECT_EQ(Zgetc(z), want[3]);
        ASSERT_EQ(Zseek(z, 32768, 1), 0);  // relative from inside the fast path
        EXPECT_EQ(Ztell(z), 3 + 1 + 32768);
        EXPECT_EQ(Zgetc(z), want[3 + 1 + 32768]);
    });
}

TEST(PlainStream, ReadTakesWholeElementsOnly)
{
    Bytes want = pattern(100000);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        unsigned char buf[16] = {};

        // 3 elements of 4 with 10 bytes left: 2 elements, 2 bytes stay unread.
        ASSERT_EQ(Zseek(z, -10, 2), 0);
        EXPECT_EQ(Zread(buf, 4, 3, z), 2u);
        EXPECT_EQ(Bytes(buf, buf + 8), Bytes(want.end() - 10, want.end() - 2));
        EXPECT_EQ(Ztell(z), 100000 - 2);
        EXPECT_EQ(Zread(buf, 4, 1, z), 0u);  // fewer bytes than one element
        EXPECT_EQ(Ztell(z), 100000 - 2);
        EXPECT_EQ(Zread(buf, 1, 4, z), 2u);
        EXPECT_EQ(Zread(buf, 1, 4, z), 0u);  // the end

        // Size 0 reads nothing and does not move.
        ASSERT_EQ(Zseek(z, 7, 0), 0);
        EXPECT_EQ(Zread(buf, 0, 3, z), 0u);
        EXPECT_EQ(Ztell(z), 7);

        // A count whose product passes 64 bits asks for everything that is
        // left, in whole elements, instead of wrapping to a small read.
        ASSERT_EQ(Zseek(z, -13, 2), 0);
        EXPECT_EQ(Zread(buf, 4, SIZE_MAX / 2, z), 3u);
        EXPECT_EQ(Bytes(buf, buf + 12), Bytes(want.end() - 13, want.end() - 1));
        EXPECT_EQ(Ztell(z), 100000 - 1);
    });
}

TEST(PlainStream, ReadContinuesFromTheFastPathAndSpansPages)
{
    Bytes want = pattern(100000);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        for (int i = 0; i < 5; ++i)
            Zgetc(z);
        Bytes block(70000);
        EXPECT_EQ(Zread(block.data(), 1, block.size(), z), block.size());
        EXPECT_EQ(block, Bytes(want.begin() + 5, want.begin() + 5 + 70000));
        // Zread leaves getbuf alone: the byte after the block comes from the
        // third page, and going back reaches the first page again.
        EXPECT_EQ(Zgetc(z), want[70005]);
        ASSERT_EQ(Zseek(z, 6, 0), 0);
        EXPECT_EQ(Zgetc(z), want[6]);
    });
}

TEST(PlainStream, FailedReadIsStickyAndToldApartFromTheEnd)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    opened(path, 1, [&](ZFILE *z) {
        EXPECT_EQ(Zgetc(z), want[0]);
        ASSERT_EQ(truncate(path.c_str(), 40000), 0);
        ASSERT_EQ(Zseek(z, 32768, 0), 0);
        EXPECT_EQ(Zerror(z), ZIO_OK);
        EXPECT_EQ(Zgetc(z), -1);  // its window can no longer be read whole
        EXPECT_EQ(Zerror(z), ZIO_READ_ERROR);
        // No byte of the stream follows a failed read, not even one that is
        // still there.
        unsigned char buf[8];
        EXPECT_EQ(Zread(buf, 1, 8, z), 0u);
        EXPECT_EQ(Zseek(z, 1, 0), -1);
        EXPECT_EQ(Ztell(z), -1);
        EXPECT_EQ(Zgetc(z), -1);
        EXPECT_EQ(Zerror(z), ZIO_READ_ERROR);
    });
}

TEST(PlainStream, EndOfStreamIsNoError)
{
    Bytes want = pattern(100);
    std::string path = write_file(want);
    opened(path, 0, [&](ZFILE *z) {
        EXPECT_EQ(read_all(z), want);
        EXPECT_EQ(Zgetc(z), -1);
        EXPECT_EQ(Zerror(z), ZIO_OK);
        EXPECT_EQ(Ztell(z), 100);
    });
}

TEST(PlainStream, UnopenableAndUnservablePathsGiveNullWithErrno)
{
    struct Case { const char *what; std::string path; int error; };
    std::string dir = scratch_path("_dir");
    mkdir(dir.c_str(), 0700);
    const Case cases[] = {
        {"no such file", "zipio_no_such_file", ENOENT},
        {"a directory", dir, EISDIR},
        {"a character device", "/dev/null", ESPIPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_EQ(Zopen(c.path.c_str(), "rb"), nullptr);
        EXPECT_EQ(errno, c.error);
    }
    rmdir(dir.c_str());
}

// With no writer, opening a FIFO for reading would wait forever; the
// stream is refused at once instead, and nothing stays open.
TEST(PlainStream, FifoWithoutWriterIsRefusedAtOnce)
{
    std::string fifo = scratch_path("_fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int before = open_descriptors();
    errno = 0;
    ZFILE *z = Zopen(fifo.c_str(), "rb");
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(errno, ESPIPE);
    if (z)
        Zclose(z);
    EXPECT_EQ(open_descriptors(), before);
    unlink(fifo.c_str());
}

// Only the read modes open; any other is refused before the file is
// touched, so "w" truncates nothing and "w+" creates nothing.
TEST(PlainStream, OnlyReadModesOpen)
{
    Bytes want = pattern(50);
    std::string path = write_file(want);
    std::string absent = scratch_path("_absent");
    unlink(absent.c_str());
    for (const char *mode : {"r", "rb", "re", "rbe", "reb"}) {
        SCOPED_TRACE(mode);
        ZFILE *z = Zopen(path.c_str(), mode);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(read_all(z), want);
        EXPECT_EQ(Zclose(z), 0);
    }
    for (const char *mode : {"w", "w+", "wb", "a", "a+", "r+", "rb+", "rw", "x", "", "rbb", "ree",
                             "br", "rx"}) {
        SCOPED_TRACE(mode);
        for (const std::string &target : {path, absent}) {
            errno = 0;
            EXPECT_EQ(Zopen(target.c_str(), mode), nullptr);
            EXPECT_EQ(errno, EINVAL);
        }
        struct stat st;
        EXPECT_NE(stat(absent.c_str(), &st), 0);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 50);
    }
    errno = 0;
    EXPECT_EQ(Zopen(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// ---- zip members ---------------------------------------------------------

// Bytes that compress to roughly two thirds, so a large member needs many
// 8192-byte chunks of compressed input.
Bytes noise(size_t n, uint32_t seed = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>(0x40 | ((seed >> 16) & 0x1f));
    }
    return b;
}

enum class Blocks { Default, OneFixed, Several };

// Raw DEFLATE by zlib. Several: a full flush every 20000 bytes ends a block
// there (and adds an empty stored block), so the stream has many blocks.
Bytes deflate_raw(const Bytes &data, Blocks blocks = Blocks::Default)
{
    z_stream zs{};
    int strategy = blocks == Blocks::OneFixed ? Z_FIXED : Z_DEFAULT_STRATEGY;
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&zs, data.size()) + 64 + data.size() / 1000);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const size_t step = blocks == Blocks::Several ? 20000 : data.size() + 1;
    size_t at = 0;
    for (;;) {
        size_t piece = std::min(step, data.size() - at);
        zs.next_in = const_cast<unsigned char *>(data.data()) + at;
        zs.avail_in = static_cast<uInt>(piece);
        at += piece;
        bool last = at == data.size();
        EXPECT_NE(deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
        if (last)
            break;
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

void put16(Bytes &b, uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes &b, uint32_t v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

void put64(Bytes &b, uint64_t v)
{
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
}

// A one-member archive: local header, name, extra field, member data,
// data descriptor when asked, and when asked (or needed: a descriptor
// leaves the local sizes zero) the central directory and its end record.
// Header fields default to the truth about data and can be overridden to
// lie; cd_* lie in the central directory only.
struct Member {
    Bytes data;                     // uncompressed content
    Blocks blocks = Blocks::Default;
    uint32_t method = 8;
    uint32_t flag = 0;
    int64_t crc = -1, csiz = -1, usiz = -1;  // -1: the true value
    int64_t cd_crc = -1, cd_usiz = -1;       // -1: as in the local header
    std::string name = "font.tvg";
    size_t extra = 0;
    bool directory = false;
    bool descriptor = false;        // flag bit 3: zeros in the local header, sizes behind the data
    bool zip64 = false;             // 0xffffffff sizes and ZIP64 records everywhere
    Bytes payload;                  // member data as stored; filled in by build
};

// The ZIP64 extra field with both sizes, as local headers carry it.
Bytes zip64_extra(uint64_t usiz, uint64_t csiz)
{
    Bytes e;
    put16(e, 1);
    put16(e, 16);
    put64(e, usiz);
    put64(e, csiz);
    return e;
}

Bytes build_archive(Member &m)
{
    m.payload = m.method == 8 ? deflate_raw(m.data, m.blocks) : m.data;
    if (m.descriptor)
        m.flag |= 8;
    uint32_t crc = m.crc >= 0 ? static_cast<uint32_t>(m.crc)
                              : static_cast<uint32_t>(crc32(0, m.data.data(), static_cast<uInt>(m.data.size())));
    uint32_t csiz = m.csiz >= 0 ? static_cast<uint32_t>(m.csiz) : static_cast<uint32_t>(m.payload.size());
    uint32_t usiz = m.usiz >= 0 ? static_cast<uint32_t>(m.usiz) : static_cast<uint32_t>(m.data.size());
    Bytes extra;
    if (m.zip64)
        extra = m.descriptor ? zip64_extra(0, 0) : zip64_extra(usiz, csiz);
    extra.insert(extra.end(), m.extra, 0xee);
    Bytes a;
    put32(a, 0x04034b50);  // local header signature
    put16(a, m.zip64 ? 45 : 20);  // version needed
    put16(a, m.flag);
    put16(a, m.method);
    put16(a, 0x6000);      // time
    put16(a, 0x5a21);      // date
    put32(a, m.descriptor ? 0 : crc);
    put32(a, m.zip64 ? 0xffffffff : m.descriptor ? 0 : csiz);
    put32(a, m.zip64 ? 0xffffffff : m.descriptor ? 0 : usiz);
    put16(a, static_cast<uint32_t>(m.name.size()));
    put16(a, static_cast<uint32_t>(extra.size()));
    a.insert(a.end(), m.name.begin(), m.name.end());
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), m.payload.begin(), m.payload.end());
    if (m.descriptor) {
        put32(a, 0x08074b50);  // data descriptor signature
        put32(a, crc);
        if (m.zip64) {
            put64(a, csiz);
            put64(a, usiz);
        } else {
            put32(a, csiz);
            put32(a, usiz);
        }
    }
    if (m.directory || m.descriptor) {
        const uint32_t cd_crc = m.cd_crc >= 0 ? static_cast<uint32_t>(m.cd_crc) : crc;
        const uint32_t cd_usiz = m.cd_usiz >= 0 ? static_cast<uint32_t>(m.cd_usiz) : usiz;
        const uint64_t cd_offset = a.size();
        Bytes cd_extra = m.zip64 ? zip64_extra(cd_usiz, csiz) : Bytes();
        put32(a, 0x02014b50);  // central directory header
        put16(a, m.zip64 ? 45 : 20);
        put16(a, m.zip64 ? 45 : 20);
        put16(a, m.flag);
        put16(a, m.method);
        put16(a, 0x6000);
        put16(a, 0x5a21);
        put32(a, cd_crc);
        put32(a, m.zip64 ? 0xffffffff : csiz);
        put32(a, m.zip64 ? 0xffffffff : cd_usiz);
        put16(a, static_cast<uint32_t>(m.name.size()));
        put16(a, static_cast<uint32_t>(cd_extra.size()));
        put16(a, 0);  // comment
        put16(a, 0);  // disk
        put16(a, 0);  // internal attributes
        put32(a, 0);  // external attributes
        put32(a, 0);  // offset of the local header
        a.insert(a.end(), m.name.begin(), m.name.end());
        a.insert(a.end(), cd_extra.begin(), cd_extra.end());
        const uint64_t cd_size = a.size() - cd_offset;
        if (m.zip64) {
            const uint64_t end64 = a.size();
            put32(a, 0x06064b50);  // ZIP64 end of central directory
            put64(a, 44);          // size of the rest of the record
            put16(a, 45);
            put16(a, 45);
            put32(a, 0);           // disk
            put32(a, 0);           // disk of the directory
            put64(a, 1);           // entries on this disk
            put64(a, 1);           // entries
            put64(a, cd_size);
            put64(a, cd_offset);
            put32(a, 0x07064b50);  // ZIP64 locator
            put32(a, 0);
            put64(a, end64);
            put32(a, 1);           // disks
        }
        put32(a, 0x06054b50);  // end of central directory
        put16(a, 0);
        put16(a, 0);
        put16(a, 1);
        put16(a, 1);
        put32(a, static_cast<uint32_t>(cd_size));
        put32(a, m.zip64 ? 0xffffffff : static_cast<uint32_t>(cd_offset));
        put16(a, 0);
    }
    return a;
}

ZipioState *inside(ZFILE *z) { return reinterpret_cast<ZipioState *>(z); }

enum class Store { Pages, TemporaryFile };

TEST(MemberStream, DecodesDeflatedMembersOfEverySize)
{
    struct Case { const char *what; Bytes data; Blocks blocks; Store store; };
    const Case cases[] = {
        {"one fixed block", pattern(300), Blocks::OneFixed, Store::Pages},
        {"several blocks", noise(150000), Blocks::Several, Store::Pages},
        {"largest in memory", noise(262143, 2), Blocks::Default, Store::Pages},
        {"smallest in a file", noise(262144, 3), Blocks::Default, Store::TemporaryFile},
        {"a few MiB", noise(3 << 20, 4), Blocks::Several, Store::TemporaryFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Member m;
        m.data = c.data;
        m.blocks = c.blocks;
        std::string path = write_file(build_archive(m));
        int before = open_descriptors();
        opened(path, 0, [&](ZFILE *z) {
            ASSERT_NE(inside(z)->inflatestate, nullptr);
            EXPECT_EQ(inside(z)->tmpfil != nullptr, c.store == Store::TemporaryFile);
            EXPECT_EQ(read_all(z), c.data);
            EXPECT_EQ(Ztell(z), static_cast<int64_t>(c.data.size()));
        });
        EXPECT_EQ(open_descriptors(), before);  // the temporary file went too
    }
}

TEST(MemberStream, DecodesLazilyAndNeverTwice)
{
    struct Case { const char *what; size_t size; };
    const Case cases[] = {{"memory pages", 200000}, {"temporary file", 1 << 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Member m;
        m.data = noise(c.size, 5);
        std::string path = write_file(build_archive(m));
        opened(path, 0, [&](ZFILE *z) {
            ZipioState *zs = inside(z);
            EXPECT_EQ(zs->inpinf, 8192u - 30 - m.name.size());  // the head's share only
            EXPECT_EQ(Zgetc(z), m.data[0]);
            EXPECT_LT(zs->outinf, zs->usiz);  // the first page did not need it all

            Bytes first(c.size);
            ASSERT_EQ(Zseek(z, 0, 0), 0);
            ASSERT_EQ(Zread(first.data(), 1, first.size(), z), first.size());
            EXPECT_EQ(first, m.data);
            const uint64_t fed = zs->inpinf, decoded = zs->outinf;
            EXPECT_EQ(fed, m.payload.size());
            EXPECT_EQ(decoded, c.size);

            ASSERT_EQ(Zseek(z, 0, 0), 0);
            EXPECT_EQ(read_all(z), m.data);
            EXPECT_EQ(zs->inpinf, fed);  // served from the store
            EXPECT_EQ(zs->outinf, decoded);
        });
    }
}

TEST(MemberStream, ClosingBeforeAllInputWasFedFails)
{
    Member m;
    m.data = noise(1 << 20, 6);
    std::string path = write_file(build_archive(m));
    opened(path, 1, [&](ZFILE *z) {
        EXPECT_EQ(Zgetc(z), m.data[0]);
    });
}

// A file shorter than a local header is plain unless it begins with the
// signature: then it is an archive cut short, refused like one whose
// header is all there but its name.
TEST(MemberStream, ShorterThanALocalHeaderReadsRawUnlessItHasTheSignature)
{
    Member m;
    m.data = pattern(200);
    const Bytes archive = build_archive(m);
    for (size_t keep : {1, 2, 3, 4, 5, 29}) {
        SCOPED_TRACE(keep);
        Bytes cut(archive.begin(), archive.begin() + keep);
        std::string path = write_file(cut);
        if (keep < 4) {  // not yet the whole signature
            opened(path, 0, [&](ZFILE *z) { EXPECT_EQ(read_all(z), cut); });
            continue;
        }
        errno = 0;
        ZFILE *z = Zopen(path.c_str(), "rb");
        EXPECT_EQ(z, nullptr);
        EXPECT_EQ(errno, EBADMSG);
        if (z)
            Zclose(z);
    }
    // As short, without the signature: plain.
    for (const char *text : {"PK", "PK\x03\x05 and more", "t a-z A\n"}) {
        SCOPED_TRACE(text);
        Bytes plain(text, text + strlen(text));
        std::string path = write_file(plain);
        opened(path, 0, [&](ZFILE *z) {
            EXPECT_EQ(inside(z)->member, 0);
            EXPECT_EQ(read_all(z), plain);
        });
    }
}

// The forms standard tools write all read as the member they hold.
TEST(MemberStream, ArchivesAsToolsWriteThemReadAsTheirMember)
{
    struct Case { const char *what; Member m; size_t size; };
    Case cases[] = {
        {"stored", {}, 20000},
        {"stored, large", {}, 300000},
        {"data descriptor", {}, 20000},
        {"data descriptor, large", {}, 400000},
        {"stored with a data descriptor", {}, 5000},
        {"ZIP64 sizes", {}, 20000},
        {"ZIP64 with a data descriptor", {}, 20000},
        {"name and extra field past the head", {}, 20000},
        {"data starting exactly at the end of the head", {}, 20000},
        {"data descriptor, extra field past the head", {}, 20000},
    };
    cases[0].m.method = 0;
    cases[1].m.method = 0;
    cases[2].m.descriptor = true;
    cases[3].m.descriptor = true;
    cases[4].m.method = 0;
    cases[4].m.descriptor = true;
    cases[5].m.zip64 = true;
    cases[6].m.zip64 = true;
    cases[6].m.descriptor = true;
    cases[7].m.name = std::string(8000, 'n');
    cases[7].m.extra = 200;
    cases[8].m.name = std::string(8192 - 30 - 10, 'n');
    cases[8].m.extra = 10;
    cases[9].m.descriptor = true;
    cases[9].m.extra = 30000;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.m.data = noise(c.size, 11);
        std::string path = write_file(build_archive(c.m));
        opened(path, 0, [&](ZFILE *z) {
            EXPECT_EQ(read_all(z), c.m.data);
            EXPECT_EQ(Zerror(z), ZIO_OK);
        });
    }
}

// A member that cannot be read is refused at open, never served as the
// archive's raw bytes.
TEST(MemberStream, UnreadableFirstMemberIsRefusedWithErrno)
{
    struct Case { const char *what; Member m; size_t keep; int error; };
    Case cases[] = {
        {"encrypted", {}, 0, ENOKEY},
        {"bzip2", {}, 0, ENOTSUP},
        {"LZMA", {}, 0, ENOTSUP},
        {"Deflate64", {}, 0, ENOTSUP},
        {"empty member", {}, 0, ENODATA},
        {"directory member", {}, 0, ENODATA},
        {"data descriptor without a central directory", {}, 0, EBADMSG},
        {"ZIP64 marks without the extra field", {}, 0, EBADMSG},
        {"stored sizes that disagree", {}, 0, EBADMSG},
        {"name cut off", {}, 34, EBADMSG},
        {"exactly a header", {}, 30, EBADMSG},
    };
    cases[0].m.flag = 1;
    cases[1].m.method = 12;
    cases[2].m.method = 14;
    cases[3].m.method = 9;
    cases[4].m.data = {};
    cases[5].m.name = "fonts/";
    cases[5].m.data = {};
    cases[6].m.flag = 8;
    cases[6].m.crc = 0;
    cases[6].m.csiz = 0;
    cases[6].m.usiz = 0;
    cases[7].m.csiz = 0xffffffff;
    cases[8].m.method = 0;
    cases[8].m.csiz = 99;
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k)
        if (k != 4 && k != 5)
            cases[k].m.data = pattern(3000);
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes archive = build_archive(c.m);
        if (c.keep)
            archive.resize(c.keep);
        std::string path = write_file(archive);
        int before = open_descriptors();
        errno = 0;
        ZFILE *z = Zopen(path.c_str(), "rb");
        EXPECT_EQ(z, nullptr);
        EXPECT_EQ(errno, c.error);
        if (z)
            Zclose(z);
        EXPECT_EQ(open_descriptors(), before);
    }
}

TEST(MemberStream, CentralDirectoryBehindASmallMemberNeverReachesTheDecoder)
{
    Member m;
    m.data = pattern(500);
    m.blocks = Blocks::OneFixed;
    m.directory = true;
    Bytes archive = build_archive(m);
    ASSERT_LT(archive.size(), 8192u);
    std::string path = write_file(archive);
    opened(path, 0, [&](ZFILE *z) {
        EXPECT_EQ(inside(z)->inpinf, m.payload.size());
        EXPECT_EQ(inside(z)->outinf, m.data.size());  // decoded whole at open
        EXPECT_EQ(read_all(z), m.data);
        // The decoder reports bytes it was given past its final block, so a
        // clean close shows that none were.
    });
}

TEST(MemberStream, ResultOfCloseFollowsDecoderAndCrc)
{
    struct Case { const char *what; Member m; int closed; };
    Case cases[] = {
        {"sound small member, not read", {}, 0},
        {"wrong CRC", {}, 1},
        {"wrong CRC, large member", {}, 1},
    };
    cases[0].m.data = pattern(1000);
    cases[1].m.data = pattern(1000);
    cases[1].m.crc = 0x12345678;
    cases[2].m.data = noise(400000, 7);
    cases[2].m.crc = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = write_file(build_archive(c.m));
        opened(path, c.closed, [&](ZFILE *z) {
            if (c.closed) {  // a wrong CRC still reads normally, and shows at the end
                EXPECT_EQ(read_all(z), c.m.data);
                EXPECT_EQ(Zerror(z), ZIO_BAD_CRC);
            }
        });
    }
}

// A stream marked bad at open refuses everything, and says so at close.
TEST(MemberStream, FailedFirstFeedMarksTheStreamBad)
{
    struct Case { const char *what; Member m; int error; };
    Case cases[] = {{"usiz below the decoded size", {}, ZIO_BAD_SIZE},
                    {"not DEFLATE data", {}, ZIO_BAD_DATA}};
    cases[0].m.data = pattern(5000);
    cases[0].m.usiz = 4999;
    cases[1].m.data = Bytes{0xff, 0xff, 0xff, 0xff};  // BTYPE 3, reserved
    cases[1].m.method = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes archive = build_archive(c.m);
        archive[8] = 8;  // claim DEFLATE whatever was stored
        std::string path = write_file(archive);
        opened(path, 1, [&](ZFILE *z) {
            EXPECT_EQ(Zgetc(z), -1);
            unsigned char buf[4];
            EXPECT_EQ(Zread(buf, 1, 4, z), 0u);
            EXPECT_EQ(Zseek(z, 0, 0), -1);
            EXPECT_EQ(Ztell(z), -1);
            EXPECT_EQ(Zerror(z), c.error);
        });
    }
}

TEST(MemberStream, UsizBelowTheDecodedSizeFailsTheRefusedBytesAndAllAfter)
{
    Member m;
    m.data = noise(600000, 8);
    m.usiz = 600000 - 1000;
    std::string path = write_file(build_archive(m));
    opened(path, 1, [&](ZFILE *z) {
        Bytes got(400000);
        ASSERT_EQ(Zread(got.data(), 1, got.size(), z), got.size());
        EXPECT_EQ(got, Bytes(m.data.begin(), m.data.begin() + 400000));
        ASSERT_EQ(Zseek(z, -1, 2), 0);
        EXPECT_EQ(Zgetc(z), -1);  // its delivery would have passed usiz
        EXPECT_EQ(Zerror(z), ZIO_BAD_SIZE);
        EXPECT_EQ(Zgetc(z), -1);  // and stays refused, with the bytes before it
        EXPECT_EQ(Zseek(z, 5, 0), -1);
    });
}

TEST(MemberStream, UsizAboveTheDecodedSizeFailsReadsPastTheData)
{
    Member m;
    m.data = pattern(1000);
    m.usiz = 5000;
    std::string path = write_file(build_archive(m));
    opened(path, 1, [&](ZFILE *z) {
        Bytes got(1000);
        EXPECT_EQ(Zread(got.data(), 1, got.size(), z), got.size());
        EXPECT_EQ(got, m.data);
        EXPECT_EQ(Zgetc(z), -1);  // its window reaches bytes that never come
        EXPECT_EQ(Zerror(z), ZIO_BAD_SIZE);
        unsigned char one;
        EXPECT_EQ(Zread(&one, 1, 1, z), 0u);
    });  // sizes that do not match are damage
}

// With a data descriptor the central directory is the record: its sizes
// and CRC are the ones checked.
TEST(MemberStream, DataDescriptorMemberIsCheckedAgainstTheCentralDirectory)
{
    struct Case { const char *what; int64_t cd_crc, cd_usiz; int error; };
    const Case cases[] = {
        {"sound", -1, -1, ZIO_OK},
        {"CRC wrong in the directory", 0x1234, -1, ZIO_BAD_CRC},
        {"size one short in the directory", -1, 2999, ZIO_BAD_SIZE},
        {"size one more in the directory", -1, 3001, ZIO_BAD_SIZE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Member m;
        m.data = pattern(3000);
        m.descriptor = true;
        m.cd_crc = c.cd_crc;
        m.cd_usiz = c.cd_usiz;
        std::string path = write_file(build_archive(m));
        opened(path, c.error == ZIO_OK ? 0 : 1, [&](ZFILE *z) {
            Bytes got = read_all(z);
            if (c.error == ZIO_OK) {
                EXPECT_EQ(got, m.data);
            }
            EXPECT_EQ(Zerror(z), c.error);
        });
    }
}

TEST(MemberStream, TruncatedArchiveFailsWhereTheDataStops)
{
    struct Case { const char *what; size_t size; size_t keep; };
    const Case cases[] = {
        {"cut inside the head", 20000, 4000},
        {"cut after many chunks", 1 << 20, 300000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Member m;
        m.data = noise(c.size, 9);
        Bytes archive = build_archive(m);
        ASSERT_LT(c.keep, archive.size());
        archive.resize(c.keep);
        std::string path = write_file(archive);
        opened(path, 1, [&](ZFILE *z) {
            Bytes got = read_all(z);
            EXPECT_LT(got.size(), c.size);
            EXPECT_EQ(got, Bytes(m.data.begin(), m.data.begin() + got.size()));
            EXPECT_EQ(Zerror(z), ZIO_TRUNCATED);
            EXPECT_EQ(Zgetc(z), -1);
        });
    }
}

// With the file size limit below the member, the temporary file fills up:
// the bytes written before read normally, the ones after fail.
TEST(MemberStream, FullTemporaryFileFailsTheReadsThatNeedIt)
{
    Member m;
    m.data = noise(1 << 20, 10);
    std::string path = write_file(build_archive(m));
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 300000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    opened(path, 1, [&](ZFILE *z) {
        EXPECT_NE(inside(z)->tmpfil, nullptr);
        Bytes got = read_all(z);
        EXPECT_GE(got.size(), 32768u);
        EXPECT_LE(got.size(), 300000u);
        EXPECT_EQ(got, Bytes(m.data.begin(), m.data.begin() + got.size()));
        EXPECT_EQ(Zerror(z), ZIO_STORE_FULL);
        EXPECT_EQ(Zerrno(z), EFBIG);  // what the refused write said
    });

    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
}

// Without a temporary directory a large member is held in memory; only
// when the pages cannot hold it does it fail, for want of the temporary
// file, with the errno of the attempt to make it.
TEST(MemberStream, UnusableTemporaryDirectoryIsTheCauseWhenMemoryRunsOut)
{
    const char *saved = getenv("TMPDIR");
    std::string keep = saved != nullptr ? saved : "";
    setenv("TMPDIR", "/nonexistent/tmp", 1);
    struct Case { const char *what; size_t size; int closed, error, errnum; };
    const Case cases[] = {
        {"held in memory pages", 1 << 20, 0, ZIO_OK, 0},
        {"beyond what the pages hold", (size_t)ZIPIO_MEMORY_LIMIT + 1000, 1, ZIO_STORE_FULL, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Member m;
        m.data = Bytes(c.size, 'a');
        std::string path = write_file(build_archive(m));
        opened(path, c.closed, [&](ZFILE *z) {
            EXPECT_EQ(inside(z)->tmpfil, nullptr);
            unsigned char buf[65536];
            while (Zread(buf, 1, sizeof buf, z) > 0) {
            }
            EXPECT_EQ(Zerror(z), c.error);
            EXPECT_EQ(Zerrno(z), c.errnum);
        });
        std::remove(path.c_str());
    }
    if (saved != nullptr)
        setenv("TMPDIR", keep.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
