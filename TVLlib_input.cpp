// TVLlib_input.cpp: the engine's input side. Bytes come from the input
// source (standard input unless the host set another) or from the words of
// the command line (Agetchar); getinchr turns them into
// character codes under the decoding mode a control file chose in
// `multibyte`, and keeps one pushed-back code.
//
// None of the rules but UTF-8 tests for the end of input inside a sequence:
// a byte that reads as -1 there takes part in the arithmetic as the number
// -1, so a cut-off sequence gives a defined, if odd, code and the next call
// returns -1. Only the end of input where a character would begin yields
// -1. UTF-8 checks every byte instead, so that a broken sequence costs no
// byte that follows it.
#include "TVLlib_internal.h"

#include <stdio.h>
#include <unistd.h>

// Codes that the input rules name.
enum {
    SO = 0x0E,     // locking shift: G1 into GL
    SI = 0x0F,     // locking shift: G0 into GL
    ESC = 0x1B,
    SS2 = 0x8E,    // single shift: G2 for one character
    SS3 = 0x8F,    // single shift: G3 for one character
    TILDE = 0x7E,  // HZ escape character
};

// Where the reader stands in its input: the words of the command line or
// the input source.
struct wordreader {
    // Index of the next byte within Myargv[optind]; -1 once the words are
    // used up, after which the command line never yields a byte again.
    int position;
    // Where the words stood before the last Agetchar, for Aungetchar.
    int lastoptind, lastposition;
    // A byte of the input source given back by Aungetchar, read again
    // before the source is asked; -1 when there is none. The engine keeps
    // it, not the source: a host's source need not know how to take a byte
    // back.
    int pushedback;
};
static const wordreader freshreader = {0, 0, 0, -1};
static wordreader words = freshreader;

void resetinput(void)
{
    words = freshreader;
}

void resetdecoding(void)
{
    multibyte = MULTIBYTE_ISO2022;
    for (int n = 0; n < 4; n++) {
        gn[n] = n == 1 ? 0x80 : 0;
        gndbl[n] = 0;
    }
    gl = 0;
    gr = 1;
    hzmode = 0;
    getinchr_flag = 0;
    getinchr_buffer = 0;
}

int Agetchar(void)
{
    words.lastoptind = optind;
    words.lastposition = words.position;
    if (cmdinput == 0) {
        if (words.pushedback < 0)
            return hosthooks.source();
        int c = words.pushedback;
        words.pushedback = -1;
        return c;
    }
    if (words.position < 0 || optind >= Myargc)
        return -1;
    int c = (unsigned char)Myargv[optind][words.position++];
    if (c != '\0')
        return c;
    // End of a word: an empty word stands for a line break, any other is
    // followed by one blank, and nothing follows the last word.
    int separator = words.position == 1 ? '\n' : ' ';
    words.position = 0;
    optind++;
    if (optind < Myargc)
        return separator;
    words.position = -1;
    return -1;
}

// Gives back byte c, which the last Agetchar returned (never -1): the input
// source's byte is kept for the next Agetchar, the words step back to where
// they stood.
static void Aungetchar(int c)
{
    if (cmdinput == 0) {
        words.pushedback = c;
        return;
    }
    optind = words.lastoptind;
    words.position = words.lastposition;
}

// ---- ISO 2022 ----

// A control file may leave gl or gr outside 0..3 (a 'gL' line with some
// other character, or one cut off by the end of the file). Every use of them
// as a set number passes through here, and only the low two bits count, so
// the decoder always picks one of the four sets.
static int setnumber(int g)
{
    return (int)((unsigned)g & 3u);
}

// Kinds of set a designation puts into Gn.
enum SetKind { SET94, SET96, SET94X94 };

