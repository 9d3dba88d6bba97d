"""python3 -m tvl [options] [message]: tvl's command line over the module.

The options are tvl's, spelled as tvl spells them and read as tvl reads
them (GNU style: -w 40, -w40, --width=40, --width 40, bundled letters,
unambiguous prefixes of long names; the first word that is not an option
starts the message, and -- ends the options), and the banner is the bytes
tvl prints. The message is the words, or standard input when there are
none. Messages go to standard error as "tvl: ..." and the exit status is
tvl's: 0, or 1 for a usage error or a failure.

The module reads text as UTF-8 whatever the locale, as tvl does in a UTF-8
locale. A few options of tvl have nothing to stand on in the library (-N,
-S, -v, -I, --show-fonts); they are known, so that prefixes resolve as
they do for tvl, and refused with a message that says so.
"""

from __future__ import annotations

import errno
import os
import sys
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple

import tvl

NAME = "tvl"
PROGRAM = "python3 -m tvl"


class Usage(Exception):
    """A usage error: its message, then the usage text, and status 1."""


class Refused(Exception):
    """A value refused at once: its message alone, and status 1."""


class Option(NamedTuple):
    name: str       # the long form, without "--"
    value: int      # NONE, REQUIRED or OPTIONAL
    letter: str     # the short form, or "" for none
    help: str       # the line of --help; "" for those refused here


NONE, REQUIRED, OPTIONAL = 0, 1, 2

# tvl's options, in tvl's order, which is also the order in which an
# ambiguous prefix lists its possibilities.
OPTIONS = [
    Option("font", REQUIRED, "f", "-f, --font=FONT          the font (default: standard)"),
    Option("font-dir", REQUIRED, "d", "-d, --font-dir=DIR       look for fonts and control files in DIR first"),
    Option("control", REQUIRED, "C", "-C, --control=FILE       map characters through a control file; repeatable"),
    Option("no-control", NONE, "N", ""),
    Option("font-layout", NONE, "s", "-s, --font-layout        the font's own layout (default)"),
    Option("full-width", NONE, "W", "-W, --full-width         glyphs stand side by side"),
    Option("kerning", NONE, "k", "-k, --kerning            glyphs are pushed together until they touch"),
    Option("smush", NONE, "S", ""),
    Option("overlap", NONE, "o", "-o, --overlap            where glyphs overlap, the later one wins"),
    Option("layout", REQUIRED, "m", "-m, --layout=MODE        the layout as a number (0 full width, 64 kerning,\n"
                                    "                           128 smushing plus the rule bits 1 to 32)"),
    Option("left", NONE, "l", "-l, --left               justify left"),
    Option("center", NONE, "c", "-c, --center             centre"),
    Option("right", NONE, "r", "-r, --right              justify right"),
    Option("font-justify", NONE, "x", "-x, --font-justify       justify by the direction (default)"),
    Option("left-to-right", NONE, "L", "-L, --left-to-right      lay out left to right"),
    Option("right-to-left", NONE, "R", "-R, --right-to-left      lay out right to left"),
    Option("font-direction", NONE, "X", "-X, --font-direction     the font's own direction (default)"),
    Option("width", REQUIRED, "w", "-w, --width=N            banners at most N columns wide (default: 80)"),
    Option("terminal-width", NONE, "t", "-t, --terminal-width     the width of the terminal, or else $COLUMNS"),
    Option("paragraph", NONE, "p", "-p, --paragraph          join the lines of a paragraph"),
    Option("no-paragraph", NONE, "n", "-n, --no-paragraph       every newline ends a line (default)"),
    Option("seven-letters", NONE, "D", "-D, --seven-letters      print [ \\ ] { | } ~ as the seven letters after ASCII"),
    Option("no-seven-letters", NONE, "E", "-E, --no-seven-letters   characters print as themselves (default)"),
    Option("color", OPTIONAL, "", "    --color[=WHEN]       escape codes: auto (default), always, never"),
    Option("colors", REQUIRED, "", "    --colors=COLOURS     an effect or a list of #rrggbb or colour names"),
    Option("gradient", REQUIRED, "", "    --gradient=DIR       horizontal (default) or vertical"),
    Option("background", REQUIRED, "", "    --background=SHADE   page of HTML and SVG: dark (default), light"),
    Option("format", REQUIRED, "", "    --format=NAME        text (default), html, html-fragment or svg"),
    Option("html", NONE, "", "    --html               a standalone HTML5 page"),
    Option("html-fragment", NONE, "", "    --html-fragment      only the <pre> element of the page"),
    Option("svg", NONE, "", "    --svg                an SVG 1.1 image"),
    Option("charset", REQUIRED, "", "    --charset=SET        auto (default), unicode or ascii"),
    Option("trim", NONE, "", "    --trim               drop blank rows and the blanks ending rows"),
    Option("list-fonts", NONE, "", "    --list-fonts         list the fonts: name, height, scripts, comment"),
    Option("show-fonts", NONE, "", ""),
    Option("about", NONE, "v", ""),
    Option("info", REQUIRED, "I", ""),
    Option("help", NONE, "h", "-h, --help               print this help and exit"),
    Option("version", NONE, "", "    --version            print the version and licence and exit"),
]
BY_LETTER = {o.letter: o for o in OPTIONS if o.letter}
# Options that answer at once, as whatever follows them need not be valid.
STOPPERS = {"help", "version"}


