"""Banners from Python, through libtvl.

    >>> import tvl
    >>> print(tvl.render("Hello", font="small"), end="")

    >>> print(tvl.render("Hello", colors="rainbow"), end="")
    >>> page = tvl.render("Hello", format="html", colors="fire")

render() returns what the tvl program prints for the same text and
settings, colour, palettes, trimming and HTML or SVG included (a font's
palette shows unless charset="ascii"); a failure raises tvl.Error
with the library's message. fonts()
lists the fonts of a directory. The module is plain ctypes over libtvl.so:
it looks for the library named by the environment variable TVL_LIBRARY,
then for the one installed beside this module, then asks the dynamic
loader for libtvl.so.1. Calls may come from any thread.
"""

import ctypes
import os
import sys

__all__ = ["Error", "render", "fonts", "version", "installed_fontdir"]


class Error(Exception):
    """A banner could not be rendered; str() of it is the library's message."""


class _Options(ctypes.Structure):
    _fields_ = [
        ("font", ctypes.c_char_p),
        ("fontdir", ctypes.c_char_p),
        ("controlfiles", ctypes.POINTER(ctypes.c_char_p)),
        ("width", ctypes.c_int),
        ("justification", ctypes.c_int),
        ("direction", ctypes.c_int),
        ("layout", ctypes.c_int),
        ("utf8", ctypes.c_int),
        ("paragraph", ctypes.c_int),
        ("deutsch", ctypes.c_int),
        ("format", ctypes.c_char_p),
        ("colors", ctypes.c_char_p),
        ("gradient", ctypes.c_char_p),
        ("background", ctypes.c_char_p),
        ("color", ctypes.c_int),
        ("truecolor", ctypes.c_int),
        ("charset", ctypes.c_char_p),
        ("trim", ctypes.c_int),
    ]


def _candidates():
    named = os.environ.get("TVL_LIBRARY")
    if named:
        yield named
    try:
        from . import _installed
    except ImportError:
        pass
    else:
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), _installed.LIBRARY))
    yield "libtvl.so.1"


def _load():
    errors = []
    for path in _candidates():
        try:
            lib = ctypes.CDLL(path)
        except OSError as e:
            errors.append(str(e))
            continue
        lib.tvl_options_init.argtypes = [ctypes.POINTER(_Options)]
        lib.tvl_options_init.restype = None
        # The banner comes back as a raw pointer, so that it can be freed.
        lib.tvl_render.argtypes = [ctypes.POINTER(_Options), ctypes.c_char_p, ctypes.c_size_t,
                                   ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p,
                                   ctypes.c_size_t]
        lib.tvl_render.restype = ctypes.c_void_p
        lib.tvl_free.argtypes = [ctypes.c_void_p]
        lib.tvl_free.restype = None
        lib.tvl_version.argtypes = []
        lib.tvl_version.restype = ctypes.c_char_p
        lib.tvl_fontdir.argtypes = []
        lib.tvl_fontdir.restype = ctypes.c_char_p
        return lib
    raise ImportError("libtvl not found: " + "; ".join(errors))


_lib = _load()

_JUSTIFY = {None: -1, "left": 0, "center": 1, "centre": 1, "right": 2}
_DIRECTION = {None: -1, "ltr": 0, "left-to-right": 0, "rtl": 1, "right-to-left": 1}


def _setting(value, names, what):
    if isinstance(value, int) and not isinstance(value, bool):
        return value
    try:
        return names[value]
    except (KeyError, TypeError):
        raise ValueError("%s: not one of %s: %r" % (
            what, ", ".join(repr(n) for n in names if n is not None), value)) from None


def _path(value):
    return None if value is None else os.fsencode(value)


def _text(value):
    if value is None or isinstance(value, bytes):
        return value
    return value.encode("utf-8")


def _terminal():
    """As tvl's --color=auto: standard output is a terminal and NO_COLOR is
    unset or empty."""
    out = sys.stdout
    try:
        tty = out is not None and out.isatty()
    except (AttributeError, ValueError):  # replaced by an object without it, or closed
        tty = False
    return tty and not os.environ.get("NO_COLOR")


def _color(value):
    if value in ("auto", None):
        return 1 if _terminal() else 0
    if value in (True, "always"):
        return 1
    if value in (False, "never"):
        return 0
    raise ValueError("color: not one of True, False, 'auto', 'always', 'never': %r" % (value,))


