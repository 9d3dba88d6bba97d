#!/usr/bin/env python3
"""Writes the pixel family of fonts from one set of pixel drawings.

The drawings (*.txt beside this file) give every letter that is not an
accented form of another on a grid nine pixels tall: seven from the cap
line to the baseline, two for descenders.  Accented letters are composed
here from their base letter and an accent drawing, following the Unicode
decomposition of the letter; two rows of room above the caps hold the
accents of capitals.  Each style then turns the eleven-row pixel picture
into text rows its own way.

    generate.py            write the fonts into the fonts/ directory
    generate.py --check    exit 1, naming the font, when a shipped font
                           differs from what this script would write
    --missing              also list the codes of the repertoire that a
                           font has no glyph for

The header line, the glyph rows' end marks and the writing or checking of
the fonts come from fonts/src/fontgen.py, which the line-drawn fonts'
generator shares.
"""

import os
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))

# The module both drawn families' generators share, one directory up; no
# bytecode cache is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
import fontgen  # noqa: E402

DRAWN_ROWS = 9      # cap line to descender, as drawn
ROOM = 2            # rows above the cap line for the accents of capitals
ROWS = ROOM + DRAWN_ROWS
INK, PAPER = "#", "."
# The ink of an accent that has to touch its letter: the styles draw it as
# ink but keep it a stroke of its own, so the letter's top keeps its shape.
MARK_INK = "+"

REQUIRED = list(range(32, 127)) + [196, 214, 220, 228, 246, 252, 223]

# What the languages of those scripts write beyond the alphabets: Romanian
# s and t with a comma below, the Ukrainian apostrophe, the Greek question
# mark, Ukrainian ghe with upturn, the hyphens, figure dash and horizontal
# bar, the low and the single angle quotes, the hryvnia, ruble and numero
# signs.
LANGUAGES = ([0x218, 0x219, 0x21A, 0x21B, 0x2BC, 0x37E, 0x490, 0x491]
             + list(range(0x2010, 0x2016))
             + [0x201A, 0x201E, 0x2039, 0x203A, 0x20B4, 0x20BD, 0x2116])

# The repertoire: printable ASCII, Latin-1 and Latin Extended-A, Greek,
# Cyrillic and a few typographic signs.  All styles share the drawings, so
# every one of them carries all of it.
COVERAGE = (REQUIRED + list(range(0xA0, 0x100)) + list(range(0x100, 0x180))
            + list(range(0x386, 0x3CF)) + list(range(0x400, 0x460))
            + [0x2018, 0x2019, 0x201C, 0x201D, 0x2013, 0x2014, 0x2026,
               0x20AC, 0x2022]
            + LANGUAGES)

# Combining marks of the decompositions, by the accent drawing that shows
# them.
MARKS = {
    0x300: "grave", 0x301: "acute", 0x302: "circumflex", 0x303: "tilde",
    0x304: "macron", 0x306: "breve", 0x307: "dot", 0x308: "diaeresis",
    0x30A: "ring", 0x30B: "dacute", 0x30C: "caron", 0x326: "comma_below",
    0x327: "cedilla", 0x328: "ogonek",
}
BELOW = {"cedilla", "ogonek", "comma_below"}

# Letters whose cedilla is written as a comma (below, or above a g).
COMMA_CEDILLA = set("GKLNRgklnr")
# Letters whose caron is written as an apostrophe beside an ascender.
APOSTROPHE_CARON = set("dLlt")
# Bases that lose their dot under an accent above.
DOTLESS = {"i": 0x131, "j": 0x237, "\u0456": 0x131}


def read_drawings(style=None):
    """Returns {key: rows}; keys are codes (int) or accent names.

    A file named after a font (digital.txt) holds drawings that only that
    font uses in place of the shared ones."""
    fonts = {f[0] for f in FONTS}
    drawings = {}
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".txt") and name[:-4] not in fonts:
            more = read_file(name)
            twice = set(more) & set(drawings)
            if twice:
                raise SystemExit("%s: %r drawn twice" % (name, sorted(twice, key=str)))
            drawings.update(more)
    if style is not None and os.path.exists(os.path.join(HERE, style + ".txt")):
        drawings.update(read_file(style + ".txt"))
    return drawings


def read_file(name):
    drawings = {}
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        parse_drawings(name, f.read().split("\n"), drawings)
    return drawings


def parse_token(tok):
    if tok.startswith("@"):
        return tok[1:]
    if tok == "space":
        return 32
    if tok.startswith("U+"):
        return int(tok[2:], 16)
    if len(tok) != 1:
        raise SystemExit("bad glyph name %r" % tok)
    return ord(tok)


