// tvl/main.cpp: the command-line front end. tvl renders the words after its
// options, or its standard input when there are none, as a banner: the
// engine's call order with the options in the settings step and the input
// read character by character through the engine's decoder.
#include "TVLlib.h"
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

// The installed tool finds its fonts relative to its own executable
// (TVL_BINDIR_TO_FONTDIR, from the install layout), so an installed tree
// works wherever it was put. The tool in the build tree has no installed
// fonts beside it and takes the fonts of the source tree instead; it knows
// itself by the directory it was built into. No environment variable is
// consulted.
static char *executabledir(void)
{
    char *exe = realpath("/proc/self/exe", nullptr);
    if (exe == nullptr)
        return nullptr;
    char *slash = strrchr(exe, '/');
    if (slash != nullptr)
        *(slash == exe ? slash + 1 : slash) = '\0';
    return exe;
}

static bool samedirectory(const char *dir, const char *other)
{
    char *resolved = realpath(other, nullptr);
    bool same = resolved != nullptr && strcmp(dir, resolved) == 0;
    free(resolved);
    return same;
}

static char *joinpath(const char *dir, const char *name)
{
    size_t size = strlen(dir) + 1 + strlen(name) + 1;
    char *path = (char *)myalloc(size);
    snprintf(path, size, "%s/%s", dir, name);
    return path;
}

// The result is kept reachable here: fontdirname borrows it, and -d may
// replace it there.
static const char *defaultfontdir(void)
{
    static char *fontdir;
    char *exedir = executabledir();
    if (exedir == nullptr)
        return TVL_INSTALLED_FONTDIR;  // no /proc: where the install put them
    char *joined = samedirectory(exedir, TVL_BUILD_BINDIR)
                       ? joinpath(TVL_SOURCE_TREE, "fonts")
                       : joinpath(exedir, TVL_BINDIR_TO_FONTDIR);
    free(exedir);
    // The tidy form when the directory exists; the joined one otherwise, so
    // that tvl -I 2 still shows where the fonts were expected.
    fontdir = realpath(joined, nullptr);
    if (fontdir == nullptr)
        fontdir = joined;
    else
        free(joined);
    return fontdir;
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
    else if (errno != ENOKEY && errno != ENOTSUP && errno != ENODATA && errno != EBADMSG)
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
