// libtvl/fromoptions.h: the fields of a tvl_options as the host layer's
// settings record, filled as tvl's option reader fills it for the same
// options, so that tvl_render renders what tvl prints.
#ifndef TVL_LIBTVL_FROMOPTIONS_H
#define TVL_LIBTVL_FROMOPTIONS_H

#include "settings.h"
#include "tvl.h"

// Fills s, fresh from host_initsettings, from o; fontdir is the directory
// when o names none (the installed fonts). The format fields are not
// settings of the engine and are read elsewhere. Copies of the names come
// from myalloc, so this runs under tvl_guarded.
void settingsfromoptions(const tvl_options *o, const char *fontdir, hostsettings *s);

#endif