def parse_drawings(fname, lines, drawings):
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("= "):
            # "= U+0410 A": the first code shares the drawing of the second.
            _, code, src = line.split()
            drawings[parse_token(code)] = ("alias", parse_token(src))
            continue
        if not line.startswith("> "):
            continue
        keys = [parse_token(t) for t in line[2:].split()]
        rows = []
        while i < len(lines) and lines[i].strip():
            rows.append(lines[i].split())
            i += 1
        for n, key in enumerate(keys):
            pic = [r[n] for r in rows]
            if isinstance(key, int) and len(pic) != DRAWN_ROWS:
                raise SystemExit("%s: %r has %d rows" % (fname, key, len(pic)))
            if len(set(map(len, pic))) != 1:
                raise SystemExit("%s: %r has rows of unequal width" % (fname, key))
            if key in drawings:
                raise SystemExit("%s: %r drawn twice" % (fname, key))
            drawings[key] = pic


class Composer:
    """Builds the eleven-row pixel picture of any code of the repertoire."""

    def __init__(self, drawings):
        self.d = drawings
        self.cache = {}

    def has(self, code):
        try:
            self.picture(code)
            return True
        except KeyError:
            return False

    def picture(self, code):
        if code not in self.cache:
            self.cache[code] = self.make(code)
        return self.cache[code]

    def make(self, code):
        got = self.d.get(code)
        if isinstance(got, tuple):
            return self.picture(got[1])
        if got is not None:
            return [PAPER * len(got[0])] * ROOM + list(got)
        dec = unicodedata.decomposition(chr(code)).split()
        if not dec:
            raise KeyError(code)
        if dec[0].startswith("<"):
            parts = [int(x, 16) for x in dec[1:]]
            if len(parts) == 2 and all(p not in MARKS for p in parts):
                return beside(self.picture(parts[0]), self.picture(parts[1]))
            raise KeyError(code)
        parts = [int(x, 16) for x in dec]
        if len(parts) == 1:
            return self.picture(parts[0])
        base, mark = parts
        if mark not in MARKS:
            raise KeyError(code)
        return self.accented(base, MARKS[mark])

    def accented(self, base, accent):
        ch = chr(base)
        if accent == "cedilla" and ch in COMMA_CEDILLA:
            accent = "comma_above" if ch == "g" else "comma_below"
        if accent == "caron" and ch in APOSTROPHE_CARON:
            return apostrophe_beside(self.picture(base), self.picture(0x2019))
        inner = unicodedata.decomposition(ch).split()
        if accent == "acute" and inner and int(inner[-1], 16) == 0x308:
            # Dialytika with tonos is one mark of its own.
            base, accent = int(inner[0], 16), "dialytika_tonos"
        if accent not in BELOW and base in map(ord, DOTLESS):
            base = DOTLESS[chr(base)]
        pic = self.picture(base)
        mark = self.d[accent]
        if 0x391 <= base <= 0x3A9 and accent == "acute":
            return tonos_left(pic, mark)
        if accent not in BELOW:
            return place_above(pic, mark, self.d.get(accent + "_cap"),
                               inset=self.d.get(accent + "_inset"),
                               even=self.d.get(accent + "_even"))
        return place_below(pic, mark, right=accent == "ogonek",
                           clear=accent == "comma_below")


def ink_box(pic):
    rows = [r for r, row in enumerate(pic) if row.strip(PAPER)]
    cols = [c for c in range(len(pic[0])) if any(row[c] != PAPER for row in pic)]
    return rows[0], rows[-1], cols[0], cols[-1]


def stamp(pic, mark, top, left, ink=INK):
    """Copies the ink of mark onto pic at (top, left), widening pic as needed."""
    pic = [list(r) for r in pic]
    if left < 0:
        pic = [[PAPER] * -left + r for r in pic]
        left = 0
    need = left + len(mark[0]) - len(pic[0])
    if need > 0:
        pic = [r + [PAPER] * need for r in pic]
    for dr, mrow in enumerate(mark):
        for dc, m in enumerate(mrow):
            if m == INK:
                pic[top + dr][left + dc] = ink
    return ["".join(r) for r in pic]


def place_below(pic, mark, right, clear=False):
    """Cedilla, ogonek and comma touch the foot of the letter, as a stroke
    of their own, so the styles keep the foot's shape; a comma kept clear
    does not lean on the foot of a leg."""
    _, bottom, left, rightcol = ink_box(pic)
    w = len(mark[0])
    row = bottom + 1
    if row + len(mark) > ROWS:
        raise SystemExit("accent below does not fit")
    col = rightcol - w + 1 if right else (left + rightcol) // 2 - (w - 1) // 2
    if clear:
        while col > left - (w - 1) and leans_on(pic, mark, row, col):
            col -= 1
    return stamp(pic, mark, row, col, MARK_INK)


