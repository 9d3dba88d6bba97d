// utf8_test.cpp: both conversions, their flags and counting mode.
#include "utf8.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Drives the two converters from tables of input, flags and output room, checking the returned
// length, the converted elements and the element just behind the room. Rows marked COUNT pass a
// null output and check the length alone. A result of 0 covers both a refused conversion and input
// that yields nothing, so the tables do not tell these apart. The last test feeds one converter's
// output to the other, sizing the buffers by counting.
constexpr int SKIP = UTF8_SKIP_ERRORS;
constexpr int STRIP = UTF8_STRIP_BOM;
// A marker for the tables only: the loops turn it into a null output with room 0 and never pass
// SIZE_MAX on.
constexpr size_t COUNT = SIZE_MAX;  // room: count with a null output instead

struct DecodeCase {
    const char *what;
    // A string rather than a char pointer, so that input may hold zero bytes. Such rows give the
    // length explicitly, since "ab\0c" alone would end after "ab".
    std::string bytes;
    int flags;
    size_t room;
    size_t result;
    // Values such as 0x7FFFFFFF here and -1 in the encoding table need a signed 32-bit wchar_t.
    // Counting rows leave this empty and it is not compared.
    std::vector<wchar_t> chars;  // the first result characters of the output
};

// Values are the payload bits joined: C3 A9 gives 3 << 6 | 0x29 = 0xE9, and F5 80 80 80 when
// skipping gives 5 << 18 = 0x140000. Counting can report more than a conversion delivers: it goes
// on after a zero (4 against 3), includes a mark that would be stripped (2 against 1) and counts a
// surrogate that conversion refuses.
const DecodeCase kDecode[] = {
    {"two-byte and ASCII", "\xC3\xA9x", 0, 8, 2, {0xE9, 0x78}},
    {"three bytes", "\xE2\x82\xAC", 0, 8, 1, {0x20AC}},
    {"four bytes", "\xF0\x9F\x98\x80", 0, 8, 1, {0x1F600}},
    {"zero ends the conversion", std::string("ab\0c", 4), 0, 4, 3, {'a', 'b', 0}},
    {"zero, too little room", std::string("ab\0c", 4), 0, 2, 0, {}},
    {"counting passes a zero", std::string("ab\0c", 4), 0, COUNT, 4, {}},
    {"overlong zero C0 80", "\xC0\x80", 0, 8, 0, {}},
    {"C0 80 skipping decodes a zero", "\xC0\x80", SKIP, 8, 1, {0}},
    {"C0 alone, skipping", "\xC0", SKIP, 8, 0, {}},
    {"C1 then ASCII, skipping", "\xC1z", SKIP, 8, 1, {'z'}},
    {"overlong zero E0 80 80", "\xE0\x80\x80", 0, 8, 1, {0}},
    {"F5 forbidden", "\xF5\x80\x80\x80", 0, 8, 0, {}},
    {"F5 skipping", "\xF5\x80\x80\x80", SKIP, 8, 1, {0x140000}},
    {"F6 accepted", "\xF6\x80\x80\x80", 0, 8, 1, {0x180000}},
    {"five bytes", "\xF8\x88\x80\x80\x80", 0, 8, 1, {0x200000}},
    {"six bytes, largest", "\xFD\xBF\xBF\xBF\xBF\xBF", 0, 8, 1, {0x7FFFFFFF}},
    {"above U+10FFFF accepted", "\xF4\x90\x80\x80", 0, 8, 1, {0x110000}},
    {"surrogate fails", "\xED\xA0\x80", 0, 8, 0, {}},
    {"surrogate dropped when skipping", "\xED\xA0\x80q", SKIP, 8, 1, {'q'}},
    {"surrogate counted", "\xED\xA0\x80", 0, COUNT, 1, {}},
    {"byte-order mark kept", "\xEF\xBB\xBFz", 0, 8, 2, {0xFEFF, 'z'}},
    {"byte-order mark stripped", "\xEF\xBB\xBFz", STRIP, 8, 1, {'z'}},
    {"counting ignores stripping", "\xEF\xBB\xBFz", STRIP, COUNT, 2, {}},
    {"broken sequence", "\xC3z", 0, 8, 0, {}},
    {"broken sequence resynchronises", "\xC3z", SKIP, 8, 1, {'z'}},
    {"cut short at the end", "a\xE2\x82", 0, 8, 0, {}},
    {"cut short, skipping each byte", "a\xE2\x82", SKIP, 8, 1, {'a'}},
    {"continuation byte as lead", "\x80", 0, 8, 0, {}},
    {"FE as lead", "\xFE", 0, 8, 0, {}},
    {"FF forbidden", "\xFF", 0, 8, 0, {}},
    {"FF, FE and 80 skipped", "\xFF\xFE\x80y", SKIP, 8, 1, {'y'}},
    {"counting skips errors too", "\xFFy\xC3", SKIP, COUNT, 1, {}},
    {"counting fails on errors", "\xFFy", 0, COUNT, 0, {}},
    {"output exactly full", "abc", 0, 3, 3, {'a', 'b', 'c'}},
    {"output full before the end", "abc", 0, 2, 0, {}},
    {"a mark to be stripped still needs a slot", "ab\xEF\xBB\xBF", STRIP, 2, 0, {}},
};

