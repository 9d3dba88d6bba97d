/* utf8.h: conversion between UTF-8 bytes and wide characters.
 * Both directions accept the forms of up to six bytes (values up to
 * 0x7FFFFFFF). Pass a null output to count instead of converting. Neither
 * function writes a terminator. Safe on any number of threads. */
#ifndef TVL_UTF8_H
#define TVL_UTF8_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include "tvllib_api.h"

#define UTF8_SKIP_ERRORS 0x01 /* skip invalid input instead of failing */
#define UTF8_STRIP_BOM   0x02 /* drop U+FEFF from the result */

TVLLIB_BEGIN_DECLS

/* Converts insize bytes at in into at most outsize wide characters at out.
 * Returns the number of characters produced (or counted, when out is null);
 * 0 on failure, in which case out holds whatever was written before it. A
 * decoded zero ends the conversion, counted. */
TVLLIB_API size_t utf8_to_wchar(const char *in, size_t insize, wchar_t *out, size_t outsize,
                                int flags);

/* Converts insize wide characters at in into at most outsize bytes at out.
 * Returns the number of bytes produced (or counted, when out is null); 0 on
 * failure. */
TVLLIB_API size_t wchar_to_utf8(const wchar_t *in, size_t insize, char *out, size_t outsize,
                                int flags);

TVLLIB_END_DECLS

#endif
