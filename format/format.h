/* format/format.h: colour, HTML and SVG for rendered banners.
 *
 * The module works on the banner as it was printed: rows of text, each
 * ended by '\n', hardblanks already turned into spaces. It never renders
 * and never looks at fonts, so every font, layout and option of the engine
 * keeps working underneath it. tvl_format takes the whole text (or one or
 * more whole banner lines of it) and returns a new string in the asked
 * format; the caller owns that string and releases it with free(). A
 * formatter (tvl_formatter_open) takes the rows as they are printed and
 * writes the same bytes banner line by banner line, holding only the
 * banner line being filled (SVG, whose size heads the image, holds the
 * plain rows until the end).
 *
 * Rows are bytes. Each UTF-8 character is one cell, and so is each byte
 * that is not part of one. Text output carries every byte as it came.
 * HTML and SVG carry each character as itself, except '&', '<' and '>',
 * written as entities, and what markup may not carry, written as U+FFFD
 * (one for each such cell): control characters other than tab (C1 ones
 * too), bytes that are not UTF-8, and the noncharacters (U+FDD0..U+FDEF,
 * and U+FFFE and U+FFFF of every plane). So the text of the <pre>
 * element, or of the SVG's <text> elements one per row, is the rows with
 * those cells replaced; and in SVG, the block elements U+2580..U+259F
 * (halves, eighths, quadrants, the full block and the three shades) are
 * spaces in the text and drawn instead as <rect>s on the cell's grid of
 * eighths, merged along the row where they touch and share their height,
 * shade and colour, so that blocks join without seams in any renderer.
 * The shades are the full cell at 1/4, 1/2 and 3/4 fill-opacity.
 *
 * Before a banner line is formatted, the formatter can trim it (see
 * tvl_format_trim) and show it with a font's palette (palette.h), so that
 * the caller hands on the rows as the engine prints them: banner lines are
 * told apart by `lineheight` on the rows as they come, and then each is
 * trimmed, mapped and formatted. The functions of both steps are below and
 * in palette.h for callers that want them alone.
 *
 * Colours are chosen per character cell: a named effect or a list of
 * colours spread as a smooth gradient across the columns of each banner
 * line (or down its rows). A banner line is the group of `lineheight` rows
 * the engine prints for one line of text. Only visible characters are
 * coloured; spaces stay plain, so copied text stays clean.
 *
 * The functions keep no state of their own and touch only what they are
 * given, so any number of threads may call them at once; a formatter is
 * used by one thread at a time. Nothing here prints or exits:
 * failures come back as a return value and a one-line message written into
 * the caller's buffer. */
#ifndef TVL_FORMAT_FORMAT_H
#define TVL_FORMAT_FORMAT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tvl_palette;             /* palette.h */

enum {                          /* tvl_format_options.format */
    TVL_FORMAT_TEXT = 0,        /* the rows, with ANSI escape codes when coloured */
    TVL_FORMAT_HTML = 1,        /* a standalone HTML5 document */
    TVL_FORMAT_HTML_FRAGMENT = 2, /* only its <pre> element */
    TVL_FORMAT_SVG = 3,         /* an SVG 1.1 image */
};

enum {                          /* tvl_format_options.background */
    TVL_BACKGROUND_DARK = 0,
    TVL_BACKGROUND_LIGHT = 1,
};

typedef struct tvl_format_options {
    int format;          /* TVL_FORMAT_* */
    const char *colors;  /* an effect or a colour list; null or "": no colour */
    int vertical;        /* 0: gradient across the columns; 1: down the rows */
    int background;      /* TVL_BACKGROUND_*: page of HTML and SVG; light darkens effects */
    int ansi;            /* text only: nonzero writes escape codes for the colours */
    int truecolor;       /* escape codes: nonzero 24-bit, 0 nearest of the 256 */
    int lineheight;      /* rows per banner line; 0 or less: all rows are one */
    int trim;            /* nonzero: each banner line trimmed first (tvl_format_trim) */
    const struct tvl_palette *palette; /* null: rows as they come; else each banner
                                        * line is shown with it (after the trim) */
} tvl_format_options;

/* Room for any message the functions below write (longer ones are cut). */
#define TVL_FORMAT_ERROR_SIZE 512

