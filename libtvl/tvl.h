/* tvl.h: banners from C, C++ and other languages (libtvl).
 *
 * tvl_render draws a message as a banner and returns it as one string in
 * memory: byte for byte what the tvl program prints on standard output for
 * the same bytes on its standard input with the same settings. It reads
 * the same font and control files, with the same rendering engine.
 *
 *     tvl_options o;
 *     char error[256];
 *     tvl_options_init(&o);
 *     o.font = "small";
 *     char *banner = tvl_render(&o, "Hello", 5, NULL, error, sizeof error);
 *     if (banner == NULL) { fprintf(stderr, "%s\n", error); return 1; }
 *     fputs(banner, stdout);
 *     tvl_free(banner);
 *
 * tvl_render_code does the same and says what kind of failure stopped it
 * (a tvl_code), for a caller that answers a missing font otherwise than a
 * damaged one.
 *
 * Ownership. The options, the names they point to and the text are only
 * read, and only during the call; the caller keeps them. The banner belongs
 * to the caller, who releases it with tvl_free.
 *
 * Threads. Every function may be called from any thread at any time.
 * Calls of tvl_render, tvl_render_code and tvl_list_fonts are serialized
 * inside the library, so concurrent calls wait for each other, and each
 * returns exactly what it would return alone.
 *
 * Errors. The library never prints and never ends the process. A failure
 * is a null result (and a code) and a message in the caller's buffer;
 * after a failure the next call works as usual.
 *
 * Versions. A program built with this header runs with any later
 * libtvl.so.1: tvl_options begins with its own size, which
 * tvl_options_init sets, and fields are only ever added at its end, where
 * the library takes the ones a caller's older record lacks as their
 * defaults. The fonts and the failures a program can be told of only
 * grow: a later library may list more scripts and return more codes.
 *
 * Fonts stay loaded. A font read once is kept (a few of them at a time)
 * and used again while its file keeps its device, inode, modification
 * time and size; a changed file is read again. A file changed within two
 * seconds of being read is read again at each use until it is older, so
 * that a rewrite within one tick of the file system's clock is not missed.
 */
#ifndef TVL_TVL_H
#define TVL_TVL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TVL_BUILDING) && defined(__GNUC__)
#define TVL_API __attribute__((visibility("default")))
#else
#define TVL_API
#endif

/* The version of this header, which is the version of the renderer and of
 * tvl that came with it; tvl_version() tells that of the library running. */
#define TVL_VERSION_MAJOR 2
#define TVL_VERSION_MINOR 2
#define TVL_VERSION_PATCH 5
#define TVL_VERSION_STRING "2.2.5"

/* What stopped a call: TVL_OK, or the kind of failure, which the message
 * in the caller's buffer tells in words. */
typedef enum tvl_code {
    TVL_OK = 0,
    TVL_FONT_NOT_FOUND = 1,        /* the font is not found or cannot be opened */
    TVL_CONTROLFILE_NOT_FOUND = 2, /* a control file is not found or cannot be opened */
    TVL_NOT_A_FONT = 3,            /* the file is not a font, is too wide, or has a
                                    * malformed palette line */
    TVL_DAMAGED_FILE = 4,          /* a font cut short; a zip archive that cannot be read
                                    * as stored (damaged, truncated, encrypted, an
                                    * unsupported method, an empty member) */
    TVL_BAD_VALUE = 5,             /* an argument or option refused: width, justification,
                                    * direction, format, colours, gradient, background,
                                    * charset, an empty font name, the options' size, a
                                    * null text or banner pointer */
    TVL_OUT_OF_MEMORY = 6,
    TVL_IO_ERROR = 7               /* a read error, a temporary file not written */
} tvl_code;

/* The settings of one rendering. Start from tvl_options_init, then change
 * the fields you need; each field names the tvl option it stands for. */