def leans_on(pic, mark, row, col):
    """The top of a mark below would touch the letter only at the corner
    of the foot above and to its right: the foot of a leg, which the mark
    would seem to bend back from.  Moved left, it stands clear under the
    middle of the letter."""
    c = col + mark[0].index(INK)
    return at(pic, row - 1, c + 1) and not at(pic, row - 1, c)


def place_above(pic, mark, cap, inset=None, even=None):
    """An accent keeps a row of paper above the letter.  Over a capital or an ascender the room is two rows: there the
    accent's capital form is used where it has one, and the accent touches
    the letter when the row of paper does not fit.  A capital ring is an
    arch that the letter's top closes; where the top leaves the arch open,
    the inset form closes itself, its foot dropped into the letter's top
    row."""
    top, _, left, rightcol = ink_box(pic)
    mark, cap = inked_rows(mark), cap and inked_rows(cap)
    width = rightcol - left + 1
    if even is not None and width % 2 != len(mark[0]) % 2 and len(even[0]) <= width:
        # A letter of the other parity takes the mark's form of that width,
        # so the mark stands centred over it; a narrower letter keeps the
        # mark as drawn.
        mark = inked_rows(even)
    gap = 1
    if top - gap - len(mark) < 0 and cap is not None:
        mark = cap
        col = (left + rightcol + 1) // 2 - len(mark[0]) // 2
        if inset is not None and not closes(pic, mark, top, col):
            col = (left + rightcol + 1) // 2 - len(inset[0]) // 2
            return stamp(pic, inset, top - len(inset) + 1, col, MARK_INK)
    row, ink = top - gap - len(mark), INK
    w = len(mark[0])
    col = (left + rightcol + 1) // 2 - w // 2
    if row < 0:
        row, ink = top - len(mark), MARK_INK
        stem = [c for c, ch in enumerate(pic[top]) if ch != PAPER]
        if len(stem) <= 2 and stem[-1] - stem[0] == len(stem) - 1:
            # On an ascender the accent stands right of the stem's top, so
            # the stem does not run on into it.
            foot = next(r for r in reversed(mark) if INK in r).index(INK)
            col = max(col, stem[-1] + 1 - foot)
    if row < 0:
        raise SystemExit("accent above does not fit")
    return stamp(pic, mark, row, col, ink)


def inked_rows(mark):
    """The rows of a drawing from its first row with ink to its last: the
    paper a drawing may carry under a one-row mark would otherwise be
    counted into the gap above the letter."""
    rows = [r for r, row in enumerate(mark) if INK in row]
    return mark[rows[0]:rows[-1] + 1]


def closes(pic, arch, top, col):
    """The letter's top row, under an arch standing on it, fills the gap
    between the arch's feet."""
    foot = arch[-1]
    return all(at(pic, top, col + c) for c in range(foot.index(INK), foot.rindex(INK) + 1)
               if foot[c] == PAPER)


def tonos_left(pic, mark):
    """Greek capitals carry the tonos before the letter, at the cap line."""
    top = ink_box(pic)[0]
    w = len(mark[0])
    wide = [PAPER * (w + 1) + r for r in pic]
    return stamp(wide, mark, top, 0)


def apostrophe_beside(pic, mark):
    """The apostrophe of a caron stands close by the ascender, but a
    column apart where its tail would otherwise run on into the letter
    (the top of the bowl of d, the crossbar of t)."""
    close = beside(pic, mark, gap=0)
    w = len(pic[0])
    touches = any(row[w - 1] != PAPER and row[w] != PAPER for row in close)
    return beside(pic, mark) if touches else close


def beside(a, b, gap=1):
    return [ra + PAPER * gap + rb for ra, rb in zip(a, b)]


# ---- styles: a pixel picture to text rows -------------------------------

def kind(pic, r, c):
    """The cell at (r, c): PAPER, INK or MARK_INK; paper outside the picture."""
    if 0 <= r < len(pic) and 0 <= c < len(pic[0]):
        return pic[r][c]
    return PAPER


def at(pic, r, c):
    return kind(pic, r, c) != PAPER


def joined(pic, r, c, r2, c2):
    """Two cells are ink of one stroke: both letter, or both accent."""
    return at(pic, r, c) and kind(pic, r, c) == kind(pic, r2, c2)


def style_banner(pic, space=False):
    """One '#' per pixel; a hardblank column keeps letters apart."""
    return ["".join("#" if ch != PAPER else " " for ch in row) + "$" for row in pic]


def style_block(pic, space=False):
    """Two '#' to a pixel, so that a pixel is as wide as it is tall in a
    terminal's cell: banner's letters in square pixels (pixel-bold is the
    one with heavy strokes)."""
    return ["".join("##" if ch != PAPER else "  " for ch in row) + "$" for row in pic]


