// fuzz_bdf.cpp: bdf2tvg's reader and writer, and the engine's loader on
// what they write.
//
// The input is read as a BDF. The last byte picks the options: the style,
// a set of ranges or none, and a fill character that is also the writer's
// first choice of end mark. A BDF that readbdf and writetvg refuse ends the
// input; one they accept must give a font that the engine loads, holding
// exactly the glyphs the converter says it keeps, each with as many lit
// pixels as the BDF glyph inks (fuzz_converted.h), so every row a glyph
// inks is among the font's rows. The output bound is set low, so that
// large fonts are refused quickly rather than written and loaded at
// length; the refusal is then what is fuzzed.
#include <stdio.h>

#include "bdf2tvg/bdf2tvg.h"
#include "fuzz_converted.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return fuzz_stdout_to_null();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Options opt = options(data[size - 1]);
    Font font;
    std::string tvg;
    if (convert(data, size, opt, font, tvg))
        fuzz_check_converted(font, opt, tvg);
    return 0;
}
