"""What the font generators under fonts/src/ share.

The generators of the drawn fonts (lined/generate.py and pixel/generate.py)
take the first line of a font file, the end marks of its glyph rows, and
the last step of a run, which either writes every font into fonts/ or, for
--check, compares each shipped font with the text just generated and writes
nothing. Each builds its fonts' text its own way and hands it here.

The generators of the converted fonts (terminal-fixed/, terminal/ and
smooth/generate.py) run a converter of this tree on a font of an installed
Debian package, and take from here: finding the converter and pcf2bdf, the
check that the installed source is the font expected, its conversion from
PCF to BDF, and the last step, which writes each font as the one member of
a zip archive with a fixed date, so the same input always gives the same
bytes, beside its licence file, or for --check compares the member and the
licence file with what was just made. The archive's own bytes are not
compared, so another zlib may store the same font differently. A source
that is not installed makes the run exit SKIPPED.

Python 3 standard library only.
"""

import argparse
import gzip
import io
import os
import shutil
import subprocess
import sys
import zipfile

FONTDIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# Font files are Latin-1 text with LF line ends, stored as generated.
ENCODING = "latin-1"


def header_line(hardblank, height, baseline, maxlen, layout, comments, full_layout):
    """The first line of a font file: the signature, which ends in the
    hardblank, then the height, the baseline, the longest row the font
    declares, the old layout, the number of comment lines, the print direction
    (always 0) and the full layout. The two layouts are written as given,
    numbers or the words of a drawing source."""
    return "tvg2a%s %d %d %d %s %d 0 %s" % (hardblank, height, baseline, maxlen,
                                          layout, comments, full_layout)


def glyph_lines(rows):
    """A glyph's rows as the file stores them: each ends in '@', the last
    in '@@'."""
    return [r + "@" for r in rows[:-1]] + [rows[-1] + "@@"]


def font_path(name):
    return os.path.join(FONTDIR, name + ".tvg")


def shipped(name):
    """The text of fonts/NAME.tvg as stored, or None when it cannot be
    read."""
    try:
        with open(font_path(name), encoding=ENCODING, newline="") as f:
            return f.read()
    except OSError:
        return None


def write_or_check(program, fonts, check):
    """Writes the text of each (name, text) in fonts to fonts/NAME.tvg; with
    check, writes nothing and names on standard error every font whose
    shipped file differs from its text (or cannot be read). fonts may be a
    generator: each font is written or compared as soon as it is made.
    Returns the exit status: 1 when a check found a difference, else 0."""
    status = 0
    for name, text in fonts:
        if not check:
            with open(font_path(name), "w", encoding=ENCODING, newline="\n") as f:
                f.write(text)
        elif shipped(name) != text:
            sys.stderr.write("%s: fonts/%s.tvg differs from what it would write; run it "
                             "without --check to write it again\n" % (program, name))
            status = 1
    return status


# ---- The converted fonts ----

# The exit status of a generator whose source or tool is not installed (the
# status CTest takes for a skipped test).
SKIPPED = 77

LICENCE_DIR = os.path.join(FONTDIR, "licenses")


def skip(label, why):
    """Says on standard error why the generator named label cannot run here,
    and exits SKIPPED."""
    print("generate.py: %s: skipped, %s" % (label, why), file=sys.stderr)
    sys.exit(SKIPPED)


def die(label, why):
    """Says on standard error what is wrong with an installed source, and
    exits 2."""
    print("generate.py: %s: %s" % (label, why), file=sys.stderr)
    sys.exit(2)


def program(given, name, missing):
    """The path of a program: given, else name on PATH; missing(why) is
    called when there is none, or it cannot be run."""
    path = given or shutil.which(name)
    if not path or not os.access(path, os.X_OK):
        missing("%s not found" % name)
    return path


def copyright_file(package):
    return "/usr/share/doc/%s/copyright" % package


def copyright_text(label, package):
    """The text of the package's copyright file, the evidence of its
    licence; skips when the package is not installed."""
    path = copyright_file(package)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        skip(label, "%s is not installed (no %s)" % (package, path))


def check_pcf(label, package, pcf, xlfd):
    """Skips when the package's PCF or the fonts.dir beside it is not
    installed, and stops when fonts.dir gives the PCF another name than
    xlfd, so the font converted is the one expected."""
    fonts_dir = os.path.join(os.path.dirname(pcf), "fonts.dir")
    if not os.path.exists(pcf) or not os.path.exists(fonts_dir):
        skip(label, "%s is not installed (no %s)"
             % (package, pcf if not os.path.exists(pcf) else fonts_dir))
    with open(fonts_dir, encoding="latin-1") as f:
        entries = dict(line.split(None, 1) for line in f.read().splitlines()[1:] if " " in line)
    if entries.get(os.path.basename(pcf), "").strip().lower() != xlfd:
        die(label, "%s is not %s in %s" % (pcf, xlfd, fonts_dir))


