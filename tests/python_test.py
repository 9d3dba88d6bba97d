"""python_test.py: the tvl module over the built libtvl. CTest names the
library (TVL_LIBRARY), the tool (TVL_PROGRAM) and the fonts (TVL_FONTS);
every banner is compared with what the tool prints for the same input."""

import os
import subprocess
import tempfile
import threading
import unittest

import tvl

PROGRAM = os.environ["TVL_PROGRAM"]
FONTS = os.environ["TVL_FONTS"]


def tool(text, *args, locale="C.UTF-8"):
    env = dict(os.environ, LC_ALL=locale)
    done = subprocess.run([PROGRAM, "-d", FONTS, *args], input=text.encode("utf-8"),
                          capture_output=True, env=env, check=True)
    return done.stdout.decode("utf-8", "surrogateescape")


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
            for name in ("b.tvg", "a.TVG", "c.tvc", "notes.txt"):
                open(os.path.join(d, name), "w").close()
            os.mkdir(os.path.join(d, "dir.tvg"))
            self.assertEqual(tvl.fonts(d), ["a", "b"])

    def test_version(self):
        self.assertRegex(tvl.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
