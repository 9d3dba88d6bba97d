// host/openfailure.cpp: the reason after "Unable to open".
#include "openfailure.h"

#include "TVLlib.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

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
