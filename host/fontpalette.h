// host/fontpalette.h: the palette of a font, as both front ends read it.
//
// A font may name, on one comment line, the Unicode characters its ASCII
// ink is shown with (format/palette.h says how). The engine knows nothing
// of it: host_applysettings asks the loader to keep the comment lines that
// begin with the palette's keyword (fontcommentprefix), so that a font in
// the cache keeps its palette line and nothing else of its comments, and
// the functions here read the line. A malformed palette line refuses the
// font whatever the output shows, as any other fault of the file would:
// the user learns of it on the first use, not on the first use in a UTF-8
// terminal.
#ifndef TVL_HOST_FONTPALETTE_H
#define TVL_HOST_FONTPALETTE_H

#include <stddef.h>

#include "palette.h"

// The palette of a font from the comment lines the loader kept of it
// (lines[0..length), laid out as fontcomments is, or as a walk's kept
// callback gets them) and its hardblank; count 0 when it has none. A
// malformed palette line is the engine's fatal error "NAME: line N:
// MESSAGE", N the line of the font file, with palette empty.
void host_readpalette(const char *name, const char *lines, size_t length, char hardblank,
                      tvl_palette *palette);

// host_readpalette for the font readfont made current, named as readfont's
// messages name it (fontname).
void host_fontpalette(tvl_palette *palette);

#endif
