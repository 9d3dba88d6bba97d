// zipio_test.cpp: streams over plain files and over zip members.
#define TVLLIB_INTERNAL
#include "zipio.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(Zgetc(z), -1);
    EXPECT_EQ(Zgetc(z), -1);
    EXPECT_EQ(Ztell(z), 0);
    EXPECT_EQ(Zseek(z, 0, 0), 0);
    EXPECT_EQ(Zseek(z, 1, 0), -1);
    unsigned char buf[4];
    EXPECT_EQ(Zread(buf, 1, 4, z), 0u);
    EXPECT_EQ(Zclose(z), 0);
    EXPECT_EQ(open_descriptors(), before);  // the file was closed
}

TEST(PlainStream, DeliversEveryByteAsStoredAndEntersOncePerPage)
{
    struct Case { size_t size; int entries; };  // entries: pages + the end
    const Case cases[] = {
        {1, 2}, {29, 2}, {30, 2}, {32767, 2}, {32768, 2},
        {32769, 3}, {65536, 3}, {65537, 4}, {100000, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Bytes want = pattern(c.size);
        std::string path = write_file(want);
        ZFILE *z = Zopen(path.c_str(), "rb");
        ASSERT_NE(z, nullptr);
        int entries = 0;
        EXPECT_EQ(read_all(z, &entries), want);
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(Zgetc(z), -1);  // the end stays the end
        EXPECT_EQ(Ztell(z), static_cast<int64_t>(c.size));
        EXPECT_EQ(Zclose(z), 0);
    }
}

TEST(PlainStream, ZipLookalikesReadRaw)
{
    // A local header signature alone does not make a member: too short,
    // encrypted, stored, or data starting past the head all read raw.
    Bytes sig = {0x50, 0x4b, 0x03, 0x04};
    Bytes shorter = sig;
    shorter.resize(29, 0);
    shorter[8] = 8;
    std::string path = write_file(shorter);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(read_all(z), shorter);
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, PushBackGivesTheSameByteAgain)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);

    for (int i = 0; i < 10; ++i)
        Zgetc(z);
    EXPECT_EQ(Ztell(z), 10);
    Zgetc(z);  // Ztell turned the fast path off: this one enters the library
    Zungetc(z);
    EXPECT_EQ(Ztell(z), 10);
    EXPECT_EQ(Zgetc(z), want[10]);

    // Right after the first byte of a new page, ptr steps back to the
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
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, TellAfterTenBytesAndOnePushBack)
{
    Bytes want = pattern(100);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Zgetc(z), want[i]);
    Zungetc(z);
    EXPECT_EQ(Ztell(z), 9);
    EXPECT_EQ(Zgetc(z), want[9]);
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, SeekTargetsAndRefusals)
{
    const size_t size = 40000;
    Bytes want = pattern(size);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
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
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, SeekAndTellWorkMidPage)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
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
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, ReadTakesWholeElementsOnly)
{
    Bytes want = pattern(100000);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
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
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, ReadContinuesFromTheFastPathAndSpansPages)
{
    Bytes want = pattern(100000);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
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
    EXPECT_EQ(Zclose(z), 0);
}

TEST(PlainStream, FileThatShrankFailsTheReadAndKeepsThePosition)
{
    Bytes want = pattern(70000);
    std::string path = write_file(want);
    ZFILE *z = Zopen(path.c_str(), "rb");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(Zgetc(z), want[0]);
    ASSERT_EQ(truncate(path.c_str(), 40000), 0);
    ASSERT_EQ(Zseek(z, 32768, 0), 0);
    EXPECT_EQ(Zgetc(z), -1);  // the second page can no longer be read whole
    EXPECT_EQ(Ztell(z), 32768);
    unsigned char buf[8];
    EXPECT_EQ(Zread(buf, 1, 8, z), 8u);  // what is still there reads
    EXPECT_EQ(Bytes(buf, buf + 8), Bytes(want.begin() + 32768, want.begin() + 32776));
    ASSERT_EQ(Zseek(z, 1, 0), 0);
    EXPECT_EQ(Zgetc(z), want[1]);  // the first page, fetched again, is intact
    EXPECT_EQ(Zclose(z), 0);       // a failed read does not mark the stream
}

TEST(PlainStream, UnopenableAndUnservablePathsGiveNull)
{
    EXPECT_EQ(Zopen("zipio_no_such_file", "rb"), nullptr);
    // A directory opens on Linux but does not read.
    std::string dir = scratch_path("_dir");
    mkdir(dir.c_str(), 0700);
    EXPECT_EQ(Zopen(dir.c_str(), "rb"), nullptr);
    rmdir(dir.c_str());
}

TEST(PlainStream, PipeThatCannotSeekGivesNull)
{
    std::string fifo = scratch_path("_fifo");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        FILE *w = std::fopen(fifo.c_str(), "wb");  // waits for the reader
        if (w) {
            std::fputs("tvg2 through a pipe\n", w);
            std::fclose(w);
        }
    });
    int before = open_descriptors();
    ZFILE *z = Zopen(fifo.c_str(), "rb");
    writer.join();
    EXPECT_EQ(z, nullptr);
    if (z)
        Zclose(z);
    EXPECT_EQ(open_descriptors(), before);
    unlink(fifo.c_str());
}

}  // namespace
