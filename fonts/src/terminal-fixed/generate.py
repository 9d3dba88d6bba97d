#!/usr/bin/env python3
"""Makes fonts/terminal-fixed.tvg from the 6x13 misc-fixed font of Debian's
xfonts-base.

    generate.py [--bdf2tvg PATH] [--pcf2bdf PATH]          writes the font
    generate.py [--bdf2tvg PATH] [--pcf2bdf PATH] --check  compares with it

The source is the installed 6x13.pcf.gz, the ISO 10646 member of the
misc-fixed family. pcf2bdf turns it into BDF, and bdf2tvg draws it in the
half style. The font is shipped as the one member of a zip archive; the
member's date is fixed, so that the same input always gives the same bytes.

--check exits 0 when the shipped font's member equals what this script makes
now, and 1, naming the font, when it differs. The archive's own bytes are not
compared, so another zlib may store the same font differently. Without
xfonts-base or pcf2bdf the script exits 77 (skipped).
"""
import functools
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import fontgen  # noqa: E402

FONT = "terminal-fixed"
PACKAGE = "xfonts-base"
PCF = "/usr/share/fonts/X11/misc/6x13.pcf.gz"
XLFD = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"
COPYRIGHT_FILE = fontgen.copyright_file(PACKAGE)
# The package's copyright file gives each upstream source's COPYING; the
# misc-fixed fonts come from font-misc-misc.
COPYING_ENTRY = "font-misc-misc/COPYING:"

TITLE = ("terminal-fixed: half-height 6x13 misc-fixed, thousands of characters: Latin, "
         "Greek, Cyrillic, Hebrew, Armenian, Georgian, box drawing, arrows, symbols")

die = functools.partial(fontgen.die, FONT)


def package_licence():
    """The font-misc-misc entry of the package's copyright file, one line."""
    lines = fontgen.copyright_text(FONT, PACKAGE).splitlines()
    for i, line in enumerate(lines):
        if line.strip() == COPYING_ENTRY and i + 1 < len(lines):
            text = lines[i + 1].strip()
            if "public domain" not in text.lower():
                die("%s no longer says public domain: %s" % (COPYING_ENTRY, text))
            return text
    die("%s has no %s entry" % (COPYRIGHT_FILE, COPYING_ENTRY))


def convert(bdf2tvg, pcf2bdf):
    """The plain font text, as bytes."""
    licence = package_licence()
    fontgen.check_pcf(FONT, PACKAGE, PCF, XLFD)
    with tempfile.TemporaryDirectory() as tmp:
        bdf = fontgen.pcf_to_bdf(pcf2bdf, PCF, tmp, "6x13")
        with open(bdf, "rb") as f:
            if b'COPYRIGHT "Public domain font.' not in f.read():
                die("the BDF's COPYRIGHT property no longer says public domain")
        comment = ("Licence: public domain. Source: 6x13.pcf.gz of the Debian package "
                   "%s; %s, entry %s %s" % (PACKAGE, COPYRIGHT_FILE, COPYING_ENTRY, licence))
        return fontgen.run_converter(
            FONT, [bdf2tvg, "--style", "half", "--title", TITLE, "--comment", comment, bdf])


def made(bdf2tvg, pcf2bdf):
    return [(FONT, PACKAGE, convert(bdf2tvg, pcf2bdf), None)]


def main():
    return fontgen.main_pcf(__doc__, FONT, "fonts/src/terminal-fixed/generate.py",
                            "compare the shipped font with a fresh conversion", made)


if __name__ == "__main__":
    sys.exit(main())