typedef struct tvl_options {
    /* The size of the record as the caller was built with it,
     * sizeof(tvl_options), set by tvl_options_init; leave it alone. The
     * library reads only the fields it covers and takes the others as
     * their defaults. Accepted: from the end of deutsch (the fields every
     * caller has had) to 1024 bytes; a size beyond the fields this library
     * knows is accepted when the bytes there are all 0 (the default of
     * every field added later). Any other size is refused (TVL_BAD_VALUE). */
    size_t size;
    /* The font: a name looked up in fontdir (then in the current
     * directory), or a path when it contains '/'; a trailing ".tvg" is
     * optional. As -f. NULL: "standard". */
    const char *font;
    /* Where fonts and control files are looked up first. As -d.
     * NULL: the installed font directory (see tvl_fontdir). */
    const char *fontdir;
    /* Control files applied in order, a NULL-terminated array of names
     * found as fonts are, a trailing ".tvc" optional. As one -C each.
     * NULL: none. */
    const char *const *controlfiles;
    /* Output width in columns, 1 or more. As -w. 0: 80. */
    int width;
    /* -1 the font's default, 0 left, 1 centred, 2 right. As -x, -l, -c, -r. */
    int justification;
    /* -1 the font's, 0 left to right, 1 right to left. As -X, -L, -R. */
    int direction;
    /* -1 (any negative value) the font's layout; else a layout number,
     * as -m: 0 full width, 64 kerning, 128 smushing plus the rule bits
     * 1 to 32. */
    int layout;
    /* Nonzero: the text is UTF-8, as for tvl in a UTF-8 locale. Zero: every
     * byte is one character, as in the C locale (a control file may still
     * choose another decoding). */
    int utf8;
    /* Nonzero: paragraph mode, as -p: a line break inside a paragraph is
     * a space. */
    int paragraph;
    /* Nonzero: as -D, the seven codes of "[\]{|}~" draw the seven
     * letters every font carries after ASCII. */
    int deutsch;

    /* The fields below dress the banner once it is drawn; their defaults
     * leave it plain text, as above. A bad value is refused with tvl's
     * message for it (see tvl_render_code). */

    /* The output: "text" (or NULL), "html" (a standalone HTML5 document
     * holding the banner in a <pre>), "html-fragment" (only that <pre>
     * element) or "svg" (an SVG 1.1 image). As --format. */
    const char *format;
    /* The colours of the visible characters: an effect ("rainbow",
     * "fire", "ice", "mono", "sunset", "ocean", "forest", "neon") or a
     * comma-separated list of "#rrggbb" and colour names, spread as a
     * gradient across each banner line. As --colors. NULL: none (""
     * is refused, as tvl refuses --colors=).
     * HTML and SVG always carry them; text only when color is nonzero. */
    const char *colors;
    /* "horizontal" (or NULL): the gradient runs across the columns;
     * "vertical": down the rows. As --gradient. */
    const char *gradient;
    /* The page of HTML and SVG: "dark" (or NULL) or "light", on which the
     * effects are drawn darker. As --background. */
    const char *background;
    /* Text output with colors: nonzero writes the colours as terminal
     * escape codes, as --color=always; 0 leaves the text plain, as
     * --color=never. The library cannot know where the banner goes, so it
     * does not decide as tvl's default (--color=auto) does: a program that
     * prints to a terminal checks isatty and NO_COLOR itself. */
    int color;
    /* Escape codes: positive, 24-bit colour; 0, the nearest of the 256
     * colours; negative, decided from COLORTERM at each call as tvl
     * decides ("truecolor" or "24bit": 24-bit). */
    int truecolor;

    /* How text shows the ink of a font that has a palette (a comment line
     * of the font naming the Unicode character each of its ASCII ink
     * characters is shown as): "unicode" (or NULL: the banner is UTF-8)
     * with those characters, "ascii" with the font's own, "auto" as tvl's
     * default decides, from the locale variables of the process (LC_ALL,
     * LC_CTYPE, LANG: Unicode when the first one set and not empty names
     * a UTF-8 locale). As --charset. The palette changes no row and no
     * column of the banner, only the characters it is drawn with; HTML and
     * SVG always use it, and a font without one is drawn the same either
     * way. */
    const char *charset;
    /* Nonzero: as --trim, the rows above and below each banner line that
     * are blank in every column are dropped, and the blanks at the end of
     * every row, in every format. */
    int trim;
} tvl_options;

