#!/usr/bin/env python3
"""Makes fonts/smooth-sans.tvg and fonts/smooth-serif.tvg from two of Debian's
free outline fonts, and their licence files in fonts/licenses/.

    generate.py [--otf2tvg PATH]          writes the fonts and licence files
    generate.py [--otf2tvg PATH] --check  compares with them

smooth-sans is the bold sans-serif of fonts-dejavu-core (DejaVuSans-Bold.ttf,
under the Bitstream Vera licence, with the glyphs of the Arev fonts under
theirs and the DejaVu changes in the public domain) rendered at 19 pixels
to the em in the quadrant style: capitals seven rows of quadrant blocks.
smooth-serif is the regular serif of fonts-liberation2
(LiberationSerif-Regular.ttf, SIL Open Font License 1.1) rendered at 20
pixels in the half style: capitals seven rows of half blocks. Both keep
Latin (ASCII, Latin-1, Latin Extended-A and -B), Greek, Cyrillic, the
dashes, quotes and other punctuation, the currency signs and the numero
sign.

Both are modified fonts of their sources, and their licences forbid a
modified font the names of the source (the Bitstream Vera licence: any
name containing "Bitstream" or "Vera", the Arev licence: "Tavmjong Bah" or
"Arev"; the OFL: the Reserved Font Name "Liberation", as the package's
copyright file declares): so they are named for what they look like. Each
font's comment carries the source's copyright, trademark and licence name
records word for word (otf2tvg writes them), and the licence file's text,
which gives the copyright lines and the licence as the package's copyright
file gives them. The fonts are shipped as the one member of a zip archive
whose member date is fixed, so the same input always gives the same bytes.

--check exits 0 when every shipped font's member and licence file equal what
this script makes now, and 1, naming the file, when one differs. The
archives' own bytes are not compared, so another zlib may store the same
font differently. Without a source font or otf2tvg the script exits 77
(skipped).
"""
import functools
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import fontgen  # noqa: E402

# Latin, Greek and Cyrillic, the punctuation of their texts (without the
# zero-width and formatting characters of General Punctuation, which have
# no columns), the currency signs and the numero sign.
RANGES = ["0x20-0x7E", "0xA0-0x24F", "0x370-0x3FF", "0x400-0x52F", "0x2010-0x2027",
          "0x2030-0x205E", "0x20A0-0x20C0", "0x2116-0x2116"]

SCRIPTS = "Latin, Greek, Cyrillic"

FONTS_MADE = [
    {
        "name": "smooth-sans",
        "package": "fonts-dejavu-core",
        "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "size": 19,
        "style": "quadrant",
        "title": "smooth-sans: large smooth bold sans-serif letters of quadrant blocks, 2x2 pixels "
                 "to a character, rendered from an outline font at 19 pixels: " + SCRIPTS,
        "licence": "the Bitstream Vera Fonts licence, and the Arev Fonts licence for the glyphs "
                   "that come from Arev (the DejaVu changes are in the public domain)",
        "naming": "Its name contains none of the words \"Bitstream\", \"Vera\", \"Tavmjong Bah\" "
                  "and \"Arev\", as the licences ask of a modified font.",
        # The font's own licence record gives the Arev licence too, which
        # the package's copyright file leaves out.
        "record": True,
    },
    {
        "name": "smooth-serif",
        "package": "fonts-liberation2",
        "file": "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "size": 20,
        "style": "half",
        "title": "smooth-serif: smooth serif letters of half blocks, two pixel rows to a "
                 "character, rendered from an outline font at 20 pixels: " + SCRIPTS,
        "licence": "the SIL Open Font License, Version 1.1",
        "naming": "It is a Modified Version under the same licence and does not use the Reserved "
                  "Font Names of the original.",
        "record": False,
    },
]

skip = functools.partial(fontgen.skip, "smooth")
die = functools.partial(fontgen.die, "smooth")


def copyright_file(font):
    return fontgen.copyright_file(font["package"])


