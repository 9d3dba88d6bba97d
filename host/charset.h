// host/charset.h: whether the user's terminal and files speak UTF-8.
//
// The answer decides how tvl reads its message (and, where a front end
// asks, how it writes). It comes from the environment alone, as the C
// library would pick the character set of LC_CTYPE, without loading a
// locale: tvl needs nothing else of one, and loading it is a large part of
// the cost of starting the program.
#ifndef TVL_HOST_CHARSET_H
#define TVL_HOST_CHARSET_H

#include <stddef.h>

// The locale name that LC_CTYPE takes from the environment: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty, else null (the "C"
// locale).
const char *host_ctypename(void);

// True when name (a locale name as in the environment, "language_TERRITORY.
// codeset@modifier") names the UTF-8 character set: its codeset, letters
// and digits compared without case, is "utf8". A name without a codeset
// ("C", "POSIX", "en_US") takes its language's default, which is never
// UTF-8 in the C library's own locales but for "C.UTF-8".
bool host_isutf8name(const char *name);

// host_isutf8name(host_ctypename()).
bool host_utf8locale(void);

// ---- The character set of the output ----
// Text shows a font's ink as ASCII, or with the Unicode characters of the
// font's palette (host/fontpalette.h). HTML and SVG are UTF-8 and always
// show the palette.
enum {
    HOST_CHARSET_AUTO,     // Unicode when the locale is UTF-8 (host_utf8locale), else ASCII
    HOST_CHARSET_UNICODE,
    HOST_CHARSET_ASCII,
};

// "auto", "unicode" or "ascii" into *charset; false for anything else,
// with "unknown value 'X'; expected auto, unicode or ascii" in message
// (size bytes, cut to fit).
bool host_parsecharset(const char *value, int *charset, char *message, size_t size);

// Whether text in charset shows the palette: unicode, or auto in a UTF-8
// locale.
bool host_unicodetext(int charset);

#endif