/* Sets what tvl uses with no options in a UTF-8 locale: size
 * sizeof(tvl_options), font NULL ("standard"), fontdir NULL, no control
 * files, width 80, justification, direction and layout -1, utf8 1,
 * paragraph and deutsch 0; format, colors, gradient and background NULL
 * (plain text), color 1 (escape codes once colors are given), truecolor
 * -1 (as COLORTERM says), charset NULL (a font's palette shows, as with
 * tvl in a UTF-8 locale) and trim 0.
 *
 * In C and C++ the call is a macro that hands the library the size of the
 * caller's record, so that a later library with a longer record writes no
 * byte past it: tvl_options_init_size(options, sizeof(tvl_options)) sets
 * the first size bytes (the fields they cover to their defaults, the rest
 * to 0) and size to size. The function tvl_options_init, for a caller
 * from another language whose record is this header's, sets the whole
 * record of the library running. */
TVL_API void tvl_options_init_size(tvl_options *options, size_t size);
TVL_API void tvl_options_init(tvl_options *options);
#define tvl_options_init(options) tvl_options_init_size((options), sizeof(tvl_options))

/* Renders the `length` bytes at `text` (NUL bytes included; text may be
 * NULL when length is 0) with the settings in `options` (NULL: those of
 * tvl_options_init).
 *
 * Success: returns TVL_OK and stores in *banner the banner, a
 * NUL-terminated string from the heap that the caller releases with
 * tvl_free, and its length (without the NUL) in *banner_length unless
 * banner_length is NULL. Empty text gives an empty banner (a string of
 * length 0; in HTML or SVG the document of no rows), not NULL. With a
 * format or colours, the banner is what tvl prints with the same
 * --format, --colors, --gradient and --background and --color=always
 * (color nonzero) or never (color 0); and with --charset=unicode (charset
 * NULL) or the charset given, and --trim when trim is nonzero.
 *
 * Failure: returns the code of the failure, stores NULL in *banner and 0
 * in *banner_length unless it is NULL, and writes the reason into
 * error[0..error_size-1], cut to fit and always NUL-terminated when
 * error_size > 0 (error may be NULL when error_size is 0). The reasons:
 *   TVL_FONT_NOT_FOUND
 *     "NAME: Unable to open font file"     the font is not found or cannot
 *                                          be opened
 *   TVL_CONTROLFILE_NOT_FOUND
 *     "NAME: Unable to open control file"  a control file is not found or
 *                                          cannot be opened
 *   TVL_NOT_A_FONT
 *     "NAME: Not a Tarvel 2 font file"     the file is not a font (also a
 *                                          zipped font whose data cannot
 *                                          be decoded from its start)
 *     "NAME: character is too wide"        the font declares rows over 255
 *     "NAME: line N: MESSAGE"              line N of the font file is a
 *                                          malformed palette line, whatever
 *                                          charset says ("NAME: line 7: a
 *                                          second palette line; the first
 *                                          is line 4")
 *   TVL_DAMAGED_FILE
 *     "NAME: font file is truncated"       the font file ends inside its
 *                                          header, its comments or a glyph
 *                                          (one that ends where a glyph
 *                                          would begin loads)
 *     "NAME: zip member is damaged (CRC mismatch)"   and the other messages
 *                                          of a damaged or unreadable zip
 *                                          archive, such as "NAME: zip
 *                                          archive is damaged (unusable
 *                                          headers)" or "NAME: zip member
 *                                          is encrypted"
 *   TVL_IO_ERROR
 *     "NAME: read error: REASON"           reading the file failed
 *     "NAME: cannot write temporary file: REASON"   a large zipped file is
 *                                          decoded into one
 *   TVL_OUT_OF_MEMORY
 *     "Out of memory"
 *   TVL_BAD_VALUE
 *     "font name is empty"                 font is "" (or only ".tvg")
 *     "width: not a valid number: N"       width below 0
 *     "justification: not a valid value: N"   not -1, 0, 1 or 2
 *     "direction: not a valid value: N"        not -1, 0 or 1
 *     "text is NULL"                       text NULL with length above 0
 *     "banner is NULL"                     no place for the banner
 *     "size: not a valid size: N; ..."     options->size out of the range
 *                                          that field describes
 *     "--format: unknown format 'X'; expected ..."     and likewise
 *     "--colors: ...", "--gradient: ...", "--background: ...",
 *     "--charset: ...": a value of those fields that tvl refuses, naming
 *                                          it and the accepted forms
 * NAME is the font or control file's name as given, without its suffix.
 * Every text is the message tvl prints on standard error for the same
 * failure, without its "tvl: " prefix and its newline; whatever else tvl
 * reports as fatal comes back here the same way. Where a file stands at
 * the path a name leads to but cannot be used, tvl says why on a second
 * line, which follows the message here in parentheses:
 * "NAME: Unable to open font file (DIR/NAME.tvg is a directory)", "(...
 * is not a regular file)" or "(DIR/NAME.tvg: Permission denied)".
 * Nothing is printed, the process goes on, and the next call is not
 * affected. */
