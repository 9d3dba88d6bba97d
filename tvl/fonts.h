// tvl/fonts.h: the fonts of the font directory (fontdirname), as the tool
// shows them to a user: --list-fonts, --show-fonts, and the hint that
// follows a font that was not found.
//
// A font is a file NAME.tvg in the directory, plain or zipped, that the
// engine would load with -f NAME. A file with that suffix that is no font
// is named on standard error and skipped; the others are taken in the
// order of their names (bytes compared).
#ifndef TVL_FONTS_H
#define TVL_FONTS_H

// One line per font: the name, the height in rows, the scripts of which the
// font draws every letter, and the first line of its comment. Returns the
// exit status: 1 when the directory cannot be read, else 0.
int listfonts(void);

// For every font, a line with its name and then the banner of the words
// from Myargv[optind] on (of the font's own name when there are none), with
// the settings of the options. Each font is loaded and rendered in a child
// process, so that a font the engine refuses ends only its own banner.
// Returns the exit status: 1 when the directory cannot be read or a font
// could not be rendered, else 0.
int showfonts(void);

// After the engine's "Unable to open font file": one line on standard error
// that names the directory searched and the fonts there closest to
// fontname, or says how to list them, or that the directory does not
// exist. givendir: the directory came from -d.
void fonthint(bool givendir);

#endif
