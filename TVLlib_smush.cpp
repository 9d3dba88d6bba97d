// TVLlib_smush.cpp: how far the glyph being added may be pushed into the
// line (smushamt), and what stands where two characters meet (smushem).
//
// Full width (neither SM_KERN nor SM_SMUSH) never overlaps. Kerning pushes a
// glyph until visible characters touch. Smushing pushes one column further
// where the meeting characters merge, under the rule bits or, with none of
// them, under universal smushing.
#include "TVLlib_internal.h"

#include <string.h>

// Hierarchy class of each character, lowest first; 0 means no class. Every
// classed character is also a border character for the underscore rule.
struct charclasses {
    unsigned char of[256];
    constexpr charclasses() : of()
    {
        const char *classes[] = {"|", "/\\", "[]", "{}", "()", "<>"};
        for (int k = 0; k < 6; k++)
            for (const char *p = classes[k]; *p; p++)
                of[(unsigned char)*p] = (unsigned char)(k + 1);
    }
};
static constexpr charclasses kClass;
static_assert(kClass.of[(unsigned char)'|'] == 1 && kClass.of[(unsigned char)'>'] == 6, "hierarchy classes");

static int classof(outchr c)
{
    return kClass.of[(unsigned char)c];
}

static bool isborder(outchr c)
{
    return classof(c) != 0;
}

static bool isoppositepair(outchr a, outchr b)
{
    return (a == '[' && b == ']') || (a == ']' && b == '[') || (a == '{' && b == '}') ||
           (a == '}' && b == '{') || (a == '(' && b == ')') || (a == ')' && b == '(');
}

static outchr universalsmush(outchr lch, outchr rch)
{
    // The glyph being added wins in both directions; a hardblank yields.
    if (lch == hardblank)
        return rch;
    if (rch == hardblank)
        return lch;
    return right2left == 1 ? lch : rch;
}

outchr smushem(outchr lch, outchr rch)
{
    if (lch == ' ')
        return rch;
    if (rch == ' ')
        return lch;
    // Glyphs narrower than two columns are only ever kerned.
    if (previouscharwidth < 2 || currcharwidth < 2)
        return '\0';
    if (!(smushmode & SM_SMUSH))
        return '\0';
    if (!(smushmode & SM_RULES))
        return universalsmush(lch, rch);

    if ((smushmode & SM_HARDBLANK) && lch == hardblank && rch == hardblank)
        return lch;
    if (lch == hardblank || rch == hardblank)
        return '\0';
    if ((smushmode & SM_EQUAL) && lch == rch)
        return lch;
    if (smushmode & SM_LOWLINE) {
        if (lch == '_' && isborder(rch))
            return rch;
        if (rch == '_' && isborder(lch))
            return lch;
    }
    if (smushmode & SM_HIERARCHY) {
        int l = classof(lch), r = classof(rch);
        if (l != 0 && r != 0 && l != r)
            return l > r ? lch : rch;
    }
    if ((smushmode & SM_PAIR) && isoppositepair(lch, rch))
        return '|';
    if (smushmode & SM_BIGX) {
        if (lch == '/' && rch == '\\')
            return '|';
        if (lch == '\\' && rch == '/')
            return 'Y';
        if (lch == '>' && rch == '<')
            return 'X';
    }
    return '\0';
}

static bool isblank(outchr c)
{
    return c == ' ' || c == '\0';
}

// A glyph row seen as exactly currcharwidth columns: a row shorter than the
// glyph's first row reads as blank where it has no character, and columns
// beyond the width read as '\0', the end of the glyph. Well-formed fonts
// never notice.
static outchr glyphcol_bounded(const outchr *row, int rowlen, int k)
{
    if (k >= currcharwidth)
        return '\0';
    return k < rowlen ? row[k] : ' ';
}

linerow measurerow(const outchr *line)
{
    linerow lr;
    lr.len = (int)strlen(line);
    lr.last = lr.len - 1;
    while (lr.last >= 0 && line[lr.last] == ' ')
        lr.last--;
    lr.lead = 0;
    while (lr.lead < lr.len && line[lr.lead] == ' ')
        lr.lead++;
    return lr;
}

// The overlap one row pair allows. The line side comes from what is known
// of the row: its last visible column (left to right) or its leading
// spaces (right to left), found by scanning the row when not known.
static int rowoverlap(const outchr *line, linerow lr, const outchr *glyph, int glen, int *maxsmush)
{
    int linebd, charbd, amt;
    outchr ch1, ch2;
    if (right2left == 0) {
        // The last visible column of the line, or 0; the first non-space
        // column of the glyph.
        linebd = lr.last >= 0 ? lr.last : 0;
        ch1 = lr.last >= 0 ? line[lr.last] : '\0';
        charbd = 0;
        ch2 = glyphcol_bounded(glyph, glen, 0);
        while (ch2 == ' ')
            ch2 = glyphcol_bounded(glyph, glen, ++charbd);
        amt = charbd + outlinelen - 1 - linebd;
    } else {
        // Mirrored: the glyph is the left-hand piece.
        if (lr.len < *maxsmush)
            *maxsmush = lr.len;
        charbd = currcharwidth;
        ch1 = '\0';
        while (charbd > 0 && isblank(ch1))
            ch1 = glyphcol_bounded(glyph, glen, --charbd);
        linebd = lr.lead;
        ch2 = lr.lead < lr.len ? line[lr.lead] : '\0';
        amt = linebd + currcharwidth - 1 - charbd;
    }
    if (isblank(ch1))
        amt++;
    else if (ch2 != '\0' && smushem(ch1, ch2) != '\0')
        amt++;
    return amt;
}

int smushamt_known(outchr *const *lines, const linerow *rows, const int *glyphlen)
{
    if (!(smushmode & (SM_KERN | SM_SMUSH)))
        return 0;
    int maxsmush = currcharwidth;
    for (int r = 0; r < charheight; r++) {
        const outchr *line = lines[r], *glyph = currchar[r];
        linerow lr = rows ? rows[r] : measurerow(line);
        int glen = glyphlen ? glyphlen[r] : (int)strlen(glyph);
        int amt = rowoverlap(line, lr, glyph, glen, &maxsmush);
        if (amt < maxsmush)
            maxsmush = amt;
    }
    // Only a line whose rows a host made unequal can drive the overlap below
    // zero; no overlap is the one placing that stays inside the rows.
    return maxsmush > 0 ? maxsmush : 0;
}

int smushamt(void)
{
    syncline();
    return smushamt_known(outputline, nullptr, nullptr);
}