TVL_API tvl_code tvl_render_code(const tvl_options *options, const char *text, size_t length,
                                 char **banner, size_t *banner_length, char *error,
                                 size_t error_size);

/* tvl_render_code returning the banner, or NULL on failure (with the
 * message in error as above). */
TVL_API char *tvl_render(const tvl_options *options, const char *text, size_t length,
                         size_t *banner_length, char *error, size_t error_size);

/* The name of a code as it is spelled here, "TVL_OK", "TVL_FONT_NOT_FOUND"
 * and so on; "TVL_UNKNOWN" for a value that is none of them (an int, so
 * that any value may be asked about, in C++ too). The string is static. */
TVL_API const char *tvl_code_name(int code);

/* Releases a banner of tvl_render. NULL is allowed and does nothing. */
TVL_API void tvl_free(char *banner);

/* One font of a directory, as tvl --list-fonts lists it. */
typedef struct tvl_font_info {
    /* The file's name without ".tvg": what tvl_options.font takes. */
    const char *name;
    /* Rows of a banner line. */
    int height;
    /* The scripts of which the font draws every letter, as words that
     * --list-fonts shows, separated by one space, "" for none: "ASCII"
     * (U+0020-U+007E), "Lat1" (the letters U+00C0-U+00FF), "LatA" (Latin
     * Extended-A, U+0100-U+017F), "Grk" (U+0386-U+03CE), "Cyr"
     * (U+0400-U+045F), "Arm" (U+0531-U+0586), "Heb" (U+05D0-U+05EA), "Geo"
     * (U+10D0-U+10F0), "arrows" (U+2190-U+21FF), "box" (box drawing,
     * U+2500-U+257F). A glyph that is the font's mark for a character it
     * lacks (its glyph of code 0) does not count as drawn. */
    const char *scripts;
    /* The first line of the font's comment, without trailing blanks, every
     * control character, C1 control and bidirectional formatting character
     * replaced by '?' (as --list-fonts shows it, uncut); "" for none. */
    const char *description;
} tvl_font_info;

/* Lists the fonts of the directory fontdir (NULL: the installed fonts, as
 * tvl_fontdir), the files NAME.tvg that tvl_options.font = "NAME" loads
 * there, in the order of their names (bytes compared), each read as the
 * loader reads it. Stores in *fonts an array of *count records for
 * tvl_free_fonts (NULL when *count is 0), all of whose strings belong to
 * it.
 *   TVL_OK: every font file of the directory was read.
 *   A file the loader refuses is left out of the list, and the code is
 *     that of the first refusal (TVL_NOT_A_FONT, TVL_DAMAGED_FILE...) with
 *     its message in error, the file named by its path: "DIR/NAME.tvg: Not
 *     a Tarvel 2 font file". The sound fonts are listed all the same.
 *   TVL_FONT_NOT_FOUND: the directory cannot be read, "DIR: REASON";
 *     TVL_OUT_OF_MEMORY; TVL_BAD_VALUE: fonts or count is NULL. No list
 *     (*fonts NULL, *count 0).
 * error is written as by tvl_render_code, and left empty ("") for TVL_OK
 * when error_size > 0. Calls are serialized with tvl_render's. */
TVL_API tvl_code tvl_list_fonts(const char *fontdir, tvl_font_info **fonts, size_t *count,
                                char *error, size_t error_size);

/* Releases a list of tvl_list_fonts, with the count it gave. NULL is
 * allowed and does nothing. */
TVL_API void tvl_free_fonts(tvl_font_info *fonts, size_t count);

/* The version of the renderer, as "2.2.5": the version tvl reports, and
 * TVL_VERSION_STRING of the header the library was built with. The string
 * is static. */
TVL_API const char *tvl_version(void);

/* The installed font directory, where fontdir NULL looks: found from where
 * the library itself is installed (in the build tree, the fonts of the
 * source tree). The string is static and stays the same for the life of
 * the process. */
TVL_API const char *tvl_fontdir(void);

#ifdef __cplusplus
}
#endif

#endif
