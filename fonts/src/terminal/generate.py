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
import argparse
import gzip
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77
FONT = "terminal-smooth"
HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.path.normpath(os.path.join(HERE, "..", ".."))
SHIPPED = os.path.join(FONTS, FONT + ".tvg")
LICENCE_FILE = os.path.join(FONTS, "licenses", FONT + ".txt")

PACKAGE = "xfonts-terminus"
PCF = "/usr/share/fonts/X11/misc/ter-u32b_unicode.pcf.gz"
XLFD = "-xos4-terminus-bold-r-normal--32-320-72-72-c-160-iso10646-1"
FONTS_DIR = "/usr/share/fonts/X11/misc/fonts.dir"
COPYRIGHT_FILE = "/usr/share/doc/%s/copyright" % PACKAGE
LICENCE_NAME = "SIL Open Font License, Version 1.1"
# The licence text in the copyright file runs from this line to the rule of
# '=' that ends it.
OFL_START = "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007"

TITLE = ("terminal-smooth: large smooth letters of quadrant blocks, 2x2 pixels to a "
         "character, from a 16x32 bold terminal font: Latin, Greek, Cyrillic, Hebrew, box drawing")


def skip(why):
    print("generate.py: %s: skipped, %s" % (FONT, why), file=sys.stderr)
    sys.exit(SKIPPED)


def die(why):
    print("generate.py: %s: %s" % (FONT, why), file=sys.stderr)
    sys.exit(2)


def package_licence():
    """(copyright lines, licence text lines) of the package's copyright
    file: the lines between the statement of the licence and the licence
    itself (the copyright holder and the Reserved Font Name), and the OFL
    text."""
    try:
        with open(COPYRIGHT_FILE, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        skip("%s is not installed (no %s)" % (PACKAGE, COPYRIGHT_FILE))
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


def check_source():
    """The installed PCF must be the ISO 10646 16x32 bold face."""
    if not os.path.exists(PCF) or not os.path.exists(FONTS_DIR):
        skip("%s is not installed (no %s)" % (PACKAGE, PCF if not os.path.exists(PCF) else FONTS_DIR))
    with open(FONTS_DIR, encoding="latin-1") as f:
        entries = dict(line.split(None, 1) for line in f.read().splitlines()[1:] if " " in line)
    if entries.get(os.path.basename(PCF), "").strip().lower() != XLFD:
        die("%s is not %s in %s" % (PCF, XLFD, FONTS_DIR))


def program(given, name, missing):
    path = given or shutil.which(name)
    if not path:
        missing("%s not found" % name)
    return path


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
    check_source()
    with tempfile.TemporaryDirectory() as tmp:
        pcf = os.path.join(tmp, "source.pcf")
        bdf = os.path.join(tmp, "source.bdf")
        with gzip.open(PCF, "rb") as src, open(pcf, "wb") as dst:
            shutil.copyfileobj(src, dst)
        subprocess.run([pcf2bdf, "-o", bdf, pcf], check=True)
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
        result = subprocess.run(args + [bdf], check=True, stdout=subprocess.PIPE)
        return result.stdout, ("\n".join(lines) + "\n").encode("utf-8")


def zipped(data):
    """A zip archive whose one member holds data, deflated, dated 1980-01-01."""
    info = zipfile.ZipInfo(FONT + ".tvg", date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3
    info.external_attr = 0o644 << 16
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def shipped_member():
    try:
        with zipfile.ZipFile(SHIPPED) as z:
            return z.read(z.infolist()[0])
    except (OSError, zipfile.BadZipFile, IndexError):
        return None


def shipped_licence():
    try:
        with open(LICENCE_FILE, "rb") as f:
            return f.read()
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the shipped font and licence with a fresh conversion")
    parser.add_argument("--bdf2tvg", help="the converter (default: bdf2tvg on PATH)")
    parser.add_argument("--pcf2bdf", help="pcf2bdf (default: on PATH)")
    args = parser.parse_args()
    bdf2tvg = program(args.bdf2tvg, "bdf2tvg", die)
    pcf2bdf = program(args.pcf2bdf, "pcf2bdf", lambda why: skip("pcf2bdf is not installed"))
    data, licence = convert(bdf2tvg, pcf2bdf)
    if args.check:
        status = 0
        if shipped_member() != data:
            print("generate.py: %s: fonts/%s.tvg differs from its conversion of the installed "
                  "%s; run fonts/src/terminal/generate.py" % (FONT, FONT, PACKAGE), file=sys.stderr)
            status = 1
        if shipped_licence() != licence:
            print("generate.py: %s: fonts/licenses/%s.txt differs from the licence of the "
                  "installed %s; run fonts/src/terminal/generate.py" % (FONT, FONT, PACKAGE),
                  file=sys.stderr)
            status = 1
        return status
    with open(SHIPPED, "wb") as f:
        f.write(zipped(data))
    os.makedirs(os.path.dirname(LICENCE_FILE), exist_ok=True)
    with open(LICENCE_FILE, "wb") as f:
        f.write(licence)
    return 0


if __name__ == "__main__":
    sys.exit(main())