TEST(Utf8ToWchar, Cases)
{
    for (const DecodeCase &c : kDecode) {
        SCOPED_TRACE(c.what);
        // Sixteen slots exceed the largest room of 8, so the slot behind the room exists. It holds
        // -7, a value no row expects, and an overrun would change it.
        std::vector<wchar_t> out(16, static_cast<wchar_t>(-7));
        wchar_t *dest = c.room == COUNT ? nullptr : out.data();
        size_t room = c.room == COUNT ? 0 : c.room;
        EXPECT_EQ(utf8_to_wchar(c.bytes.data(), c.bytes.size(), dest, room, c.flags), c.result);
        if (dest != nullptr) {
            // Takes the expected length, not the returned one. For a result of 0 both sides are
            // empty, so whatever a failed conversion left within its room goes unchecked.
            EXPECT_EQ(std::vector<wchar_t>(out.begin(), out.begin() + c.result), c.chars);
            EXPECT_EQ(out[c.room], static_cast<wchar_t>(-7));  // nothing past the room
        }
    }
}

TEST(Utf8ToWchar, RefusesMissingInputOrRoom)
{
    wchar_t out[4];
    EXPECT_EQ(utf8_to_wchar(nullptr, 3, out, 4, 0), 0u);
    EXPECT_EQ(utf8_to_wchar("abc", 0, out, 4, 0), 0u);
    EXPECT_EQ(utf8_to_wchar("abc", 3, out, 0, 0), 0u);
    // Room 0 is refused only with a real output; with a null one it asks for the count.
    EXPECT_EQ(utf8_to_wchar("abc", 3, nullptr, 0, 0), 3u);
}

struct EncodeCase {
    const char *what;
    std::vector<wchar_t> chars;
    int flags;
    size_t room;
    size_t result;
    std::string bytes;  // the first result bytes of the output
};

