// fuzz_converted.cpp: the engine's loader on a converted font, and the
// checks of what it loaded (fuzz_converted.h).
#include "fuzz_converted.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <vector>

#include "fuzz_engine.h"
#include "fuzz_support.h"

namespace {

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
    // The quadrant style's characters come in the order of the bits of
    // their 2x2 block (1 to 14), the half style's as the upper and the
    // lower pixel.
    std::string drawn = stylecharacters(opt.style);
    for (int r = 0; r < charheight; r++) {
        const char *row = n->thechar[r];
        if (strlen(row) != width(n))
            return -1;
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

void checkheader(const Font &font, const Options &opt, const std::string &tvg)
{
    int rows = 0;
    FUZZ_CHECK(sscanf(tvg.c_str(), "tvg2a%*c %d", &rows) == 1);
    FUZZ_CHECK(charheight == rows);
    FUZZ_CHECK((opt.style == FULL ? rows : 2 * rows) >= font.ascent + font.descent);
    size_t palettes = 0;
    for (size_t at = tvg.find("\npalette:"); at != std::string::npos; at = tvg.find("\npalette:", at + 1))
        palettes++;
    FUZZ_CHECK(palettes == 1);
    std::string palette = paletteline(opt);
    FUZZ_CHECK(tvg.find("\n" + palette + "\n") != std::string::npos);
    FUZZ_CHECK(palette.size() == 8 + (stylecharacters(opt.style).size() + 1) * 6);
}

// Every required code the font does not keep is the mark; every kept one
// is its glyph, drawn whole.
void checkglyphs(const Font &font, const Options &opt,
                 const std::vector<std::pair<long, const Glyph *>> &kept,
                 const std::vector<long> &required)
{
    const fcharnode *mark = loaded(0);
    FUZZ_CHECK(mark != nullptr);
    auto bycode = [](const std::pair<long, const Glyph *> &a, const std::pair<long, const Glyph *> &b) {
        return a.first < b.first;
    };
    for (long c : required)
        if (!std::binary_search(kept.begin(), kept.end(), std::make_pair(c, (const Glyph *)nullptr), bycode)) {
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

} // namespace

size_t fuzz_check_converted(const Font &font, const Options &opt, const std::string &tvg)
{
    FUZZ_CHECK(tvg.size() <= opt.maxoutput);
    fuzz_write("f.tvg", reinterpret_cast<const uint8_t *>(tvg.data()), tvg.size());
    engine_reset();
    FUZZ_CHECK(engine_guarded(load, nullptr));
    checkheader(font, opt, tvg);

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
    checkglyphs(font, opt, kept, required);
    engine_release();
    return codes.size();
}
