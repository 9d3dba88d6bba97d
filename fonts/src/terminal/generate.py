#!/usr/bin/env python3
"""Makes fonts/terminal-smooth.tvg from the 32-pixel bold terminal font of
Debian's xfonts-terminus, and its licence file fonts/licenses/terminal-smooth.txt.

    generate.py [--bdf2tvg PATH] [--pcf2bdf PATH]          writes both
    generate.py [--bdf2tvg PATH] [--pcf2bdf PATH] --check  compares with them

The source is the installed ter-u32b_unicode.pcf.gz, the ISO 10646 member of
the 16x32 bold face. pcf2bdf turns it into BDF, and bdf2tvg draws it in the
quadrant style: 2x2 pixels to a character, so a capital is eleven rows of
quadrant blocks where Unicode is shown, and their ASCII stand-ins elsewhere.

The source font is under the SIL Open Font License 1.1 with the Reserved Font
Name that the package's copyright file gives. The converted font is a
Modified Version under the same licence: it carries a name of its own, and
its comment block holds the copyright lines and the whole licence text, so
every copy of the font file carries them; fonts/licenses/terminal-smooth.txt
holds them as well. The font is shipped as the one member of a zip archive
whose member date is fixed, so the same input always gives the same bytes.

--check exits 0 when the shipped font's member and the licence file equal
what this script makes now, and 1, naming the file, when one differs. The
archive's own bytes are not compared, so another zlib may store the same
font differently. Without xfonts-terminus or pcf2bdf the script exits 77
(skipped).
"""
import functools
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import fontgen  # noqa: E402

FONT = "terminal-smooth"
PACKAGE = "xfonts-terminus"
PCF = "/usr/share/fonts/X11/misc/ter-u32b_unicode.pcf.gz"
XLFD = "-xos4-terminus-bold-r-normal--32-320-72-72-c-160-iso10646-1"
COPYRIGHT_FILE = fontgen.copyright_file(PACKAGE)
LICENCE_NAME = "SIL Open Font License, Version 1.1"
# The licence text in the copyright file runs from this line to the rule of
# '=' that ends it.
OFL_START = "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007"

TITLE = ("terminal-smooth: large smooth letters of quadrant blocks, 2x2 pixels to a "
         "character, from a 16x32 bold terminal font: Latin, Greek, Cyrillic, Hebrew, box drawing")

die = functools.partial(fontgen.die, FONT)


def package_licence():
    """(copyright lines, licence text lines) of the package's copyright
    file: the lines between the statement of the licence and the licence
    itself (the copyright holder and the Reserved Font Name), and the OFL
    text."""
    lines = fontgen.copyright_text(FONT, PACKAGE).splitlines()
    statement = [i for i, l in enumerate(lines) if LICENCE_NAME in l]
    if not statement:
        die("%s no longer names the %s" % (COPYRIGHT_FILE, LICENCE_NAME))
    try:
        start = lines.index(OFL_START)
    except ValueError:
        die("%s holds no line %r" % (COPYRIGHT_FILE, OFL_START))
    holders = [l.strip() for l in lines[statement[0] + 1:start] if l.strip()]
    holders = [l for l in holders if not l.startswith("-")]
    holders = holders[:holders.index(next(l for l in holders if "Reserved Font Name" in l)) + 1]
    if not holders[0].startswith("Copyright"):
        die("%s: no copyright line after the licence statement" % COPYRIGHT_FILE)
    end = next((i for i in range(start, len(lines)) if lines[i].startswith("=====")), len(lines))
    text = lines[start - 1:end]
    while text and not text[-1].strip():
        text.pop()
    return holders, [l.rstrip() for l in text]


def licence_lines(holders, text):
    """What the font and the licence file say of the licence: the name of
    the converted font, its source and the copyright lines, then the
    licence text."""
    return ([FONT + " is a Modified Version, under the SIL Open Font License 1.1, of the font "
             "in %s of the Debian package %s, converted by bdf2tvg --style quadrant. It does "
             "not use the Reserved Font Name of the original." % (os.path.basename(PCF), PACKAGE),
             "The copyright lines and the licence, as %s gives them:" % COPYRIGHT_FILE, ""]
            + holders + [""] + text)


def convert(bdf2tvg, pcf2bdf):
    """The plain font text and the licence file, as bytes."""
    holders, text = package_licence()
    fontgen.check_pcf(FONT, PACKAGE, PCF, XLFD)
    with tempfile.TemporaryDirectory() as tmp:
        bdf = fontgen.pcf_to_bdf(pcf2bdf, PCF, tmp, "source")
        with open(bdf, "rb") as f:
            head = f.read(4096)
        if ('NOTICE "Licensed under the %s"' % LICENCE_NAME).encode() not in head:
            die("the BDF's NOTICE property no longer names the %s" % LICENCE_NAME)
        lines = licence_lines(holders, text)
        comment = ("Licence: %s. Source: %s of the Debian package %s; licence evidence: %s "
                   "(%s). The licence text follows, and is in fonts/licenses/%s.txt."
                   % (LICENCE_NAME, os.path.basename(PCF), PACKAGE, COPYRIGHT_FILE,
                      " ".join(holders), FONT))
        args = [bdf2tvg, "--style", "quadrant", "--title", TITLE, "--comment", comment]
        for line in lines:
            args += ["--comment", line]
        return (fontgen.run_converter(FONT, args + [bdf]),
                ("\n".join(lines) + "\n").encode("utf-8"))


def made(bdf2tvg, pcf2bdf):
    return [(FONT, PACKAGE) + convert(bdf2tvg, pcf2bdf)]


def main():
    return fontgen.main_pcf(__doc__, FONT, "fonts/src/terminal/generate.py",
                            "compare the shipped font and licence with a fresh conversion", made)


if __name__ == "__main__":
    sys.exit(main())