/* Plain text, no colour, dark background, one banner line, no trim, no
 * palette. */
void tvl_format_defaults(tvl_format_options *options);

/* ---- Reading option values ----
 * Each returns 0 and stores the value, or returns 1 and writes into error
 * (errorsize bytes, NUL-terminated) one line that names the value and the
 * accepted forms; the stored value is then unchanged. */

/* "text", "html", "html-fragment" or "svg". */
int tvl_format_parse_format(const char *value, int *format, char *error, size_t errorsize);
/* "dark" or "light". */
int tvl_format_parse_background(const char *value, int *background, char *error,
                                size_t errorsize);
/* "horizontal" (0) or "vertical" (1). */
int tvl_format_parse_gradient(const char *value, int *vertical, char *error, size_t errorsize);
/* A colour list: one effect name (rainbow, fire, ice, mono, sunset, ocean,
 * forest, neon) or a comma-separated list of #rrggbb and colour names (the
 * sixteen of HTML 4, any case). Checks only; the value is used as given. */
int tvl_format_check_colors(const char *colors, char *error, size_t errorsize);

/* Nonzero when the value of COLORTERM (null: unset) announces 24-bit
 * colour: "truecolor" or "24bit". */
int tvl_format_truecolor(const char *colorterm);

/* ---- Rows before formatting ----
 * Trims the rows of one banner line, rows[0..length) (each ended by '\n',
 * the last one perhaps not), in place, and returns their new length: the
 * rows above and below the banner that are blank in every column go, and
 * so do the blanks (spaces and tabs) at the end of every row that stays.
 * A banner line blank all through keeps one empty row ("\n"; nothing
 * when it holds no '\n'), so that a blank line of the message stays a
 * line break. Rows keep their '\n'; when the
 * last row had none and is dropped, the text ends with the '\n' of the
 * last row kept. Leading blanks (justification) stay. */
size_t tvl_format_trim(char *rows, size_t length);

/* ---- Formatting ----
 * text: length bytes of rendered rows. Returns a new NUL-terminated string
 * from malloc (its length in *outlength when that is not null), or null
 * with a message in error when the colours are bad or memory runs out.
 * Text format without colour (or without ansi), trim and palette returns a
 * copy of the text; so does a null options (the defaults). A null text is
 * no rows. */
char *tvl_format(const char *text, size_t length, const tvl_format_options *options,
                 size_t *outlength, char *error, size_t errorsize);

/* ---- Formatting as the rows come ----
 * Open a formatter, put the rows in pieces of any size, close it. The
 * writer receives the output in order, at the latest when a banner line
 * is complete (when lineheight rows are in) and at close; all of it, put
 * together, is what tvl_format returns for all the rows. */

enum {                          /* results of tvl_formatter_put and _close */
    TVL_FORMAT_OK = 0,
    TVL_FORMAT_NO_MEMORY = 1,   /* the rest of the output is lost */
    TVL_FORMAT_WRITE_FAILED = 2, /* the writer returned nonzero; it is not called again */
};

/* Hands on length bytes of output; returns 0, or nonzero when they could
 * not be written. The bytes are valid only during the call. */
typedef int (*tvl_format_writer)(void *context, const char *bytes, size_t length);

typedef struct tvl_formatter tvl_formatter;

/* A formatter for the options (null: the defaults), writing through
 * writer with context. The options are read here; colors and palette need
 * not stay valid afterwards. Returns null with a message in error when the colours
 * are bad or memory runs out. Nothing is written yet. */
tvl_formatter *tvl_formatter_open(const tvl_format_options *options, tvl_format_writer writer,
                                  void *context, char *error, size_t errorsize);

/* Takes length more bytes of rows (a null text: none) and writes every
 * banner line they complete. Returns TVL_FORMAT_OK or the first failure, which every later
 * call returns again. */
int tvl_formatter_put(tvl_formatter *formatter, const char *text, size_t length);

/* Writes what is left (the last banner line, the document's end; for SVG
 * the whole image) and releases the formatter, which must not be used
 * again. Returns as tvl_formatter_put does. */
int tvl_formatter_close(tvl_formatter *formatter);

#ifdef __cplusplus
}
#endif

#endif
