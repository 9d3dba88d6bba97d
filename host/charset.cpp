// host/charset.cpp: the character set of the environment's locale, read off
// its name.
#include "charset.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The first variable that is set and not empty decides, even if it names no codeset: LC_ALL=C with
// LANG=en_US.UTF-8 gives "C". The result points into the environment, so a later setenv may
// invalidate it.
const char *host_ctypename(void)
{
    static const char *const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *variable : variables) {
        const char *value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return nullptr;
}

// The C library normalises a codeset the same way before it looks for the
// locale: "UTF-8", "utf8" and "Utf_8" are one name.
bool host_isutf8name(const char *name)
{
    if (name == nullptr)
        return false;
    const char *dot = strchr(name, '.');
    if (dot == nullptr)
        return false;
    static const char want[] = "utf8";
    size_t matched = 0;
    // Stopping at '@' keeps a modifier out of the comparison, so "de_DE.UTF-8@euro" still matches.
    for (const char *p = dot + 1; *p != '\0' && *p != '@'; p++) {
        char c = *p;
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        else if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9'))
            continue;
        // A fifth letter or digit fails here, as in "utf88".
        if (matched == sizeof want - 1 || c != want[matched])
            return false;
        matched++;
    }
    // A codeset that ends early, such as "utf", leaves matched at 3 and is refused.
    return matched == sizeof want - 1;
}

bool host_utf8locale(void)
{
    return host_isutf8name(host_ctypename());
}

// Matching is exact and case-sensitive. Success leaves message untouched; failure leaves *charset
// untouched and cuts the message to size.
bool host_parsecharset(const char *value, int *charset, char *message, size_t size)
{
    static const struct {
        const char *name;
        int charset;
    } names[] = {{"auto", HOST_CHARSET_AUTO},
                 {"unicode", HOST_CHARSET_UNICODE},
                 {"ascii", HOST_CHARSET_ASCII}};
    for (const auto &n : names) {
        if (value != nullptr && strcmp(value, n.name) == 0) {
            *charset = n.charset;
            return true;
        }
    }
    snprintf(message, size, "unknown value '%s'; expected auto, unicode or ascii",
             value != nullptr ? value : "");
    return false;
}

// The locale is consulted only for HOST_CHARSET_AUTO; an explicit choice overrides it.
bool host_unicodetext(int charset)
{
    return charset == HOST_CHARSET_UNICODE || (charset == HOST_CHARSET_AUTO && host_utf8locale());
}