def style_shadow(pic, space=False):
    """Two '#' to a pixel, and a shadow of "/" one pixel down and right.
    The shadow falls on the paper round the letter only: a counter, an
    aperture or the gap under an accent stays paper, so the letter's
    inside reads as it does in banner."""
    h, w = len(pic), len(pic[0])
    out = []
    for r in range(h + 1):
        row = ""
        for c in range(w + 1):
            if at(pic, r, c):
                row += "##"
            elif at(pic, r - 1, c - 1) and not inside(pic, r, c):
                row += "//"
            else:
                row += "  "
        out.append(row + "$")
    return out


def inside(pic, r, c):
    """Paper that has ink of the letter on both sides of it, left and
    right in its row or above and below in its column, or that lies in
    the blank row between an accent and its letter."""
    if not 0 <= r < len(pic):
        return False
    inked = [k for k in range(len(pic)) if pic[k].strip(PAPER)]
    if r not in inked and inked and inked[0] < r < inked[-1]:
        return True
    # Above and below count within the rows that hold r without a blank
    # row between: an accent over a letter does not close the letter.
    lo = hi = r
    while lo > 0 and lo - 1 in inked:
        lo -= 1
    while hi + 1 < len(pic) and hi + 1 in inked:
        hi += 1
    row = [k for k in range(len(pic[0])) if at(pic, r, k)]
    col = [k for k in range(lo, hi + 1) if at(pic, k, c)] if 0 <= c < len(pic[0]) else []
    return bool((row and row[0] < c < row[-1]) or (col and col[0] < r < col[-1]))


# The half style's characters by (upper pixel, lower pixel): each keeps its
# ink at its own edge of the row, as the palette's half blocks do.
HALF = {(False, False): " ", (True, False): '"', (False, True): "_", (True, True): "#"}


def style_half(pic, space=False):
    """Two pixel rows to a row: '"' the upper pixel alone, '_' the lower
    alone, '#' both, shown as the half and full blocks where Unicode can be
    shown.  A row of paper on top makes the pairs end on the baseline, so
    capitals are four rows and descenders one; a hardblank column keeps
    letters apart."""
    rows = [PAPER * len(pic[0])] + list(pic)
    return ["".join(HALF[(a != PAPER, b != PAPER)] for a, b in zip(top, bottom)) + "$"
            for top, bottom in zip(rows[0::2], rows[1::2])]


def style_outline(pic, space=False):
    """The edges of the pixels: '|' between ink and paper side by side, '_'
    between ink and paper one above the other.  A row of output holds the
    sides of one pixel row and the foot of it, so one more row than pixels;
    a trailing hardblank column parts the letters in every layout, so no
    two letters share a wall."""
    h, w = len(pic), len(pic[0])
    out = []
    for j in range(h + 1):
        r = j - 1                      # the pixel row whose sides this row shows
        row = []
        for c in range(2 * w + 1):
            if c % 2:
                p = c // 2
                row.append("_" if kind(pic, r, p) != kind(pic, r + 1, p) else " ")
            else:
                p = c // 2
                if kind(pic, r, p - 1) != kind(pic, r, p):
                    row.append("|")
                else:
                    row.append(" ")
        out.append(row)
    smooth_diagonals(pic, out)
    for row in out:
        for c in range(2, 2 * w, 2):
            if row[c] == " " and row[c - 1] == "_" and row[c + 1] == "_":
                row[c] = "_"
    return ["".join(row) + "$" for row in out]


def corner_touch(pic, r, c, dc):
    """Pixel (r, c) and the one below it dc columns over touch only at a
    corner, and are ink of one stroke: an accent's slant does not run on
    into the letter's."""
    return (joined(pic, r, c, r + 1, c + dc)
            and not at(pic, r + 1, c) and not at(pic, r, c + dc))


def step(pic, r, c, dc):
    """Pixel (r, c) and the one below it dc columns over are a step of a
    slanted stroke at least three pixels long."""
    return corner_touch(pic, r, c, dc) and (corner_touch(pic, r - 1, c - dc, dc)
                                            or corner_touch(pic, r + 1, c + dc, dc))


def smooth_diagonals(pic, out):
    """Pixels of a slanted stroke touch only at their corners: there the
    walls become '/' or '\\' and the steps of '_' between them go, so the
    stroke reads as a slant instead of a stair.  A single step, the rounded
    corner of an O, keeps its stair."""
    for r in range(len(pic) - 1):
        for c in range(len(pic[0])):
            if not at(pic, r, c):
                continue
            if step(pic, r, c, -1):
                out[r + 1][2 * c] = out[r + 2][2 * c] = "/"
                out[r + 1][2 * c - 1] = out[r + 1][2 * c + 1] = " "
            if step(pic, r, c, 1):
                out[r + 1][2 * c + 2] = out[r + 2][2 * c + 2] = "\\"
                out[r + 1][2 * c + 1] = out[r + 1][2 * c + 3] = " "


