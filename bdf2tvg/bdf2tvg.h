// bdf2tvg.h: the converter from X11 bitmap fonts in BDF 2.1 to tvl fonts,
// as a library that the program bdf2tvg and the fuzz target share.
//
// readbdf reads a whole BDF from a stream into a Font: the font-wide
// values, the few properties the conversion uses, and each glyph's inked
// pixels. writetvg draws the kept glyphs as rows of characters and returns
// the complete .tvg text. Between them every fault of the input is found
// before a byte is written. Bad input is thrown as BadInput, which names the
// line of the BDF that is wrong; a stream that cannot be read is thrown as
// ReadError. Memory that runs out is std::bad_alloc, which the caller
// catches.
//
// What is read and written is bounded by the limits below, so memory stays
// in proportion to what the BDF holds and the font written stays below
// Options.maxoutput, whatever the numbers in the BDF say.
#ifndef BDF2TVG_H
#define BDF2TVG_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

// The font format's limits and its required glyphs, as the engine
// defines them (constants only: nothing of the engine is linked).
#include "TVLlib.h"

// ---- Limits ----

// The engine reads a glyph row of at most FONT_LINE_LIMIT characters
// including its line end, and the widest row ends in two end marks: 252
// columns of picture.
const int kMaxWidth = FONT_LINE_LIMIT - 3;
// Every size and offset a BDF gives (FONTBOUNDINGBOX, BBX, DWIDTH) is within
// +-kMaxPixels: four times the cell of the largest bitmap fonts in use, and
// a bound on the rows a font can have.
const int kMaxPixels = 1024;
// A line of a BDF is a keyword and a few numbers, a row of hexadecimal
// digits (256 for kMaxPixels) or a property; a longer line is no BDF, and
// the bound stops a read of a stream with no line ends (/dev/zero).
const size_t kMaxLine = 65536;
// The largest BDF read: an order of magnitude above fonts of every Unicode
// plane, so that an endless stream of lines also ends.
const int64_t kMaxInput = (int64_t)256 << 20;
// One glyph for each Unicode code point, and a few hundred properties
// beyond the thirty or so that fonts have.
const long kMaxGlyphs = 0x110000;
const int kMaxProperties = 1024;
// The default bound on the font written: a font of every BMP character in
// the full style, 16 pixel rows tall, is under a sixth of it.
const size_t kMaxOutput = (size_t)128 << 20;
const long kMaxUnicode = 0x10FFFF;

// ---- Errors ----

// Bad input, reported as "FILE:LINE: what"; line 0 means no line.
struct BadInput {
    int line;
    std::string what;
};

// The stream failed; err is errno of the failure.
struct ReadError {
    int err;
};

// ---- The font record ----

// A glyph keeps only the box of its inked pixels, in the font's coordinates
// (x to the right of the origin, y up from the baseline), as packed rows in
// Font.bits: rows top first, each inkw bits from the most significant bit
// on, padded to a byte. Blank rows and columns of a BBX cost nothing.
struct Glyph {
    long code = -1;        // Unicode scalar value; -1: unencoded, not kept
    int line = 0;          // line of STARTCHAR
    size_t name = 0, namelength = 0; // STARTCHAR's argument, in Font.names
    int left = 0;          // x of the cell's leftmost column
    int width = 0;         // the cell's columns: the advance, widened to its ink
    int inkx = 0, inky = 0; // x of the leftmost and y of the lowest inked pixel
    int inkw = 0, inkh = 0; // inked box; inkh 0: no ink
    size_t bits = 0;        // offset of its first row in Font.bits
};

struct Property {
    std::string name, value; // value unquoted
    int line;
};

// How the font's ENCODING values become Unicode: taken as they are
// (ISO10646, and ISO8859-1, which is its first 256), or, in a font of any
// other single-byte encoding, each byte through the C library's iconv.
enum Charset { UNICODE, LATIN1, SINGLEBYTE };

