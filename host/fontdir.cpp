// host/fontdir.cpp: the default font directory, found from the place of the
// running file.
#include "fontdir.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The directory of file, resolved, or null.
static char *directoryof(const char *file)
{
    char *path = realpath(file, nullptr);
    if (path == nullptr)
        return nullptr;
    char *slash = strrchr(path, '/');
    if (slash != nullptr)
        *(slash == path ? slash + 1 : slash) = '\0';
    return path;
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
    char *path = (char *)malloc(size);
    if (path != nullptr)
        snprintf(path, size, "%s/%s", dir, name);
    return path;
}

const char *host_fontdirfrom(const char *self, const fontplaces *places)
{
    char *selfdir = directoryof(self);
    if (selfdir == nullptr)
        return places->installed;
    char *joined = samedirectory(selfdir, places->builddir)
                       ? joinpath(places->sourcetree, "fonts")
                       : joinpath(selfdir, places->relative);
    free(selfdir);
    if (joined == nullptr)
        return places->installed;
    char *tidy = realpath(joined, nullptr);
    if (tidy == nullptr)
        return joined;
    free(joined);
    return tidy;
}