def style_big(pic, space=False):
    """Two columns to a pixel, '#' inside a stroke; where a stroke ends
    open, its corner is rounded off with '.' on top and "'" below, and a
    pixel of a slant leans as the slant goes, so a letter reads as one
    rounded stroke of two widths.  In Unicode the corners are half blocks
    and the slants diagonals."""
    out = []
    for r, prow in enumerate(pic):
        row = []
        for c, ch in enumerate(prow):
            if ch == PAPER:
                row.append("  ")
                continue
            up, down = joined(pic, r, c, r - 1, c), joined(pic, r, c, r + 1, c)
            lt, rt = joined(pic, r, c, r, c - 1), joined(pic, r, c, r, c + 1)
            if not (up or down or lt or rt):
                row.append(ROUND_DIAGONALS.get(diagonal(pic, r, c), "##"))
                continue
            row.append(round_corner(lt, up, down) + round_corner(rt, up, down))
        out.append("".join(row) + "$")
    return out


def round_corner(side, up, down):
    """One half of a pixel of big: '.' where the stroke ends upward on that
    side, "'" where it ends downward, '#' inside the stroke."""
    if side:
        return "#"
    if not up:
        return "."
    if not down:
        return "'"
    return "#"


# Big's lone pixels on a diagonal, by the digital font's reading of the
# diagonal: each leans the way the stroke goes on.  A crossing, the end of
# an arc and a dot are square.
ROUND_DIAGONALS = {"/": "//", "\\": "\\\\", "v": "\\/", "^": "/\\"}


def style_slant(pic, space=False):
    """Banner letters sheared to the right, one column every two rows.

    Every row ends its pixels with a hardblank, so under kerning the letters
    keep one column apart along the slant."""
    h, w = len(pic), len(pic[0])
    lean = h // 2
    out = []
    for r, prow in enumerate(pic):
        # Rows go right in pairs from the foot up; the pairs end on the
        # cap line, so a capital's top bar moves with the row under it.
        shift = (h - r) // 2
        cells = "".join("#" if ch != PAPER else " " for ch in prow)
        if space:
            cells = "$" * w
        out.append(" " * shift + cells + "$" + " " * (lean - shift))
    return out


def style_digital(pic, space=False):
    """Strokes as the segments of a display: '|' down, '_' across.

    A '_' lies at the foot of its cell, so a bar meets the '|' of the row
    below it; a bottom corner left open by a rounded letter is closed with
    a '|' so the bar meets the side above it too."""
    out = []
    for r, prow in enumerate(pic):
        row = ""
        for c, ch in enumerate(prow):
            up, down = joined(pic, r, c, r - 1, c), joined(pic, r, c, r + 1, c)
            across = joined(pic, r, c, r, c - 1) or joined(pic, r, c, r, c + 1)
            if ch == PAPER:
                row += "|" if bottom_corner(pic, r, c) else " "
            elif up:
                row += "|"
            elif across:
                row += "_"
            elif down:
                row += "|"
            else:
                row += SEGMENT_ARCS.get(diagonal(pic, r, c), diagonal(pic, r, c))
        out.append(row + "$")
    return out


# The lone pixel at the end of an arc (of c, e, s, ε) is a side segment on
# a display: a bar's end meets it above and below.
SEGMENT_ARCS = {"(": "|", ")": "|"}


def bottom_corner(pic, r, c):
    """Paper where a side coming down meets a bar running off sideways.
    Side and bar are the letter's own: an accent standing on its top is
    no side, nor the point of a ring or a comma beside its foot a bar, and
    a mark under the bar leaves it the letter's bar."""
    if not (kind(pic, r - 1, c) == INK and joined(pic, r - 1, c, r - 2, c)):
        return False
    return any(kind(pic, r, n) == INK and kind(pic, r - 1, n) != INK
               and kind(pic, r + 1, n) != INK for n in (c - 1, c + 1))


# A lone pixel between diagonal neighbours, by the corners that hold ink:
# (upper left, upper right, lower left, lower right).
DIAGONALS = {
    (0, 1, 1, 0): "/", (0, 1, 0, 0): "/", (0, 0, 1, 0): "/",
    (1, 0, 0, 1): "\\", (1, 0, 0, 0): "\\", (0, 0, 0, 1): "\\",
    (1, 1, 0, 0): "v", (0, 0, 1, 1): "^",
    (0, 1, 0, 1): "(", (1, 0, 1, 0): ")",
    (0, 0, 0, 0): ".",
}


