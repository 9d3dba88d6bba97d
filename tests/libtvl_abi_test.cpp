// libtvl_abi_test.cpp: what keeps a program built once working with later
// libraries: a tvl_options of another length than the library's, read
// only as far as its size says; the codes of failures and their names; the
// version the header states.
#include "tvl.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const std::string kFonts = std::string(TVL_SOURCE_DIR) + "/fonts";

struct Result {
    tvl_code code;
    std::string text;  // the banner, or the message
};

Result render(const tvl_options *o, const std::string &text = "Size\n")
{
    char *banner = nullptr;
    size_t length = 0;
    char error[512];
    tvl_code code = tvl_render_code(o, text.data(), text.size(), &banner, &length, error,
                                    sizeof error);
    if (code != TVL_OK)
        return {code, error};
    Result r{code, std::string(banner, length)};
    tvl_free(banner);
    return r;
}

// The record as programs built before its later fields had it: up to
// deutsch, the fields every caller has had.
struct first_options {
    size_t size;
    const char *font;
    const char *fontdir;
    const char *const *controlfiles;
    int width, justification, direction, layout, utf8, paragraph, deutsch;
};
static_assert(offsetof(first_options, deutsch) == offsetof(tvl_options, deutsch),
              "the first fields keep their places");

// Bytes that, read as a pointer or a number, would show: a pointer that
// leads nowhere, a width far out of range.
const unsigned char kGarbage = 0xA5;

TEST(LibtvlAbi, FirstRecordGetsTheDefaultsOfTheFieldsItLacks)
{
    // The old record at the start of a larger block of garbage, where the
    // library's later fields would lie.
    alignas(tvl_options) unsigned char block[sizeof(tvl_options) + 64];
    memset(block, kGarbage, sizeof block);
    first_options old;
    memset(&old, 0, sizeof old);
    old.size = sizeof old;
    old.font = "small";
    old.fontdir = kFonts.c_str();
    old.controlfiles = nullptr;
    old.width = 40;
    old.justification = 1;
    old.direction = -1;
    old.layout = -1;
    old.utf8 = 1;
    old.paragraph = 0;
    old.deutsch = 1;
    memcpy(block, &old, sizeof old);

    tvl_options now;
    tvl_options_init(&now);
    now.font = "small";
    now.fontdir = kFonts.c_str();
    now.width = 40;
    now.justification = 1;
    now.deutsch = 1;
    Result want = render(&now, "Old {x}\n");
    ASSERT_EQ(want.code, TVL_OK) << want.text;
    Result got = render((const tvl_options *)block, "Old {x}\n");
    EXPECT_EQ(got.code, TVL_OK) << got.text;
    EXPECT_EQ(got.text, want.text);
}

const char *const kUpper[] = {"upper", nullptr};

// Each field, in the order of the record, set to a value that shows in the
// banner, and where it ends.
struct Field {
    const char *name;
    size_t start, end;
    void (*set)(tvl_options &);
};
#define FIELD(f, change) \
    {#f, offsetof(tvl_options, f), offsetof(tvl_options, f) + sizeof(((tvl_options *)nullptr)->f), \
     [](tvl_options &o) { change; }}
const Field kFields[] = {
    FIELD(size, (void)o),
    FIELD(font, o.font = "small"),
    FIELD(fontdir, o.fontdir = kFonts.c_str()),
    FIELD(controlfiles, o.controlfiles = kUpper),
    FIELD(width, o.width = 30),
    FIELD(justification, o.justification = 2),
    FIELD(direction, o.direction = 1),
    FIELD(layout, o.layout = 0),
    FIELD(utf8, o.utf8 = 0),
    FIELD(paragraph, o.paragraph = 1),
    FIELD(deutsch, o.deutsch = 1),
    FIELD(format, o.format = "html-fragment"),
    FIELD(colors, o.colors = "fire"),
    FIELD(gradient, o.gradient = "vertical"),
    FIELD(background, o.background = "light"),
    FIELD(color, o.color = 0),
    FIELD(truecolor, o.truecolor = 1),
    FIELD(charset, o.charset = "ascii"),
    FIELD(trim, o.trim = 1),
};

TEST(LibtvlAbi, EverySizeReadsTheWholeFieldsItCoversAndNoMore)
{
    // The table is the whole record: the fields follow each other, and the
    // last one ends where only padding is left.
    for (size_t i = 1; i < sizeof kFields / sizeof *kFields; i++)
        ASSERT_GE(kFields[i].start, kFields[i - 1].end) << kFields[i].name;
    const size_t align = alignof(tvl_options);
    ASSERT_EQ((kFields[sizeof kFields / sizeof *kFields - 1].end + align - 1) / align * align,
              sizeof(tvl_options))
        << "a field of tvl_options is missing from the table";
    const std::string text = "Ab {\xc3\xa4}\nmore words here to wrap\n";
    const size_t shortest = offsetof(tvl_options, deutsch) + sizeof(int);
    for (size_t size = shortest; size <= sizeof(tvl_options); size++) {
        SCOPED_TRACE("size " + std::to_string(size));
        // Every field set; the bytes past size are garbage.
        alignas(tvl_options) unsigned char block[sizeof(tvl_options)];
        tvl_options *given = (tvl_options *)block;
        tvl_options_init(given);
        for (const Field &f : kFields)
            f.set(*given);
        given->size = size;
        memset(block + size, kGarbage, sizeof block - size);
        // Only the fields that end within size, set the same way.
        tvl_options want;
        tvl_options_init(&want);
        for (const Field &f : kFields)
            if (f.end <= size)
                f.set(want);
        Result w = render(&want, text);
        ASSERT_EQ(w.code, TVL_OK) << w.text;
        Result g = render(given, text);
        EXPECT_EQ(g.code, TVL_OK) << g.text;
        EXPECT_EQ(g.text, w.text);
    }
}

