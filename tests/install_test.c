/* install_test.c: a C99 program built against the installed library, once
 * through pkg-config and once through find_package(tvllib). It reads the
 * magic of the font file named by its argument through the library's
 * streams and checks the CRC-32 of a known string; exit 0 when both hold.
 * The two includes take the two spellings both package files must serve. */
#include <crc.h>
#include <tvllib/zipio.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    const unsigned char digits[] = "123456789";
    if ((CrcUpdate(0xffffffff, digits, 9) ^ 0xffffffff) != 0xcbf43926) {
        fputs("install_test: wrong CRC-32\n", stderr);
        return 1;
    }
    if (argc != 2)
        return 1;
    ZFILE *z = Zopen(argv[1], "rb");
    if (z == NULL) {
        fprintf(stderr, "install_test: cannot open %s\n", argv[1]);
        return 1;
    }
    char magic[5];
    size_t got = Zread(magic, 1, 4, z);
    magic[got] = '\0';
    Zclose(z);
    if (strcmp(magic, "tvg2") != 0) {
        fprintf(stderr, "install_test: %s: magic \"%s\"\n", argv[1], magic);
        return 1;
    }
    puts(magic);
    return 0;
}