def diagonal(pic, r, c):
    key = (joined(pic, r, c, r - 1, c - 1), joined(pic, r, c, r - 1, c + 1),
           joined(pic, r, c, r + 1, c - 1), joined(pic, r, c, r + 1, c + 1))
    return DIAGONALS.get(tuple(map(int, key)), "X")


def doubled(pic):
    """The picture at twice the columns: each pixel two half pixels wide,
    which leaves room for what a style adds at half a pixel's width."""
    return ["".join(ch * 2 for ch in row) for row in pic]


def style_bold(pic, space=False):
    """Heavy strokes: the pixels halved across and every stroke grown by
    half a pixel to the right, so stems are three columns and bars a row,
    with a column of paper left in the narrowest counter (m, ш); '#' to a
    half pixel, a hardblank column after the letter."""
    halves = doubled(pic)
    out = []
    for row in halves:
        cells = "".join("#" if ch != PAPER or (c > 0 and row[c - 1] != PAPER) else " "
                        for c, ch in enumerate(row + PAPER))
        out.append(cells + "$")
    return out


def style_serif(pic, space=False):
    """Roman letters with feet: stems two columns of '#', bars a hairline
    of '=', and where a stem ends free (the foot of n, the top of r) a
    foot of '=' half a pixel out on either side that has room for it.  A
    half pixel of margin on each side holds the feet, a hardblank column
    parts the letters."""
    h, w = len(pic), len(pic[0])
    grid = [[" "] * (2 * w + 2) for _ in range(h)]
    for r in range(h):
        for c in range(w):
            if pic[r][c] != PAPER:
                stem = (joined(pic, r, c, r - 1, c) or joined(pic, r, c, r + 1, c)
                        or not (joined(pic, r, c, r, c - 1) or joined(pic, r, c, r, c + 1)))
                grid[r][2 * c + 1] = grid[r][2 * c + 2] = "#" if stem else "="
    for r in range(h):
        for c in range(w):
            if free_end(pic, r, c):
                for foot, beyond in ((2 * c, 2 * c - 1), (2 * c + 3, 2 * c + 4)):
                    if grid[r][foot] == " " and (not 0 <= beyond < len(grid[r])
                                                 or grid[r][beyond] == " "):
                        grid[r][foot] = "="
    return ["".join(row) + "$" for row in grid]


def free_end(pic, r, c):
    """Pixel (r, c) ends a straight stem two pixels long or more, with
    nothing beside it and nothing going on past it: no neighbour in its
    row, none on the diagonals beyond the end.  An accent touching the end
    is no neighbour."""
    up, down = joined(pic, r, c, r - 1, c), joined(pic, r, c, r + 1, c)
    if up == down or joined(pic, r, c, r, c - 1) or joined(pic, r, c, r, c + 1):
        return False
    d = 1 if up else -1
    return (not joined(pic, r, c, r + d, c - 1) and not joined(pic, r, c, r + d, c + 1)
            and joined(pic, r - d, c, r - 2 * d, c))


def style_3d(pic, space=False):
    """Letters with depth: the face in '#', two columns to a pixel, and
    its sides, half a pixel deep, running back up and to the right in ':'
    wherever they are not hidden behind the face; a row is added on top for
    the depth of the highest pixel, a hardblank column parts the letters."""
    h, w = len(pic), len(pic[0])
    out = [[" "] * (2 * w + 1) for _ in range(h + 1)]
    face = {(r + 1, x) for r in range(h) for c in range(w) if pic[r][c] != PAPER
            for x in (2 * c, 2 * c + 1)}
    for r, x in face:
        out[r][x] = "#"
    for r, x in face:
        for dr, dx in DEPTH:
            if (r + dr, x + dx) not in face:
                out[r + dr][x + dx] = ":"
    return ["".join(row) + "$" for row in out]


# Where the sides of a cell of the face show: the cell up and right (the
# top side of a bar, the corner) and the one to the right (the side of a
# stem).
DEPTH = ((-1, 1), (0, 1))


def condensed(drawings):
    """The drawings narrowed for the condensed font: a letter five pixels
    wide or more loses one of two like columns side by side, the one
    nearest its middle, so O, H and the like come to four pixels and keep
    their strokes; letters with no such column (M, W, m, ж) keep their
    width, as condensed type keeps them wide.  Accents and the replacement
    mark are left as drawn."""
    out = {}
    for key, pic in drawings.items():
        if isinstance(key, int) and not isinstance(pic, tuple) and key != 0xFFFD:
            pic = narrowed(pic)
        out[key] = pic
    return out


