// host/settings.h: what a front end asks of a run, in one record.
//
// tvl fills the record from its command line (tvl/options.cpp), libtvl from
// a tvl_options (libtvl/options.cpp); host_applysettings alone hands it to
// the engine, after tvl_init (or tvl_reset) and before readcontrolfiles.
// So an option means the same to both front ends, and neither sets the
// engine's settings itself.
//
// The record owns copies of the names it holds (the font and the control
// files, their suffixes dropped). The engine borrows them from
// host_applysettings on, so host_releasesettings comes once the engine no
// longer reads them. Copies come from myalloc: running out of memory is
// the engine's fatal error, and leaves the record as it was.
#ifndef TVL_HOST_SETTINGS_H
#define TVL_HOST_SETTINGS_H

struct hostsettings {
    // Files.
    const char *fontdir;   // fontdirname (borrowed); null: the engine's default
    bool fontdirgiven;     // fontdir was asked for (-d), rather than the host's default
    char *font;            // fontname without ".tvg"; null: the engine's default
    char **controlfiles;   // control files without ".tvc", in order
    int controlcount;      // how many
    int controlcap;        // room in controlfiles
    // Layout of the banner.
    int width;             // outputwidth; the line limit is one less
    int justification;     // a JUSTIFY_ value
    int direction;         // right2left: -1 the font's, 0 left to right, 1 right to left
    int layout;            // smushmode
    int layoutoverride;    // smushoverride: a SMUSHOVERRIDE_ value
    // The message.
    int decoding;          // multibyte before the control files: a MULTIBYTE_ value
    bool paragraph;        // paragraphflag: the lines of a paragraph joined
    bool deutsch;          // deutschflag: [\]{|}~ as the seven letters
};

// The settings of a process that was given no option: tvl_init's, bytes
// as input, no control files.
void host_initsettings(hostsettings *s);

// -f: the font, a trailing ".tvg" (any case) dropped.
void host_setfont(hostsettings *s, const char *name);
// -C: one more control file, a trailing ".tvc" (any case) dropped.
void host_addcontrolfile(hostsettings *s, const char *name);
// -N: no control files so far, and the input read as bytes.
void host_nocontrolfiles(hostsettings *s);
// -w: width columns, the line limit one less.
void host_setwidth(hostsettings *s, int width);
// -m: a mode of 0 or more is the layout as given, whatever the font says;
// a negative one gives the layout back to the font.
void host_setlayoutmode(hostsettings *s, int mode);
// -W, -k, -S, -o: the layout bits and how the font's layout joins them.
void host_setlayout(hostsettings *s, int mode, int override);

// The engine's settings from the record: fontdirname, fontname,
// cfilelist (the list before is freed), outputwidth and outlinelenlimit,
// justification, right2left, smushmode, smushoverride, the decoding
// (resetdecoding, then multibyte), paragraphflag and deutschflag; and
// fontcommentprefix, so that the loader keeps each font's palette line
// (host/fontpalette.h).
void host_applysettings(const hostsettings *s);

// Frees the names the record holds and empties it of them; the rest stays.
void host_releasesettings(hostsettings *s);

#endif