def usage_text() -> str:
    return ("Usage: %s [ -cklnoprstxDELRWX ] [ -d fontdirectory ]\n"
            "              [ -f fontfile ] [ -m smushmode ] [ -w outputwidth ]\n"
            "              [ -C controlfile ] [ message ]\n" % PROGRAM)


def help_text() -> str:
    lines = [usage_text(), "       %s --list-fonts | --help | --version\n" % PROGRAM,
             "\nRender the message (the words after the options, or standard input when\n"
             "there are none) as a banner, as tvl does.\n\n"]
    lines += ["  %s\n" % o.help for o in OPTIONS if o.help]
    return "".join(lines)


# ---- Reading the options ----

def find_long(word: str, arg: str) -> Option:
    """The option a --name names: itself, or the only one it begins. The
    messages quote the whole argument, as getopt_long does."""
    for o in OPTIONS:
        if o.name == word:
            return o
    matches = [o for o in OPTIONS if o.name.startswith(word)]
    if not matches:
        raise Usage("unrecognized option '%s'" % arg)
    if len(matches) > 1:
        raise Usage("option '%s' is ambiguous; possibilities:%s"
                    % (arg, "".join(" '--%s'" % o.name for o in matches)))
    return matches[0]


def read_options(args: Sequence[str]) -> Tuple[List[Tuple[Option, Optional[str]]], List[str]]:
    """The options at the front of args, with their values, in order, and
    the words of the message after them."""
    taken: List[Tuple[Option, Optional[str]]] = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg == "--":
            return taken, list(args[i + 1:])
        if not arg.startswith("-") or arg == "-":
            break
        i += 1
        if arg.startswith("--"):
            word, equals, value = arg[2:].partition("=")
            option = find_long(word, arg)
            if equals and option.value == NONE:
                raise Usage("option '--%s' doesn't allow an argument" % option.name)
            if not equals and option.value == REQUIRED:
                if i == len(args):
                    raise Usage("option '--%s' requires an argument" % option.name)
                value, i = args[i], i + 1
            taken.append((option, value if equals or option.value == REQUIRED else None))
            if option.name in STOPPERS:
                return taken, []
            continue
        letters = arg[1:]
        for at, letter in enumerate(letters):
            if letter not in BY_LETTER:
                raise Usage("invalid option -- '%s'" % letter)
            option = BY_LETTER[letter]
            if option.value == NONE:
                taken.append((option, None))
                if option.name in STOPPERS:
                    return taken, []
                continue
            value = letters[at + 1:]
            if not value:
                if i == len(args):
                    raise Usage("option requires an argument -- '%s'" % letter)
                value, i = args[i], i + 1
            taken.append((option, value))
            break
    return taken, list(args[i:])