struct Font {
    std::string file;     // as named on the command line
    std::string fontname; // FONT's argument
    int bboxline = 0;     // line of FONTBOUNDINGBOX
    int bw = 0, bh = 0, bx = 0, by = 0; // FONTBOUNDINGBOX
    int dwidth = 0;                     // font-wide DWIDTH, when given
    bool hasdwidth = false;
    Charset charset = UNICODE;
    std::string encoding; // SINGLEBYTE: the name iconv knows the encoding by
    long unmapped = 0;    // SINGLEBYTE: glyphs left out, their byte not a character of it
    // Those the conversion uses: CHARSET_*, DEFAULT_CHAR, and the
    // copyright and licence texts it quotes.
    std::vector<Property> properties;
    std::vector<Glyph> glyphs; // in the order of the BDF
    std::vector<uint8_t> bits; // the glyphs' inked rows
    std::string names;         // the glyphs' names, one after the other
    // What a converter from another kind of font sets (a BDF leaves them
    // empty): the comment lines that say where the glyphs come from and
    // under which licence, in place of the BDF's, and the rows above and
    // below the baseline that every cell spans whatever its glyphs ink.
    std::vector<std::string> origin;
    int ascent = 0, descent = 0; // rows y = 0..ascent-1 and y = -1..-descent
};

// The glyph's name, as STARTCHAR gives it.
std::string glyphname(const Font &font, const Glyph &g);

// Whether the glyph's pixel at (x, y) is inked.
bool inked(const Font &font, const Glyph &g, int x, int y);

// The property of that name, or null.
const Property *findproperty(const Font &font, const char *name);

// Reads the BDF from `in` to its ENDFONT; `file` names it in messages.
// The glyphs' codes and DEFAULT_CHAR come out as Unicode scalar values,
// those of a single-byte font mapped through iconv; a glyph whose byte the
// encoding leaves undefined is left out (code -1) and counted in
// Font.unmapped. Throws BadInput or ReadError; the stream is left open.
Font readbdf(const std::string &file, FILE *in);

// ---- Drawing and writing ----

// full: a pixel to a cell; half: two pixel rows to a row; quadrant: two
// pixel rows and two pixel columns to a cell.
enum Style { FULL, HALF, QUADRANT };

struct Options {
    Style style = FULL;
    char fill = '#';
    std::vector<std::pair<long, long>> ranges; // inclusive; empty: all codes
    std::string title;                         // first comment line; empty: made up
    std::vector<std::string> comments;         // further comment lines
    std::string used;                          // the options as recorded in the font
    size_t maxoutput = kMaxOutput;             // the largest font written, in bytes
    std::string program = "bdf2tvg";           // the converter, as messages name it
};

// Whether opt's ranges keep the code: every code when there are none.
bool inranges(const Options &opt, long code);

// The glyphs written besides code 0, as (code, glyph) in code order: the
// last definition of a code wins, as it does in the engine. Codes the
// ranges leave out and unencoded glyphs are not among them.
std::vector<std::pair<long, const Glyph *>> keptglyphs(const Font &font, const Options &opt);

// The codes every .tvg holds first, in their order: the printable ASCII
// codes, then the seven codes of the German table.
std::vector<long> requiredcodes();

// "full", "half" or "quadrant".
std::string stylename(Style style);

// The characters the style draws with besides the fill character: none for
// full, '"' and '_' for half, the fourteen stand-ins of partly lit 2x2
// blocks for quadrant. The fill character must be none of them.
std::string stylecharacters(Style style);

// The font's palette line: each character the style draws with and the
// block element that shows the same pixels in a terminal or page that
// takes Unicode (the fill character is the full block).
std::string paletteline(const Options &opt);

// The whole .tvg: header, comment, the required glyphs, the replacement
// mark as code 0, then every other kept glyph in code order. Throws
// BadInput when no kept glyph has ink, a cell is too wide, or the font would
// pass opt.maxoutput.
std::string writetvg(const Font &font, const Options &opt);

// Comment text with what would break a font's lines or reorder what a
// reader sees taken out: C0 and C1 controls (a tab becomes a space), DEL,
// and the bidirectional marks, embeddings, overrides and isolates. Valid
// UTF-8 stays; a byte 0x80 to 0x9F outside a UTF-8 sequence is a C1
// control of Latin-1 and goes too.
std::string cleantext(const std::string &s);

#endif