def pcf_to_bdf(pcf2bdf, pcf, tmp, stem):
    """Unpacks the gzipped PCF into tmp and has pcf2bdf write tmp/STEM.bdf
    from it; returns that path. The stem names the source in the comment
    the converter writes."""
    plain = os.path.join(tmp, stem + ".pcf")
    bdf = os.path.join(tmp, stem + ".bdf")
    with gzip.open(pcf, "rb") as src, open(plain, "wb") as dst:
        shutil.copyfileobj(src, dst)
    subprocess.run([pcf2bdf, "-o", bdf, plain], check=True)
    return bdf


def run_converter(label, args):
    """What the converter writes to standard output, args its command line
    with the source font last; stops, with what the converter said, when it
    fails. FreeType's defaults hold, whatever the environment asks of it."""
    env = {k: v for k, v in os.environ.items() if k != "FREETYPE_PROPERTIES"}
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    if result.returncode != 0:
        die(label, "%s failed on %s: %s" % (os.path.basename(args[0]), args[-1],
                                            result.stderr.decode(errors="replace")))
    return result.stdout


def zipped(name, data):
    """A zip archive whose one member NAME.tvg holds data, deflated, dated
    1980-01-01, with the mode of a file anyone may read."""
    info = zipfile.ZipInfo(name + ".tvg", date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 3
    info.external_attr = 0o644 << 16
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def shipped_member(name):
    """The first member of the archive fonts/NAME.tvg, or None when there is
    no such archive."""
    try:
        with zipfile.ZipFile(font_path(name)) as z:
            return z.read(z.infolist()[0])
    except (OSError, zipfile.BadZipFile, IndexError):
        return None


def licence_path(name):
    return os.path.join(LICENCE_DIR, name + ".txt")


def shipped_licence(name):
    try:
        with open(licence_path(name), "rb") as f:
            return f.read()
    except OSError:
        return None


def write_or_check_zipped(program, script, made, check):
    """Writes each (name, package, data, licence) of made: data zipped to
    fonts/NAME.tvg and, unless licence is None, licence to
    fonts/licenses/NAME.txt. With check, writes nothing and names on
    standard error, after program, each file that differs from what was
    made from the installed package, telling to run script. Returns the
    exit status: 1 when a check found a difference, else 0."""
    status = 0
    for name, package, data, licence in made:
        if check:
            if shipped_member(name) != data:
                print("%s: fonts/%s.tvg differs from its conversion of the installed %s; run %s"
                      % (program, name, package, script), file=sys.stderr)
                status = 1
            if licence is not None and shipped_licence(name) != licence:
                print("%s: fonts/licenses/%s.txt differs from the licence of the installed %s; "
                      "run %s" % (program, name, package, script), file=sys.stderr)
                status = 1
            continue
        with open(font_path(name), "wb") as f:
            f.write(zipped(name, data))
        if licence is not None:
            os.makedirs(LICENCE_DIR, exist_ok=True)
            with open(licence_path(name), "wb") as f:
                f.write(licence)
    return status


def main_converted(doc, program_name, script, check_help, tools, make):
    """The run of a generator of converted fonts, doc its docstring and
    program_name what its messages begin with. Reads --check and, for each
    (name, help, missing) of tools, --NAME PATH: the program, else name on
    PATH, else missing(why) is called. make(*paths) returns the (name,
    package, data, licence) of each font, which are written or checked as
    write_or_check_zipped does. Returns the exit status."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--check", action="store_true", help=check_help)
    for name, help_text, _ in tools:
        parser.add_argument("--" + name, help=help_text)
    args = parser.parse_args()
    paths = [program(getattr(args, name), name, missing) for name, _, missing in tools]
    return write_or_check_zipped(program_name, script, make(*paths), args.check)


def main_pcf(doc, label, script, check_help, make):
    """main_converted for a generator that turns an installed PCF into BDF
    with pcf2bdf and converts that with bdf2tvg: make(bdf2tvg, pcf2bdf).
    Its messages begin with "generate.py: LABEL"."""
    return main_converted(
        doc, "generate.py: " + label, script, check_help,
        [("bdf2tvg", "the converter (default: bdf2tvg on PATH)", lambda why: die(label, why)),
         ("pcf2bdf", "pcf2bdf (default: on PATH)",
          lambda why: skip(label, "pcf2bdf is not installed"))],
        make)
