// host/input.cpp: the front ends' reading of their message, the tool's
// and the embedding library's alike: codes from the engine's decoder, the
// tool's input rules, the control-file mapping, then the engine's
// tvl_putchar.
//
// The rules run in a fixed order on each decoded code: control codes first
// (so that no later rule ever sees a TAB or a CR), then paragraph joining,
// then the seven letters, then the mapping.
#include "input.h"

#include "TVLlib.h"

// The reader between the decoder and the rules. Each stage that looks one
// code ahead keeps the code it looked at in a slot of its own, so the two
// look-aheads (CR LF, paragraph joining) never compete for the decoder's
// single push-back. Once the decoder has reported the end, it is not asked
// again: standard input at its end may be a terminal that would block.
struct inputreader {
    bool ended;         // the decoder has returned -1
    bool hasraw;        // raw holds a decoded code not yet filtered
    inchr raw;
    bool hasclean;      // clean holds a filtered code not yet taken
    inchr clean;
    inchr previous;     // the filtered code taken before the current one; -1 at the start
};

// A code the decoder could not make out of the bytes: it shows as the
// font's code-0 glyph, unlike a NUL in the text, which is a control code.
static const inchr UNDECODABLE = -2;

static inchr decoded(inputreader *r)
{
    if (r->hasraw) {
        r->hasraw = false;
        return r->raw;
    }
    if (r->ended)
        return -1;
    inchr c = getinchr();
    if (c == -1)
        r->ended = true;
    return c == 0 && inchrreplaced ? UNDECODABLE : c;
}

// Control codes never reach a glyph: a font's code-0 glyph is a visible
// mark, and a TAB or the CR of a CR LF line end would print it in every
// line. A TAB is a space; CR LF and a lone CR end a line as LF does, as
// in every text file the engine reads; every other code below 32, and
// DEL, is dropped. Codes from 128 up are characters and pass.
static inchr filtered(inputreader *r)
{
    for (;;) {
        inchr c = decoded(r);
        if (c == UNDECODABLE)
            return 0;
        if (c == '\t')
            return ' ';
        if (c == '\r') {
            inchr next = decoded(r);
            if (next != '\n' && next != -1) {
                r->raw = next;
                r->hasraw = true;
            }
            return '\n';
        }
        if (c == '\n' || c == -1 || (c >= 32 && c != 127))
            return c;
    }
}

static inchr nextclean(inputreader *r)
{
    if (r->hasclean) {
        r->hasclean = false;
        return r->clean;
    }
    return filtered(r);
}

static inchr peekclean(inputreader *r)
{
    if (!r->hasclean) {
        r->clean = filtered(r);
        r->hasclean = true;
    }
    return r->clean;
}

// Paragraph mode: a blank line separates paragraphs, and the lines of one
// paragraph are joined by spaces. A newline becomes a space only when the
// code before it is not a newline (and there is one: a newline that opens
// the input stays) and the code after it is not a newline, space or TAB
// (an indented line starts a paragraph). The end of the input has no code
// after it, so the newline that ends the text stays one as well.
static inchr joinlines(inputreader *r, inchr c)
{
    if (c != '\n' || r->previous == -1 || r->previous == '\n')
        return c;
    inchr next = peekclean(r);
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

void host_readinput(void)
{
    inputreader r = {false, false, 0, false, 0, -1};
    for (inchr c = nextclean(&r); c != -1; c = nextclean(&r)) {
        inchr shown = paragraphflag ? joinlines(&r, c) : c;
        r.previous = c;
        if (deutschflag)
            shown = sevenletters(shown);
        tvl_putchar(handlemapping(shown));
    }
    // Input that does not end in a newline leaves its last line pending.
    if (inchrlinelen > 0)
        tvl_flush();
}
