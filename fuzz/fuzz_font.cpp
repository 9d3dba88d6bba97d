// fuzz_font.cpp: the font loader and everything that draws with a font.
//
// The input is written as a font file and loaded with readfont, with the
// font deciding its direction and justification and, under one of the
// host's smushoverride choices, its layout. A fixed text (words, runs of spaces, newlines, a word too
// long for any line, bytes above 127, control codes, codes no font has)
// is then rendered under a table of settings: several widths, every
// justification, both directions, every kind of layout, and widths so
// large that linealloc runs out of memory (a fatal error, which here ends
// only that setting). Output goes to /dev/null.
//
// The glyph store holds charheight rows for each glyph the file reaches,
// and the loader refuses a height above the file's size; still, a header
// promising a million rows in a file of a few megabytes makes the loader
// read a million rows: slow, not wrong. Plain inputs whose header asks for
// more than kMaxRows rows are passed over here; that cost is measured on
// its own.
//
// A font may also be a zip member, damaged or not. One that loads must
// have been read as a sound stream: the same file, read to its end through
// the streams, closes sound. A damaged member is never rendered.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "fuzz_engine.h"
#include "fuzz_support.h"

namespace {

const int kMaxRows = 40;

// charheight as readfont will read it: the header line is the text after
// the 4-byte magic up to the first line end (at most 255 characters, and a
// NUL ends it); one character is skipped, one is the hardblank, and then
// comes "%d", saturated to 64 bits and cut to int as the loader does.
long long declared_height(const uint8_t *data, size_t size)
{
    char line[256];
    size_t n = 0;
    for (size_t i = 4; i < size && n < 255; i++) {
        if (data[i] == '\n' || data[i] == '\r' || data[i] == '\0')
            break;
        line[n++] = (char)data[i];
    }
    line[n] = '\0';
    if (n < 2)
        return 1;
    const char *p = line + 2;
    int height;
    return scanheaderint(&p, &height) ? height : 0;
}

// One rendering: what the host assigns before linealloc. -1 keeps the value
// readfont left (the font's own for the first three).
struct Setting {
    long long outputwidth;
    long long outlinelenlimit;
    int justification, right2left, smushmode;
};
const Setting kSettings[] = {
    {80, 79, -1, -1, -1},            // as the font says
    {20, 19, 1, 0, -1},              // narrow, centred
    {30, 29, 2, 1, 128},             // right to left, right-justified, universal smushing
    {40, 39, 1, 0, 128 | 63},        // every rule
    {12, 11, 2, 1, 64},              // kerning
    {25, 24, 0, 0, 0},               // full width
    {1, 0, 0, 0, -1},                // unlimited rows, nothing fits a line
    {0, 200, 2, 1, 128 | 16},        // width 0: rows printed whole
    {80, 79, 7, 3, -1},              // justification and direction beyond 2 and 1
    {100000, 99, 0, 0, -1},          // wide output, short lines
    {INT_MAX, 79, 0, 0, -1},         // inchrline too large: Out of memory
    {INT_MAX, INT_MAX - 1, 0, 0, -1},// rows too large: Out of memory
    {INT_MIN, -5, 1, 0, -1},         // nonsense a host may still assign
};

// Words, space runs, a word longer than the lines, newlines (two in a
// row), the deutsch codes, a byte no font has and control codes.
const char kText[] =
    "Hi, World! ab cd e\n\n"
    "{}[]()<>/\\|_ #$@ 09 averyverylongwordthatneverfits x\n"
    "\xc4\xd6\xdc\xe4\xf6\xfc\xdf \x01\x7f\x80\xff\t~ end   ";
// Codes beyond a byte: code lines may give glyphs to any of them.
const inchr kCodes[] = {-5, 0, 0x20AC, INT64_MAX, INT64_MIN};

// How the host lets the font's layout take effect: replace smushmode,
// keep the host's, or add the font's bits to it.
struct Layout {
    int smushoverride, smushmode;
};
const Layout kLayouts[] = {{0, 0}, {1, 128 | 1}, {2, 128 | 4}, {2, 64}, {1, 0}};

// The font file as the streams see it after a load: read to the end, it
// must close sound.
void check_sound(const std::string &path)
{
    ZFILE *f = Zopen(path.c_str(), "rb");
    FUZZ_CHECK(f != nullptr);
    unsigned char buf[4096];
    while (Zread(buf, 1, sizeof buf, f) > 0)
        continue;
    FUZZ_CHECK(Zerror(f) == ZIO_OK);
    FUZZ_CHECK(Zclose(f) == 0);
}

void load(void *arg)
{
    const Layout &l = *static_cast<const Layout *>(arg);
    fontname = "f";
    smushoverride = l.smushoverride;
    smushmode = l.smushmode;
    readfont();
}

void render(void *arg)
{
    const Setting &s = *static_cast<const Setting *>(arg);
    outputwidth = (int)s.outputwidth;
    outlinelenlimit = (int)s.outlinelenlimit;
    if (s.justification >= 0)
        justification = s.justification;
    if (s.right2left >= 0)
        right2left = s.right2left;
    if (s.smushmode >= 0)
        smushmode = s.smushmode;
    linealloc();
    // The word-wrap state lives for the process; a newline makes it "no
    // word yet", as in a fresh process, whatever the setting before left.
    tvl_putchar('\n');
    tvl_puts(kText);
    for (inchr c : kCodes)
        tvl_putchar(c);
    tvl_puts(" last");
    tvl_flush();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_stdout_to_null();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    long long height = declared_height(data, size);
    if (height > kMaxRows)
        return 0;
    std::string path = fuzz_write("f.tvg", data, size);
    engine_reset();
    // The layout is picked by the last but one byte, the settings by the
    // last: a font's own tail steers them, and the fuzzer can change both.
    uint8_t layout = size > 1 ? data[size - 2] : 0;
    const Layout &l = kLayouts[layout % (sizeof kLayouts / sizeof kLayouts[0])];
    if (engine_guarded(load, const_cast<Layout *>(&l))) {
        check_sound(path);
        // The font's own setting, then two more that the last input byte
        // picks, so the fuzzer can steer towards every setting while each
        // input costs three renderings rather than all of them.
        const size_t others = sizeof kSettings / sizeof kSettings[0] - 1;
        uint8_t pick = size > 0 ? data[size - 1] : 0;
        const Setting *chosen[] = {&kSettings[0], &kSettings[1 + pick % others],
                                   &kSettings[1 + (pick / others) % others]};
        int fontjustification = justification, fontright2left = right2left, fontsmushmode = smushmode;
        for (const Setting *s : chosen) {
            justification = fontjustification;
            right2left = fontright2left;
            smushmode = fontsmushmode;
            engine_guarded(render, const_cast<Setting *>(s));
        }
    }
    engine_release();
    return 0;
}
