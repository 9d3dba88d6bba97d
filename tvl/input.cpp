// tvl/input.cpp: the tool's reading of its message, shared with the
// embedding library: codes from the engine's decoder, the tool's input
// rules, the control-file mapping, then the engine's tvl_putchar.
#include "input.h"

#include "TVLlib.h"

// Paragraph mode: a line break inside a paragraph is a space. A newline
// stays one before another newline, before a space or TAB (an indented
// line starts a paragraph) and at the end of the input. The character
// looked at is pushed back, -1 included, so the input is not read again
// after its end.
static inchr joinlines(inchr c)
{
    if (c != '\n')
        return c;
    inchr next = ungetinchr(getinchr());
    if (next == '\n' || next == ' ' || next == '\t' || next == -1)
        return c;
    return ' ';
}

// Seven-letter mode: the ASCII codes of "[\]{|}~" stand for the seven
// letters that every font carries after ASCII.
static inchr sevenletters(inchr c)
{
    static const char ascii[] = "[\\]{|}~";
    for (int i = 0; i < 7; i++) {
        if (c == (unsigned char)ascii[i])
            return deutsch[i];
    }
    return c;
}

void tvl_readinput(void)
{
    for (inchr c = getinchr(); c != -1; c = getinchr()) {
        if (paragraphflag)
            c = joinlines(c);
        if (deutschflag)
            c = sevenletters(c);
        tvl_putchar(handlemapping(c));
    }
    // Input that does not end in a newline leaves its last line pending.
    if (inchrlinelen > 0)
        tvl_flush();
}
