"""python_test.py: the tvl module over the built libtvl. CTest names the
library (TVL_LIBRARY), the tool (TVL_PROGRAM), the fonts (TVL_FONTS) and
the project's version (TVL_VERSION); every banner is compared with what the
tool prints for the same input."""

import contextlib
import ctypes
import fcntl
import inspect
import io
import os
import pathlib
import pty
import subprocess
import struct
import sys
import tempfile
import termios
import threading
import tty
import typing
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


@contextlib.contextmanager
def environment(**values):
    """The environment variables given set (None: unset) for the block."""
    saved = {name: os.environ.get(name) for name in values}

    def put(name, value):
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value
    try:
        for name, value in values.items():
            put(name, value)
        yield
    finally:
        for name, value in saved.items():
            put(name, value)


# What each kind of failure is also taken for: the Python exceptions a
# caller may already catch, and those it must not be mistaken for.
KINDS = {
    tvl.FontNotFoundError: (FileNotFoundError, OSError),
    tvl.ControlFileNotFoundError: (FileNotFoundError, OSError),
    tvl.FontError: (),
    tvl.OptionError: (ValueError,),
    tvl.OutOfMemoryError: (MemoryError,),
    tvl.InputOutputError: (OSError,),
}
OTHERS = (FileNotFoundError, OSError, ValueError, MemoryError)


