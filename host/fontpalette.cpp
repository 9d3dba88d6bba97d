// host/fontpalette.cpp: a font's palette read from the comment lines the loader
// kept, with the engine's fatal error for a malformed one.
#include "fontpalette.h"

#include "TVLlib.h"

#include <stdio.h>

void host_readpalette(const char *name, const char *lines, size_t length, char hardblank,
                      tvl_palette *palette)
{
    tvl_palette_init(palette);
    if (length == 0)
        return;
    char error[TVL_PALETTE_ERROR_SIZE];
    int line = 0;
    // The kept lines begin with the font file's second line, the first
    // line of its comment block.
    if (tvl_palette_read(lines, length, 2, (unsigned char)hardblank, palette, &line, error,
                         sizeof error) == TVL_PALETTE_OK)
        return;
    char message[TVL_PALETTE_ERROR_SIZE + 32];
    snprintf(message, sizeof message, "line %d: %s", line, error);
    tvl_fatalas(TVL_FATAL_NOT_A_FONT, "%s: %s\n", name, message);
}

void host_fontpalette(tvl_palette *palette)
{
    host_readpalette(fontname, fontcomments, fontcommentslength, hardblank, palette);
}
