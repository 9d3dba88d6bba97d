// tvl/main.cpp: the command-line front end. tvl renders the words after its
// options, or its standard input when there are none, as a banner: the
// engine's call order with the options in the settings step and the input
// read character by character through the engine's decoder.
#include "TVLlib.h"
#include "charset.h"
#include "fontdir.h"
#include "fonts.h"
#include "format_output.h"
#include "input.h"
#include "options.h"
#include "settings.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// ---- The default font directory ----

// The tool in the build tree knows itself by the directory it was built
// into; installed, its fonts are TVL_TO_FONTDIR from its directory. The
// directory is kept here for the life of the process, whatever -d says.
static const char *defaultdir;

static const char *defaultfontdir(void)
{
    static const fontplaces places = {TVL_BUILD_DIR, TVL_TO_FONTDIR, TVL_SOURCE_TREE,
                                      TVL_INSTALLED_FONTDIR};
    char *self = host_programpath();
    defaultdir = host_fontdirfrom(self, &places);
    free(self);
    return defaultdir;
}

// ---- Input ----

// ---- A font or control file that cannot be opened ----

// Whether -d replaced the default directory, for the hint.
static bool givendir;

// The engine's openfailed hook: the line after its "Unable to open".
static void openfailed(const tvl_found *found)
{
    openhint(found, givendir);
}

// ---- Help and version ----

// Printed into memory and written through the engine's sink, which keeps
// the errno of a write that fails; stdio's own error flag would not.
static void printthroughsink(void (*print)(FILE *))
{
    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    if (f == nullptr)
        tvl_fatal("Out of memory\n", "");
    print(f);
    if (fclose(f) != 0) {
        free(text);
        tvl_fatal("Out of memory\n", "");
    }
    hosthooks.sink(text, size);
    free(text);
}

int main(int argc, char **argv)
{
    tvl_init(argc, argv);
    // The engine borrows the record's names until the process ends.
    static hostsettings settings;
    host_initsettings(&settings);
    settings.fontdir = defaultfontdir();
    // UTF-8 terminals and files render as the characters they encode.
    if (host_utf8locale())
        settings.decoding = MULTIBYTE_UTF8;  // before the options, so that -N undoes it

    int infonum = 0;
    OptionsResult action = readoptions(argc, argv, &settings, &infonum);
    host_applysettings(&settings);
    givendir = settings.fontdirgiven;
    // Whatever was printed, a failed write to standard output ends with
    // tvl_checkoutput's message and status 1.
    int status;
    switch (action) {
    case OPTIONS_BAD:
        return 1;
    case OPTIONS_HELP:
        printthroughsink(printhelp);
        tvl_checkoutput();
        return 0;
    case OPTIONS_VERSION:
        printthroughsink(printversion);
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
    hosthooks.openfailed = openfailed;
    readcontrolfiles();
    readfont();
    linealloc();
    format_begin();
    host_readinput();
    format_end();
    tvl_checkoutput();
    return 0;
}
