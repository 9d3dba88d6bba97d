#!/usr/bin/env python3
"""format_check.py: tvl's HTML and SVG read back by real parsers.

  format_check.py markup  TOOL FONTDIR   html.parser and xml.etree
  format_check.py browser TOOL FONTDIR   headless Chromium and rsvg-convert

Each banner is rendered plain and in every markup format; the text the
parser (or the browser) finds must be the plain banner, character for
character. The browser check exits 77 (skipped) when chromium or
rsvg-convert is not installed.
"""
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"
CELL_WIDTH, CELL_HEIGHT, PADDING = 9, 18, 9
VOID = {"meta", "br", "img", "link", "hr", "input"}

BANNERS = [  # font, words
    ("small", ["Hi <b> & you"]),
    ("standard", ["a<&>\"'z"]),
    ("small", ["-w", "20", "Wrap me", "twice"]),
    ("small", ["", "Hi"]),  # a first banner line of empty rows
]
COLOURS = [[], ["--colors=rainbow"], ["--colors=red,#00ff00,blue", "--gradient=vertical"],
           ["--colors=fire", "--background=light"]]

failures = 0


def fail(what, detail):
    global failures
    failures += 1
    print(f"FAIL {what}: {detail}")


def run(tool, fontdir, args):
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "COLORTERM")}
    env["LC_ALL"] = "C"
    out = subprocess.run([tool, "-d", fontdir] + args, env=env, capture_output=True, check=True)
    return out.stdout.decode("utf-8")


class PreText(html.parser.HTMLParser):
    """The text inside <pre>, the open-tag stack kept to see nesting."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.pre, self.inpre, self.doctype, self.errors = [], "", False, None, []
        self.tags = []

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag in VOID:
            return
        self.stack.append(tag)
        if tag == "pre":
            self.inpre = True
        if tag == "span" and not (len(attrs) == 1 and attrs[0][0] == "style"
                                  and attrs[0][1].startswith("color:#")):
            self.errors.append(f"span attributes {attrs}")

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes {self.stack[-1:] or 'nothing'}")
            return
        self.stack.pop()
        if tag == "pre":
            self.inpre = False

    def handle_data(self, data):
        if self.inpre:
            if self.stack[-1] == "span" and (" " in data or "\n" in data):
                self.errors.append(f"a space inside a coloured span: {data!r}")
            self.pre += data


def pretext(document, what):
    p = PreText()
    p.feed(document)
    p.close()
    for e in p.errors:
        fail(what, e)
    if p.stack:
        fail(what, f"unclosed {p.stack}")
    return p


def check_html(plain, document, what, fragment):
    p = pretext(document, what)
    if fragment:
        if p.tags[0] != "pre" or p.doctype is not None:
            fail(what, "a fragment is one <pre> element")
    else:
        if p.doctype is None or p.doctype.lower() != "doctype html":
            fail(what, f"doctype {p.doctype!r}")
        for tag in ("html", "head", "meta", "title", "body", "pre"):
            if tag not in p.tags:
                fail(what, f"no <{tag}>")
    # HTML drops the newline right after <pre>; the writer puts one there.
    if not p.pre.startswith("\n") or p.pre[1:] != plain:
        fail(what, f"text {p.pre!r} is not the plain banner {plain!r}")


def check_svg(plain, document, what):
    try:
        root = ET.fromstring(document.encode("utf-8"))
    except ET.ParseError as e:
        fail(what, f"not well-formed: {e}")
        return
    rows = plain.split("\n")[:-1]
    columns = max((len(r) for r in rows), default=0)
    if root.tag != SVG + "svg" or root.get("version") != "1.1":
        fail(what, f"root {root.tag} version {root.get('version')}")
    want = (str(columns * CELL_WIDTH + 2 * PADDING), str(len(rows) * CELL_HEIGHT + 2 * PADDING))
    if (root.get("width"), root.get("height")) != want:
        fail(what, f"size {root.get('width')}x{root.get('height')}, expected {want}")
    texts = list(root.iter(SVG + "text"))
    if [t.get(XML_SPACE) for t in texts] != ["preserve"] * len(texts):
        fail(what, "a <text> without xml:space=\"preserve\"")
    got = ["".join(t.itertext()) for t in texts]
    if got != rows:
        fail(what, f"rows {got!r} are not {rows!r}")
    for t in root.iter(SVG + "tspan"):
        if t.text is None or " " in t.text or not (t.get("fill") or "").startswith("#"):
            fail(what, f"tspan {t.text!r} fill {t.get('fill')}")


def markup(tool, fontdir):
    for font, words in BANNERS:
        plain = run(tool, fontdir, ["-f", font] + words)
        for colours in COLOURS:
            what = f"{font} {words} {colours}"
            # The options go first: the message starts at the first word.
            base = colours + ["-f", font] + words
            check_html(plain, run(tool, fontdir, ["--html"] + base), what + " html", False)
            check_html(plain, run(tool, fontdir, ["--html-fragment"] + base),
                       what + " fragment", True)
            check_svg(plain, run(tool, fontdir, ["--svg"] + base), what + " svg")


def pngsize(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def browser(tool, fontdir):
    chromium, rsvg = shutil.which("chromium"), shutil.which("rsvg-convert")
    if chromium is None or rsvg is None:
        print("skipped: needs chromium and rsvg-convert")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        def dumpdom(path):
            out = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                                  "--user-data-dir=" + os.path.join(tmp, "profile"),
                                  "--dump-dom", "file://" + path],
                                 capture_output=True, timeout=120)
            return out.stdout.decode("utf-8")

        # A first row that is empty: the browser must keep it.
        font, words = "small", ["", "Hi <b> & you"]
        plain = run(tool, fontdir, ["-f", font] + words)
        for colours in (COLOURS[0], COLOURS[1]):
            what = f"chromium html {colours}"
            page = os.path.join(tmp, "banner.html")
            with open(page, "w", encoding="utf-8") as f:
                f.write(run(tool, fontdir, ["--html"] + colours + ["-f", font] + words))
            # The DOM no longer holds the newline dropped after <pre>, and
            # the dump writes the text as it is.
            text = pretext(dumpdom(page), what).pre
            if text != plain:
                fail(what, f"DOM text {text!r} is not the plain banner {plain!r}")

        svg = os.path.join(tmp, "banner.svg")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(run(tool, fontdir, ["--svg", "--colors=fire", "-f", font] + words))
        dom = dumpdom(svg)
        if "parsererror" in dom or "<text" not in dom:
            fail("chromium svg", dom[:300])
        png = os.path.join(tmp, "banner.png")
        subprocess.run([rsvg, svg, "-o", png], check=True, timeout=60)
        rows = plain.split("\n")[:-1]
        want = (max(len(r) for r in rows) * CELL_WIDTH + 2 * PADDING,
                len(rows) * CELL_HEIGHT + 2 * PADDING)
        if pngsize(png) != want:
            fail("rsvg-convert", f"PNG size {pngsize(png)}, expected {want}")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("markup", "browser"):
        sys.exit(__doc__)
    mode, tool, fontdir = sys.argv[1:]
    (markup if mode == "markup" else browser)(tool, fontdir)
    print("failures:", failures)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
