// tvl/fonts.h: the fonts of the font directory (fontdirname), as the tool
// shows them to a user: --list-fonts, --show-fonts, and the hint that
// follows a font or control file that could not be opened.
//
// A font is a file NAME.tvg in the directory, plain or zipped, that the
// engine would load with -f NAME. Each is read by the engine's own reading
// of a font (walkfontfile), so what the listing shows and what loading does
// cannot disagree: a file the loader refuses is named on standard error
// with the loader's message, "tvl: PATH: MESSAGE, skipped", and makes the
// exit status 1. The others are taken in the order of their names (bytes
// compared).
#ifndef TVL_FONTS_H
#define TVL_FONTS_H

// One line per font: the name, the height in rows, the scripts of which the
// font draws every letter (a glyph that is the font's mark for a missing
// character, the glyph of code 0, does not count), "(lacks ...)" naming
// the required characters of a file that ends before them, and the first
// line of its comment, with every control character, C1 control and
// bidirectional formatting character replaced by '?'. Written through the
// engine's sink. Returns the exit status: 1 when the directory cannot be
// read or a font was skipped, else 0.
int listfonts(void);

// For every font, a line with its name and then the banner of the words
// from Myargv[optind] on (of the font's own name when there are none), with
// the settings of the options. Each font is loaded and rendered in a child
// process, so that a font the engine refuses ends only its own banner.
// The banners reach standard output through the engine's sink of this
// process. Returns the exit status: 1 when the directory cannot be read, a
// font was skipped or could not be rendered, else 0.
int showfonts(void);

struct tvl_found;

// After the engine's "Unable to open font file" or "... control file" (the
// engine's openfailed hook, with what its search found): one line on
// standard error saying why. For a file that stands but cannot be used,
// what it is or the error ("PATH is a directory", "PATH is not a regular
// file", "PATH: Permission denied"); for a font that is not there, the
// directory searched and the name the font has now when it was renamed,
// else the fonts there closest to its name, or how to list them, or that
// the directory does not exist; nothing for a control file that is not
// there. givendir: the directory came from -d.
void openhint(const tvl_found *found, bool givendir);

#endif