def narrowed(pic):
    w = len(pic[0])
    if w < 5:
        return pic
    cols = ["".join(row[c] for row in pic) for c in range(w)]
    twins = [c for c in range(1, w) if cols[c] == cols[c - 1]]
    if not twins:
        return pic
    c = min(twins, key=lambda k: abs(2 * k - w))
    return [row[:c] + row[c + 1:] for row in pic]


# The palettes, by the characters each style fills with: the full block for
# '#', and the light shade for the shadow, which reads as a shadow beside
# the solid letter.  The half style's three characters are the upper half,
# the lower half and the full block.  Written as U+ codes, so the font files
# stay ASCII.
SOLID = "palette: #=U+2588"
SOLID_SHADOW = "palette: #=U+2588 /=U+2591"
SOLID_ROUND = "palette: #=U+2588 .=U+2584 '=U+2580 /=U+2571 \\=U+2572"
SOLID_SERIF = "palette: #=U+2588 ==U+2501"
SOLID_3D = "palette: #=U+2588 :=U+2592"
SOLID_HALF = 'palette: "=U+2580 _=U+2584 #=U+2588'

# name, style, layout (smush, smush2), description, palette (None: the font
# is shown as drawn everywhere).  The filled styles are full width with the
# hardblank rule: smushing, when asked for, then keeps the hardblank column
# between letters instead of letting them run together.
FONTS = [
    ("banner", style_banner, (-1, 32),
     "pixel letters, one '#' to a pixel",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID),
    ("block", style_block, (-1, 32),
     "pixel letters with square pixels, two '#' to a pixel, solid blocks in Unicode",
     "Meant for full width; kerning and smushing look the same.",
     SOLID),
    ("shadow", style_shadow, (-1, 32),
     "solid letters casting a shadow of '/' down and to the right",
     "Meant for full width; kerning and smushing look the same.",
     SOLID_SHADOW),
    ("pixel-half", style_half, (-1, 32),
     "half-height pixel letters, two pixel rows to a row, solid blocks in Unicode",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID_HALF),
    ("outline", style_outline, (0, 96),
     "hollow pixel letters walled with '|', '_', '/' and '\\'",
     "Meant for kerning: a hardblank column keeps every letter's walls its own; smushing does the same.",
     None),
    ("big", style_big, (-1, 32),
     "big rounded letters, two columns to a pixel, strokes of '#' with corners rounded by '.' and \"'\"",
     "Meant for full width; kerning and smushing look the same.",
     SOLID_ROUND),
    ("digital", style_digital, (-1, 32),
     "segment display letters, strokes as bars of '|' and '_'",
     "Meant for full width; kerning and smushing look the same.",
     None),
    ("pixel-bold", style_bold, (-1, 32),
     "bold pixel letters: heavy stems three columns of '#', a column of paper kept in every counter",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID),
    ("pixel-serif", style_serif, (-1, 32),
     "roman pixel letters with feet: stems of '#', hairline bars and feet of '='",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID_SERIF),
    ("pixel-3d", style_3d, (-1, 32),
     "extruded pixel letters: a face of '#' whose sides of ':' run back up and to the right",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID_3D),
    ("pixel-condensed", style_banner, (-1, 32),
     "condensed pixel letters for long words: one '#' to a pixel, round and straight letters four pixels wide",
     "Meant for full width; kerning and smushing look the same, the hardblank keeps a column between letters.",
     SOLID),
    ("slant", style_slant, (0, 96),
     "italic pixel letters, the banner grid sheared right",
     "Meant for kerning, which sets the letters one column apart along the slant; smushing does the same.",
     SOLID),
]

# The fonts whose drawings are changed before the letters are composed.
DRAWINGS = {"pixel-condensed": condensed}

COVERAGE_TEXT = ("Covers printable ASCII, U+00A0-U+017F (Latin-1, Latin Extended-A), "
                 "Romanian S and T with comma below, Greek U+0386-U+03CE and the Greek question "
                 "mark, Cyrillic U+0400-U+045F and Ukrainian ghe with upturn, the Ukrainian "
                 "apostrophe, curly and low quotes, single guillemets, hyphens and dashes, "
                 "ellipsis, bullet, the euro, hryvnia and ruble signs and the numero sign; "
                 "any other code shows a boxed question mark.")
ROWS_TEXT = ("%d rows: two above the caps for accents, seven from the cap line "
             "to the baseline (lower case five), two for descenders%s.")
HALF_ROWS_TEXT = ("6 rows of two pixel rows: one and a half above the caps for accents, "
                  "four from the cap line to the baseline (lower case two and a half), "
                  "one for descenders.")


