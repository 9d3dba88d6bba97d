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
FONT = "terminal-fixed"
HERE = os.path.dirname(os.path.abspath(__file__))
SHIPPED = os.path.join(HERE, "..", "..", FONT + ".tvg")

PCF = "/usr/share/fonts/X11/misc/6x13.pcf.gz"
FONTS_DIR = "/usr/share/fonts/X11/misc/fonts.dir"
XLFD = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"
COPYRIGHT_FILE = "/usr/share/doc/xfonts-base/copyright"
# The package's copyright file gives each upstream source's COPYING; the
# misc-fixed fonts come from font-misc-misc.
COPYING_ENTRY = "font-misc-misc/COPYING:"

TITLE = ("terminal-fixed: half-height 6x13 misc-fixed, thousands of characters: Latin, "
         "Greek, Cyrillic, Hebrew, Armenian, Georgian, box drawing, arrows, symbols")


def skip(why):
    print("generate.py: %s: skipped, %s" % (FONT, why), file=sys.stderr)
    sys.exit(SKIPPED)


def die(why):
    print("generate.py: %s: %s" % (FONT, why), file=sys.stderr)
    sys.exit(2)


def package_licence():
    """The font-misc-misc entry of the package's copyright file, one line."""
    try:
        with open(COPYRIGHT_FILE, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        skip("xfonts-base is not installed (no %s)" % COPYRIGHT_FILE)
    for i, line in enumerate(lines):
        if line.strip() == COPYING_ENTRY and i + 1 < len(lines):
            text = lines[i + 1].strip()
            if "public domain" not in text.lower():
                die("%s no longer says public domain: %s" % (COPYING_ENTRY, text))
            return text
    die("%s has no %s entry" % (COPYRIGHT_FILE, COPYING_ENTRY))


def check_source():
    """The installed PCF must be the ISO 10646 6x13 font."""
    if not os.path.exists(PCF) or not os.path.exists(FONTS_DIR):
        skip("xfonts-base is not installed (no %s)" % (PCF if not os.path.exists(PCF) else FONTS_DIR))
    with open(FONTS_DIR, encoding="latin-1") as f:
        entries = dict(line.split(None, 1) for line in f.read().splitlines()[1:] if " " in line)
    if entries.get(os.path.basename(PCF), "").strip().lower() != XLFD:
        die("%s is not %s in %s" % (PCF, XLFD, FONTS_DIR))


def program(given, name, missing):
    path = given or shutil.which(name)
    if not path:
        missing("%s not found" % name)
    return path


def convert(bdf2tvg, pcf2bdf):
    """The plain font text, as bytes."""
    licence = package_licence()
    check_source()
    with tempfile.TemporaryDirectory() as tmp:
        pcf = os.path.join(tmp, "6x13.pcf")
        bdf = os.path.join(tmp, "6x13.bdf")
        with gzip.open(PCF, "rb") as src, open(pcf, "wb") as dst:
            shutil.copyfileobj(src, dst)
        subprocess.run([pcf2bdf, "-o", bdf, pcf], check=True)
        with open(bdf, "rb") as f:
            if b'COPYRIGHT "Public domain font.' not in f.read():
                die("the BDF's COPYRIGHT property no longer says public domain")
        comment = ("Licence: public domain. Source: 6x13.pcf.gz of the Debian package "
                   "xfonts-base; %s, entry %s %s" % (COPYRIGHT_FILE, COPYING_ENTRY, licence))
        result = subprocess.run(
            [bdf2tvg, "--style", "half", "--title", TITLE, "--comment", comment, bdf],
            check=True, stdout=subprocess.PIPE)
        return result.stdout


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the shipped font with a fresh conversion")
    parser.add_argument("--bdf2tvg", help="the converter (default: bdf2tvg on PATH)")
    parser.add_argument("--pcf2bdf", help="pcf2bdf (default: on PATH)")
    args = parser.parse_args()
    bdf2tvg = program(args.bdf2tvg, "bdf2tvg", die)
    pcf2bdf = program(args.pcf2bdf, "pcf2bdf", lambda why: skip("pcf2bdf is not installed"))
    data = convert(bdf2tvg, pcf2bdf)
    if args.check:
        if shipped_member() != data:
            print("generate.py: %s: fonts/%s.tvg differs from its conversion of the "
                  "installed xfonts-base; run fonts/src/terminal-fixed/generate.py" % (FONT, FONT),
                  file=sys.stderr)
            return 1
        return 0
    with open(SHIPPED, "wb") as f:
        f.write(zipped(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
