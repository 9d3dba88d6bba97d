// host/fontlist.h: the fonts of a directory as the loader reads them, for
// tvl's --list-fonts and --show-fonts and for libtvl's tvl_list_fonts.
//
// A font is a file NAME.tvg in the directory, plain or zipped, that the
// engine would load with -f NAME. Each is read by the engine's own reading
// of a font (walkfontfile) under tvl_guarded, so that what a listing shows
// and what loading does cannot disagree: a file the loader refuses is
// handed to the caller with the loader's message and left out. Memory
// comes from malloc; the engine is used as one caller at a time uses it,
// so a caller that renders from several threads holds its lock.
#ifndef TVL_HOST_FONTLIST_H
#define TVL_HOST_FONTLIST_H

#include <stddef.h>

// The names (without suffix) of the files NAME.tvg in dir that -f NAME
// would open there, sorted by their bytes, as a malloc'd array of malloc'd
// strings for host_freenames. A name with a backslash is left out: the
// engine takes such a name as a path, never as a name in the directory.
// Null, with errno, when the directory cannot be read or memory ran out.
char **host_fontnames(const char *dir, size_t *count);
void host_freenames(char **names, size_t count);

// Whether code c would act on a terminal or reorder the text around it
// rather than show (C0 controls, DEL, C1 controls, the bidirectional
// marks, embeddings, overrides and isolates): what a listing shows as '?'.
bool host_unsafecode(unsigned long c);

// The scripts a listing looks for, in the order it shows them. A script
// counts as covered when the font draws every letter of it (a glyph that
// is the font's mark for a missing character, the glyph of code 0, does
// not count). Box drawing and the arrows count as scripts here, as a
// reader looks for them the same way.
enum { HOST_SCRIPTS = 10 };
// The word a listing shows for script i ("ASCII", "Lat1", "Grk", "box"...)
// and the script's name in full ("Latin-1", "Greek", "box drawing").
const char *host_scriptword(int i);
const char *host_scriptname(int i);
// The words of the scripts in the set (bit i: script i), separated by one
// space, into out (NUL-terminated, cut to size); "" for none.
void host_scriptwords(unsigned scripts, char *out, size_t size);
enum { HOST_SCRIPTWORDS_SIZE = 128 };  // room for every word

// One font, as the loader read it.
struct hostfont {
    char *name;        // the file's name without .tvg
    int height;        // rows
    char *comment;     // the first comment line, without trailing blanks, each
                       // control character, C1 control and bidirectional
                       // formatting character replaced by '?'; "" for none
    unsigned scripts;  // bit i: script i is covered
    int required;      // the required glyphs the file holds, in their order
};

// Called for each file of the directory that the loader refuses: message
// names it by its path ("DIR/NAME.tvg: Not a Tarvel 2 font file"), kind is
// the engine's TVL_FATAL_ kind of the refusal.
typedef void (*hostrefused)(void *arg, const char *message, int kind);

// The fonts of dir in the order of their names, as a malloc'd array for
// host_freefonts (null when count is 0). False, with errno, when the
// directory cannot be read or memory ran out (nothing to free then).
bool host_readfonts(const char *dir, hostfont **fonts, size_t *count, hostrefused refused,
                    void *arg);
void host_freefonts(hostfont *fonts, size_t count);

// Whether the one font file at path is one the listing would show, read
// as host_readfonts reads each (its palette line included); false, with
// the loader's message to refused, for a file it refuses.
bool host_checkfont(const char *path, hostrefused refused, void *arg);

#endif
