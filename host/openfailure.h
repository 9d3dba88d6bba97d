// host/openfailure.h: why a font or control file could not be opened, as
// both front ends say it after the engine's "Unable to open" message: tvl
// on a line of its own, libtvl in parentheses after the message. It is
// read off what the engine's one search for the file found (the
// openfailed hook's record); nothing is opened again to learn it, but for
// the one look that a renamed font's new name is there.
#ifndef TVL_HOST_OPENFAILURE_H
#define TVL_HOST_OPENFAILURE_H

#include <stddef.h>

struct tvl_found;

// For a file that stands but cannot be used, what it is or the error:
// "PATH is a directory", "PATH is not a regular file" or "PATH: REASON"
// (strerror of the open's errno, as for a file that may not be read, or of
// the search's, for a directory on the way that may not be searched),
// written into buf (cut to size). False when the name is simply not there.
bool host_opencause(const tvl_found *found, char *buf, size_t size);

// The name a font of ours goes by now, when name is the one it went by
// before the fonts were named for their family and style ("banner" gives
// "pixel") and the font directory holds the font under its new name; null
// otherwise. Scripts that still say -f banner learn the new name from the
// hint.
const char *host_renamedfont(const char *name);

#endif
