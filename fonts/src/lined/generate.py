#!/usr/bin/env python3
"""Builds the line-drawn fonts (standard, small, tiny, cursive) from their
drawings.

Each font has one drawing source here, NAME.txt. It holds the header values,
the comment block, the accent marks and the glyphs that are drawn by hand;
everything else a font carries is composed from those drawings:

  * an accented letter is its base letter with the accent's drawing placed
    above it (in the free row over a small letter, or laid into the top row
    of a capital), below it, or beside it, as Unicode decomposes the letter;
  * "same" lines let a Greek or Cyrillic letter share the drawing of the
    Latin letter that has the same shape;
  * "mirror" lines make a glyph the left-right mirror image of another, and
    "smallcap" lines make a small letter from a capital by dropping one of
    its rows and moving it down to the x-height.

A drawing source is read line by line; '#' starts a remark:

  hardblank C / height N / layout SMUSH SMUSH2 / coverage basic|full
  gap hardblank               a hardblank column after every glyph
  comment TEXT                one line of the font's comment block; the
                              first, the font's description, is written
                              after "NAME: "
  accent NAME MODE DRAWING@   MODE is one of PLACERS; NAMEcap is the form
                              laid into the top row of a capital
  glyph KEY...                then `height` rows, each ended by '@'; KEY is
                              a character, U+XXXX or an internal name
  same SRC KEY... / mirror SRC KEY... / smallcap SRC ROW KEY...

Run without arguments it writes fonts/NAME.tvg for every source; with
--check it writes nothing and exits 1, naming the font, when a shipped font
differs from what it would write; fonts/src/fontgen.py, shared with the
pixel fonts' generator, does the writing and the checking. Python 3
standard library only.
"""

import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = ["standard", "small", "tiny", "cursive"]

# The module both drawn families' generators share, one directory up; no
# bytecode cache is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
import fontgen  # noqa: E402

# The seven letters every font carries after ASCII, in the order the font
# file stores them.
DEUTSCH = [196, 214, 220, 228, 246, 252, 223]

# The combining marks Unicode decomposes our accented letters into, by the
# accent name a drawing source defines.
MARKS = {
    0x0300: "grave", 0x0301: "acute", 0x0302: "circumflex", 0x0303: "tilde",
    0x0304: "macron", 0x0306: "breve", 0x0307: "dot", 0x0308: "diaeresis",
    0x030A: "ring", 0x030B: "doubleacute", 0x030C: "caron",
    0x0326: "commabelow", 0x0327: "cedilla", 0x0328: "ogonek",
}

# Letters whose caron is written as an apostrophe beside a tall stem.
BESIDE_CARON = {0x010F, 0x013D, 0x013E, 0x0165}

# Letters that decompose with a cedilla but are written with a turned
# comma above, since their descender leaves no room below.
COMMA_ABOVE = {0x0123}

# A letter with a dot of its own takes its accent on the dotless form.
DOTLESS = {0x0069: 0x0131, 0x006A: "dotlessj", 0x0456: 0x0131}


def latin1_letters():
    """The letters of Latin-1 besides the seven."""
    return [c for c in range(0xC0, 0x100) if c not in DEUTSCH]


def basic_coverage():
    """The codes every font defines besides ASCII and the seven letters:
    the letters of Latin-1, and the no-break space, which text carries
    often enough that it must not show as the missing-character mark."""
    return [0xA0] + latin1_letters()


# What the languages written in Latin, Greek and Cyrillic need beyond
# Latin-1, Latin Extended-A, the Greek alphabet and U+0400..U+045F: the
# Romanian letters with a comma below, the Ukrainian apostrophe, the Greek
# question mark, the Ukrainian ghe with upturn; then the dashes, the quotes
# (low ones for German, Polish, Czech, Romanian and Ukrainian, single
# guillemets for French), the bullet and the ellipsis, the numero sign, and
# the signs of the euro, hryvnia and ruble.
LANGUAGES = [0x218, 0x219, 0x21A, 0x21B, 0x2BC, 0x37E, 0x490, 0x491]
SIGNS = [0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015,
         0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026, 0x2039, 0x203A,
         0x20AC, 0x20B4, 0x20BD, 0x2116]


def full_coverage():
    """The codes of a font that covers Latin, Greek and Cyrillic."""
    codes = list(range(0xA0, 0xC0)) + latin1_letters() + list(range(0x100, 0x180))
    codes += [c for c in range(0x386, 0x3CF) if unicodedata.category(chr(c)) != "Cn"]
    codes += list(range(0x400, 0x460))
    return sorted(codes + LANGUAGES + SIGNS)


