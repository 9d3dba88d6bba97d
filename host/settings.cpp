// host/settings.cpp: the settings record of the front ends, and the one
// place where it becomes the engine's settings.
#include "settings.h"

#include "TVLlib.h"
#include "palette.h"

#include <stdlib.h>
#include <string.h>

// Overwrites the whole record without freeing anything, so names it already owns must go through
// host_releasesettings first or they leak. Fields not set below become null, zero or false.
void host_initsettings(hostsettings *s)
{
    *s = hostsettings();
    s->width = 80;
    s->justification = JUSTIFY_UNSET;
    s->direction = -1;
    s->layout = 0;
    s->layoutoverride = SMUSHOVERRIDE_FONT;
    s->decoding = MULTIBYTE_ISO2022;
}

// A copy of name with a trailing suffix (any case) removed.
static char *withoutsuffix(const char *name, const char *suffix)
{
    size_t len = strlen(name);
    // A nonzero result means the suffix is there: "banner.tvg" goes from 10 characters to 6, and 7
    // bytes are allocated.
    if (suffixcmp(name, suffix))
        len -= strlen(suffix);
    char *copy = (char *)myalloc(len + 1);
    memcpy(copy, name, len);
    copy[len] = '\0';
    return copy;
}

void host_setfont(hostsettings *s, const char *name)
{
    // Copied before the old font is freed, so name may point into s->font itself.
    char *copy = withoutsuffix(name, ".tvg");
    free(s->font);
    s->font = copy;
}

// The array grows before the name is copied, so that a copy that cannot be
// made leaves the list as it was, only roomier.
void host_addcontrolfile(hostsettings *s, const char *name)
{
    if (s->controlcount == s->controlcap) {
        // Room goes 0, 4, 8, 16, so repeated additions seldom move the array.
        int cap = s->controlcap > 0 ? s->controlcap * 2 : 4;
        char **grown = (char **)myalloc(sizeof(char *) * (size_t)cap);
        // With no names yet controlfiles may be null, which memcpy must not be given even for zero
        // bytes.
        if (s->controlcount > 0)
            memcpy(grown, s->controlfiles, sizeof(char *) * (size_t)s->controlcount);
        free(s->controlfiles);
        s->controlfiles = grown;
        s->controlcap = cap;
    }
    s->controlfiles[s->controlcount] = withoutsuffix(name, ".tvc");
    s->controlcount++;
}

void host_nocontrolfiles(hostsettings *s)
{
    for (int i = 0; i < s->controlcount; i++)
        free(s->controlfiles[i]);
    // The array and controlcap stay, so later additions reuse the room.
    s->controlcount = 0;
    s->decoding = MULTIBYTE_ISO2022;
}

void host_setwidth(hostsettings *s, int width)
{
    s->width = width;
}

void host_setlayoutmode(hostsettings *s, int mode)
{
    if (mode >= 0)
        host_setlayout(s, mode, SMUSHOVERRIDE_KEEP);
    else
        s->layoutoverride = SMUSHOVERRIDE_FONT;
}

void host_setlayout(hostsettings *s, int mode, int override)
{
    s->layout = mode;
    s->layoutoverride = override;
}

void host_applysettings(const hostsettings *s)
{
    if (s->fontdir != nullptr)
        fontdirname = s->fontdir;
    if (s->font != nullptr)
        fontname = s->font;
    // Emptied first, so applying a record again does not list its control files twice.
    clearcfilelist();
    for (int i = 0; i < s->controlcount; i++)
        addcontrolfile(s->controlfiles[i]);
    outputwidth = s->width;
    // The default width of 80 gives a limit of 79.
    outlinelenlimit = s->width - 1;
    justification = s->justification;
    right2left = s->direction;
    smushmode = s->layout;
    smushoverride = s->layoutoverride;
    resetdecoding();
    // Set after resetdecoding, so the record's value is the one that stands.
    multibyte = s->decoding;
    paragraphflag = s->paragraph;
    deutschflag = s->deutsch;
    fontcommentprefix = TVL_PALETTE_KEYWORD;
}

void host_releasesettings(hostsettings *s)
{
    for (int i = 0; i < s->controlcount; i++)
        free(s->controlfiles[i]);
    // Count, capacity and pointers are all cleared, so a second release frees nothing twice and
    // host_addcontrolfile can start a new array. fontdir is borrowed and is not freed.
    s->controlcount = 0;
    free(s->controlfiles);
    s->controlfiles = nullptr;
    s->controlcap = 0;
    free(s->font);
    s->font = nullptr;
}
