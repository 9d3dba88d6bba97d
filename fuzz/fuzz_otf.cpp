// fuzz_otf.cpp: otf2tvg's reader (FreeType behind it), bdf2tvg's writer on
// what it renders, and the engine's loader on what they write.
//
// The input is read as a font file. Its last byte picks the options: the
// style, the size (6, 9, 12 or 17 pixels), the threshold, and the codes
// kept (printable ASCII, and with one bit Latin-1, Latin Extended-A, some
// Greek and Cyrillic too), so an input renders a few hundred glyphs at most.
// A font that readoutline and writetvg refuse ends the input, with a
// one-line message; one they accept must give a font that the engine loads,
// holding exactly the glyphs the converter kept:
// - the header's height, and one glyph for every required code, code 0
//   and every kept code, no more (the loader adds its own empty glyph 0);
// - each kept glyph as wide as its cell (half as wide, rounded up, in the
//   quadrant style), and with as many lit pixels as the rendering inked;
// - the comment lines the converter made, none of which reads as a
//   palette line but the palette line itself.
// The output bound is set low, so that large fonts are refused quickly.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "fuzz_engine.h"
#include "fuzz_support.h"
#include "otf2tvg/otf2tvg.h"

namespace {

const size_t kFuzzMaxOutput = 1 << 20;

void options(uint8_t pick, Options &opt, Raster &raster)
{
    opt.style = pick & 1 ? HALF : pick & 2 ? QUADRANT : FULL;
    static const int sizes[4] = {6, 9, 12, 17};
    raster.size = sizes[pick >> 2 & 3];
    raster.threshold = pick & 16 ? 75 : kDefaultThreshold;
    opt.ranges = {{0x20, 0x7E}};
    if (pick & 32)
        opt.ranges.insert(opt.ranges.end(), {{0xA0, 0x17F}, {0x391, 0x3A9}, {0x410, 0x44F}});
    raster.face = pick & 64 ? 1 : 0;
    opt.used = "fuzz";
    opt.program = "otf2tvg";
    opt.maxoutput = kFuzzMaxOutput;
}

void load(void *)
{
    fontname = "f";
    readfont();
}

const fcharnode *loaded(inchr c)
{
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == c)
            return n;
    return nullptr;
}

// The lit pixels a loaded glyph shows; -1 when a row is not as wide as the
// first, or holds a character the converter never writes.
long pixels(const fcharnode *n, const Options &opt)
{
    long count = 0;
    size_t width = strlen(n->thechar[0]);
    std::string drawn = stylecharacters(opt.style);
    for (int r = 0; r < charheight; r++) {
        const char *row = n->thechar[r];
        if (strlen(row) != width)
            return -1;
        for (const char *p = row; *p; p++) {
            size_t at = drawn.find(*p);
            if (*p == opt.fill)
                count += opt.style == FULL ? 1 : opt.style == HALF ? 2 : 4;
            else if (at != std::string::npos)
                count += opt.style == HALF ? 1 : __builtin_popcount((unsigned)at + 1);
            else if (*p != ' ' && *p != hardblank)
                return -1;
        }
    }
    return count;
}

long inkcount(const Font &font, const Glyph &g)
{
    long count = 0;
    for (int y = g.inky; y < g.inky + g.inkh; y++)
        for (int x = g.inkx; x < g.inkx + g.inkw; x++)
            count += inked(font, g, x, y);
    return count;
}

void check(const Font &font, const Options &opt, const std::string &tvg)
{
    int rows = 0;
    FUZZ_CHECK(sscanf(tvg.c_str(), "tvg2a%*c %d", &rows) == 1);
    FUZZ_CHECK(charheight == rows);
    // The font's line is among the rows, two pixel rows to a row in the
    // half and quadrant styles.
    FUZZ_CHECK((opt.style == FULL ? rows : 2 * rows) >= font.ascent + font.descent);
    size_t palettes = 0;
    for (size_t at = tvg.find("\npalette:"); at != std::string::npos; at = tvg.find("\npalette:", at + 1))
        palettes++;
    FUZZ_CHECK(palettes == 1);

    std::vector<std::pair<long, const Glyph *>> kept = keptglyphs(font, opt);
    std::vector<long> required = requiredcodes();
    std::set<long> codes(required.begin(), required.end());
    codes.insert(0);
    for (const auto &k : kept)
        codes.insert(k.first);
    size_t nodes = 0;
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        nodes++;
    FUZZ_CHECK(nodes == codes.size() + 1);
    FUZZ_CHECK(glyphswritten(font, opt) == codes.size());
    for (const auto &k : kept) {
        if (k.first == 0)
            continue; // code 0 is the mark
        const fcharnode *n = loaded(k.first);
        FUZZ_CHECK(n != nullptr);
        const Glyph &g = *k.second;
        FUZZ_CHECK(strlen(n->thechar[0]) == (size_t)(opt.style == QUADRANT ? (g.width + 1) / 2 : g.width));
        FUZZ_CHECK(pixels(n, opt) == inkcount(font, g));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Options opt;
    Raster raster;
    options(data[size - 1], opt, raster);
    std::string file(reinterpret_cast<const char *>(data), size);
    Outline o;
    std::string tvg;
    try {
        o = readoutline("f.ttf", file, raster, opt);
        o.font.origin = describe(o, raster, opt);
        for (const std::string &line : o.font.origin)
            FUZZ_CHECK(line.find('\n') == std::string::npos && line.rfind("palette:", 0) != 0);
        reservedwarning(o.about);
        tvg = writetvg(o.font, opt);
    } catch (const BadInput &e) {
        FUZZ_CHECK(!e.what.empty() && e.what.find('\n') == std::string::npos);
        return 0;
    }
    FUZZ_CHECK(tvg.size() <= opt.maxoutput);
    fuzz_write("f.tvg", reinterpret_cast<const uint8_t *>(tvg.data()), tvg.size());
    engine_reset();
    FUZZ_CHECK(engine_guarded(load, nullptr));
    check(o.font, opt, tvg);
    engine_release();
    return 0;
}
