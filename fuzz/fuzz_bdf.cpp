// fuzz_bdf.cpp: bdf2tvg's reader and writer, and the engine's loader on
// what they write.
//
// The input is read as a BDF. The last byte picks the options: the style,
// a set of ranges or none, and a fill character that is also the writer's
// first choice of end mark. A BDF that readbdf and writetvg refuse ends the
// input; one they accept must give a font that the engine loads, holding
// exactly the glyphs the converter says it keeps:
// - the header's height, and one glyph for every required code, code 0
//   and every kept code, no more (the loader adds its own empty glyph 0);
// - each kept glyph as wide as its cell (half as wide, rounded up, in the
//   quadrant style), and with as many lit pixels as the BDF glyph inks
//   (every row a glyph inks is among the font's rows; in the half style
//   '"' and '_' are one pixel, the fill two; in the quadrant style each
//   character the pixels of its 2x2 block, the fill four); a glyph without
//   ink is all hardblanks;
// - the palette line maps exactly the characters the style draws with.
// - every required code the BDF lacks drawn as code 0, the mark.
// The output bound is set low, so that large fonts are refused quickly
// rather than written and loaded at length; the refusal is then what is
// fuzzed.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "bdf2tvg/bdf2tvg.h"
#include "fuzz_engine.h"
#include "fuzz_support.h"

namespace {

const size_t kFuzzMaxOutput = 1 << 20;

Options options(uint8_t pick)
{
    Options opt;
    opt.style = pick & 8 ? QUADRANT : pick & 1 ? HALF : FULL;
    if (pick & 2)
        opt.ranges = {{0x20, 0x7E}, {0x2500, 0x25FF}, {0x10000, 0x10FFFF}};
    opt.fill = pick & 4 ? '@' : '#';
    opt.used = "fuzz";
    opt.maxoutput = kFuzzMaxOutput;
    return opt;
}

// The converted font, or false when the converter refuses the input.
bool convert(const uint8_t *data, size_t size, const Options &opt, Font &font, std::string &tvg)
{
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (in == nullptr)
        return false;
    bool ok = false;
    try {
        font = readbdf("f.bdf", in);
        tvg = writetvg(font, opt);
        ok = true;
    } catch (const BadInput &e) {
        FUZZ_CHECK(!e.what.empty() && e.what.find('\n') == std::string::npos);
    } catch (const ReadError &) {
    }
    fclose(in);
    return ok;
}

void load(void *)
{
    fontname = "f";
    readfont();
}

// The newest glyph of code c in the loaded font, as the engine finds it.
const fcharnode *loaded(inchr c)
{
    for (const fcharnode *n = fcharlist; n != nullptr; n = n->next)
        if (n->ord == c)
            return n;
    return nullptr;
}

size_t width(const fcharnode *n)
{
    return strlen(n->thechar[0]);
}

// The lit pixels a loaded glyph shows; -1 when a row is not as wide as the
// first, or holds a character the converter never writes.
long pixels(const fcharnode *n, const Options &opt, bool *allhard)
{
    long count = 0;
    *allhard = true;
    for (int r = 0; r < charheight; r++) {
        const char *row = n->thechar[r];
        if (strlen(row) != width(n))
            return -1;
        // The quadrant style's characters come in the order of the bits of
        // their 2x2 block (1 to 14), the half style's as the upper and the
        // lower pixel.
        std::string drawn = stylecharacters(opt.style);
        for (const char *p = row; *p; p++) {
            *allhard = *allhard && *p == hardblank;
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

bool sameglyph(const fcharnode *a, const fcharnode *b)
{
    for (int r = 0; r < charheight; r++)
        if (strcmp(a->thechar[r], b->thechar[r]) != 0)
            return false;
    return true;
}

void check(const Font &font, const Options &opt, const std::string &tvg)
{
    int rows = 0;
    FUZZ_CHECK(sscanf(tvg.c_str(), "tvg2a%*c %d", &rows) == 1);
    FUZZ_CHECK(charheight == rows);

    FUZZ_CHECK(tvg.find("\n" + paletteline(opt) + "\n") != std::string::npos);
    std::string palette = paletteline(opt);
    FUZZ_CHECK(palette.size() == 8 + (stylecharacters(opt.style).size() + 1) * 6);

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

    const fcharnode *mark = loaded(0);
    FUZZ_CHECK(mark != nullptr);
    for (long c : required)
        if (!std::binary_search(kept.begin(), kept.end(), std::make_pair(c, (const Glyph *)nullptr),
                                [](const std::pair<long, const Glyph *> &a,
                                   const std::pair<long, const Glyph *> &b) { return a.first < b.first; })) {
            const fcharnode *n = loaded(c);
            FUZZ_CHECK(n != nullptr && sameglyph(n, mark));
        }
    for (const auto &k : kept) {
        const fcharnode *n = loaded(k.first);
        FUZZ_CHECK(n != nullptr);
        if (k.first == 0)
            continue; // code 0 is the mark, whatever the font's own glyph 0
        const Glyph &g = *k.second;
        FUZZ_CHECK(width(n) == (size_t)(opt.style == QUADRANT ? (g.width + 1) / 2 : g.width));
        bool allhard;
        long lit = pixels(n, opt, &allhard);
        FUZZ_CHECK(lit == inkcount(font, g));
        if (lit == 0)
            FUZZ_CHECK(allhard);
    }
}

}  // namespace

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
    Options opt = options(data[size - 1]);
    Font font;
    std::string tvg;
    if (!convert(data, size, opt, font, tvg))
        return 0;
    FUZZ_CHECK(tvg.size() <= opt.maxoutput);
    fuzz_write("f.tvg", reinterpret_cast<const uint8_t *>(tvg.data()), tvg.size());
    engine_reset();
    FUZZ_CHECK(engine_guarded(load, nullptr));
    check(font, opt, tvg);
    engine_release();
    return 0;
}
