#!/usr/bin/env python3
"""Writes fonts/README.md, the specimen of every font in fonts/: its style
(the first line of its comment block), its height, how far it covers the
scripts we care about, its palette, and its own name rendered in it by the
built tool, and shown with its palette where it has one.

  specimen.py --tvl PATH            rewrite fonts/README.md
  specimen.py --tvl PATH --check    exit 1 when fonts/README.md is out of date

A font may be stored plain or as the first member of a zip archive; both are
read here and by the tool. Python 3 standard library only.
"""

import io
import os
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FONTDIR = os.path.normpath(os.path.join(HERE, ".."))
README = os.path.join(FONTDIR, "README.md")

# The ranges the coverage column reports, by name; codes Unicode leaves
# unassigned in them are not counted.
BLOCKS = [
    ("ASCII", [c for c in range(0x20, 0x7F)]),
    ("Latin-1 signs", [c for c in range(0xA0, 0xC0)]),
    ("Latin-1 letters", [c for c in range(0xC0, 0x100)]),
    ("Latin Extended-A", [c for c in range(0x100, 0x180)]),
    ("Greek", [c for c in range(0x386, 0x3CF) if c not in (0x38B, 0x38D, 0x3A2)]),
    ("Cyrillic", [c for c in range(0x400, 0x460)]),
    ("‘ ’ “ ” – — … € •",
     [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x20AC]),
    ("Hebrew", [c for c in range(0x5D0, 0x5EB)]),
    ("Armenian", [c for c in range(0x531, 0x557)] + [c for c in range(0x561, 0x587)]),
    ("Georgian", [c for c in range(0x10D0, 0x10F1)]),
    ("box drawing", [c for c in range(0x2500, 0x2580)]),
    ("arrows", [c for c in range(0x2190, 0x2200)]),
]

DEUTSCH = [196, 214, 220, 228, 246, 252, 223]


def fontbytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if zipfile.is_zipfile(io.BytesIO(data)):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            return z.read(z.namelist()[0])
    return data


def lines_of(data):
    """Lines as the font reader sees them: LF, CR LF and a lone CR end one."""
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")


def parse_code(text):
    """The leading integer of a code line, read as C reads "%li"; None when
    the line does not begin with one."""
    s = text.strip()
    sign = 1
    if s[:1] in (b"+", b"-"):
        sign = -1 if s[:1] == b"-" else 1
        s = s[1:]
    if s[:2].lower() == b"0x":
        digits, base = s[2:], 16
        allowed = b"0123456789abcdefABCDEF"
    elif s[:1] == b"0":
        digits, base = s, 8
        allowed = b"01234567"
    else:
        digits, base = s, 10
        allowed = b"0123456789"
    n = 0
    while n < len(digits) and digits[n] in allowed:
        n += 1
    if n == 0:
        return None
    return sign * int(digits[:n], base)


def readpalette(comments):
    """The font's palette as {ASCII character: what it is shown as}, read
    from the comment line that starts with "palette:" (the pairs X=U, U the
    character or U+ and its code; format/palette.h has the whole syntax,
    and the loader's checks); {} without one."""
    palette = {}
    for line in comments:
        if line.startswith(b"palette:"):
            for pair in line[8:].decode("utf-8").split():
                shown = pair[2:]
                palette[pair[0]] = chr(int(shown[2:], 16)) if shown.startswith("U+") else shown
    return palette


def readfont(path):
    """Style, height, palette and the set of codes a font defines."""
    lines = lines_of(fontbytes(path))
    fields = lines[0][5:].split()
    height = max(int(fields[1]), 1)
    comments = int(fields[5])
    palette = readpalette(lines[1:1 + comments])
    style = lines[1].decode("utf-8", "replace").strip() if comments > 0 else ""
    codes = set(range(32, 127)) | set(DEUTSCH)
    at = 1 + comments + height * (95 + len(DEUTSCH))
    while at < len(lines):
        code = parse_code(lines[at])
        if code is None:
            break
        codes.add(code)
        at += 1 + height
    return style, height, palette, codes


def coverage(codes):
    parts = []
    # Both halves of Latin-1 make one entry.
    blocks = BLOCKS
    if all(c in codes for c in range(0xA0, 0x100)):
        blocks = [b for b in BLOCKS if not b[0].startswith("Latin-1")]
        blocks.insert(1, ("Latin-1", list(range(0xA0, 0x100))))
    for name, block in blocks:
        have = sum(1 for c in block if c in codes)
        if have == len(block):
            parts.append(name)
        elif have:
            parts.append("%s (%d of %d)" % (name, have, len(block)))
    if 0 in codes:
        parts.append("replacement mark")
    return ", ".join(parts)


def sample(tvl, path, name):
    # The sanitizers' settings pass through, so a sanitizer build can run it.
    env = {k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")}
    env["LC_ALL"] = "C"
    result = subprocess.run([tvl, "-w", "200", "-f", path[:-4], name],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=env, check=False)
    if result.returncode != 0:
        raise SystemExit("%s: %s failed: %s" % (name, tvl, result.stderr.decode()))
    rows = result.stdout.decode("latin-1").split("\n")
    return "\n".join(r.rstrip() for r in rows).strip("\n")


def specimen(tvl):
    names = sorted(n[:-4] for n in os.listdir(FONTDIR) if n.endswith(".tvg"))
    out = ["# The fonts of tvl", "",
           "Generated by fonts/src/specimen.py from the fonts in this directory;"
           " do not edit by hand.",
           "Each font names its licence in its comment block.", "",
           "| Font | Style | Height | Coverage | Palette |", "|---|---|---|---|---|"]
    palettes = {}
    for name in names:
        style, height, palette, codes = readfont(os.path.join(FONTDIR, name + ".tvg"))
        palettes[name] = palette
        shown = " ".join("%s=%s" % ("`` ` ``" if k == "`" else "`%s`" % k.replace("|", "\\|"), v)
                         for k, v in palette.items())
        out.append("| %s | %s | %d | %s | %s |" % (name, style.replace("|", "\\|"), height,
                                                 coverage(codes), shown))
    for name in names:
        path = os.path.join(FONTDIR, name + ".tvg")
        text = sample(tvl, path, name)
        out += ["", "## " + name, "", "```", text, "```"]
        if palettes[name]:
            table = str.maketrans(palettes[name])
            out += ["", "With its palette, where Unicode is shown:", "", "```",
                    text.translate(table), "```"]
    return "\n".join(out) + "\n"


def main(argv):
    args = argv[1:]
    check = "--check" in args
    if check:
        args.remove("--check")
    if len(args) != 2 or args[0] != "--tvl":
        sys.stderr.write("usage: specimen.py --tvl PATH [--check]\n")
        return 2
    text = specimen(args[1])
    if check:
        try:
            with open(README, encoding="utf-8") as f:
                current = f.read()
        except OSError:
            current = None
        if current != text:
            print("fonts/README.md is out of date; run %s --tvl PATH" % argv[0])
            return 1
        return 0
    with open(README, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
