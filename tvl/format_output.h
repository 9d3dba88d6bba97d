// tvl/format_output.h: tvl's colour and output-format options, and the
// capture that applies them.
//
// The options are long ones in tvl's option table (options.cpp); the
// option reader hands each one's name and optarg to format_take_option.
// After the font is read, format_begin reads its palette and decides
// whether anything is to be done; only then does it replace the engine's
// output sink with a capture, so plain output stays untouched. format_end
// writes what the capture still holds.
#ifndef TVL_FORMAT_OUTPUT_H
#define TVL_FORMAT_OUTPUT_H

// Takes one of --color[=WHEN], --colors=COLOURS, --gradient=DIRECTION,
// --background=SHADE, --format=NAME, --html, --html-fragment, --svg,
// --charset=SET, --trim: its name without the dashes and its value (null
// when none). false: the value is bad and one line naming it and the
// accepted forms is on standard error; the caller exits 1.
bool format_take_option(const char *name, const char *value);

// Back to no format and no colour, as before any option.
void format_resetoptions(void);

// Whether the output is text (plain or coloured) rather than a document.
bool format_is_text(void);

// Whether --trim was given.
bool format_trims(void);

// After readfont: reads the font's palette, which is fatal when it is
// malformed ("NAME: line N: ...", before anything is printed), and
// installs the capture when a format, colour, the trim or the palette
// applies. The palette applies to HTML and SVG always, and to text when
// --charset is unicode, or auto (the default) in a UTF-8 locale.
void format_begin(void);
// After the last row: formats and writes what is left. Fatal (out of
// memory) when the formatting cannot be made.
void format_end(void);

#endif