def whole_number(text: str) -> Optional[int]:
    """An optional sign and decimal digits within a C int, as tvl reads -w and -m."""
    digits = text[1:] if text[:1] in ("+", "-") else text
    if not digits or not all("0" <= c <= "9" for c in digits):
        return None
    n = int(text)
    return n if -2**31 <= n < 2**31 else None


def terminal_width(width: int) -> int:
    """-t: the width of the terminal on standard output, else a positive
    $COLUMNS, else the width as it was."""
    try:
        if os.isatty(1):
            columns = os.get_terminal_size(1).columns
            if columns > 0:
                return columns
    except OSError:
        pass
    n = whole_number(os.environ.get("COLUMNS", ""))
    return n if n is not None and n > 0 else width


COLOR_WHEN = {None: True, "always": True, "never": False, "auto": "auto"}
JUSTIFY = {"l": 0, "c": 1, "r": 2, "x": -1}
DIRECTION = {"L": 0, "R": 1, "X": -1}
LAYOUT = {"s": -1, "W": 0, "k": 64, "o": 128}
FLAGS = {"p": ("paragraph", True), "n": ("paragraph", False),
         "D": ("deutsch", True), "E": ("deutsch", False)}
FORMATS = {"html": "html", "html-fragment": "html-fragment", "svg": "svg"}
VALUES = {"colors", "gradient", "background", "format", "charset"}


def settings(taken: List[Tuple[Option, Optional[str]]]) -> Tuple[str, Dict[str, Any]]:
    """What is to be done ("render", "list-fonts", "help", "version") and
    render()'s keywords, from the options taken in order."""
    action = "render"
    controlfiles: List[str] = []
    kw: Dict[str, Any] = {"width": 80, "controlfiles": controlfiles, "charset": "auto",
                          "color": "auto"}
    for option, given in taken:
        key = option.letter or option.name
        value = "" if given is None else given  # None only where no value is taken
        if key in ("h", "version"):
            return "help" if key == "h" else "version", kw
        if key == "f":
            kw["font"] = value
        elif key == "d":
            kw["fontdir"] = value
        elif key == "C":
            controlfiles.append(value)
        elif key in ("w", "m"):
            n = whole_number(value)
            if n is None or (key == "w" and n < 1):
                raise Usage("-%s: not a valid number: %s" % (key, value))
            kw["width" if key == "w" else "layout"] = n if key == "w" or n >= 0 else None
        elif key == "t":
            kw["width"] = terminal_width(kw["width"])
        elif key in JUSTIFY:
            kw["justify"] = JUSTIFY[key]
        elif key in DIRECTION:
            kw["direction"] = DIRECTION[key]
        elif key in LAYOUT:
            kw["layout"] = LAYOUT[key] if LAYOUT[key] >= 0 else None
        elif key in FLAGS:
            kw[FLAGS[key][0]] = FLAGS[key][1]
        elif key == "color":
            if given not in COLOR_WHEN:
                raise Refused("--color: unknown value '%s'; expected auto, always or never"
                              % value)
            kw["color"] = COLOR_WHEN[given]
        elif key in VALUES:
            kw[key] = value
        elif key in FORMATS:
            kw["format"] = FORMATS[key]
        elif key == "trim":
            kw["trim"] = True
        elif key == "list-fonts":
            action = "list-fonts"
        else:
            what = "-" + option.letter if option.letter else "--" + option.name
            raise Refused("%s: not available in %s; tvl has it" % (what, PROGRAM))
    return action, kw


# ---- What is done ----

def message(words: List[str]) -> bytes:
    """The words as tvl reads them: an empty word is a line break, each
    other one is followed by a blank, and nothing follows the last."""
    data = bytearray()
    for n, word in enumerate(words):
        data += os.fsencode(word)
        if n + 1 < len(words):
            data += b"\n" if word == "" else b" "
    return bytes(data)


