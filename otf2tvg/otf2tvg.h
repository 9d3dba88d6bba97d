// otf2tvg.h: the converter from outline fonts (TrueType, OpenType, WOFF and
// WOFF2) to tvl fonts, as a library that the program otf2tvg and the fuzz
// target share.
//
// FreeType does the reading and the rasterising: readoutline hands it the
// font file, held in memory, renders every glyph the options keep at the
// pixel size asked for, hinted as FreeType hints by default, and keeps the
// pixels whose coverage reaches the threshold. What comes back is the same
// Font record that bdf2tvg's reader fills, so bdf2tvg's writer (writetvg)
// draws it in any of its styles, together with what the font says of
// itself: its names, its copyright and licence records, its embedding
// permissions and whether it kerns.
//
// Bad input is thrown as BadInput (line 0: the message names no line), and
// memory that runs out as std::bad_alloc, as in bdf2tvg.h. Everything read
// is bounded by the limits below: the file, FreeType's own memory, the box
// of every glyph, and the font written, which is known to pass
// Options.maxoutput before the glyphs that would make it do so are drawn.
#ifndef OTF2TVG_H
#define OTF2TVG_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "bdf2tvg.h"

// ---- Limits ----

// The em height in pixels. A capital at the largest size is some 140 rows,
// more than any terminal shows, and letters up to 1.25 em wide (the W, M and
// @ of common faces are about one em) stay within the kMaxWidth columns of a
// font row.
const int kMaxSize = 200;
// The largest font file read: twice the largest free outline fonts in use
// (collections of CJK faces are some 30 MiB).
const size_t kMaxFontFile = (size_t)64 << 20;
// What FreeType may allocate for one font: the face's tables, a decoded
// WOFF2 (which FreeType itself bounds to 30 MiB) and one glyph's bitmap at
// a time.
const size_t kMaxFreeTypeMemory = (size_t)256 << 20;
// The coverage, in percent, from which a pixel of the anti-aliased bitmap is
// ink. At half coverage the stems of a regular face at 13 pixels keep one
// pixel, but the joins of its bowls (a, q) and the thin strokes of a serif
// open up; at 40 percent they close while the stems stay one pixel, and
// bold faces are hardly heavier. Lower values fill counters, higher ones
// break hairlines apart.
const int kDefaultThreshold = 40;

// ---- What the font says of itself ----

// The name records a conversion carries, in UTF-8 as the font gives them
// (the best record of each: Windows English, then any Windows Unicode
// language, then Unicode, then Mac Roman). Empty: the font has none.
struct Names {
    std::string family, subfamily, fullname, version;   // name IDs 1, 2, 4, 5
    std::string copyright, trademark, licence, licenceurl; // name IDs 0, 7, 13, 14
};

struct About {
    Names names;
    std::string format;     // "TrueType" or "CFF", and "WOFF" or "WOFF2" when wrapped
    unsigned fstype = 0;    // OS/2 fsType, the embedding permissions
    bool kerntable = false; // a kern table that FreeType applies
    bool gpos = false;      // a GPOS table, whose kerning FreeType does not apply
    long kernedpairs = 0;   // pairs of printable ASCII kept that the kern table
                            // moves by a pixel or more at this size
    long faces = 1;         // faces in the file (a collection has several)
    long glyphs = 0;        // glyphs in the face
    // The names the records reserve: Reserved Font Names, the words a
    // modified font must not contain, trademarks. A converted font is a
    // modified font, and must be called by none of them.
    std::vector<std::string> reserved;
};

// ---- Converting ----

struct Raster {
    int size = 0;                       // pixels to the em, 1 to kMaxSize
    int threshold = kDefaultThreshold;  // percent, 1 to 100
    long face = 0;                      // face of a collection, from 0
};

struct Outline {
    Font font;  // for writetvg; code 0 is the font's .notdef when it has ink
    About about;
    // Codes whose glyph is wider than a font row (kMaxWidth) or beyond
    // kMaxPixels in any direction, left out. A required code is never among
    // them: such a font is refused.
    std::vector<long> toolarge;
};

// Reads the font in `data` (the whole file; `file` names it in messages)
// and renders the glyphs of the codes the ranges of opt keep, and the
// .notdef glyph. The Font's comment lines (Font.origin) are made by
// describe. Throws BadInput when the data is not a TrueType, OpenType or
// WOFF font, is cut short, its embedding permissions forbid the conversion,
// FreeType cannot load a glyph, no glyph kept has ink, a required glyph is
// too large, or the font written would pass opt.maxoutput.
Outline readoutline(const std::string &file, const std::string &data, const Raster &raster,
                    const Options &opt);

// The comment lines that say where the font comes from, word for word
// where they quote the font: the source and the rendering, the name
// records of copyright, trademark, licence and licence URL, the embedding
// permissions, how kerning was handled and the glyphs left out. Each
// record's text is given on the lines after its heading, indented by two
// spaces, so that none of it can read as the palette line; every line is
// cleaned as comment text is (cleantext).
std::vector<std::string> describe(const Outline &outline, const Raster &raster, const Options &opt);

// The total of the glyphs writetvg writes for these options: the required
// ones, the mark and every other kept code.
size_t glyphswritten(const Font &font, const Options &opt);

// A line on what a converted font must not be called, or empty when the
// records reserve no name.
std::string reservedwarning(const About &about);

// The text of a name record as UTF-8: UTF-16BE for the Unicode and Windows
// platforms (0 and 3), Mac Roman for platform 1 encoding 0; empty for any
// other encoding. A unit that does not decode becomes U+FFFD.
std::string decodename(int platform, int encoding, const uint8_t *bytes, size_t length);

// The names a copyright, trademark or licence text reserves: those after
// "Reserved Font Name(s)", the quoted words a modified font's name may not
// contain ("renamed to names not containing ... "X""), and what comes before
// "is a (registered) trademark". Each once, in the order found, cleaned as
// comment text is (cleantext), so that it can be shown on a terminal.
std::vector<std::string> reservednames(const std::string &text);

// FreeType's message for an error code, e.g. "invalid argument".
std::string freetypeerror(int error);

// The version of the FreeType library in use, e.g. "2.12.1".
std::string freetypeversion();

#endif
