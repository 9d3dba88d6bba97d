// format/trim.cpp: the rows of one banner line trimmed to what they ink.
// It runs on the finished rows, after justification and before a palette or
// a format, so every format shows the same trimmed rows.
#include "format.h"

#include <string.h>

static inline bool blank(char c)
{
    return c == ' ' || c == '\t';
}

size_t tvl_format_trim(char *rows, size_t length)
{
    // One pass that moves each row, its trailing blanks cut, down to where
    // the kept rows end. Blank rows are held back (counted) until a row
    // with ink follows, so those below the last inked row are never written,
    // and those above the first are dropped as they come.
    size_t out = 0, pending = 0;
    bool inked = false, newline = false;
    for (size_t at = 0; at < length;) {
        char *nl = (char *)memchr(rows + at, '\n', length - at);
        size_t end = nl != nullptr ? (size_t)(nl - rows) : length;
        size_t n = end - at;
        while (n > 0 && blank(rows[at + n - 1]))
            n--;
        newline = newline || nl != nullptr;
        if (n == 0) {
            pending += inked ? 1 : 0;
        } else {
            for (; pending > 0; pending--)
                rows[out++] = '\n';
            memmove(rows + out, rows + at, n);
            out += n;
            if (nl != nullptr)
                rows[out++] = '\n';
            inked = true;
        }
        at = nl != nullptr ? end + 1 : length;
    }
    // A line with no ink anywhere is one empty row (none when it had no
    // complete row).
    if (newline && !inked)
        rows[out++] = '\n';
    return out;
}