def paragraphs(text):
    """The paragraphs of a machine-readable copyright file, as lists of
    (field, value lines); a continuation line's leading space is dropped
    and a lone "." is an empty line."""
    result = []
    for block in text.split("\n\n"):
        fields = []
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and fields:
                body = line[1:]
                fields[-1][1].append("" if body.strip() == "." else body.rstrip())
            elif ":" in line:
                name, value = line.split(":", 1)
                fields.append((name.strip(), [value.strip()] if value.strip() else []))
        if fields:
            result.append(fields)
    return result


def package_licence(font):
    """(copyright lines, licence name, licence text lines) of the paragraph
    "Files: *" of the package's copyright file; a licence given by name
    alone is looked up in its own paragraph."""
    path = copyright_file(font)
    paras = paragraphs(fontgen.copyright_text("smooth", font["package"]))
    files = [dict(p) for p in paras if dict(p).get("Files") == ["*"]]
    if not files:
        die("%s has no paragraph for Files: *" % path)
    holders = [l.strip() for l in files[0].get("Copyright", []) if l.strip()]
    licence = files[0].get("License", [])
    if not holders or not licence:
        die("%s gives no copyright or licence for Files: *" % path)
    name, text = licence[0], licence[1:]
    if not text:
        standalone = [dict(p)["License"] for p in paras
                      if "Files" not in dict(p) and dict(p).get("License", [""])[0] == name]
        if not standalone:
            die("%s names the licence %s but does not give it" % (path, name))
        text = standalone[0][1:]
    while text and not text[-1].strip():
        text.pop()
    return holders, name, text


def record_lines(tvg, number):
    """The lines of name record `number` in a font otf2tvg wrote: those
    indented under its heading, without the indent."""
    lines = tvg.decode("utf-8").split("\n")
    heading = "Name record %d (" % number
    start = next((i for i, l in enumerate(lines) if l.startswith(heading)), None)
    if start is None:
        return []
    out = []
    for line in lines[start + 1:]:
        if line and not line.startswith("  "):
            break
        out.append(line[2:])
    while out and not out[-1]:
        out.pop()
    return out


def licence_lines(font, holders, name, text, record):
    """What the licence file says: the font's source and the names it
    avoids, the copyright lines and the licence as the package gives them,
    and the font's own licence record where it says more."""
    lines = ["%s is converted by otf2tvg --size %d --style %s from %s of the Debian package %s: "
             "a modified font under %s. %s"
             % (font["name"], font["size"], font["style"], os.path.basename(font["file"]),
                font["package"], font["licence"], font["naming"]),
             "The copyright lines and the licence (%s), as %s gives them:"
             % (name, copyright_file(font)), ""] + holders + [""] + text
    if record:
        lines += ["", "The licence record of the font (name ID 13), word for word:", ""] + record
    return lines


def run(otf2tvg, font, comments):
    args = [otf2tvg, "--size", str(font["size"]), "--style", font["style"], "--title",
            font["title"]]
    for r in RANGES:
        args += ["--range", r]
    for c in comments:
        args += ["--comment", c]
    return fontgen.run_converter("smooth", args + [font["file"]])


def convert(otf2tvg, font):
    """The plain font text and the licence file, as bytes."""
    holders, name, text = package_licence(font)
    if not os.path.exists(font["file"]):
        skip("%s is not installed (no %s)" % (font["package"], font["file"]))
    record = record_lines(run(otf2tvg, font, []), 13) if font["record"] else []
    lines = licence_lines(font, holders, name, text, record)
    summary = ("Licence: %s. Source: %s of the Debian package %s; licence evidence: %s. The "
               "licence text follows, and is in fonts/licenses/%s.txt."
               % (font["licence"], os.path.basename(font["file"]), font["package"],
                  copyright_file(font), font["name"]))
    data = run(otf2tvg, font, [summary] + lines)
    return data, ("\n".join(lines) + "\n").encode("utf-8")


def made(otf2tvg):
    return [(font["name"], font["package"]) + convert(otf2tvg, font) for font in FONTS_MADE]


def main():
    return fontgen.main_converted(
        __doc__, "generate.py", "fonts/src/smooth/generate.py",
        "compare the shipped fonts and licences with a fresh conversion",
        [("otf2tvg", "the converter (default: otf2tvg on PATH)", skip)], made)


if __name__ == "__main__":
    sys.exit(main())
