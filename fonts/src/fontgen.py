"""What the generators of the drawn fonts (lined/generate.py and
pixel/generate.py) share: the first line of a font file, the end marks of
its glyph rows, and the last step of a run, which either writes every font
into fonts/ or, for --check, compares each shipped font with the text just
generated and writes nothing. Each generator builds its fonts' text its own
way and hands it here. Python 3 standard library only.
"""

import os
import sys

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
