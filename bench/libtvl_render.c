/* libtvl_render.c: tvl_render as a program, for bench/format_memory.sh. It
 * reads its standard input whole, renders it with the options given and
 * writes the banner to standard output, so that the peak memory of the
 * library's formatting can be measured beside tvl's.
 *
 *   libtvl_render FONTDIR [FORMAT [COLOURS]]
 *
 * FORMAT is text, html, html-fragment or svg (default text); text takes
 * the colours as escape codes of the 256-colour palette, as tvl writes
 * them with --color=always and no COLORTERM. */
#include "tvl.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: libtvl_render FONTDIR [FORMAT [COLOURS]]\n");
        return 2;
    }
    size_t length = 0, size = 1 << 20;
    char *text = malloc(size);
    for (size_t n; text != NULL && (n = fread(text + length, 1, size - length, stdin)) > 0;) {
        length += n;
        if (length == size) {
            char *grown = realloc(text, size *= 2);
            if (grown == NULL)
                free(text);
            text = grown;
        }
    }
    if (text == NULL) {
        fprintf(stderr, "libtvl_render: out of memory\n");
        return 1;
    }
    tvl_options o;
    tvl_options_init(&o);
    o.fontdir = argv[1];
    o.format = argc > 2 ? argv[2] : NULL;
    o.colors = argc > 3 ? argv[3] : NULL;
    o.color = 1;
    o.truecolor = 0;
    char error[1024];
    size_t banner_length;
    char *banner = tvl_render(&o, text, length, &banner_length, error, sizeof error);
    free(text);
    if (banner == NULL) {
        fprintf(stderr, "libtvl_render: %s\n", error);
        return 1;
    }
    int failed = fwrite(banner, 1, banner_length, stdout) != banner_length;
    tvl_free(banner);
    return failed || fflush(stdout) != 0;
}