// The bytes after a mark are a separate literal because a hex escape takes in every hex digit that
// follows, and 'A' is one. The boundary row sets the last value of one length beside the first of
// the next: 0x7F takes one byte, 0x80 takes two (C2 80).
const EncodeCase kEncode[] = {
    {"one to four bytes", {0x41, 0xE9, 0x20AC, 0x1F600}, 0, 16, 10,
     "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"too little room", {0x41, 0xE9, 0x20AC, 0x1F600}, 0, 2, 0, ""},
    {"counting", {0x41, 0xE9, 0x20AC, 0x1F600}, 0, COUNT, 10, ""},
    {"five bytes", {0x200000}, 0, 16, 5, "\xF8\x88\x80\x80\x80"},
    {"six bytes", {0x4000000}, 0, 16, 6, "\xFC\x84\x80\x80\x80\x80"},
    {"largest", {0x7FFFFFFF}, 0, 16, 6, "\xFD\xBF\xBF\xBF\xBF\xBF"},
    {"length boundaries", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000}, 0, 16, 1 + 2 + 2 + 3 + 3 + 4,
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80"},
    {"zero goes on", {0x41, 0, 0x42}, 0, 16, 3, std::string("A\0B", 3)},
    {"byte-order mark kept", {0xFEFF, 0x41}, 0, 16, 4, "\xEF\xBB\xBF" "A"},
    {"byte-order mark stripped", {0xFEFF, 0x41}, STRIP, 16, 1, "A"},
    {"surrogate fails", {0x41, 0xDC00}, 0, 16, 0, ""},
    {"surrogate skipped", {0x41, 0xD800, 0x42}, SKIP, 16, 2, "AB"},
    {"negative fails", {-1}, 0, 16, 0, ""},
    {"negative skipped", {-1, 0x43}, SKIP, 16, 1, "C"},
    {"room exactly full", {0xE9}, 0, 2, 2, "\xC3\xA9"},
    {"room one short", {0xE9}, 0, 1, 0, ""},
};

TEST(WcharToUtf8, Cases)
{
    for (const EncodeCase &c : kEncode) {
        SCOPED_TRACE(c.what);
        // Longer than the largest room of 16, so out[c.room] stays inside the string; '#' occurs
        // in no expected output.
        std::string out(32, '#');
        char *dest = c.room == COUNT ? nullptr : &out[0];
        size_t room = c.room == COUNT ? 0 : c.room;
        EXPECT_EQ(wchar_to_utf8(c.chars.data(), c.chars.size(), dest, room, c.flags), c.result);
        if (dest != nullptr) {
            EXPECT_EQ(out.substr(0, c.result), c.bytes);
            EXPECT_EQ(out[c.room], '#');  // nothing past the room
        }
    }
}

TEST(WcharToUtf8, RefusesMissingInputOrRoom)
{
    const wchar_t in[] = {0x41};
    char out[4];
    // In turn: no input, no characters, and an output without room.
    EXPECT_EQ(wchar_to_utf8(nullptr, 1, out, 4, 0), 0u);
    EXPECT_EQ(wchar_to_utf8(in, 0, out, 4, 0), 0u);
    EXPECT_EQ(wchar_to_utf8(in, 1, out, 0, 0), 0u);
}

// Every value outside the surrogates, from one to six bytes, comes back as
// it went in; the lengths agree with counting on both sides.
TEST(Utf8, RoundTripsAcrossAllLengths)
{
    std::vector<wchar_t> chars;
    // Starts at 1 because decoding stops at a zero. The 64-bit type lets the last step pass
    // 0x7FFFFFFF without overflow and end the loop.
    for (int64_t v = 1; v <= 0x7FFFFFFF; v = v * 3 + 1)
        if (v < 0xD800 || v > 0xDFFF)
            chars.push_back(static_cast<wchar_t>(v));
    // Both sides of each change in encoded length, and the neighbours of the surrogate range.
    for (int64_t v : {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF,
                      0x1FFFFF, 0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF})
        chars.push_back(static_cast<wchar_t>(v));

    size_t bytes = wchar_to_utf8(chars.data(), chars.size(), nullptr, 0, 0);
    std::string utf8(bytes, '\0');
    // The buffer has exactly the counted size, so a count that is too small makes the conversion
    // return 0 and stops the test here.
    ASSERT_EQ(wchar_to_utf8(chars.data(), chars.size(), &utf8[0], utf8.size(), 0), bytes);
    EXPECT_EQ(utf8_to_wchar(utf8.data(), utf8.size(), nullptr, 0, 0), chars.size());
    std::vector<wchar_t> back(chars.size());
    ASSERT_EQ(utf8_to_wchar(utf8.data(), utf8.size(), back.data(), back.size(), 0), chars.size());
    EXPECT_EQ(back, chars);
}

}  // namespace
