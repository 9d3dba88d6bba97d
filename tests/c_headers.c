/* c_headers.c: the public headers as a C99 caller sees them, linked
 * against the shared libraries. Exits 0 when each call gives its result. */
#include "crc.h"
#include "inflate.h"
#include "tvl.h"
#include "utf8.h"
#include "zipio.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    int failures = 0;

    const unsigned char digits[] = "123456789";
    if ((CrcUpdate(0xffffffff, digits, 9) ^ 0xffffffff) != 0xcbf43926)
        ++failures;

    /* Without callbacks there is no decoder. */
    if (InflateInitialize(NULL, NULL, NULL, NULL) != NULL)
        ++failures;

    wchar_t wide[4];
    if (utf8_to_wchar("\xC3\xA9x", 3, wide, 4, UTF8_SKIP_ERRORS) != 2 || wide[0] != 0xE9)
        ++failures;

    const char *path = "c_headers_sample.txt";
    FILE *f = fopen(path, "wb");
    if (f == NULL || fputs("tv", f) < 0 || fclose(f) != 0)
        return 1;
    ZFILE *z = Zopen(path, "rb");
    if (z == NULL)
        return 1;
    if (Zgetc(z) != 't')
        ++failures;
    Zungetc(z);
    if (Zgetc(z) != 't' || Zgetc(z) != 'v' || Zgetc(z) != -1 || Ztell(z) != 2)
        ++failures;
    if (Zerror(z) != ZIO_OK)  /* the end is no error */
        ++failures;
    if (Zclose(z) != 0)
        ++failures;
    remove(path);

    /* A font that is not there is an error, not an exit. */
    tvl_options options;
    char error[64];
    tvl_options_init(&options);
    options.font = "c_headers_nosuch";
    if (tvl_render(&options, "x", 1, NULL, error, sizeof error) != NULL ||
        strcmp(error, "c_headers_nosuch: Unable to open font file") != 0 || tvl_version()[0] == '\0')
        ++failures;

    /* The format fields are plain C strings and ints too. */
    options.font = NULL;
    options.format = "pdf";
    options.colors = "rainbow";
    options.color = 0;
    options.truecolor = 1;
    if (tvl_render(&options, "x", 1, NULL, error, sizeof error) != NULL ||
        strncmp(error, "--format: unknown format 'pdf'", 30) != 0)
        ++failures;

    /* The codes, and the size the macro hands over, in C. */
    {
        char *banner = NULL;
        tvl_code code;
        tvl_options_init(&options);
        if (options.size != sizeof options)
            ++failures;
        options.font = "c_headers_nosuch";
        code = tvl_render_code(&options, "x", 1, &banner, NULL, error, sizeof error);
        if (code != TVL_FONT_NOT_FOUND || banner != NULL ||
            strcmp(tvl_code_name(code), "TVL_FONT_NOT_FOUND") != 0)
            ++failures;
        options.font = NULL;
        if (tvl_render_code(&options, "x", 1, &banner, NULL, error, sizeof error) != TVL_OK ||
            banner == NULL)
            ++failures;
        tvl_free(banner);
    }
#if TVL_VERSION_MAJOR < 2
#error "the version macros are numbers"
#endif
    if (strcmp(tvl_version(), TVL_VERSION_STRING) != 0)
        ++failures;

    printf("c_headers: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
