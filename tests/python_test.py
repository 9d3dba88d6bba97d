"""python_test.py: the tvl module over the built libtvl. CTest names the
library (TVL_LIBRARY), the tool (TVL_PROGRAM) and the fonts (TVL_FONTS);
every banner is compared with what the tool prints for the same input."""

import os
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

import tvl

PROGRAM = os.environ["TVL_PROGRAM"]
FONTS = os.environ["TVL_FONTS"]


def tool(text, *args, locale="C.UTF-8", colorterm=None, check=True):
    """tvl's output for text on its standard input (its message without
    "tvl: " when check is false and it fails); colorterm: COLORTERM for it."""
    env = dict(os.environ, LC_ALL=locale)
    env.pop("COLORTERM", None)
    if colorterm is not None:
        env["COLORTERM"] = colorterm
    done = subprocess.run([PROGRAM, "-d", FONTS, *args], input=text.encode("utf-8"),
                          capture_output=True, env=env, check=check)
    if done.returncode != 0:
        return done.stderr.decode("utf-8").splitlines()[0].removeprefix("tvl: ")
    return done.stdout.decode("utf-8", "surrogateescape")


class Terminal:
    """Stands in for sys.stdout: a terminal or not, as told."""

    def __init__(self, tty):
        self.tty = tty

    def isatty(self):
        return self.tty