def cut(text: str, width: Optional[int]) -> str:
    """text cut to width columns, "..." at its end saying so."""
    if width is None or len(text) <= width or width < 4:
        return text
    return text[:width - 3] + "..."


def terminal_columns() -> Optional[int]:
    """The width of the terminal on standard output; None for a file or a
    pipe, which take the descriptions whole."""
    try:
        if os.isatty(1):
            return os.get_terminal_size(1).columns or None
    except OSError:
        pass
    return None


def refusal(directory: bytes, name: str, first: Optional[tvl.Error]) -> str:
    """Why the listing left the font name out, naming its file as the
    library's listing does: its message for the first such file, and for
    another what render() says of it, which names the file without .tvg."""
    path = os.fsdecode(os.path.join(directory, os.fsencode(name) + b".tvg"))
    if first is not None and str(first).startswith(path + ": "):
        return str(first)
    try:
        tvl.render("", font=path)
    except tvl.Error as e:
        said = str(e)
        stem = path[:-len(".tvg")] + ": "
        return path + ": " + said[len(stem):] if said.startswith(stem) else said
    return path + ": cannot be listed"


def list_fonts(fontdir: Optional[str]) -> int:
    """tvl --list-fonts: for each font a line with its name, its height and
    its scripts, and its description below, indented; each file the listing
    leaves out named on standard error."""
    directory = tvl._directory(fontdir)
    listed, first = tvl._fontlisting(directory)
    shown = {f.name for f in listed}
    refused = [n for n in tvl._fontnames(directory) if n not in shown] if first else []
    for name in refused:
        sys.stderr.write("%s: %s, skipped\n" % (NAME, refusal(directory, name, first)))
    namewidth = max((len(f.name) for f in listed), default=0)
    width = terminal_columns()
    out = sys.stdout.buffer
    for f in listed:
        line = "%-*s  %2d rows  %s" % (namewidth, f.name, f.height, " ".join(f.scripts) or "-")
        if f.description:
            line += "\n" + cut("    " + f.description, width)
        out.write(line.encode("utf-8", "surrogateescape") + b"\n")
    return 1 if first is not None else 0


def fail(text: str) -> int:
    sys.stderr.write("%s: %s\n" % (NAME, text))
    return 1


def read_input() -> bytes:
    """Standard input, to its end; one that cannot be read ends there, as
    for tvl."""
    try:
        return sys.stdin.buffer.read()
    except OSError:
        return b""


def run(args: Sequence[str]) -> int:
    """Does what args ask and returns the exit status; a failed write to
    standard output is left to the caller, as OSError."""
    try:
        taken, words = read_options(args)
        action, kw = settings(taken)
    except Usage as e:
        sys.stderr.write("%s: %s\n%s" % (NAME, e, usage_text()))
        return 1
    except Refused as e:
        return fail(str(e))
    if sys.stdout is None:  # started with standard output closed
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    try:
        if action == "help":
            sys.stdout.write(help_text())
        elif action == "version":
            sys.stdout.write("tvl %s\nLicense: MIT <https://opensource.org/licenses/MIT>\n"
                             % tvl.__version__)
        elif action == "list-fonts":
            return list_fonts(kw.get("fontdir"))
        else:
            text = message(words) if words else read_input()
            tvl.print_banner(text, file=sys.stdout.buffer, **kw)
    except tvl.Error as e:
        return fail(str(e))
    return 0


def main() -> int:
    try:
        status = run(sys.argv[1:])
        sys.stdout.flush()
    except OSError as e:
        status = fail("write error: %s" % (e.strerror or e))
        # The interpreter flushes standard output once more on its way out;
        # with the null device in its place that flush has nothing to fail.
        if sys.stdout is not None:
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return status


if __name__ == "__main__":
    sys.exit(main())
