// host/fontdir.h: where the fonts are, for the tool and the embedding
// library alike. An installed tree finds its fonts relative to the file
// that runs (the executable, or the library), so it works wherever it was
// put; that file in the build tree takes the fonts of the source tree. No
// environment variable is consulted.
#ifndef TVL_HOST_FONTDIR_H
#define TVL_HOST_FONTDIR_H

struct fontplaces {
    const char *builddir;    // where the running file is built, resolved when the build was set up
    const char *relative;    // from its installed directory to the fonts
    const char *sourcetree;  // whose fonts/ the build tree uses, resolved likewise
    const char *installed;   // where the install put them, when all else fails
};

// The font directory for the running file whose resolved path (absolute,
// without symbolic links or dot components) is self: the source tree's
// fonts/ when self lies in places->builddir, else the relative way from
// self's directory, with each ".." taking back one directory of it;
// places->installed when self is null. The result lives for the rest of
// the process.
const char *host_fontdirfrom(const char *self, const fontplaces *places);

// The resolved path of the running program, as the kernel keeps it
// (/proc/self/exe, one readlink), or null; malloc'd.
char *host_programpath(void);

#endif
