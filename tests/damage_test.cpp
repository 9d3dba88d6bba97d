// damage_test.cpp: tvl and TVLlib on input that is not sound. Damaged and
// variant zip archives, made here, each render exactly as the plain file
// or end the run with one message and status 1 before anything is
// printed; output that cannot be written, a FIFO where a font should be,
// a font promising more rows than it holds and invalid UTF-8 are each met
// the same way.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <functional>

#include "process_fixture.h"

namespace {

const std::string kSource = TVL_SOURCE_DIR;

class Damage : public testing::Test {
protected:
    std::string dir, scratch;
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "damage_test.XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        scratch = dir + "/scratch";
        mkdir(scratch.c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Outcome tvl(const Launch &r) { return runprogram(TVL_PROGRAM, scratch, dir, r); }
    Outcome tvl(const std::vector<std::string> &args, const std::string &input = "")
    {
        Launch r;
        r.args = args;
        r.input = input;
        return tvl(r);
    }
};

// ---- A small zip writer ----------------------------------------------

void le(std::string &s, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        s += (char)(v >> (8 * i) & 0xFF);
}

// How the one member is written. The lies change the record only (local
// header, or central directory for a data-descriptor member), never the
// data.
struct Form {
    int method = 8;
    bool descriptor = false;   // flag bit 3: zeros locally, sizes and CRC behind the data
    bool zip64 = false;        // 0xffffffff sizes and ZIP64 extra fields
    bool centraldirectory = true;
    uint32_t flag = 0;         // more flag bits (1: encrypted)
    size_t extra = 0;          // filler bytes in the local extra field
    std::string name = "f.tvg";
    uint32_t crcxor = 0;       // lies about the CRC
    int64_t usizdelta = 0;     // and about the uncompressed size
};

// Returns the archive, and in *dataoffset where the member's data begins.
std::string zipof(const std::string &data, const Form &f, size_t *dataoffset = nullptr)
{
    std::string payload = f.method == 8 ? rawdeflate(data) : data;
    uint32_t flag = f.flag | (f.descriptor ? 8 : 0);
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size()) ^ f.crcxor;
    uint64_t csiz = payload.size(), usiz = (uint64_t)((int64_t)data.size() + f.usizdelta);
    std::string extra;
    if (f.zip64) {
        le(extra, 1, 2);   // ZIP64 extra field: tag, size, both sizes
        le(extra, 16, 2);
        le(extra, f.descriptor ? 0 : usiz, 8);
        le(extra, f.descriptor ? 0 : csiz, 8);
    }
    extra += std::string(f.extra, '\xee');
    std::string z;
    le(z, 0x04034b50, 4);  // local header
    le(z, f.zip64 ? 45 : 20, 2);
    le(z, flag, 2);
    le(z, f.method, 2);
    le(z, 0, 4);           // time, date
    le(z, f.descriptor ? 0 : crc, 4);
    le(z, f.zip64 ? 0xffffffff : f.descriptor ? 0 : csiz, 4);
    le(z, f.zip64 ? 0xffffffff : f.descriptor ? 0 : usiz, 4);
    le(z, f.name.size(), 2);
    le(z, extra.size(), 2);
    z += f.name + extra;
    if (dataoffset)
        *dataoffset = z.size();
    z += payload;
    if (f.descriptor) {
        le(z, 0x08074b50, 4);  // data descriptor
        le(z, crc, 4);
        le(z, csiz, f.zip64 ? 8 : 4);
        le(z, usiz, f.zip64 ? 8 : 4);
    }
    if (!f.centraldirectory)
        return z;
    std::string cdextra;
    if (f.zip64) {
        le(cdextra, 1, 2);
        le(cdextra, 16, 2);
        le(cdextra, usiz, 8);
        le(cdextra, csiz, 8);
    }
    size_t cd = z.size();
    le(z, 0x02014b50, 4);  // central directory header
    le(z, 20, 2);
    le(z, f.zip64 ? 45 : 20, 2);
    le(z, flag, 2);
    le(z, f.method, 2);
    le(z, 0, 4);
    le(z, crc, 4);
    le(z, f.zip64 ? 0xffffffff : csiz, 4);
    le(z, f.zip64 ? 0xffffffff : usiz, 4);
    le(z, f.name.size(), 2);
    le(z, cdextra.size(), 2);
    le(z, 0, 2);              // comment length
    le(z, 0, 2);              // disk
    le(z, 0, 2);              // internal attributes
    le(z, 0, 4);              // external attributes
    le(z, 0, 4);              // offset of the local header
    z += f.name + cdextra;
    size_t cdsize = z.size() - cd;
    le(z, 0x06054b50, 4);  // end of central directory
    le(z, 0, 4);
    le(z, 1, 2);
    le(z, 1, 2);
    le(z, cdsize, 4);
    le(z, cd, 4);
    le(z, 0, 2);
    return z;
}

std::string smallfont() { return readfile(kSource + "/fonts/small.tvg"); }

// ---- Fonts: every archive form, sound and damaged ----------------------

struct ArchiveCase {
    const char *what;
    Form form;
    std::function<void(std::string &, size_t)> damage;  // archive, data offset
    std::string message;  // "": renders as the plain font; else the whole stderr
};

const std::string kDamaged = "tvl: f: zip member is damaged";

std::vector<ArchiveCase> archivecases()
{
    auto none = [](std::string &, size_t) {};
    auto flip = [](size_t at, int bit) {
        return [at, bit](std::string &z, size_t data) { z[data + at] ^= (char)(1 << bit); };
    };
    auto cut = [](size_t at) { return [at](std::string &z, size_t data) { z.resize(data + at); }; };
    std::vector<ArchiveCase> c;
    Form f;
    c.push_back({"deflated", f, none, ""});
    f = Form(); f.method = 0;
    c.push_back({"stored", f, none, ""});
    f = Form(); f.descriptor = true;
    c.push_back({"data descriptor", f, none, ""});
    f.method = 0;
    c.push_back({"stored with a data descriptor", f, none, ""});
    f = Form(); f.zip64 = true;
    c.push_back({"ZIP64", f, none, ""});
    f.descriptor = true;
    c.push_back({"ZIP64 with a data descriptor", f, none, ""});
    f = Form(); f.extra = 9000;
    c.push_back({"data past the first 8192 bytes", f, none, ""});
    f.descriptor = true;
    c.push_back({"data past 8192 bytes, data descriptor", f, none, ""});
    f = Form(); f.centraldirectory = false;
    c.push_back({"no central directory", f, none, ""});

    f = Form(); f.crcxor = 1;
    c.push_back({"wrong CRC", f, none, kDamaged + " (CRC mismatch)\n"});
    f = Form(); f.method = 0;
    c.push_back({"stored, one bit flipped", f, flip(1000, 2), kDamaged + " (CRC mismatch)\n"});
    f = Form(); f.descriptor = true; f.crcxor = 0x80000000;
    c.push_back({"data descriptor, wrong CRC", f, none, kDamaged + " (CRC mismatch)\n"});
    f = Form(); f.usizdelta = -1;
    c.push_back({"size one byte short", f, none, kDamaged + " (size does not match)\n"});
    f.usizdelta = 1;
    c.push_back({"size one byte more", f, none, kDamaged + " (size does not match)\n"});
    f = Form(); f.method = 0; f.usizdelta = -1;
    c.push_back({"stored, sizes disagree", f, none, "tvl: f: zip archive is damaged (unusable headers)\n"});
    f = Form();
    c.push_back({"reserved block type", f,
                 [](std::string &z, size_t data) { z[data] |= 6; },
                 kDamaged + " (malformed compressed data)\n"});
    for (size_t at : {0, 1, 37, 200, 600})
        c.push_back({"cut inside the data", f, cut(at), "tvl: f: zip member is truncated\n"});
    for (size_t at : {3, 50, 300, 700, 1030})  // all inside the data, which is several KiB
        for (int bit : {0, 4, 7})
            c.push_back({"a bit flipped in the data", f, flip(at, bit), kDamaged});

    f = Form(); f.flag = 1;
    c.push_back({"encrypted", f, none, "tvl: f: zip member is encrypted\n"});
    f = Form(); f.method = 12;
    c.push_back({"bzip2", f, none, "tvl: f: zip member uses an unsupported compression method\n"});
    f.method = 14;
    c.push_back({"LZMA", f, none, "tvl: f: zip member uses an unsupported compression method\n"});
    f = Form(); f.name = "fonts/";
    c.push_back({"directory member", f, none, "tvl: f: zip member is empty or a directory\n"});
    f = Form(); f.descriptor = true; f.centraldirectory = false;
    c.push_back({"data descriptor, no central directory", f, none,
                 "tvl: f: zip archive is damaged (unusable headers)\n"});
    return c;
}

TEST_F(Damage, EveryArchiveRendersAsThePlainFontOrIsRefused)
{
    writefile(dir + "/p.tvg", smallfont());
    Outcome plain = tvl({"-d", dir, "-f", "p", "Hello,", "World"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.out, "");
    for (const ArchiveCase &c : archivecases()) {
        SCOPED_TRACE(c.what);
        size_t data;
        std::string z = zipof(smallfont(), c.form, &data);
        c.damage(z, data);
        writefile(dir + "/f.tvg", z);
        Outcome r = tvl({"-d", dir, "-f", "f", "Hello,", "World"});
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, plain.out);
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");  // nothing printed before the message
        if (c.message.back() == '\n') {
            EXPECT_EQ(r.err, c.message);
        } else {  // one line that starts so
            EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }
}

TEST_F(Damage, EmptyZippedFontIsRefused)
{
    Form f;
    writefile(dir + "/f.tvg", zipof("", f));
    Outcome r = tvl({"-d", dir, "-f", "f", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: f: zip member is empty or a directory\n");
}

// A damaged zipped control file stops the run; a stored one is read as the
// member it holds.
TEST_F(Damage, ZippedControlFilesAreReadOrRefused)
{
    writefile(dir + "/p.tvg", smallfont());
    const std::string control = "t a-z A\n";
    writefile(dir + "/plain.tvc", control);
    Outcome plain = tvl({"-d", dir, "-f", "p", "-C", "plain", "hello"});
    ASSERT_EQ(plain.status, 0);
    struct Case { const char *what; Form form; bool flipped; std::string err; };
    Form stored;
    stored.method = 0;
    Form streamed;
    streamed.descriptor = true;
    const Case cases[] = {
        {"deflated", Form(), false, ""},
        {"stored", stored, false, ""},
        {"data descriptor", streamed, false, ""},
        {"stored, a bit flipped", stored, true, "tvl: c: zip member is damaged (CRC mismatch)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        size_t data;
        std::string z = zipof(control, c.form, &data);
        if (c.flipped)
            z[data + 2] ^= 0x20;
        writefile(dir + "/c.tvc", z);
        Outcome r = tvl({"-d", dir, "-f", "p", "-C", "c", "hello"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(r.out, c.err.empty() ? plain.out : "");
    }
}

// A member above 256 KiB is decoded into a temporary file in TMPDIR,
// which is gone afterwards; when that file cannot be written, the run
// fails like any other damage instead of printing blank rows, with the
// reason the write failed.
TEST_F(Damage, LargeMemberUsesTmpdirAndAFullOneIsAnError)
{
    std::string font = smallfont();
    while (font.size() < 300000)
        font += "\n";  // trailing blank lines: nothing more is read from them
    writefile(dir + "/p.tvg", font);
    writefile(dir + "/f.tvg", zipof(font, Form()));
    std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    Launch r;
    r.args = {"-d", dir, "-f", "p", "Hi"};
    Outcome plain = tvl(r);
    ASSERT_EQ(plain.status, 0);
    r.args = {"-d", dir, "-f", "f", "Hi"};
    r.env = {"TMPDIR=" + tmp};
    Outcome z = tvl(r);
    EXPECT_EQ(z.status, 0);
    EXPECT_EQ(z.out, plain.out);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));

    r.filesize = 100000;  // the temporary file fills up at 100000 bytes
    Outcome full = tvl(r);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "");
    EXPECT_EQ(full.err, "tvl: f: cannot write temporary file: File too large\n");
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// Without a usable TMPDIR a large member is held in memory; one too large
// for memory fails for want of its temporary file, with the reason that
// file could not be made, where it used to read "Out of memory".
TEST_F(Damage, UnusableTmpdirIsNamedAsTheCause)
{
    std::string font = smallfont();
    writefile(dir + "/p.tvg", font);
    Launch r;
    r.args = {"-d", dir, "-f", "p", "Hi"};
    Outcome plain = tvl(r);
    ASSERT_EQ(plain.status, 0);
    struct Case { const char *what; size_t size; std::string err; };
    const Case cases[] = {
        {"held in memory", 300000, ""},
        {"too large for memory", (64u << 20) + 1000,
         "tvl: f: cannot write temporary file: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string big = font;
        big.resize(c.size, '\n');  // blank lines after the last glyph
        writefile(dir + "/f.tvg", zipof(big, Form()));
        r.args = {"-d", dir, "-f", "f", "Hi"};
        r.env = {"TMPDIR=" + dir + "/none"};
        Outcome z = tvl(r);
        EXPECT_EQ(z.err, c.err);
        EXPECT_EQ(z.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(z.out, c.err.empty() ? plain.out : "");
    }
}

// ---- Output that cannot be written -------------------------------------

TEST_F(Damage, FailedOutputIsAWriteErrorWithStatusOne)
{
    struct Case { const char *what; Output output; const char *reason; };
    const Case cases[] = {
        {"full device", Output::DevFull, "No space left on device"},
        {"closed standard output", Output::Closed, "Bad file descriptor"},
        {"broken pipe, SIGPIPE ignored", Output::BrokenPipe, "Broken pipe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"hello"}, std::vector<std::string>{"-I", "0"}}) {
            Launch r;
            r.args = args;
            r.output = c.output;
            Outcome o = tvl(r);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, std::string("tvl: write error: ") + c.reason + "\n");
        }
        // Help, version, the font listing and the banners of every font
        // report the reason as well.
        for (const char *option : {"--help", "--version", "--list-fonts", "--show-fonts"}) {
            SCOPED_TRACE(option);
            Launch r;
            r.args = {option};
            r.output = c.output;
            Outcome o = tvl(r);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, std::string("tvl: write error: ") + c.reason + "\n");
        }
        Launch demo;
        demo.output = c.output;
        Outcome o = runprogram(TVL_DEMO_PROGRAM, scratch, kSource, demo);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, std::string("TVLlib: write error: ") + c.reason + "\n");
    }
    Outcome fine = tvl({"hello"});
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.err, "");
}

// ---- Files that are not fonts --------------------------------------------

TEST_F(Damage, FifoFontIsRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo((dir + "/q.tvg").c_str(), 0600), 0);
    Outcome r = tvl({"-d", dir, "-f", "q", "hi"});
    EXPECT_EQ(r.status, 1);
    // The engine's line; tvl's hint about the font may follow it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "tvl: q: Unable to open font file\n");
    ASSERT_EQ(mkfifo((dir + "/q.tvc").c_str(), 0600), 0);
    r = tvl({"-d", dir, "-C", "q", "hi"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tvl: q: Unable to open control file\ntvl: " + dir +
                         "/q.tvc is not a regular file\n");
}

// A header promising more rows than the file has bytes is not a font, so a
// 28-byte font of two billion rows costs nothing. A font with a sane
// height that ends inside its first glyph was cut short; one that ends
// where its first glyph would begin loads.
TEST_F(Damage, HeightTheFileCannotHoldIsNotAFont)
{
    struct Case { const char *what; std::string font; const char *err; };
    const Case cases[] = {
        {"two billion rows in 28 bytes", "tvg2a$ 2000000000 1 10 -1 0\n", "tvl: h: Not a Tarvel 2 font file\n"},
        {"a million rows in 25 bytes", "tvg2a$ 1000000 1 10 -1 0\n", "tvl: h: Not a Tarvel 2 font file\n"},
        {"zipped, a million rows", "", "tvl: h: Not a Tarvel 2 font file\n"},
        {"three rows, the file ends in the first", "tvg2a$ 3 1 10 -1 0\nab@\n", "tvl: h: font file is truncated\n"},
        {"three rows, no glyph at all", "tvg2a$ 3 1 10 -1 0\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string font = c.font.empty() ? zipof("tvg2a$ 1000000 1 10 -1 0\n", Form()) : c.font;
        writefile(dir + "/h.tvg", font);
        Launch r;
        r.args = {"-d", dir, "-f", "h", "hi"};
        Outcome o = tvl(r);
        EXPECT_EQ(o.status, c.err[0] != '\0' ? 1 : 0);
        EXPECT_EQ(o.err, c.err);
    }
}

// ---- Invalid UTF-8 ---------------------------------------------------------

// The font's code-0 glyph shows the replacement, so a font that draws one
// makes every replacement visible, and NUL (code 0 itself) renders the
// expected banner.
TEST_F(Damage, InvalidUtf8IsOneReplacementAndLosesNothing)
{
    std::string font = smallfont() + "0\n" + "#@\n#@\n#@\n#@\n#@@\n";
    writefile(dir + "/r.tvg", font);
    struct Case { const char *what; std::string bytes, same; };
    // "same" spells the replacement as U+E000, a code the font lacks, which
    // shows the same code-0 glyph (a NUL would be dropped as a control code).
    const Case cases[] = {
        {"lead byte before a newline", "caf\xe9\nHello\n", "caf\xee\x80\x80\nHello\n"},
        {"overlong slash", "a\xc0\xaf" "b\n", "a\xee\x80\x80" "b\n"},
        {"surrogate", "a\xed\xa0\x80" "b\n", "a\xee\x80\x80" "b\n"},
        {"above U+10FFFF", "a\xf4\x90\x80\x80" "b\n", "a\xee\x80\x80" "b\n"},
        {"run of continuation bytes", "a\x80\x80\x80" "b\n", "a\xee\x80\x80" "b\n"},
        {"cut at the end", "ab\xe2\x82", "ab\xee\x80\x80"},
        {"valid", "caf\xc3\xa9 \xe2\x82\xac\n", "caf\xc3\xa9 \xe2\x82\xac\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Launch r;
        r.locale = "C.UTF-8";
        r.args = {"-d", dir, "-f", "r"};
        r.input = c.same;
        Outcome want = tvl(r);
        ASSERT_EQ(want.status, 0);
        r.input = c.bytes;
        Outcome got = tvl(r);
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.out, want.out);
        // The words path decodes the same way.
        std::string word = c.bytes.substr(0, c.bytes.find('\n'));
        r.input = "";
        r.args = {"-d", dir, "-f", "r", word};
        Outcome words = tvl(r);
        std::string sameword = c.same.substr(0, c.same.find('\n')) + "\n";
        r.args = {"-d", dir, "-f", "r"};
        r.input = sameword;
        EXPECT_EQ(words.out, tvl(r).out);
    }
    Launch r;
    r.locale = "C.UTF-8";
    r.args = {"-d", dir, "-f", "r"};
    r.input = "a/b\n";
    Outcome slash = tvl(r);
    r.input = "a\xc0\xaf" "b\n";
    EXPECT_NE(tvl(r).out, slash.out);  // an overlong slash is no slash
}

}  // namespace
