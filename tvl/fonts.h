// tvl/fonts.h: the fonts of the font directory (fontdirname), as the tool
// shows them to a user: --list-fonts, --show-fonts, and the hint that
// follows a font or control file that could not be opened.
//
// The fonts are those host_readfonts reads (host/fontlist.h), by the
// engine's own reading of a font: a file the loader refuses is named on
// standard error with the loader's message, "tvl: PATH: MESSAGE, skipped",
// and makes the exit status 1. The others are taken in the order of their
// names (bytes compared).
#ifndef TVL_FONTS_H
#define TVL_FONTS_H

// Two lines per font, written through the engine's sink. The first, within
// 80 columns for the names the tool ships: the name, the height in rows,
// the words of the scripts the font covers (host_scriptwords; "-" for
// none) and "(lacks ...)" naming the required characters of a file that
// ends before them. The second, indented by four spaces, the font's first
// comment line as host_readfonts cleans it, cut to the terminal's width
// when standard output is a terminal; no second line for a font without
// comments. Returns the exit status: 1 when the directory cannot be read
// or a font was skipped, else 0.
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
