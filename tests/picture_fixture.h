// picture_fixture.h: what the tests of the shipped fonts' letterforms
// share. A shipped font is loaded with a line wide enough for any pair or
// word, and a run of codes is assembled in the font's own layout, as tvl
// would print it by default; the tests read the rows from the line before
// they are printed, so thousands of pairs cost no output.
#ifndef TVL_TESTS_PICTURE_FIXTURE_H
#define TVL_TESTS_PICTURE_FIXTURE_H

#include <string>
#include <vector>

#include "TVLlib.h"

// Rows of a picture, all of one width.
typedef std::vector<std::string> Picture;

// fonts/NAME.tvg of the source tree, loaded afresh in its own layout, with
// room for a line of 1000 columns. The name must outlive the use of the
// font (the engine keeps the pointer).
void loadwidefont(const char *font);

// True when the loaded font draws c itself, not by its replacement mark.
bool fonthas(inchr c);

// The rows of c's glyph as the font stores them, hardblanks included.
Picture glyphof(inchr c);

// The line the engine assembles from codes, from an empty line, as stored:
// hardblanks included, the first glyph without the blank columns all its
// rows share. Empty when the codes do not fit in one line.
Picture assemble(const std::vector<inchr> &codes);

// A picture as it prints: every hardblank a space.
Picture printed(Picture picture);

// The codes of a UTF-8 string, for tables written as text.
std::vector<inchr> codesof(const std::string &utf8);

// The UTF-8 text of one code, for messages.
std::string textof(inchr c);

// A picture as lines of text, for messages.
std::string show(const Picture &picture);

#endif
