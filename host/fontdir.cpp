// host/fontdir.cpp: the default font directory, found from the place of the
// running file. It is found at every start of the tool, so it costs one
// readlink: the running file's path comes resolved, the build tree's
// places were resolved when the build was set up, and the way from an
// installed file to its fonts is joined by hand.
#include "fontdir.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

char *host_programpath(void)
{
    char *path = (char *)malloc(PATH_MAX);
    if (path == nullptr)
        return nullptr;
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX - 1);
    if (n <= 0) {
        free(path);
        return nullptr;
    }
    path[n] = '\0';
    return path;
}

// dir/relative with each leading ".." of relative taking back the last
// component of dir, and "." dropped; dir is resolved, so no component of
// it is a link that ".." would leave elsewhere. Null when out of memory.
static char *joinpath(const char *dir, const char *relative)
{
    size_t size = strlen(dir) + 1 + strlen(relative) + 1;
    char *path = (char *)malloc(size);
    if (path == nullptr)
        return nullptr;
    strcpy(path, dir);
    size_t len = strlen(path);
    const char *r = relative;
    for (;;) {
        if (r[0] == '.' && (r[1] == '/' || r[1] == '\0')) {
            r += r[1] == '/' ? 2 : 1;
        } else if (r[0] == '.' && r[1] == '.' && (r[2] == '/' || r[2] == '\0')) {
            while (len > 1 && path[len - 1] != '/')
                len--;
            if (len > 1)
                len--;  // the slash before the component, but never the root's
            path[len] = '\0';
            r += r[2] == '/' ? 3 : 2;
        } else {
            break;
        }
    }
    if (*r != '\0')
        snprintf(path + len, size - len, "%s%s", len > 0 && path[len - 1] == '/' ? "" : "/", r);
    else if (len == 0)
        strcpy(path, "/");
    return path;
}

const char *host_fontdirfrom(const char *self, const fontplaces *places)
{
    if (self == nullptr)
        return places->installed;
    const char *slash = strrchr(self, '/');
    size_t dirlen = slash == nullptr ? 0 : slash == self ? 1 : (size_t)(slash - self);
    bool built = strlen(places->builddir) == dirlen && strncmp(self, places->builddir, dirlen) == 0;
    char *joined;
    if (built) {
        joined = joinpath(places->sourcetree, "fonts");
    } else {
        char *selfdir = strndup(self, dirlen);
        joined = selfdir != nullptr ? joinpath(selfdir, places->relative) : nullptr;
        free(selfdir);
    }
    return joined != nullptr ? joined : places->installed;
}
