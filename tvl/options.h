// tvl/options.h: the command-line options of tvl.
//
// readoptions reads the options at the front of the argument vector into a
// settings record of the host layer (host/settings.h), one after another in
// the order given, so a later option overrides an earlier one; the engine's
// settings are untouched until the caller applies the record. It runs after
// tvl_init, and leaves optind at the first word of the message, where the
// engine's word reader (Agetchar) starts.
#ifndef TVL_OPTIONS_H
#define TVL_OPTIONS_H

#include <stdio.h>

#include "settings.h"

enum OptionsResult {
    OPTIONS_RENDER,  // render the message
    OPTIONS_INFO,    // answer the information query in *infonum, render nothing
    OPTIONS_BAD,     // usage error: already reported on standard error
    OPTIONS_HELP,       // -h, --help: print printhelp's text, render nothing
    OPTIONS_VERSION,    // --version: print printversion's text
    OPTIONS_LISTFONTS,  // --list-fonts: list the fonts of fontdirname
    OPTIONS_SHOWFONTS,  // --show-fonts: render the words (from optind) in every font
};

// Reads the options of argv into *settings, which holds the settings before
// them (the caller's defaults). Every option has a short and a long form
// (getopt_long, GNU style: --width=N, --width N, unambiguous prefixes).
// A usage error prints one line that names it (getopt_long's own, or
// "tvl: -w: not a valid number: X") and the usage text on standard error
// and returns OPTIONS_BAD; the caller exits 1. The last of -v, -I,
// --list-fonts and --show-fonts decides what is done; -h, --help and
// --version end the reading at once. May be called more than once:
// getopt starts afresh each time. The names the record holds are its own
// (host_releasesettings frees them).
OptionsResult readoptions(int argc, char **argv, hostsettings *settings, int *infonum);

// The help text: the usage, every option by group, where the fonts are
// looked for (fontdirname) and an example. It fits in 80 columns.
void printhelp(FILE *out);

// "tvl VERSION" and the licence line.
void printversion(FILE *out);

#endif