def render(text, font="standard", width=80, justify=None, direction=None, layout=None,
           fontdir=None, controlfiles=(), paragraph=False, deutsch=False, format=None,
           colors=None, gradient=None, background=None, color="auto", truecolor=None,
           charset="unicode", trim=False):
    """Renders text (str, or bytes read as UTF-8) as a banner and returns it.

    font: a font name in fontdir, or a path; width: output columns;
    justify: None (the font's), "left", "center" or "right" (or 0, 1, 2);
    direction: None (the font's), "ltr" or "rtl" (or 0, 1); layout: None
    (the font's) or a layout number as tvl's -m; fontdir: None for the
    installed fonts; controlfiles: names of control files, applied in
    order; paragraph and deutsch: tvl's -p and -D.

    The output, as tvl's options of the same names: format: None or "text",
    "html" (a whole page), "html-fragment" (its <pre>) or "svg"; colors:
    None, an effect ("rainbow", "fire", "ice", "mono", "sunset", "ocean",
    "forest", "neon") or a comma-separated list of "#rrggbb" and colour
    names; gradient: None or "horizontal", "vertical"; background (HTML,
    SVG): None or "dark", "light". color decides whether text carries the
    colours as escape codes: "auto" or None (the default, as tvl: only when
    sys.stdout is a terminal and NO_COLOR is unset or empty), True or
    "always", False or "never"; HTML and SVG carry the colours whatever it
    says. truecolor: None (24-bit when COLORTERM is "truecolor" or "24bit",
    as tvl decides), True (24-bit) or False (the nearest of 256 colours).
    charset, as tvl's --charset, says how text shows the ink of a font
    that has a palette: "unicode" (the default, as the result is a str)
    with the Unicode characters the palette names, "ascii" with the font's
    own, "auto" as tvl decides (Unicode when the first of LC_ALL, LC_CTYPE
    and LANG that is set and not empty names a UTF-8 locale); the rows and
    columns are the same either way, and HTML and SVG always use the
    palette. trim=True, as --trim, drops the rows above and below each
    banner line that are blank in every column, and the blanks ending
    every row.
    Raises Error when the library cannot render it or refuses a value,
    with tvl's message: the font's own verdict as tvl gives it ("x: font
    file is truncated", "x: zip member is damaged (CRC mismatch)"), with
    tvl's reason for a file that is there but cannot be used in
    parentheses after it ("x: Unable to open font file (fonts/x.tvg is a
    directory)"); "x: line 7: ..." for a malformed palette line of the
    font, whatever charset says; "font name is empty" for font="".
    """
    data = text.encode("utf-8", "surrogateescape") if isinstance(text, str) else bytes(text)
    options = _Options()
    _lib.tvl_options_init(ctypes.byref(options))
    options.font = _path(font)
    options.fontdir = _path(fontdir)
    names = [os.fsencode(c) for c in controlfiles]
    if names:
        array = (ctypes.c_char_p * (len(names) + 1))(*names, None)
        options.controlfiles = array
    options.width = width
    options.justification = _setting(justify, _JUSTIFY, "justify")
    options.direction = _setting(direction, _DIRECTION, "direction")
    options.layout = -1 if layout is None else layout
    options.paragraph = 1 if paragraph else 0
    options.deutsch = 1 if deutsch else 0
    options.format = _text(format)
    options.colors = _text(colors)
    options.gradient = _text(gradient)
    options.background = _text(background)
    options.color = _color(color)
    options.truecolor = -1 if truecolor is None else (1 if truecolor else 0)
    options.charset = _text(charset)
    options.trim = 1 if trim else 0

    length = ctypes.c_size_t()
    error = ctypes.create_string_buffer(1024)
    banner = _lib.tvl_render(ctypes.byref(options), data, len(data), ctypes.byref(length),
                             error, len(error))
    if not banner:
        raise Error(error.value.decode("utf-8", "replace"))
    try:
        return ctypes.string_at(banner, length.value).decode("utf-8", "surrogateescape")
    finally:
        _lib.tvl_free(banner)


def installed_fontdir():
    """The installed font directory, where render() looks by default."""
    return os.fsdecode(_lib.tvl_fontdir())


def fonts(fontdir=None):
    """The names of the fonts in fontdir (None: the installed fonts), sorted:
    the files NAME.tvg that render(font=NAME) opens there. A name with a
    backslash would be taken for a path, so it is left out, as tvl's own
    listing leaves it out. The files are not read: render() tells a font
    the loader refuses (cut short or damaged) by raising Error, where tvl's
    listing names it and skips it."""
    directory = fontdir if fontdir is not None else installed_fontdir()
    names = []
    for entry in os.listdir(directory):
        stem = entry[:-len(".tvg")]
        if (entry.endswith(".tvg") and stem and "\\" not in stem
                and os.path.isfile(os.path.join(directory, entry))):
            names.append(stem)
    return sorted(names)


def version():
    """The renderer's version, as tvl reports it."""
    return _lib.tvl_version().decode("ascii")
