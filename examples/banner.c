/* banner.c: prints its first argument (or "Hello") as a banner in the
 * font "small".
 *     cc banner.c $(pkg-config --cflags --libs tvl) -o banner */
#include <stdio.h>
#include <string.h>
#include <tvl.h>

int main(int argc, char **argv)
{
    const char *text = argc > 1 ? argv[1] : "Hello";
    tvl_options options;
    char error[256];
    tvl_options_init(&options);
    options.font = "small";
    char *banner = tvl_render(&options, text, strlen(text), NULL, error, sizeof error);
    if (banner == NULL) {
        fprintf(stderr, "banner: %s\n", error);
        return 1;
    }
    fputs(banner, stdout);
    tvl_free(banner);
    return 0;
}