class Font:
    def __init__(self, name):
        self.name = name
        self.header = {}
        self.comments = []
        self.accents = {}     # name -> (mode, text)
        self.glyphs = {}      # code or internal name -> list of rows
        self.rules = []       # (kind, target, source, argument)


def parse_key(word):
    if word.startswith("U+"):
        return int(word[2:], 16)
    if len(word) == 1:
        return ord(word)
    return word


def strip_row(line):
    """A glyph row as a font file reads it: trailing whitespace and every
    trailing copy of the end mark removed."""
    text = line.rstrip(" \t\r\n\v\f")
    if not text:
        return ""
    mark = text[-1]
    return text.rstrip(mark)


def parse_source(name):
    font = Font(name)
    path = os.path.join(HERE, name + ".txt")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.strip() or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "comment":
            font.comments.append(rest)
        elif word in ("hardblank", "height", "layout", "coverage", "gap"):
            font.header[word] = rest.strip()
        elif word == "accent":
            aname, mode, text = rest.split(" ", 2)
            if mode not in PLACERS:
                raise SystemExit("%s.txt:%d: unknown accent placement %s" % (name, i, mode))
            font.accents[aname] = (mode, strip_row(text))
        elif word == "glyph":
            height = int(font.header["height"])
            drawn = lines[i:i + height]
            if len(drawn) < height or not all(r.rstrip().endswith("@") for r in drawn):
                raise SystemExit("%s.txt:%d: glyph %s needs %d rows ending in @"
                                 % (name, i, rest, height))
            rows = [strip_row(r) for r in drawn]
            i += height
            # Rows are drawn ragged on the right; the glyph is as wide as
            # its widest row.
            width = max(len(r) for r in rows)
            rows = [r.ljust(width) for r in rows]
            for key in rest.split():
                font.glyphs[parse_key(key)] = rows
        elif word in ("same", "mirror", "smallcap"):
            args = rest.split()
            source = parse_key(args[0])
            arg = None
            if word == "smallcap":
                arg = int(args[1])
                args = args[1:]
            for key in args[1:]:
                font.rules.append((word, parse_key(key), source, arg))
        else:
            raise SystemExit("%s.txt:%d: unknown line: %s" % (name, i, line))
    return font


MIRROR = str.maketrans("/\\()<>[]{}", "\\/)(><][}{")


def mirror(rows):
    width = max(len(r) for r in rows)
    return [r.ljust(width)[::-1].translate(MIRROR) for r in rows]


def smallcap(rows, drop):
    return [" " * len(rows[0])] + rows[:drop] + rows[drop + 1:]


def blank(ch, hardblank):
    return ch == " " or ch == hardblank


def extent(rows, hardblank):
    """First and last visible column and first and last visible row."""
    cols = [c for r in rows for c, ch in enumerate(r) if not blank(ch, hardblank)]
    used = [n for n, r in enumerate(rows) if any(not blank(ch, hardblank) for ch in r)]
    if not cols:
        return 0, len(rows[0]) - 1, 0, len(rows) - 1
    return min(cols), max(cols), used[0], used[-1]


def put(rows, row, col, text):
    """Lays text into a row; its spaces leave what is under them."""
    r = list(rows[row])
    for k, ch in enumerate(text):
        if ch != " " and 0 <= col + k < len(r):
            r[col + k] = ch
    rows[row] = "".join(r)


def widened(rows, width, left=False):
    pad = " " * width
    return [pad + r for r in rows] if left else [r + pad for r in rows]


# How an accent's drawing is placed, by the mode its "accent" line names.
# Each placer gets the glyph's rows, the drawing and the glyph's visible
# box, and returns the new rows.