class Render(unittest.TestCase):
    def test_matches_the_tool(self):
        cases = [
            ("defaults", "Hello, World\n", {}, []),
            ("small font", "Small\n", {"font": "small"}, ["-f", "small"]),
            ("narrow", "one two three four\n", {"width": 30}, ["-w", "30"]),
            ("centred", "Mid\n", {"justify": "center"}, ["-c"]),
            ("right by number", "R\n", {"justify": 2, "width": 40}, ["-r", "-w", "40"]),
            ("right to left", "Back\n", {"direction": "rtl"}, ["-R"]),
            ("full width", "Full\n", {"layout": 0}, ["-m", "0"]),
            ("control file", "up\n", {"controlfiles": ["upper"]}, ["-C", "upper"]),
            ("paragraph", "a\nb\n\nc\n", {"paragraph": True}, ["-p"]),
            ("UTF-8", "\u00c4pfel \u00df\n", {}, []),
        ]
        for what, text, kwargs, args in cases:
            with self.subTest(what):
                self.assertEqual(tvl.render(text, fontdir=FONTS, **kwargs), tool(text, *args))

    def test_bytes_and_the_defaults(self):
        self.assertEqual(tvl.render(b"Hi\n", fontdir=FONTS), tool("Hi\n"))
        self.assertEqual(tvl.render("Hi\n"), tool("Hi\n"))
        self.assertEqual(tvl.render(""), "")

    def test_failures_raise_and_the_next_call_works(self):
        for kwargs, message in [
            ({"font": "nosuch"}, "nosuch: Unable to open font file"),
            ({"controlfiles": ["nosuch"]}, "nosuch: Unable to open control file"),
            ({"width": -1}, "width: not a valid number: -1"),
            ({"direction": 5}, "direction: not a valid value: 5"),
        ]:
            with self.subTest(message):
                with self.assertRaises(tvl.Error) as caught:
                    tvl.render("x", fontdir=FONTS, **kwargs)
                self.assertEqual(str(caught.exception), message)
                self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))
        with self.assertRaises(ValueError):
            tvl.render("x", justify="sideways")

    def test_font_verdicts_match_the_tool(self):
        """Sound, damaged, cut and unusable fonts: render() raises with the
        tool's message, and with its second line in parentheses for a file
        that stands but cannot be used."""
        small = open(os.path.join(FONTS, "small.tvg"), "rb").read()
        with tempfile.TemporaryDirectory() as d:
            def write(name, data):
                with open(os.path.join(d, name + ".tvg"), "wb") as f:
                    f.write(data)

            def zipped(name, data):
                path = os.path.join(d, name + ".tvg")
                with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr(name + ".tvg", data)
                return open(path, "rb").read()

            write("sound", small)
            zipped("zipped", small)
            write("cut", small[:1000])
            zipped("zcut", small[:1000])
            crc = bytearray(zipped("crc", small))
            crc[14] ^= 0x55
            write("crc", bytes(crc))
            write("pk", zipped("pk", small)[:20])
            write("junk", b"this is no font\n")
            os.mkdir(os.path.join(d, "dir.tvg"))
            cases = [
                ("sound", None), ("zipped", None),
                ("cut", "cut: font file is truncated"),
                ("zcut", "zcut: font file is truncated"),
                ("crc", "crc: zip member is damaged (CRC mismatch)"),
                ("pk", "pk: zip archive is damaged (unusable headers)"),
                ("junk", "junk: Not a Tarvel 2 font file"),
                ("dir", "dir: Unable to open font file (%s/dir.tvg is a directory)" % d),
                ("", "font name is empty"),
            ]
            for font, message in cases:
                with self.subTest(font):
                    done = subprocess.run([PROGRAM, "-d", d, "-f", font], input=b"Hi\n",
                                          capture_output=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
                    if message is None:
                        self.assertEqual(done.returncode, 0)
                        self.assertEqual(tvl.render("Hi\n", font=font, fontdir=d),
                                         done.stdout.decode("utf-8"))
                        continue
                    lines = [l.removeprefix("tvl: ") for l in done.stderr.decode().splitlines()]
                    said = lines[0] + (" (%s)" % lines[1] if len(lines) > 1 else "")
                    self.assertEqual(said, message)
                    with self.assertRaises(tvl.Error) as caught:
                        tvl.render("Hi\n", font=font, fontdir=d)
                    self.assertEqual(str(caught.exception), message)

    def test_formats_and_colours_match_the_tool(self):
        text = "Colour me, a line long enough to wrap\n"
        cases = [
            ("rainbow, 256", {"colors": "rainbow", "color": True, "truecolor": False},
             ["--colors=rainbow", "--color=always"], None),
            ("fire, 24-bit", {"colors": "fire", "color": "always", "truecolor": True},
             ["--colors=fire", "--color=always"], "truecolor"),
            ("list, vertical", {"colors": "red,#00ff00", "gradient": "vertical", "color": True,
                                "truecolor": False, "width": 30},
             ["--colors=red,#00ff00", "--gradient=vertical", "--color=always", "-w", "30"], None),
            ("colours off", {"colors": "ice", "color": False}, ["--colors=ice"], None),
            ("colours never", {"colors": "ice", "color": "never"}, ["--colors=ice"], None),
            ("html", {"format": "html"}, ["--html"], None),
            ("html, colours, light", {"format": "html", "colors": "ocean", "background": "light",
                                      "color": False},
             ["--format=html", "--colors=ocean", "--background=light"], None),
            ("fragment", {"format": "html-fragment", "colors": "neon"},
             ["--html-fragment", "--colors=neon"], None),
            ("svg, small font", {"format": "svg", "colors": "#ff8800,navy", "font": "small"},
             ["--svg", "--colors=#ff8800,navy", "-f", "small"], None),
            ("svg, dark named", {"format": "svg", "background": "dark", "gradient": "horizontal"},
             ["--svg", "--background=dark", "--gradient=horizontal"], None),
        ]
        for what, kwargs, args, colorterm in cases:
            with self.subTest(what):
                self.assertEqual(tvl.render(text, fontdir=FONTS, **kwargs),
                                 tool(text, *args, colorterm=colorterm))
        self.assertEqual(tvl.render("", format="svg"), tool("", "--svg"))

    def test_color_auto_and_truecolor_from_the_environment(self):
        text = "Auto\n"
        plain = tool(text)
        indexed = tool(text, "--colors=rainbow", "--color=always")
        deep = tool(text, "--colors=rainbow", "--color=always", colorterm="24bit")
        self.assertNotEqual(indexed, plain)
        self.assertNotEqual(deep, indexed)
        saved = sys.stdout, os.environ.get("NO_COLOR"), os.environ.get("COLORTERM")
        try:
            os.environ.pop("COLORTERM", None)
            for tty, nocolor, want in [(False, None, plain), (True, None, indexed),
                                       (True, "", indexed), (True, "1", plain)]:
                with self.subTest(tty=tty, nocolor=nocolor):
                    if nocolor is None:
                        os.environ.pop("NO_COLOR", None)
                    else:
                        os.environ["NO_COLOR"] = nocolor
                    sys.stdout = Terminal(tty)
                    self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow"), want)
                    self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow",
                                                color="auto"), want)
            sys.stdout = Terminal(False)
            self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", color=True),
                             indexed)
            os.environ.pop("NO_COLOR", None)
            for colorterm, want in [("truecolor", deep), ("24bit", deep), ("256color", indexed)]:
                with self.subTest(colorterm=colorterm):
                    os.environ["COLORTERM"] = colorterm
                    self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow",
                                                color=True), want)
                    self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow",
                                                color=True, truecolor=False), indexed)
            os.environ.pop("COLORTERM")
            self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", color=True,
                                        truecolor=True), deep)
        finally:
            sys.stdout = saved[0]
            for name, value in (("NO_COLOR", saved[1]), ("COLORTERM", saved[2])):
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value

    def test_bad_format_values_raise_with_the_tools_message(self):
        for kwargs, args in [
            ({"format": "pdf"}, ["--format=pdf"]),
            ({"colors": "plaid"}, ["--colors=plaid"]),
            ({"colors": "red,#12"}, ["--colors=red,#12"]),
            ({"colors": ""}, ["--colors="]),
            ({"gradient": "diagonal"}, ["--gradient=diagonal"]),
            ({"background": "grey"}, ["--background=grey"]),
        ]:
            with self.subTest(kwargs):
                with self.assertRaises(tvl.Error) as caught:
                    tvl.render("x", fontdir=FONTS, **kwargs)
                self.assertEqual(str(caught.exception), tool("x", *args, check=False))
                self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))
        with self.assertRaises(ValueError):
            tvl.render("x", colors="fire", color="sometimes")

    def test_charset_and_trim_match_the_tool(self):
        """A font's palette shows unless charset="ascii" (the tool's default
        in a UTF-8 locale, where these run); trim drops blank rows and the
        blanks ending rows; HTML and SVG always show the palette."""
        text = "Blocks, trimmed\n"
        cases = [
            ("default: Unicode", {"font": "block"}, ["-f", "block"], "\u2588"),
            ("unicode named", {"font": "shadow", "charset": "unicode"},
             ["-f", "shadow", "--charset=unicode"], "\u2591"),
            ("ascii", {"font": "block", "charset": "ascii"}, ["-f", "block", "--charset=ascii"],
             "#"),
            ("auto, as the process's locale", {"font": "block", "charset": "auto"},
             ["-f", "block", "--charset=auto"], None),
            ("a font without a palette", {"charset": "unicode"}, ["--charset=unicode"], None),
            ("trim", {"font": "banner", "trim": True}, ["-f", "banner", "--trim"], "\u2588"),
            ("trim, ascii, centred", {"font": "banner", "trim": True, "charset": "ascii",
                                      "justify": "center"},
             ["-f", "banner", "--trim", "--charset=ascii", "-c"], "#"),
            ("trim, colours", {"font": "slant", "trim": True, "colors": "fire", "color": True,
                               "truecolor": False},
             ["-f", "slant", "--trim", "--colors=fire", "--color=always"], "\u2588"),
            ("html, ascii asked", {"font": "pixel-half", "format": "html", "charset": "ascii"},
             ["-f", "pixel-half", "--html", "--charset=ascii"], None),
            ("svg, trim", {"font": "block", "format": "svg", "trim": True},
             ["-f", "block", "--svg", "--trim"], "<rect"),
        ]
        saved = os.environ.get("LC_ALL")
        os.environ["LC_ALL"] = "C.UTF-8"  # for charset="auto", as the tool's locale
        try:
            for what, kwargs, args, shows in cases:
                with self.subTest(what):
                    got = tvl.render(text, fontdir=FONTS, **kwargs)
                    self.assertEqual(got, tool(text, *args))
                    if shows is not None:
                        self.assertIn(shows, got)
        finally:
            if saved is None:
                os.environ.pop("LC_ALL")
            else:
                os.environ["LC_ALL"] = saved
        trimmed = tvl.render("Hi\n", font="banner", fontdir=FONTS, trim=True)
        self.assertEqual(trimmed.count("\n"), 7)
        self.assertTrue(all(row and not row.endswith(" ") for row in trimmed.splitlines()))

    def test_bad_palette_and_charset_raise_with_the_tools_message(self):
        banner = open(os.path.join(FONTS, "banner.tvg"), "rb").read().split(b"\n")
        self.assertTrue(banner[6].startswith(b"palette:"))
        banner[6] = b"palette: #=U+2588 ==U+2588"
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "bad.tvg"), "wb") as f:
                f.write(b"\n".join(banner))
            message = ("bad: line 7: palette pair \"==U+2588\": U+2588 is already what '#' "
                       "is shown as")
            for charset in ("unicode", "ascii", "auto"):
                with self.subTest(charset):
                    with self.assertRaises(tvl.Error) as caught:
                        tvl.render("x", font="bad", fontdir=d, charset=charset)
                    self.assertEqual(str(caught.exception), message)
                    done = subprocess.run([PROGRAM, "-d", d, "-f", "bad", "--charset=" + charset,
                                           "x"], capture_output=True,
                                          env=dict(os.environ, LC_ALL="C.UTF-8"))
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
                    self.assertEqual(done.stderr.decode(), "tvl: " + message + "\n")
        for value in ("utf8", "", "Unicode"):
            with self.subTest(value):
                with self.assertRaises(tvl.Error) as caught:
                    tvl.render("x", fontdir=FONTS, charset=value)
                self.assertEqual(str(caught.exception), tool("x", "--charset=" + value,
                                                             check=False))
        self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))

    def test_threads(self):
        want = {f: tvl.render("Thread %s\n" % f, font=f, fontdir=FONTS)
                for f in ("standard", "small")}
        wrong = []

        def work(font):
            for _ in range(50):
                if tvl.render("Thread %s\n" % font, font=font, fontdir=FONTS) != want[font]:
                    wrong.append(font)

        threads = [threading.Thread(target=work, args=(f,)) for f in ("standard", "small") * 4]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(wrong, [])


class Fonts(unittest.TestCase):
    def test_lists_the_fonts_of_a_directory(self):
        self.assertEqual(tvl.fonts(FONTS), sorted(
            n[:-4] for n in os.listdir(FONTS) if n.endswith(".tvg")))
        self.assertIn("standard", tvl.fonts())
        with tempfile.TemporaryDirectory() as d:
            # Only what render() opens: not a.TVG, which the engine never
            # finds as a.tvg, nor a name it takes for a path.
            for name in ("b.tvg", "a.TVG", "c.tvc", "notes.txt", "x\\y.tvg", ".tvg"):
                open(os.path.join(d, name), "w").close()
            os.mkdir(os.path.join(d, "dir.tvg"))
            self.assertEqual(tvl.fonts(d), ["b"])

    def test_version(self):
        self.assertRegex(tvl.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
