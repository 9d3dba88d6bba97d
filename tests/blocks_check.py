#!/usr/bin/env python3
"""blocks_check.py: banners in block elements as headless Chromium draws
them, from HTML and from SVG.

  blocks_check.py TOOL FONTDIR [SHOTDIR]

TOOL renders the ASCII banner (--charset=ascii), which says where the ink
is, and the same banner as HTML and as SVG, which show it with the font's
palette. Each screenshot is decoded here and checked pixel by pixel:

- SVG: every character cell of the banner, 9 by 18 pixels, is exactly the
  page colour where the ASCII cell is blank and exactly the ink where it is
  inked (the upper or lower 9 pixels alone for a half block): the rectangles
  cover each inked cell exactly, with no seam and no spill.
- HTML: where two inked cells lie one above the other, the pixels from the
  middle of the upper one down to the middle of the lower one are all ink,
  so the rows of a block banner join without a gap.

The screenshots are left in SHOTDIR when it is given, to be looked at.
Exits 77 (skipped) without chromium.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PAGE, INK = (0x1E, 0x1E, 0x1E), (0xE6, 0xE6, 0xE6)
CELL_WIDTH, CELL_HEIGHT, PADDING = 9, 18, 9
HTML_ORIGIN = 16 + 9          # the body's margin and the <pre>'s padding
BANNERS = [("banner", "HI ok"), ("pixel-half", "HI ok, Qg")]

failures = 0


def fail(what, detail):
    global failures
    failures += 1
    print(f"FAIL {what}: {detail}")


def readpng(path):
    """The rows of an 8-bit RGB or RGBA PNG as lists of (r, g, b)."""
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit(f"{path}: a PNG of depth {depth}, colour type {colour}")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prior = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prior[i], prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prior = line
    return rows


def banner(tool, fontdir, font, text):
    env = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}
    env["LC_ALL"] = "C"
    out = subprocess.run([tool, "-d", fontdir, "-f", font, "-w", "200", "--charset=ascii", text],
                         env=env, capture_output=True, check=True)
    return out.stdout.decode("latin-1")


def formatted(tool, fontdir, font, fmt, text):
    env = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}
    env["LC_ALL"] = "C"
    out = subprocess.run([tool, "-d", fontdir, "-f", font, "-w", "200", "--" + fmt, text],
                         env=env, capture_output=True, check=True)
    return out.stdout


def screenshot(chromium, page, png, width, height):
    subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                    "--hide-scrollbars", "--force-device-scale-factor=1",
                    f"--screenshot={png}", f"--window-size={width},{height}",
                    "file://" + page], capture_output=True, check=True, timeout=120)
    return readpng(png)


# Which halves of a cell an ASCII character of the fonts checked inks:
# (upper, lower).
HALVES = {" ": (False, False), "#": (True, True), '"': (True, False), "_": (False, True)}


def check_svg(what, rows, image):
    for r, row in enumerate(rows):
        for k, ch in enumerate(row):
            upper, lower = HALVES[ch]
            x0, y0 = PADDING + k * CELL_WIDTH, PADDING + r * CELL_HEIGHT
            for dy in range(CELL_HEIGHT):
                want = INK if (upper if dy < CELL_HEIGHT // 2 else lower) else PAGE
                for dx in range(CELL_WIDTH):
                    got = image[y0 + dy][x0 + dx]
                    if got != want:
                        fail(what, f"cell {r},{k} ({ch!r}) pixel {dx},{dy} is {got}, not {want}")
                        return


def inkish(pixel):
    return pixel[0] > (PAGE[0] + INK[0]) // 2


def check_html(what, rows, image):
    """Rows of cells one above the other join: the advance of a character is
    the font's, so columns are found from the ink's extent."""
    inked = [(r, k) for r, row in enumerate(rows) for k, ch in enumerate(row) if ch == "#"]
    kmin, kmax = min(k for _, k in inked), max(k for _, k in inked)
    xs = [x for y in range(len(image)) for x in range(len(image[0])) if inkish(image[y][x])]
    if not xs:
        fail(what, "no ink in the screenshot")
        return
    advance = (max(xs) + 1 - min(xs)) / (kmax + 1 - kmin)
    origin = min(xs) - kmin * advance
    joins = 0
    for r, k in inked:
        if r + 1 < len(rows) and k < len(rows[r + 1]) and rows[r + 1][k] == "#":
            x = int(origin + (k + 0.5) * advance)
            top = HTML_ORIGIN + r * CELL_HEIGHT + CELL_HEIGHT // 2
            gap = [y for y in range(top, top + CELL_HEIGHT + 1) if not inkish(image[y][x])]
            joins += 1
            if gap:
                fail(what, f"cells {r},{k} and {r + 1},{k} part at y {gap[0]} (x {x})")
                return
    if joins == 0:
        fail(what, "the banner has no cells one above the other")


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    tool, fontdir = argv[1:3]
    chromium = shutil.which("chromium")
    if chromium is None:
        print("skipped: needs chromium")
        return 77
    with tempfile.TemporaryDirectory() as tmp:
        shots = argv[3] if len(argv) == 4 else tmp
        for font, text in BANNERS:
            ascii_rows = banner(tool, fontdir, font, text)
            rows = ascii_rows.rstrip("\n").split("\n")
            width = max(map(len, rows))
            rows = [r.ljust(width) for r in rows]
            for fmt in ("svg", "html"):
                page = os.path.join(tmp, f"{font}.{fmt}")
                with open(page, "wb") as f:
                    f.write(formatted(tool, fontdir, font, fmt, text))
                png = os.path.join(shots, f"{font}-{fmt}.png")
                image = screenshot(chromium, page, png, width * 12 + 80, len(rows) * 18 + 80)
                what = f"{font} {fmt}"
                if fmt == "svg":
                    check_svg(what, rows, image)
                else:
                    check_html(what, rows, image)
    print(f"{failures} failed" if failures else "all screenshots as drawn")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
