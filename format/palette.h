/* format/palette.h: a font's palette, the Unicode characters that its ASCII
 * ink is shown with.
 *
 * The engine lays out bytes, and a font draws with single-byte ink; a
 * palette only changes how the finished rows are shown. It is applied to
 * the rows after layout, one byte at a time, so the banner shown with it has
 * the same rows and the same columns as the ASCII banner, character for
 * character, and a font without a palette prints as it always has.
 *
 * A font declares its palette in its comment block, on one line that
 * begins with the keyword "palette:" at its very first byte:
 *
 *     palette: #=█ "=▀ _=U+2584
 *
 * After the keyword come pairs X=U, separated by spaces or tabs:
 *   X  one printable ASCII character other than the space (0x21..0x7E);
 *      '=' too, as in "==━";
 *   U  the one character it is shown as: the character itself in UTF-8,
 *      or U+ and 4 to 6 hexadecimal digits. It must be a character of
 *      display width 1 from these blocks:
 *          U+2500..U+257F  box drawing
 *          U+2580..U+259F  block elements (the shades among them)
 *          U+25A0..U+25FC, U+25FF  geometric shapes (U+25FD and U+25FE
 *                          are wide)
 *          U+2800..U+28FF  Braille patterns
 *      so a mapped row keeps its display width in every terminal that
 *      gives these blocks one column.
 * A character is mapped once, and no two characters to the same one, so
 * that the mapping can be taken back exactly. The font's hardblank is
 * printed as a space before the palette applies, so it cannot be mapped.
 * One palette line per font: a second is an error, as are a palette line
 * without pairs and any pair not of this form. A trailing CR (a font with
 * CR LF line ends) is not part of the line. The keyword is case-sensitive
 * and must start the line, so ordinary comment text does not read as a
 * palette. Every other comment line is left alone.
 *
 * Nothing here allocates, prints or exits; a palette is a plain record
 * that the caller owns, and any number of threads may use one at once. */
#ifndef TVL_FORMAT_PALETTE_H
#define TVL_FORMAT_PALETTE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TVL_PALETTE_KEYWORD "palette:"

/* The most bytes a mapped byte becomes: every accepted character is three
 * bytes of UTF-8. */
#define TVL_PALETTE_GROWTH 3

/* Room for any message tvl_palette_read writes (longer ones are cut). */
#define TVL_PALETTE_ERROR_SIZE 512

typedef struct tvl_palette {
    int count;                 /* characters mapped; 0: no palette */
    unsigned char length[128]; /* bytes of utf8[c] for ASCII code c; 0: c is not mapped */
    char utf8[128][4];         /* what c is shown as, in UTF-8 */
} tvl_palette;

/* An empty palette: every byte shows as itself. */
void tvl_palette_init(tvl_palette *palette);

enum {                         /* results of tvl_palette_read */
    TVL_PALETTE_OK = 0,        /* read; palette->count is 0 when there is none */
    TVL_PALETTE_BAD = 1,       /* a palette line is malformed */
};

/* Reads the palette of a font out of its comment block, comments[0..length):
 * lines ended by '\n' (the last one perhaps not), as the font holds them.
 * firstline is the number the first of them has in the caller's messages
 * (2 in a font file, whose header is line 1), hardblank the font's
 * hardblank byte (-1: none). Returns TVL_PALETTE_OK with the palette in
 * *palette (count 0 when no line begins with the keyword), or
 * TVL_PALETTE_BAD with *palette empty, the number of the bad line in *line
 * and into error (errorsize bytes, NUL-terminated) one line that says what
 * is wrong with it, without the line number: the caller writes
 * "NAME: line N: MESSAGE". Non-printable bytes of the line are quoted as
 * \xNN, so the message is printable ASCII and UTF-8. */
int tvl_palette_read(const char *comments, size_t length, int firstline, int hardblank,
                     tvl_palette *palette, int *line, char *error, size_t errorsize);

/* Whether the code point is one a palette may map to (the blocks above). */
int tvl_palette_accepts(unsigned long codepoint);

/* The bytes of row[0..length) with the palette applied: each mapped ASCII
 * byte becomes its character and every other byte (line ends, spaces,
 * bytes of 0x80 and above, unmapped ink) stays as it is. out must have
 * room for tvl_palette_mapped_length bytes, at most
 * length * TVL_PALETTE_GROWTH. Returns the bytes written; nothing is
 * NUL-terminated. row may hold several rows. */
size_t tvl_palette_map(const tvl_palette *palette, const char *row, size_t length, char *out);

/* The bytes tvl_palette_map writes for row[0..length). */
size_t tvl_palette_mapped_length(const tvl_palette *palette, const char *row, size_t length);

/* The way back: each character of the palette in row[0..length) becomes
 * the ASCII byte mapped to it, every other byte stays. out must have room
 * for length bytes; returns the bytes written. It undoes tvl_palette_map
 * exactly for a row that held none of the palette's characters itself. */
size_t tvl_palette_unmap(const tvl_palette *palette, const char *row, size_t length, char *out);

#ifdef __cplusplus
}
#endif

#endif