// Designates set kind/final byte f into Gn. f is -1 when the input ended
// before the final byte; the code base then comes out as -65536 (a shift of
// -1), built by multiplication so that no negative value is shifted.
static void designate(int n, SetKind kind, int f)
{
    inchr base = (inchr)f * 65536;
    switch (kind) {
    case SET94:
        gndbl[n] = 0;
        gn[n] = f == 'B' ? 0 : base;  // B is ASCII, the base set
        break;
    case SET96:
        gndbl[n] = 0;
        gn[n] = f == 'A' ? 0x80 : base | 0x80;  // A is the upper half of ISO 8859-1
        break;
    case SET94X94:
        gndbl[n] = 1;
        gn[n] = base;
        break;
    }
}

// Reads one unit and folds an escape sequence into one number: ESC x gives
// 0x100 + x, ESC $ x gives 0x200 + x, any other byte is itself. An ESC at
// the very end folds to 0xFF and ESC $ at the end to 0x1FF, which are then
// taken for what they look like.
static int iso2022_unit(void)
{
    int c = Agetchar();
    if (c != ESC)
        return c;
    c = Agetchar();
    if (c != '$')
        return 0x100 + c;
    return 0x200 + Agetchar();
}

// Composes the character of byte c from the set invoked into its half.
// A two-byte set takes the next byte as read, so a missing second byte (-1)
// turns the whole code into -1.
static inchr iso2022_compose(int c)
{
    int s;
    inchr first;
    if (c >= 0x21 && c <= 0x7E) {
        s = setnumber(gl);
        first = c;
    } else if (c >= 0xA0 && c <= 0xFF) {
        s = setnumber(gr);
        first = gndbl[s] ? c : c & 0x7F;  // only a two-byte set keeps the high bit
    } else {
        return c;
    }
    if (gndbl[s])
        return (first << 8) | gn[s] | Agetchar();
    return first | gn[s];
}

// A single shift invokes G2 or G3 into both halves for one character; after
// it gl and gr are put back, undoing any locking shift met on the way. A
// single shift met while one is pending only changes the set for that same
// character, so the loop keeps the values saved by the first one instead of
// nesting calls, and no run of shift bytes can deepen the stack.
inchr iso2022(void)
{
    int shifted = 0;  // a single shift is pending
    int savedgl = 0, savedgr = 0;
    inchr code;

    for (;;) {
        int c = iso2022_unit();
        if (c == -1) {
            code = -1;
            break;
        }
        switch (c) {
        case SO: gl = 1; continue;
        case SI: gl = 0; continue;
        case 0x100 + 'n': gl = 2; continue;
        case 0x100 + 'o': gl = 3; continue;
        case 0x100 + '~': gr = 1; continue;
        case 0x100 + '}': gr = 2; continue;
        case 0x100 + '|': gr = 3; continue;
        case SS2: case 0x100 + 'N':
        case SS3: case 0x100 + 'O':
            if (!shifted) {
                shifted = 1;
                savedgl = gl;
                savedgr = gr;
            }
            gl = gr = (c == SS2 || c == 0x100 + 'N') ? 2 : 3;
            continue;
        case 0x100 + '(': case 0x100 + ')': case 0x100 + '*': case 0x100 + '+':
            designate(c - (0x100 + '('), SET94, Agetchar());
            continue;
        case 0x100 + '-': case 0x100 + '.': case 0x100 + '/':
            designate(c - (0x100 + ','), SET96, Agetchar());
            continue;
        case 0x200 + '(': case 0x200 + ')': case 0x200 + '*': case 0x200 + '+':
            designate(c - (0x200 + '('), SET94X94, Agetchar());
            continue;
        default:
            break;
        }
        if (c >= 0x200) {
            // ESC $ F with any other F: F itself names a 94x94 set for G0.
            designate(0, SET94X94, c - 0x200);
            continue;
        }
        code = iso2022_compose(c);
        break;
    }
    if (shifted) {
        gl = savedgl;
        gr = savedgr;
    }
    return code;
}

// ---- UTF-8, HZ, double-byte ----