def assert_kind(test, error, kind):
    """error is exactly a kind, a tvl.Error, and of the builtin classes
    that kind stands for and no other."""
    test.assertIs(type(error), kind)
    test.assertIsInstance(error, tvl.Error)
    for other in OTHERS:
        test.assertEqual(isinstance(error, other), other in KINDS[kind], other)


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
        for kwargs, message, kind in [
            ({"font": "nosuch"}, "nosuch: Unable to open font file", tvl.FontNotFoundError),
            ({"font": "banner"}, "banner: Unable to open font file (it is called pixel now)",
             tvl.FontNotFoundError),
            ({"font": "slant"}, "slant: Unable to open font file (it is called pixel-italic now)",
             tvl.FontNotFoundError),
            ({"controlfiles": ["nosuch"]}, "nosuch: Unable to open control file",
             tvl.ControlFileNotFoundError),
            ({"controlfiles": "nosuch"}, "nosuch: Unable to open control file",
             tvl.ControlFileNotFoundError),
            ({"width": -1}, "width: not a valid number: -1", tvl.OptionError),
            ({"direction": 5}, "direction: not a valid value: 5", tvl.OptionError),
            ({"justify": -2}, "justification: not a valid value: -2", tvl.OptionError),
        ]:
            with self.subTest(message):
                with self.assertRaises(tvl.Error) as caught:
                    tvl.render("x", fontdir=FONTS, **kwargs)
                self.assertEqual(str(caught.exception), message)
                assert_kind(self, caught.exception, kind)
                self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))
        with self.assertRaises(ValueError):
            tvl.render("x", justify="sideways")

    def test_font_verdicts_match_the_tool(self):
        """Sound, damaged, cut and unusable fonts: render() raises with the
        tool's message, and with its second line in parentheses for a file
        that stands but cannot be used."""
        small = pathlib.Path(FONTS, "small.tvg").read_bytes()
        with tempfile.TemporaryDirectory() as d:
            def write(name, data):
                with open(os.path.join(d, name + ".tvg"), "wb") as f:
                    f.write(data)

            def zipped(name, data):
                path = os.path.join(d, name + ".tvg")
                with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr(name + ".tvg", data)
                return pathlib.Path(path).read_bytes()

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
                ("sound", None, None), ("zipped", None, None),
                ("cut", "cut: font file is truncated", tvl.FontError),
                ("zcut", "zcut: font file is truncated", tvl.FontError),
                ("crc", "crc: zip member is damaged (CRC mismatch)", tvl.FontError),
                ("pk", "pk: zip archive is damaged (unusable headers)", tvl.FontError),
                ("junk", "junk: Not a Tarvel 2 font file", tvl.FontError),
                ("dir", "dir: Unable to open font file (%s/dir.tvg is a directory)" % d,
                 tvl.FontNotFoundError),
                ("", "font name is empty", tvl.OptionError),
            ]
            for font, message, kind in cases:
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
                    assert_kind(self, caught.exception, kind)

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

    def test_colour_only_when_asked_and_truecolor_from_the_environment(self):
        """render() writes escape codes for color=True or "always" alone,
        wherever sys.stdout goes; truecolor None follows COLORTERM."""
        text = "Asked\n"
        plain = tool(text)
        indexed = tool(text, "--colors=rainbow", "--color=always")
        deep = tool(text, "--colors=rainbow", "--color=always", colorterm="24bit")
        self.assertNotEqual(indexed, plain)
        self.assertNotEqual(deep, indexed)
        with environment(COLORTERM=None, NO_COLOR=None):
            for color, want in [(None, plain), (False, plain), ("never", plain),
                                (True, indexed), ("always", indexed)]:
                with self.subTest(color=color):
                    kwargs = {} if color is None else {"color": color}
                    self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", **kwargs),
                                     want)
            with self.assertRaises(tvl.OptionError) as caught:
                tvl.render(text, colors="rainbow", color="auto")
            self.assertIn("print_banner", str(caught.exception))
            self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", color=True,
                                        truecolor=True), deep)
        for colorterm, want in [("truecolor", deep), ("24bit", deep), ("256color", indexed),
                                ("", indexed)]:
            with self.subTest(colorterm=colorterm), environment(COLORTERM=colorterm):
                self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", color=True),
                                 want)
                self.assertEqual(tvl.render(text, fontdir=FONTS, colors="rainbow", color=True,
                                            truecolor=False), indexed)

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
                assert_kind(self, caught.exception, tvl.OptionError)
                self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))

    def test_charset_and_trim_match_the_tool(self):
        """A font's palette shows unless charset="ascii" (the tool's default
        in a UTF-8 locale, where these run); trim drops blank rows and the
        blanks ending rows; HTML and SVG always show the palette."""
        text = "Blocks, trimmed\n"
        cases = [
            ("default: Unicode", {"font": "pixel-solid"}, ["-f", "pixel-solid"], "\u2588"),
            ("unicode named", {"font": "pixel-shadow", "charset": "unicode"},
             ["-f", "pixel-shadow", "--charset=unicode"], "\u2591"),
            ("ascii", {"font": "pixel-solid", "charset": "ascii"}, ["-f", "pixel-solid", "--charset=ascii"],
             "#"),
            ("auto, as the process's locale", {"font": "pixel-solid", "charset": "auto"},
             ["-f", "pixel-solid", "--charset=auto"], None),
            ("a font without a palette", {"charset": "unicode"}, ["--charset=unicode"], None),
            ("trim", {"font": "pixel", "trim": True}, ["-f", "pixel", "--trim"], "\u2588"),
            ("trim, ascii, centred", {"font": "pixel", "trim": True, "charset": "ascii",
                                      "justify": "center"},
             ["-f", "pixel", "--trim", "--charset=ascii", "-c"], "#"),
            ("trim, colours", {"font": "pixel-italic", "trim": True, "colors": "fire", "color": True,
                               "truecolor": False},
             ["-f", "pixel-italic", "--trim", "--colors=fire", "--color=always"], "\u2588"),
            ("html, ascii asked", {"font": "pixel-half", "format": "html", "charset": "ascii"},
             ["-f", "pixel-half", "--html", "--charset=ascii"], None),
            ("svg, trim", {"font": "pixel-solid", "format": "svg", "trim": True},
             ["-f", "pixel-solid", "--svg", "--trim"], "<rect"),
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
        trimmed = tvl.render("Hi\n", font="pixel", fontdir=FONTS, trim=True)
        self.assertEqual(trimmed.count("\n"), 7)
        self.assertTrue(all(row and not row.endswith(" ") for row in trimmed.splitlines()))

    def test_bad_palette_and_charset_raise_with_the_tools_message(self):
        banner = pathlib.Path(FONTS, "pixel.tvg").read_bytes().split(b"\n")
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
                    assert_kind(self, caught.exception, tvl.FontError)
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
                assert_kind(self, caught.exception, tvl.OptionError)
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


class Arguments(unittest.TestCase):
    # Each call with one argument wrong, and the class it must raise, before
    # the library is asked anything (a missing font would raise otherwise).
    BAD = [
        ("text a list of codes", lambda: tvl.render([72, 105]), TypeError),
        ("text a memoryview", lambda: tvl.render(memoryview(b"Hi")), TypeError),
        ("text None", lambda: tvl.render(None), TypeError),
        ("width a str", lambda: tvl.render("x", width="80"), TypeError),
        ("width a bool", lambda: tvl.render("x", width=True), TypeError),
        ("width a float", lambda: tvl.render("x", width=80.0), TypeError),
        ("width 0", lambda: tvl.render("x", width=0), tvl.OptionError),
        ("width 2**32 + 80, not wrapped to 80", lambda: tvl.render("x", width=2**32 + 80),
         tvl.OptionError),
        ("width 2**31", lambda: tvl.render("x", width=2**31), tvl.OptionError),
        ("layout a str", lambda: tvl.render("x", layout="smush"), TypeError),
        ("layout a bool", lambda: tvl.render("x", layout=False), TypeError),
        ("layout 2**31", lambda: tvl.render("x", layout=2**31), tvl.OptionError),
        ("layout -2**31 - 1", lambda: tvl.render("x", layout=-2**31 - 1), tvl.OptionError),
        ("justify a bool", lambda: tvl.render("x", justify=True), TypeError),
        ("justify unknown", lambda: tvl.render("x", justify="sideways"), tvl.OptionError),
        ("justify 2**32 + 1, not wrapped to 1", lambda: tvl.render("x", justify=2**32 + 1),
         tvl.OptionError),
        ("justify 5", lambda: tvl.render("x", justify=5), tvl.OptionError),
        ("direction a float", lambda: tvl.render("x", direction=1.0), TypeError),
        ("direction unknown", lambda: tvl.render("x", direction="up"), tvl.OptionError),
        ("font a number", lambda: tvl.render("x", font=5), TypeError),
        ("font with a NUL", lambda: tvl.render("x", font="small\0junk"), tvl.OptionError),
        ("font bytes with a NUL", lambda: tvl.render("x", font=b"small\0"), tvl.OptionError),
        ("fontdir a number", lambda: tvl.render("x", fontdir=3), TypeError),
        ("fontdir with a NUL", lambda: tvl.render("x", fontdir=FONTS + "\0x"), tvl.OptionError),
        ("controlfiles a number", lambda: tvl.render("x", controlfiles=5), TypeError),
        ("a control file a number", lambda: tvl.render("x", controlfiles=["upper", 5]),
         TypeError),
        ("a control file with a NUL", lambda: tvl.render("x", controlfiles=["upper\0"]),
         tvl.OptionError),
        ("format bytes", lambda: tvl.render("x", format=b"html"), TypeError),
        ("colors a list", lambda: tvl.render("x", colors=["red"]), TypeError),
        ("colors with a NUL", lambda: tvl.render("x", colors="red\0,blue"), tvl.OptionError),
        ("gradient a number", lambda: tvl.render("x", gradient=1), TypeError),
        ("background a bool", lambda: tvl.render("x", background=True), TypeError),
        ("charset a number", lambda: tvl.render("x", charset=1), TypeError),
        ("charset with a NUL", lambda: tvl.render("x", charset="ascii\0"), tvl.OptionError),
        ("paragraph a str", lambda: tvl.render("x", paragraph="yes"), TypeError),
        ("deutsch None", lambda: tvl.render("x", deutsch=None), TypeError),
        ("trim 2", lambda: tvl.render("x", trim=2), TypeError),
        ("color 2", lambda: tvl.render("x", color=2), TypeError),
        ("color unknown", lambda: tvl.render("x", color="sometimes"), tvl.OptionError),
        ("truecolor a str", lambda: tvl.render("x", truecolor="yes"), TypeError),
        ("an unknown keyword", lambda: tvl.render("x", colour="red"), TypeError),
        ("checked before the font is looked for",
         lambda: tvl.render("x", font="nosuch", trim="yes"), TypeError),
        ("print_banner: an unknown keyword", lambda: tvl.print_banner("x", colour="red"),
         TypeError),
        ("print_banner: a file without write", lambda: tvl.print_banner("x", file=5), TypeError),
        ("print_banner: text a list", lambda: tvl.print_banner([72], file=io.StringIO()),
         TypeError),
        ("print_banner: color unknown",
         lambda: tvl.print_banner("x", file=io.StringIO(), color="sometimes"), tvl.OptionError),
        ("fonts of a file descriptor", lambda: tvl.fonts(5), TypeError),
        ("fonts with details a str", lambda: tvl.fonts(FONTS, details="yes"), TypeError),
        ("font_info of a number", lambda: tvl.font_info(5), TypeError),
    ]

    def test_bad_arguments_raise_their_class(self):
        for what, call, kind in self.BAD:
            with self.subTest(what):
                with self.assertRaises(Exception) as caught:
                    call()
                self.assertIsInstance(caught.exception, kind)
                if kind is tvl.OptionError:
                    self.assertIsInstance(caught.exception, ValueError)
        self.assertEqual(tvl.render("ok\n", fontdir=FONTS), tool("ok\n"))

    def test_names_paths_and_text_in_every_accepted_form(self):
        """A str is one control file; names may be bytes or os.PathLike;
        text may be bytearray; ints are taken at the ends of their range."""
        want = tool("up\n", "-C", "upper", "-f", "small")
        fonts = pathlib.Path(FONTS)
        for what, text, kwargs in [
            ("names as str", "up\n", {"font": "small", "controlfiles": ["upper"]}),
            ("one control file", "up\n", {"font": "small", "controlfiles": "upper"}),
            ("a tuple", "up\n", {"font": "small", "controlfiles": ("upper",)}),
            ("bytes", b"up\n", {"font": b"small", "controlfiles": [b"upper"]}),
            ("paths", bytearray(b"up\n"), {"font": fonts / "small.tvg",
                                            "controlfiles": fonts / "upper.tvc"}),
        ]:
            with self.subTest(what):
                self.assertEqual(tvl.render(text, fontdir=fonts, **kwargs), want)
        self.assertEqual(tvl.render("x\n", fontdir=FONTS, layout=-2**31), tool("x\n"))
        self.assertEqual(tvl.render("x\n", fontdir=FONTS, width=1, paragraph=1),
                         tool("x\n", "-w", "1", "-p"))


def read_all(fd):
    """What is left to read at fd, up to its end (for a pty's master, the
    error that says its terminal side is closed)."""
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


class PrintBanner(unittest.TestCase):
    """print_banner decides color="auto" from its stream as tvl does from
    its standard output: escape codes only for a terminal, and NO_COLOR
    unset or empty."""
    text = "Auto\n"

    def setUp(self):
        self.plain = tool(self.text, "--colors=fire").encode()
        self.indexed = tool(self.text, "--colors=fire", "--color=always").encode()
        self.deep = tool(self.text, "--colors=fire", "--color=always",
                         colorterm="truecolor").encode()
        self.assertNotEqual(self.plain, self.indexed)

    def through_pipe(self, **kwargs):
        r, w = os.pipe()
        with open(r, "rb") as reader:
            with open(w, "w", encoding="utf-8") as writer:
                tvl.print_banner(self.text, writer, fontdir=FONTS, colors="fire", **kwargs)
            return reader.read()

    def through_terminal(self, as_stdout=False, **kwargs):
        master, slave = pty.openpty()
        tty.setraw(slave)  # no newline translation
        try:
            with open(slave, "w", encoding="utf-8") as writer:
                if as_stdout:
                    with contextlib.redirect_stdout(writer):
                        tvl.print_banner(self.text, fontdir=FONTS, colors="fire", **kwargs)
                else:
                    tvl.print_banner(self.text, file=writer, fontdir=FONTS, colors="fire",
                                     **kwargs)
            # With the terminal's side closed, the reading ends after the
            # last byte written.
            return read_all(master)
        finally:
            os.close(master)

    def test_auto_by_the_stream_and_no_color(self):
        for nocolor, terminal in [(None, self.indexed), ("", self.indexed), ("1", self.plain)]:
            with self.subTest(NO_COLOR=nocolor), environment(NO_COLOR=nocolor, COLORTERM=None):
                self.assertEqual(self.through_pipe(), self.plain)
                self.assertEqual(self.through_terminal(), terminal)
                self.assertEqual(self.through_terminal(color="auto"), terminal)
                self.assertEqual(self.through_terminal(as_stdout=True), terminal)
                self.assertEqual(self.through_pipe(color=True), self.indexed)
                self.assertEqual(self.through_terminal(color="never"), self.plain)
        with environment(NO_COLOR=None, COLORTERM="truecolor"):
            self.assertEqual(self.through_terminal(), self.deep)
            self.assertEqual(self.through_terminal(truecolor=False), self.indexed)

    def test_text_and_binary_streams_get_the_tools_output(self):
        want = subprocess.run([PROGRAM, "-d", FONTS, "-f", "pixel-solid", "--charset=unicode", "Hi"],
                              capture_output=True, check=True).stdout
        binary, text = io.BytesIO(), io.StringIO()
        tvl.print_banner("Hi", binary, font="pixel-solid", fontdir=FONTS)
        tvl.print_banner("Hi", text, font="pixel-solid", fontdir=FONTS)
        self.assertEqual(binary.getvalue(), want)
        self.assertEqual(text.getvalue(), want.decode())
        with contextlib.redirect_stdout(None):
            tvl.print_banner("Hi", fontdir=FONTS)  # nowhere to go, as print()


def run_module(args, stdin=b"", env=None):
    return subprocess.run([sys.executable, "-m", "tvl", *args], input=stdin,
                          capture_output=True, env=env)


def on_terminal(command, env):
    """The exit status and output of command on a terminal 40 columns wide."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 40, 0, 0))
    try:
        done = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=slave,
                                stderr=subprocess.DEVNULL, env=env)
        os.close(slave)
        output = read_all(master)
        return done.wait(), output
    finally:
        os.close(master)


class Command(unittest.TestCase):
    """python3 -m tvl against tvl: the same standard output bytes, exit
    status and messages."""

    def setUp(self):
        self.env = dict(os.environ, LC_ALL="C.UTF-8", COLUMNS="50")
        for name in ("COLORTERM", "NO_COLOR"):
            self.env.pop(name, None)
        made = tempfile.TemporaryDirectory()
        self.addCleanup(made.cleanup)
        self.fontdir = made.name
        for name, data in (("a", b"no font\n"), ("b", pathlib.Path(FONTS, "small.tvg")
                                                  .read_bytes()[:900]),
                           ("c", pathlib.Path(FONTS, "small.tvg").read_bytes())):
            pathlib.Path(self.fontdir, name + ".tvg").write_bytes(data)

    def test_matches_the_tool(self):
        cases = [
            ("words", ["Hello", "world"], b""),
            ("standard input", [], b"From\nstdin\n"),
            ("an empty word is a line break", ["a", "", "b"], b""),
            ("font, width, centred", ["-f", "small", "-w", "30", "-c", "one two three"], b""),
            ("bundled letters and glued values", ["-kcw40", "-fsmall", "xy"], b""),
            ("long forms and prefixes", ["--fon=small", "--wid", "40", "--rig", "R"], b""),
            ("right to left", ["-R", "Back"], b""),
            ("direction, then the font's", ["-R", "-X", "-x", "Fwd"], b""),
            ("full width", ["-W", "Full"], b""),
            ("kerning", ["-k", "Kern"], b""),
            ("overlap", ["-o", "Over"], b""),
            ("layout by number", ["-m", "0", "x"], b""),
            ("the font's layout again", ["-W", "-s", "x"], b""),
            ("a negative layout is the font's", ["-W", "-m", "-1", "x"], b""),
            ("control file", ["-C", "upper", "up"], b""),
            ("paragraph", ["-p"], b"a\nb\n\nc\n"),
            ("paragraph undone", ["-p", "-n"], b"a\nb\n"),
            ("seven letters", ["-D", "[]{}"], b""),
            ("seven letters undone", ["-D", "-E", "[]"], b""),
            ("terminal width from COLUMNS", ["-t", "one two three four five"], b""),
            ("colours, auto on a pipe", ["--colors=rainbow", "Hi"], b""),
            ("colours always", ["--colors=fire", "--color=always", "Hi"], b""),
            ("--color alone", ["--colors=fire", "--color", "Hi"], b""),
            ("gradient", ["--colors=red,blue", "--gradient=vertical", "--color", "Hi"], b""),
            ("html", ["--html", "--colors=ocean", "--background=light", "Hi"], b""),
            ("fragment", ["--html-fragment", "Hi"], b""),
            ("svg", ["--format=svg", "-f", "small", "Hi"], b""),
            ("palette by the locale", ["-f", "pixel-solid", "Hi"], b""),
            ("ascii", ["-f", "pixel-solid", "--charset=ascii", "Hi"], b""),
            ("trim", ["-f", "pixel", "--trim", "Hi"], b""),
            ("-- ends the options", ["--", "-w"], b""),
            ("options after the message are words", ["Hi", "-w", "3"], b""),
            ("version", ["--version"], b""),
            ("version before a bad option", ["--vers", "--foo", "-w"], b""),
            ("a missing font", ["-f", "nosuch", "x"], b""),
            ("a missing control file", ["-C", "nosuch", "x"], b""),
            ("width 0", ["-w", "0", "x"], b""),
            ("width not a number", ["-w", "wide", "x"], b""),
            ("layout not a number", ["-m", "2147483648", "x"], b""),
            ("an unknown letter", ["-q", "x"], b""),
            ("an unknown long option", ["--foo=bar", "x"], b""),
            ("an ambiguous prefix", ["--co", "x"], b""),
            ("a value not allowed", ["--trim=1", "x"], b""),
            ("a value missing", ["-w"], b""),
            ("a long value missing", ["--width"], b""),
            ("a bad colour", ["--colors=plaid", "x"], b""),
            ("a bad --color", ["--colors=fire", "--color=sometimes", "x"], b""),
            ("a bad charset", ["--charset=utf8", "x"], b""),
            ("a bad format", ["--format=pdf", "x"], b""),
            ("the fonts", ["--list-fonts"], b""),
            ("fonts refused", ["-d", self.fontdir, "--list-fonts"], b""),
            ("no such directory", ["-d", os.path.join(self.fontdir, "none"), "--list-fonts"],
             b""),
        ]
        for what, args, stdin in cases:
            with self.subTest(what):
                want = subprocess.run([PROGRAM, "-d", FONTS, *args], input=stdin,
                                      capture_output=True, env=self.env)
                got = run_module(["-d", FONTS, *args], stdin, self.env)
                self.assertEqual((got.returncode, got.stdout), (want.returncode, want.stdout))
                # The usage text is the module's own, and tvl's hint of the
                # fonts there is not the library's; every message is tvl's.
                said, wanted = got.stderr.decode(), want.stderr.decode()
                if "Usage:" in wanted or what == "a missing font":
                    said, wanted = said.partition("\n")[0], wanted.partition("\n")[0]
                self.assertEqual(said, wanted)

    def test_on_a_terminal_as_the_tool(self):
        """On a terminal 40 columns wide: colours by default, -t takes its
        width, the descriptions of --list-fonts are cut to it."""
        for args in (["--colors=fire", "Hi"], ["-t", "one two three"], ["--list-fonts"]):
            with self.subTest(args):
                want = on_terminal([PROGRAM, "-d", FONTS, *args], self.env)
                self.assertEqual(on_terminal([sys.executable, "-m", "tvl", "-d", FONTS, *args],
                                             self.env), want)
                self.assertNotEqual(want, (0, b""))

    def test_refuses_what_the_library_cannot_do_and_writes_errors(self):
        for args in (["-S", "x"], ["--smush", "x"], ["-N", "x"], ["--show-fonts"],
                     ["-I", "1"]):
            with self.subTest(args):
                done = run_module(args)
                self.assertEqual((done.returncode, done.stdout), (1, b""))
                self.assertRegex(done.stderr.decode(), r"^tvl: -+\w[-\w]*: not available in ")
        with open("/dev/full", "wb") as full:
            done = subprocess.run([sys.executable, "-m", "tvl", "Hi"], stdout=full,
                                  capture_output=False, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr.decode(), "tvl: write error: No space left on device\n")
        done = subprocess.run([sys.executable, "-m", "tvl", "Hi"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, preexec_fn=lambda: os.close(1))
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (1, "tvl: write error: Bad file descriptor\n"))
        helped = run_module(["-kh", "--foo"])
        self.assertEqual(helped.returncode, 0)
        for option in ("--font", "--width", "--colors", "--list-fonts"):
            self.assertIn(option, helped.stdout.decode())


class Package(unittest.TestCase):
    def test_version_is_the_projects(self):
        shown = subprocess.run([PROGRAM, "--version"], capture_output=True, check=True)
        self.assertEqual(tvl.__version__, os.environ["TVL_VERSION"])
        self.assertEqual(tvl.version(), tvl.__version__)
        self.assertEqual(shown.stdout.decode().split("\n")[0], "tvl " + tvl.__version__)

    def test_public_functions_are_typed_and_documented(self):
        for name in tvl.__all__:
            thing = getattr(tvl, name)
            if name == "__version__":
                continue
            with self.subTest(name):
                self.assertTrue(inspect.getdoc(thing))
                if inspect.isfunction(thing):
                    hints = typing.get_type_hints(thing)
                    wanted = set(inspect.signature(thing).parameters) | {"return"}
                    self.assertEqual(set(hints), wanted)
        here = os.path.dirname(tvl.__file__)
        self.assertTrue(os.path.exists(os.path.join(here, "py.typed")))

    def test_error_classes_follow_the_librarys_codes(self):
        """Each code of the library, by its name there, raises its class."""
        lib = ctypes.CDLL(os.environ["TVL_LIBRARY"])
        lib.tvl_code_name.restype = ctypes.c_char_p
        lib.tvl_code_name.argtypes = [ctypes.c_int]
        named = {
            "TVL_FONT_NOT_FOUND": tvl.FontNotFoundError,
            "TVL_CONTROLFILE_NOT_FOUND": tvl.ControlFileNotFoundError,
            "TVL_NOT_A_FONT": tvl.FontError,
            "TVL_DAMAGED_FILE": tvl.FontError,
            "TVL_BAD_VALUE": tvl.OptionError,
            "TVL_OUT_OF_MEMORY": tvl.OutOfMemoryError,
            "TVL_IO_ERROR": tvl.InputOutputError,
        }
        codes = {lib.tvl_code_name(code).decode(): code for code in range(1, 64)}
        codes.pop("TVL_UNKNOWN")
        self.assertEqual(set(codes), set(named))
        for name, code in codes.items():
            with self.subTest(name):
                error = tvl._failure(code, ctypes.create_string_buffer(b"why"))
                self.assertEqual(str(error), "why")
                assert_kind(self, error, named[name])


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

    def test_details_as_the_library_reads_each_font(self):
        """Every font with its height (the rows render() gives one line),
        its scripts and its description; font_info agrees."""
        listed = tvl.fonts(FONTS, details=True)
        self.assertEqual([f.name for f in listed], tvl.fonts(FONTS))
        words = {"ASCII", "Lat1", "LatA", "Grk", "Cyr", "Arm", "Heb", "Geo", "arrows", "box"}
        for info in listed:
            with self.subTest(info.name):
                self.assertIsInstance(info, tvl.FontInfo)
                rows = tvl.render("x", font=info.name, fontdir=FONTS).split("\n")
                self.assertEqual(len(rows) - 1, info.height)
                self.assertLessEqual(set(info.scripts), words)
                self.assertTrue(info.description)
                self.assertEqual(tvl.font_info(info.name, pathlib.Path(FONTS)), info)
        self.assertEqual(tvl.fonts(details=True), listed)
        self.assertIn("Heb", tvl.font_info("terminal-fixed", FONTS).scripts)
        self.assertEqual(tvl.font_info("small", FONTS).scripts[:2], ("ASCII", "Lat1"))

    def test_details_leave_out_what_render_refuses(self):
        small = pathlib.Path(FONTS, "small.tvg").read_bytes()
        with tempfile.TemporaryDirectory() as d:
            for name, data in (("junk", b"no font\n"), ("cut", small[:900]), ("ok", small)):
                pathlib.Path(d, name + ".tvg").write_bytes(data)
            self.assertEqual(tvl.fonts(d), ["cut", "junk", "ok"])
            self.assertEqual(tvl.fonts(d, details=True),
                             [tvl.font_info("small", FONTS)._replace(name="ok")])
            for name, kind in (("junk", tvl.FontError), ("cut", tvl.FontError),
                               ("none", tvl.FontNotFoundError)):
                with self.subTest(name):
                    with self.assertRaises(kind):
                        tvl.font_info(name, d)
            missing = os.path.join(d, "none")
            with self.assertRaises(tvl.FontNotFoundError) as caught:
                tvl.fonts(missing, details=True)
            self.assertEqual(str(caught.exception), missing + ": No such file or directory")
            with self.assertRaises(FileNotFoundError):
                tvl.fonts(missing)


if __name__ == "__main__":
    unittest.main()
