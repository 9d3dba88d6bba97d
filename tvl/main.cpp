// tvl/main.cpp: the command-line front end. tvl renders the words after its
// options, or its standard input when there are none, as a banner: the
// engine's call order with the options in the settings step and the input
// read character by character through the engine's decoder.
#include "TVLlib.h"
#include "fontdir.h"
#include "fonts.h"
#include "format_output.h"
#include "input.h"
#include "options.h"

#include <errno.h>

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// ---- The default font directory ----

// The tool in the build tree knows itself by the directory it was built
// into; installed, its fonts are TVL_BINDIR_TO_FONTDIR from its directory.
static const char *defaultfontdir(void)
{
    static const fontplaces places = {TVL_BUILD_BINDIR, TVL_BINDIR_TO_FONTDIR, TVL_SOURCE_TREE,
                                      TVL_INSTALLED_FONTDIR};
    return fontdirfrom("/proc/self/exe", &places);
}

// ---- Input ----

// UTF-8 terminals and files render as the characters they encode: the
// locale's character set decides, LC_CTYPE from the environment.
static bool utf8locale(void)
{
    if (setlocale(LC_CTYPE, "") == nullptr)
        return false;
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// ---- A font that is not there ----

// Whether -d replaced the default directory, for the hint.
static const char *defaultdir;

static void fonthintatexit(void)
{
    fonthint(fontdirname != defaultdir);
}

// The engine's "Unable to open font file" is its one line and its exit;
// when the font cannot be opened, the hint is set to follow that line out.
// The file is opened the way readfont opens it and closed again. A zip
// archive that holds no readable font has the engine's own line saying
// so, and no hint.
static void readfontwithhint(void)
{
    ZFILE *f = TVLopen(fontname, ".tvg");
    if (f != nullptr)
        TVLclose(f);
    else if (TVLopenfault(errno) == nullptr)
        atexit(fonthintatexit);
    readfont();
}

int main(int argc, char **argv)
{
    tvl_init(argc, argv);
    fontdirname = defaultdir = defaultfontdir();
    if (utf8locale())
        multibyte = MULTIBYTE_UTF8;  // before the options, so that -N undoes it

    int infonum = 0;
    // Whatever was printed, a failed write to standard output ends with
    // tvl_checkoutput's message and status 1.
    int status;
    switch (readoptions(argc, argv, &infonum)) {
    case OPTIONS_BAD:
        return 1;
    case OPTIONS_HELP:
        printhelp(stdout);
        tvl_checkoutput();
        return 0;
    case OPTIONS_VERSION:
        printversion(stdout);
        tvl_checkoutput();
        return 0;
    case OPTIONS_INFO:
        printinfo(infonum);
        tvl_checkoutput();
        return 0;
    case OPTIONS_LISTFONTS:
        status = listfonts();
        tvl_checkoutput();
        return status;
    case OPTIONS_SHOWFONTS:
        status = showfonts();
        tvl_checkoutput();
        return status;
    case OPTIONS_RENDER:
        break;
    }

    cmdinput = optind < argc;
    readcontrolfiles();
    readfontwithhint();
    linealloc();
    format_begin();
    tvl_readinput();
    format_end();
    tvl_checkoutput();
    return 0;
}