def glyph_rows(style, pic, code=None):
    """The text rows of one glyph.  Styles are told when the glyph is a
    space; only slant, whose rows are not all paper, needs to know."""
    space = code in (0x20, 0xA0)
    rows = style(pic, space)
    if space and style is not style_slant:
        # A space is hardblank all through, so kerning keeps its width.
        rows = [r.replace(" ", "$") for r in rows]
    width = len(rows[0])
    assert all(len(r) == width for r in rows)
    return rows


def script_of(code):
    """The script of a letter, or None for a code that is not a letter."""
    ch = chr(code)
    if not unicodedata.category(ch).startswith("L"):
        return None
    return unicodedata.name(ch, "?").split()[0]


def same_letters(glyphs):
    """Pairs of different letters of one script that the font draws alike.
    The capital and the small form of one letter may be drawn alike, and
    so may capital eth and D with stroke, which are one shape in type."""
    seen, pairs = {}, []
    for code, rows in glyphs:
        script = script_of(code)
        if script is None:
            continue
        key = (script, tuple(rows))
        if key in seen and not one_letter(seen[key], code):
            pairs.append((seen[key], code))
        seen.setdefault(key, code)
    return pairs


def one_letter(a, b):
    """Codes a and b write one letter, or one shape: the same code, two
    cases of a letter, capital eth and D with stroke."""
    if {a, b} == {0xD0, 0x110}:
        return True
    return chr(a).lower() == chr(b).lower() or chr(a).upper() == chr(b).upper()


def glyph_set(name, style, comp):
    """The (code, rows) of every glyph the font carries, in file order:
    the required codes first, then the rest of the repertoire by code."""
    absent = [c for c in REQUIRED if not comp.has(c)]
    if absent:
        raise SystemExit("%s: no drawing for %s" % (name, absent))
    codes = REQUIRED + [c for c in sorted(set(COVERAGE) - set(REQUIRED))
                        if comp.has(c)]
    glyphs = [(c, glyph_rows(style, comp.picture(c), c)) for c in codes]
    alike = same_letters(glyphs)
    if alike:
        raise SystemExit("%s: letters drawn alike: %s" % (
            name, ", ".join("U+%04X U+%04X" % p for p in alike)))
    return glyphs


def geometry(style, height):
    """The font's baseline (rows from the top to the baseline) and the
    sentence of its comment on its rows."""
    if style is style_half:
        # The paper row on top and ROOM + 7 pixel rows to the baseline.
        return (1 + ROOM + 7) // 2, HALF_ROWS_TEXT
    if height == ROWS:
        return ROOM + 7, ROWS_TEXT % (height, "")
    # The shadow adds its row under the letters, the walls and the depth
    # theirs on top.
    added = {style_shadow: ("shadow", 0), style_outline: ("top walls", 1),
             style_3d: ("depth", 1)}[style]
    return ROOM + 7 + added[1], ROWS_TEXT % (height, ", and one more for the " + added[0])


def comment_block(name, what, how, rows, palette):
    lines = [name + ": " + what, rows, how, COVERAGE_TEXT,
             "Drawn for tvl and generated by fonts/src/pixel/generate.py."]
    if palette is not None:
        lines.append(palette)
    return lines + ["MIT License, the tvl project"]


def font_text(name, style, layout, what, how, palette, comp):
    """The whole .tvg file, and the repertoire codes the font lacks."""
    glyphs = glyph_set(name, style, comp)
    mark = glyph_rows(style, comp.picture(0xFFFD))
    height = len(mark)
    maxlen = max(len(r) for _, g in glyphs + [(0, mark)] for r in g) + 2
    baseline, rows = geometry(style, height)
    comments = comment_block(name, what, how, rows, palette)
    out = [fontgen.header_line("$", height, baseline, maxlen, layout[0], len(comments), layout[1])]
    out += comments
    required = set(REQUIRED)
    for code, rows in glyphs:
        if code not in required:
            out.append("0x%04X %s" % (code, unicodedata.name(chr(code), "")))
        out += fontgen.glyph_lines(rows)
    out.append("0 replacement mark")
    out += fontgen.glyph_lines(mark)
    have = {c for c, _ in glyphs}
    missing = [c for c in COVERAGE if c not in have and unicodedata.name(chr(c), "")]
    return "\n".join(out) + "\n", missing


def fonts(list_missing):
    """(name, text) of every font in FONTS; with list_missing, each font's
    lacking codes are printed as it is made."""
    for name, style, layout, what, how, palette in FONTS:
        comp = Composer(DRAWINGS.get(name, lambda d: d)(read_drawings(name)))
        text, missing = font_text(name, style, layout, what, how, palette, comp)
        if missing and list_missing:
            print(name, "lacks", " ".join("%04X" % c for c in missing))
        yield name, text


def main(argv):
    return fontgen.write_or_check(argv[0], fonts("--missing" in argv[1:]), "--check" in argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
