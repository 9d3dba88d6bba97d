// host/openfailure.cpp: the reason after "Unable to open", and the new
// name of a font asked for by its old one.
#include "openfailure.h"

#include "TVLlib.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

// The stream library cannot read a directory (EISDIR) nor a file it cannot
// seek in, such as a FIFO (ESPIPE); every other errno is the system's own
// reason.
bool host_opencause(const tvl_found *found, char *buf, size_t size)
{
    if (found->what == TVL_FOUND_NOTHING || found->error == 0)
        return false;
    if (found->what == TVL_FOUND_FILE && found->error == EISDIR)
        snprintf(buf, size, "%s is a directory", found->path);
    else if (found->what == TVL_FOUND_FILE && found->error == ESPIPE)
        snprintf(buf, size, "%s is not a regular file", found->path);
    else
        snprintf(buf, size, "%s: %s", found->path, strerror(found->error));
    return true;
}

// Each font's name before and now.
static const struct {
    const char *before, *now;
} renamedfonts[] = {
    {"mini", "tiny"},
    {"script", "cursive"},
    {"banner", "pixel"},
    {"block", "pixel-solid"},
    {"shadow", "pixel-shadow"},
    {"outline", "pixel-outline"},
    {"big", "pixel-round"},
    {"digital", "pixel-segments"},
    {"slant", "pixel-italic"},
    {"fixed", "terminal-fixed"},
};

// A directory of one's own may lack the font under its new name as well;
// then the hint names no font that would not open either. A path longer
// than the system takes could not be looked at anyway.
const char *host_renamedfont(const char *name)
{
    for (const auto &r : renamedfonts) {
        if (strcmp(name, r.before) != 0)
            continue;
        char path[PATH_MAX];
        int n = snprintf(path, sizeof path, "%s/%s.tvg", fontdirname, r.now);
        struct stat st;
        if (n < 0 || (size_t)n >= sizeof path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            return nullptr;
        return r.now;
    }
    return nullptr;
}
