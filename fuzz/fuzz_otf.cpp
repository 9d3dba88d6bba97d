// fuzz_otf.cpp: otf2tvg's reader (FreeType behind it), bdf2tvg's writer on
// what it renders, and the engine's loader on what they write.
//
// The input is read as a font file. Its last byte picks the options: the
// style, the size (6, 9, 12 or 17 pixels), the threshold, and the codes
// kept (printable ASCII, and with one bit Latin-1, Latin Extended-A, some
// Greek and Cyrillic too), so an input renders a few hundred glyphs at most.
// A font that readoutline and writetvg refuse ends the input, with a
// one-line message; one they accept must give a font that the engine loads,
// holding exactly the glyphs the converter kept, each with as many lit
// pixels as the rendering inked (fuzz_converted.h), and as many glyphs as
// its comment counts; none of the comment lines the converter made reads
// as a palette line or breaks a line. The output bound is set low, so that
// large fonts are refused quickly.
#include "fuzz_converted.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_stdout_to_null();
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
    FUZZ_CHECK(fuzz_check_converted(o.font, opt, tvg) == glyphswritten(o.font, opt));
    return 0;
}