// Lead bytes of UTF-8, in ascending ranges: how many continuation bytes
// follow, which bits of the lead byte carry payload, and the least value
// the sequence may encode (below it the form is overlong). more < 0 marks
// bytes that cannot begin a sequence: continuation bytes, C0 and C1 (only
// ever overlong) and F5..FF (beyond U+10FFFF, or no form at all).
struct Utf8Lead {
    int last;   // highest lead byte of the range
    int more;   // continuation bytes that follow, or -1
    int mask;   // payload bits of the lead byte
    inchr min;  // least value of a sequence of this length
};
static const Utf8Lead utf8_leads[] = {
    {0x7F, 0, 0x7F, 0},     {0xC1, -1, 0, 0},       {0xDF, 1, 0x1F, 0x80},
    {0xEF, 2, 0x0F, 0x800}, {0xF4, 3, 0x07, 0x10000}, {0xFF, -1, 0, 0},
};

// What an invalid or cut-off sequence decodes to: one code, whose glyph
// is the font's code-0 glyph.
static const inchr UTF8_REPLACEMENT = 0;

static bool utf8_continuation(int c)
{
    return c >= 0x80 && c <= 0xBF;
}

// Ends a broken sequence: the continuation bytes that follow belong to it,
// and the first byte that is not one is given back to start the next code.
static inchr utf8_broken(int c)
{
    while (utf8_continuation(c))
        c = Agetchar();
    if (c != -1)
        Aungetchar(c);
    inchrreplaced = 1;
    return UTF8_REPLACEMENT;
}

// A sequence is valid only in its shortest form, outside the surrogates
// and up to U+10FFFF; valid input decodes to the code it encodes.
static inchr utf8_rule(void)
{
    int lead = Agetchar();
    if (lead < 0)
        return -1;
    const Utf8Lead *l = utf8_leads;
    while (lead > l->last)
        l++;
    if (l->more < 0)
        return utf8_broken(Agetchar());
    inchr code = lead & l->mask;
    for (int i = 0; i < l->more; i++) {
        int c = Agetchar();
        if (!utf8_continuation(c))
            return utf8_broken(c);
        code = (code << 6) | (c & 0x3F);
    }
    if (code < l->min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return utf8_broken(Agetchar());
    return code;
}

// HZ: "~{" enters the two-byte mode and "~}" leaves it; in one-byte mode
// "~~" is a tilde and a tilde before anything else is dropped with it.
static inchr hz_rule(void)
{
    for (;;) {
        int b = Agetchar();
        if (b == -1)
            return -1;
        if (hzmode) {
            int b2 = Agetchar();
            if (b == TILDE && b2 == '}') {
                hzmode = 0;
                continue;
            }
            return ((inchr)b << 8) + b2;
        }
        if (b != TILDE)
            return b;
        int b2 = Agetchar();
        if (b2 == '{')
            hzmode = 1;
        else if (b2 == TILDE)
            return TILDE;
    }
}

// Double-byte codes: 0x80..0x9F and 0xE0..0xEF lead a two-byte code.
static inchr doublebyte_rule(void)
{
    int b = Agetchar();
    if ((b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF))
        return ((inchr)b << 8) + Agetchar();
    return b;
}

// ---- the reader callers use ----

int inchrreplaced;
static int getinchr_replaced;   // inchrreplaced of the code pushed back

inchr getinchr(void)
{
    inchrreplaced = 0;
    if (getinchr_flag) {
        getinchr_flag = 0;
        inchrreplaced = getinchr_replaced;
        return getinchr_buffer;
    }
    switch (multibyte) {
    case MULTIBYTE_ISO2022: return iso2022();
    case MULTIBYTE_DOUBLEBYTE: return doublebyte_rule();
    case MULTIBYTE_UTF8: return utf8_rule();
    case MULTIBYTE_HZ: return hz_rule();
    case MULTIBYTE_DOUBLEBYTE_J: return doublebyte_rule();
    default: return 128;  // an unknown mode reads nothing
    }
}

inchr ungetinchr(inchr c)
{
    getinchr_buffer = c;
    getinchr_flag = 1;
    getinchr_replaced = inchrreplaced;
    return c;
}