TEST(LibtvlAbi, SizesNoRecordHasAreRefused)
{
    const size_t shortest = offsetof(tvl_options, deutsch) + sizeof(int);
    const struct {
        const char *what;
        size_t size;
    } cases[] = {
        {"zero: not set", 0},
        {"the size field alone", sizeof(size_t)},
        {"short of deutsch by a byte", shortest - 1},
        {"beyond any record", 1025},
        // A program built before the record had its size keeps its font
        // pointer where the size is now.
        {"a pointer", (size_t)(uintptr_t) "standard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tvl_options o;
        tvl_options_init(&o);
        o.size = c.size;
        Result r = render(&o);
        EXPECT_EQ(r.code, TVL_BAD_VALUE);
        EXPECT_EQ(r.text, "size: not a valid size: " + std::to_string(c.size) +
                              "; tvl_options_init sets it, to at least " +
                              std::to_string(shortest) + " and at most 1024");
    }
}

// A program built with a later header, whose record is longer, on this
// library: taken while the fields this library does not know stay 0.
TEST(LibtvlAbi, LongerRecordIsTakenWhileItsUnknownFieldsAreZero)
{
    const size_t longer = sizeof(tvl_options) + 24;
    alignas(tvl_options) unsigned char block[sizeof(tvl_options) + 24];
    memset(block, kGarbage, sizeof block);
    tvl_options *o = (tvl_options *)block;
    tvl_options_init_size(o, longer);
    EXPECT_EQ(o->size, longer);
    for (size_t i = sizeof(tvl_options); i < longer; i++)
        ASSERT_EQ(block[i], 0) << i;
    o->font = "small";
    tvl_options plain;
    tvl_options_init(&plain);
    plain.font = "small";
    Result want = render(&plain);
    Result got = render(o);
    EXPECT_EQ(got.code, TVL_OK) << got.text;
    EXPECT_EQ(got.text, want.text);

    block[longer - 1] = 1;
    got = render(o);
    EXPECT_EQ(got.code, TVL_BAD_VALUE);
    EXPECT_EQ(got.text, "size: " + std::to_string(longer) +
                            " bytes of options hold fields that this libtvl (" TVL_VERSION_STRING
                            ") does not know, and they are set");
}

// tvl_options_init is the caller's size handed to the library, which
// writes no byte past it.
TEST(LibtvlAbi, InitWritesOnlyTheCallersRecord)
{
    tvl_options full;
    tvl_options_init(&full);
    EXPECT_EQ(full.size, sizeof(tvl_options));
    for (const Field &f : kFields) {
        for (size_t size : {f.end, f.end + 1}) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(size));
            alignas(tvl_options) unsigned char block[sizeof(tvl_options) + 16];
            memset(block, kGarbage, sizeof block);
            tvl_options_init_size((tvl_options *)block, size);
            for (size_t i = size; i < sizeof block; i++)
                ASSERT_EQ(block[i], kGarbage) << "byte " << i;
            // The fields covered hold the defaults, the size the size.
            tvl_options expect = full;
            expect.size = size;
            for (const Field &g : kFields) {
                if (g.end <= size) {
                    EXPECT_EQ(memcmp(block + g.start, (unsigned char *)&expect + g.start,
                                     g.end - g.start),
                              0)
                        << g.name;
                }
            }
        }
    }
    // The function, as a caller of another language calls it: the whole
    // record of the library.
    alignas(tvl_options) unsigned char block[sizeof(tvl_options)];
    memset(block, kGarbage, sizeof block);
    (tvl_options_init)((tvl_options *)block);
    EXPECT_EQ(((tvl_options *)block)->size, sizeof(tvl_options));
    EXPECT_EQ(((tvl_options *)block)->width, 80);
    EXPECT_EQ(((tvl_options *)block)->trim, 0);
}

TEST(LibtvlAbi, VersionMacrosAreTheLibrarysVersion)
{
    EXPECT_STREQ(tvl_version(), TVL_VERSION_STRING);
    EXPECT_STREQ(TVL_VERSION_STRING, TVL_VERSION);
    EXPECT_EQ(std::to_string(TVL_VERSION_MAJOR) + "." + std::to_string(TVL_VERSION_MINOR) + "." +
                  std::to_string(TVL_VERSION_PATCH),
              TVL_VERSION_STRING);
}

TEST(LibtvlAbi, EveryCodeHasItsName)
{
    const struct {
        int code;
        const char *name;
    } codes[] = {
        {TVL_OK, "TVL_OK"},
        {TVL_FONT_NOT_FOUND, "TVL_FONT_NOT_FOUND"},
        {TVL_CONTROLFILE_NOT_FOUND, "TVL_CONTROLFILE_NOT_FOUND"},
        {TVL_NOT_A_FONT, "TVL_NOT_A_FONT"},
        {TVL_DAMAGED_FILE, "TVL_DAMAGED_FILE"},
        {TVL_BAD_VALUE, "TVL_BAD_VALUE"},
        {TVL_OUT_OF_MEMORY, "TVL_OUT_OF_MEMORY"},
        {TVL_IO_ERROR, "TVL_IO_ERROR"},
        {8, "TVL_UNKNOWN"},
        {-1, "TVL_UNKNOWN"},
        {1 << 30, "TVL_UNKNOWN"},
    };
    for (const auto &c : codes)
        EXPECT_STREQ(tvl_code_name(c.code), c.name) << c.code;
}

}  // namespace