def place_above(rows, text, box, hb):
    lo, hi, top, _ = box
    if top > 0:
        row = top - 1
    else:
        # Over a capital or a tall stem there is no free row: the accent is
        # laid into the top row, centred on the stem or bar it sits on.
        row = 0
        lo, hi, _, _ = extent([rows[0]], hb)
    put(rows, row, lo + (hi - lo + 2 - len(text)) // 2, text)
    return rows


def place_inbar(rows, text, box, hb):
    """Laid into the top row of a capital, centred on its bar, with the bar
    opened by one column on each side of the mark: a mark drawn into a line
    of underscores is easy to miss, one that stands in a gap is not. Where
    the bar is too short to keep some of it on both sides, the mark only
    replaces the middle of it."""
    lo, hi, _, _ = extent([rows[0]], hb)
    col = lo + (hi - lo + 2 - len(text)) // 2
    put(rows, 0, col, text)
    left, right = col - 1, col + len(text)
    if left > lo and right < hi:
        r = list(rows[0])
        for c in (left, right):
            if r[c] == "_":
                r[c] = " "
        rows[0] = "".join(r)
    return rows


def place_onbar(rows, text, box, hb):
    """Laid into the top row of a capital too small to open its bar: the
    mark goes over the middle of the letter, and where the row holds a bar
    the bar runs on under both sides of the mark, so A keeps its top and
    does not turn into an H with an accent. An underscore in the drawing
    is a piece of that bar, drawn only where the row holds one: the
    diaeresis '._.' keeps A's bar between its dots and leaves U open."""
    lo, hi, _, _ = box
    barred = "_" in rows[0]
    if not barred:
        text = text.replace("_", " ")
    col = lo + (hi - lo + 2 - len(text)) // 2
    put(rows, 0, col, text)
    if barred:
        r = list(rows[0])
        for c in (col - 1, col + len(text)):
            if 0 <= c < len(r) and blank(r[c], hb):
                r[c] = "_"
        rows[0] = "".join(r)
    return rows


def place_flank(rows, text, box, hb):
    """Two copies laid into the top row of a capital: just outside the two
    ends of its bar, where the top row is a bar, or just inside its two
    stems, where it is not. Either way the bar stays whole and the pair
    stands level over the letter."""
    ink = [c for c, ch in enumerate(rows[0]) if not blank(ch, hb)]
    if ink and all(rows[0][c] == "_" for c in ink):
        left, right = ink[0] - len(text), ink[-1] + 1
        if left < 0:
            rows = widened(rows, -left, left=True)
            left, right = 0, right - left
        if right + len(text) > len(rows[0]):
            rows = widened(rows, right + len(text) - len(rows[0]))
    else:
        lo, hi = (ink[0], ink[-1]) if ink else (box[0], box[1])
        left, right = lo + 1, hi - len(text)
    put(rows, 0, left, text)
    put(rows, 0, right, text)
    return rows


def place_ends(rows, text, box, hb):
    """Two copies, over the two sides of the letter: the diaeresis."""
    lo, hi, top, _ = box
    if hi == lo:
        # Two dots need two columns, even over a stem of one.
        rows = widened(rows, 1)
        hi = lo + 1
    if hi - lo >= 3:
        lo, hi = lo + 1, hi - 1
    row = top - 1 if top > 0 else 0
    put(rows, row, lo, text)
    put(rows, row, hi, text)
    return rows


def place_below(rows, text, box, hb):
    lo, hi, _, bottom = box
    row = min(bottom + 1, len(rows) - 1)
    put(rows, row, lo + (hi - lo + 1 - len(text)) // 2, text)
    return rows


def place_belowright(rows, text, box, hb):
    """Under the right foot: the ogonek."""
    _, hi, _, bottom = box
    put(rows, min(bottom + 1, len(rows) - 1), max(0, hi - len(text)), text)
    return rows


def place_beside(rows, text, box, hb):
    """Just right of the top of the stem, one column past its right wall:
    the caron of d, l, t and L, written as an apostrophe. The stem's cap is
    the last mark of the top row; its right wall is the last mark of the
    row below that stands no further right than one past the cap, so the
    crossbar of t is not taken for the wall. The glyph widens only where
    the apostrophe would stand outside it."""
    top = box[2]
    _, cap, _, _ = extent([rows[top]], hb)
    wall = cap
    if top + 1 < len(rows):
        below = [c for c, ch in enumerate(rows[top + 1][:cap + 2]) if not blank(ch, hb)]
        if below:
            wall = max(wall, below[-1])
    col = wall + 1
    if col + len(text) > len(rows[0]):
        rows = widened(rows, col + len(text) - len(rows[0]))
    put(rows, top, col, text)
    return rows


def place_before(rows, text, box, hb):
    """In a column of its own to the left, beside the top of the letter:
    the Greek tonos of a capital. A top row of nothing but underscores is
    the letter's top bar, drawn at the bottom of its row, so the tonos
    stands in the row below it; a top row of stems or arms takes it
    itself."""
    top = box[2]
    ink = [ch for ch in rows[top] if not blank(ch, hb)]
    row = top + 1 if all(ch == "_" for ch in ink) else top
    rows = widened(rows, len(text), left=True)
    put(rows, min(row, len(rows) - 1), 0, text)
    return rows


PLACERS = {
    "above": place_above, "inbar": place_inbar, "onbar": place_onbar, "flank": place_flank,
    "ends": place_ends, "below": place_below,
    "belowright": place_belowright, "beside": place_beside, "before": place_before,
}


def place_accent(font, rows, accent):
    hb = font.header["hardblank"]
    box = extent(rows, hb)
    # Where no row is free above the letter, the font may draw the accent
    # in a form made to be laid into the top row.
    if box[2] == 0 and accent + "cap" in font.accents:
        accent += "cap"
    mode, text = font.accents[accent]
    return PLACERS[mode](list(rows), text, box, hb)


class Builder:
    def __init__(self, font):
        self.font = font
        self.made = dict(font.glyphs)
        self.rules = {}
        for kind, target, source, arg in font.rules:
            self.rules[target] = (kind, source, arg)
        self.missing = []

    def glyph(self, key):
        if key in self.made:
            return self.made[key]
        rows = self.derive(key)
        if rows is not None:
            self.made[key] = rows
        return rows

    def derive(self, key):
        if key in self.rules:
            kind, source, arg = self.rules[key]
            rows = self.glyph(source)
            if rows is None:
                return None
            if kind == "same":
                return rows
            if kind == "mirror":
                return mirror(rows)
            return smallcap(rows, arg)
        if not isinstance(key, int):
            return None
        parts = unicodedata.decomposition(chr(key)).split()
        if len(parts) != 2 or parts[0].startswith("<"):
            return None
        base, mark = int(parts[0], 16), int(parts[1], 16)
        accent = MARKS.get(mark)
        if accent is None:
            return None
        if key in BESIDE_CARON:
            accent = "besidecaron"
        if key in COMMA_ABOVE and "commaabove" in self.font.accents:
            accent = "commaabove"
        base = DOTLESS.get(base, base)
        rows = self.glyph(base)
        if rows is None or accent not in self.font.accents:
            return None
        upper = unicodedata.category(chr(key)) == "Lu"
        if upper and accent == "acute" and 0x370 <= key < 0x400:
            accent = "tonos"
        return place_accent(self.font, rows, accent)

    def need(self, key):
        rows = self.glyph(key)
        if rows is None:
            self.missing.append(key)
        return rows


def codes_of(font):
    coverage = font.header.get("coverage", "basic")
    return full_coverage() if coverage == "full" else basic_coverage()


def describe(code):
    if code == 0:
        return "replacement mark"
    return unicodedata.name(chr(code), "")


def build(font):
    """The text of the font file."""
    b = Builder(font)
    required = list(range(32, 127)) + DEUTSCH
    tagged = [0] + codes_of(font)
    glyphs = [(c, b.need(c)) for c in required + tagged]
    if b.missing:
        names = ", ".join("U+%04X" % c if isinstance(c, int) else str(c) for c in b.missing)
        raise SystemExit("%s: no drawing for %s" % (font.name, names))
    if font.header.get("gap") == "hardblank":
        # A column of hardblank after every glyph keeps letters apart when
        # they are kerned or smushed, where thin strokes would run together.
        hb = font.header["hardblank"]
        glyphs = [(code, [r + hb for r in rows]) for code, rows in glyphs]
    height = int(font.header["height"])
    for code, rows in glyphs:
        if len(rows) != height or len(set(len(r) for r in rows)) != 1 or not rows[0]:
            raise SystemExit("%s: glyph U+%04X is not a rectangle: %r" % (font.name, code, rows))
    maxlen = max(len(r) for _, rows in glyphs for r in rows)
    smush, smush2 = font.header["layout"].split()
    out = [fontgen.header_line(font.header["hardblank"], height, height - 1, maxlen, smush,
                               len(font.comments), smush2)]
    # The first comment line is the font's one-line description, which
    # names it as every font's does: "NAME: what it looks like".
    out += [font.name + ": " + font.comments[0]] + font.comments[1:]
    for n, (code, rows) in enumerate(glyphs):
        if n >= len(required):
            out.append("0x%04X  %s" % (code, describe(code)))
        out += fontgen.glyph_lines(rows)
    return "\n".join(out) + "\n"


def fonts():
    """(name, text) of every font that has a drawing source here."""
    for name in FONTS:
        if os.path.exists(os.path.join(HERE, name + ".txt")):
            yield name, build(parse_source(name))


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        sys.stderr.write("usage: generate.py [--check]\n")
        return 2
    return fontgen.write_or_check(argv[0], fonts(), check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
