// host/fontdir.h: where the fonts are, for the tool and the embedding
// library alike. An installed tree finds its fonts relative to the file
// that runs (the executable, or the library), so it works wherever it was
// put; that file in the build tree takes the fonts of the source tree. No
// environment variable is consulted.
#ifndef TVL_HOST_FONTDIR_H
#define TVL_HOST_FONTDIR_H

struct fontplaces {
    const char *builddir;    // where the running file is built
    const char *relative;    // from its installed directory to the fonts
    const char *sourcetree;  // whose fonts/ the build tree uses
    const char *installed;   // where the install put them, when all else fails
};

// The font directory for the running file `self`: its tidy form when it
// exists, else the joined path, so that a query can still show where the
// fonts were expected; places->installed when self cannot be resolved. The
// result lives for the rest of the process.
const char *host_fontdirfrom(const char *self, const fontplaces *places);

#endif
