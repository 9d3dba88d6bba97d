// tvl/options.h: the command-line options of tvl.
//
// readoptions reads the options at the front of the argument vector into the
// engine's settings, one after another in the order given, so a later option
// overrides an earlier one. It runs after tvl_init and before
// readcontrolfiles, and leaves optind at the first word of the message,
// where the engine's word reader (Agetchar) starts.
//
// Names that an option gives in a changed form (-f and -C drop their suffix)
// are copies that live until the process ends, as the engine borrows them.
#ifndef TVL_OPTIONS_H
#define TVL_OPTIONS_H

enum OptionsResult {
    OPTIONS_RENDER,  // render the message
    OPTIONS_INFO,    // answer the information query in *infonum, render nothing
    OPTIONS_BAD,     // usage error: already reported on standard error
};

// Reads the options of argv. A usage error prints its line (if any) and the
// usage text on standard error and returns OPTIONS_BAD; the caller exits 1.
// May be called more than once: getopt starts afresh each time.
OptionsResult readoptions(int argc, char **argv, int *infonum);

#endif
