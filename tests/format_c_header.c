/* format_c_header.c: format.h and palette.h as a C99 caller sees them.
 * Exits 0 when the calls give their results. */
#include "format.h"
#include "palette.h"

#include <stdlib.h>
#include <string.h>

/* Each failed check adds one to the count returned as the exit status, so later checks still run. */
int main(void)
{
    tvl_format_options o;
    char error[TVL_FORMAT_ERROR_SIZE];
    size_t length = 0;
    int failures = 0;

    tvl_format_defaults(&o);
    o.colors = "red";
    o.ansi = 1;
    o.truecolor = tvl_format_truecolor("24bit");
    char *out = tvl_format("x\n", 2, &o, &length, error, sizeof error);
    /* The null test must come first, since strcmp and strlen would read through a null result. */
    if (out == NULL || strcmp(out, "\x1b[38;2;255;0;0mx\x1b[0m\n") != 0 || length != strlen(out))
        ++failures;
    free(out);
    if (tvl_format_parse_format("svg", &o.format, error, sizeof error) != 0 ||
        o.format != TVL_FORMAT_SVG)
        ++failures;
    {
        static const char comments[] = "title\npalette: #=U+2588\n";
        tvl_palette palette;
        int line = 0;
        char row[8] = "#x#";
        char shown[3 * TVL_PALETTE_GROWTH];
        /* Reading must succeed before the map uses the palette. Each # becomes the three UTF-8
           bytes of U+2588 and x stays one byte, so 3 + 1 + 3 gives 7. */
        if (tvl_palette_read(comments, sizeof comments - 1, 2, '$', &palette, &line, error,
                             sizeof error) != TVL_PALETTE_OK ||
            tvl_palette_map(&palette, row, 3, shown) != 7 ||
            memcmp(shown, "\xe2\x96\x88x\xe2\x96\x88", 7) != 0)
            ++failures;
        /* The row ends in #, not a blank, so its length stays 3. */
        if (tvl_format_trim(row, 3) != 3)
            ++failures;
    }
    return failures;
}
