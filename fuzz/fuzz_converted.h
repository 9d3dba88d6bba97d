// fuzz_converted.h: what the converters' targets (fuzz_bdf, fuzz_otf)
// check of a font that bdf2tvg's writer accepted: that the engine loads it
// and that it holds exactly the glyphs the converter says it keeps:
// - the header's height, with the font's line among the rows (two pixel
//   rows to a row in the half and quadrant styles);
// - one palette line, which maps exactly the characters the style draws
//   with;
// - one glyph for every required code, code 0 and every kept code, no more
//   (the loader adds its own empty glyph 0), every required code the
//   source lacks drawn as code 0, the mark;
// - each kept glyph as wide as its cell (half as wide, rounded up, in the
//   quadrant style), and with as many lit pixels as the source glyph inks
//   (in the half style '"' and '_' are one pixel, the fill two; in the
//   quadrant style each character the pixels of its 2x2 block, the fill
//   four); a glyph without ink is all hardblanks.
#ifndef TVL_FUZZ_CONVERTED_H
#define TVL_FUZZ_CONVERTED_H

#include <stddef.h>

#include <string>

#include "bdf2tvg/bdf2tvg.h"

// Writes tvg, what writetvg made of font under opt, as the font "f" of the
// scratch directory, loads it into an engine reset for it, checks it as
// above and releases the engine again. Returns the glyphs the font holds
// (each required code, code 0 and each kept code once).
size_t fuzz_check_converted(const Font &font, const Options &opt, const std::string &tvg);

#endif
