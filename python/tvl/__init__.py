"""Banners from Python, through libtvl.

    >>> import tvl
    >>> print(tvl.render("Hello", font="small"), end="")
    >>> tvl.print_banner("Hello", colors="rainbow")
    >>> page = tvl.render("Hello", format="html", colors="fire")

render() returns the banner as a string: what the tvl program prints for
the same text and settings, palettes, trimming and HTML or SVG included,
and colour escape codes only when asked for with color=True.
print_banner() writes it to a stream (sys.stdout by default) and, as tvl
does, writes the escape codes of colors only when that stream is a
terminal and NO_COLOR is unset or empty. fonts() lists the fonts of a
directory, font_info() tells a font's height, scripts and description.

Every argument is checked before the library is called: a value of the
wrong type raises TypeError, a value out of range or refused raises
OptionError (a ValueError). A failure of the library raises a subclass of
Error chosen by the library's result code, with the library's message as
str() of it:

    FontNotFoundError          the font is not there (a FileNotFoundError)
    ControlFileNotFoundError   a control file is not there (likewise)
    FontError                  the file is no font, or is cut short or
                               damaged (a zipped control file too)
    OptionError                a value the library refuses (a ValueError)
    OutOfMemoryError           the library ran out of memory (a MemoryError)
    InputOutputError           reading or a temporary file failed (an OSError)

The module is plain ctypes over libtvl.so: it looks for the library named
by the environment variable TVL_LIBRARY, then for the one installed beside
this module, then asks the dynamic loader for libtvl.so.1. Calls may come
from any thread; the library serializes them.
"""

from __future__ import annotations

import ctypes
import io
import os
import sys
from typing import (IO, TYPE_CHECKING, Any, Dict, Iterable, Iterator, List, NamedTuple, Optional,
                    Tuple, Type, Union, overload)

if TYPE_CHECKING:
    from typing import Literal

__all__ = [
    "Error", "FontNotFoundError", "ControlFileNotFoundError", "FontError", "OptionError",
    "OutOfMemoryError", "InputOutputError", "FontInfo",
    "render", "print_banner", "fonts", "font_info", "version", "installed_fontdir",
    "__version__",
]

#: The text of a banner: a str, or bytes read as UTF-8.
Text = Union[str, bytes, bytearray]
#: A font, font directory or control file: a name or a path.
PathName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


# ---- Errors ----

class Error(Exception):
    """libtvl could not do what was asked; str() of it is the library's
    message. The subclasses say what kind of failure it was."""


class FontNotFoundError(Error, FileNotFoundError):
    """The font is not found, or is there but cannot be opened (the reason
    follows the message in parentheses)."""


class ControlFileNotFoundError(Error, FileNotFoundError):
    """A control file is not found or cannot be opened."""


class FontError(Error):
    """The file is not a font, or a font or control file is cut short or
    damaged (a zip archive that fails its checks, a malformed palette)."""


class OptionError(Error, ValueError):
    """A setting has a value that is out of range or refused, as tvl refuses
    it for the option of the same meaning."""


class OutOfMemoryError(Error, MemoryError):
    """The library ran out of memory; the next call works as usual."""


class InputOutputError(Error, OSError):
    """Reading a file, or writing the temporary file that unpacks a large
    zip member, failed."""


# The library's result codes (tvl_code) and the class each one raises; a
# code this table does not know raises Error itself.
_ERRORS: Dict[int, Type[Error]] = {
    1: FontNotFoundError,          # TVL_FONT_NOT_FOUND
    2: ControlFileNotFoundError,   # TVL_CONTROLFILE_NOT_FOUND
    3: FontError,                  # TVL_NOT_A_FONT
    4: FontError,                  # TVL_DAMAGED_FILE
    5: OptionError,                # TVL_BAD_VALUE
    6: OutOfMemoryError,           # TVL_OUT_OF_MEMORY
    7: InputOutputError,           # TVL_IO_ERROR
}


def _failure(code: int, error: "ctypes.Array[ctypes.c_char]") -> Error:
    # One argument only: OSError would read two as an errno and a text.
    return _ERRORS.get(code, Error)(error.value.decode("utf-8", "replace"))


# ---- The library ----

class _Options(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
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


class _FontInfo(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("height", ctypes.c_int),
        ("scripts", ctypes.c_char_p),
        ("description", ctypes.c_char_p),
    ]


def _candidates() -> Iterator[str]:
    named = os.environ.get("TVL_LIBRARY")
    if named:
        yield named
    try:
        from . import _installed  # type: ignore[attr-defined]
    except ImportError:
        pass
    else:
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), str(_installed.LIBRARY)))
    yield "libtvl.so.1"


def _declare(lib: ctypes.CDLL) -> None:
    c = ctypes
    lib.tvl_options_init_size.argtypes = [c.POINTER(_Options), c.c_size_t]
    lib.tvl_options_init_size.restype = None
    # The banner comes back as a raw pointer, so that it can be freed.
    lib.tvl_render_code.argtypes = [c.POINTER(_Options), c.c_char_p, c.c_size_t,
                                    c.POINTER(c.c_void_p), c.POINTER(c.c_size_t), c.c_char_p,
                                    c.c_size_t]
    lib.tvl_render_code.restype = c.c_int
    lib.tvl_free.argtypes = [c.c_void_p]
    lib.tvl_free.restype = None
    lib.tvl_version.argtypes = []
    lib.tvl_version.restype = c.c_char_p
    lib.tvl_fontdir.argtypes = []
    lib.tvl_fontdir.restype = c.c_char_p
    lib.tvl_list_fonts.argtypes = [c.c_char_p, c.POINTER(c.POINTER(_FontInfo)),
                                   c.POINTER(c.c_size_t), c.c_char_p, c.c_size_t]
    lib.tvl_list_fonts.restype = c.c_int
    lib.tvl_free_fonts.argtypes = [c.POINTER(_FontInfo), c.c_size_t]
    lib.tvl_free_fonts.restype = None


def _load() -> ctypes.CDLL:
    errors = []
    for path in _candidates():
        try:
            lib = ctypes.CDLL(path)
            _declare(lib)
        except (OSError, AttributeError) as e:  # not there, or a library without the calls
            errors.append(str(e))
            continue
        return lib
    raise ImportError("libtvl not found: " + "; ".join(errors))


_lib = _load()

#: The project's version, which is the library's (tvl_version()).
__version__: str = str(_lib.tvl_version().decode("ascii"))

# Room for any message of the library; a longer one is cut.
_ERROR_SIZE = 1024


# ---- Checking the arguments ----
# Each helper takes one argument and its keyword, and returns what the
# field of tvl_options holds, or raises TypeError for a value of the wrong
# type and OptionError for one out of range. Nothing reaches the library
# before every argument has passed.

_INT_BITS = 8 * ctypes.sizeof(ctypes.c_int)
_INT_MIN, _INT_MAX = -(1 << (_INT_BITS - 1)), (1 << (_INT_BITS - 1)) - 1


def _typename(value: Any) -> str:
    return type(value).__name__


def _integer(value: Any, keyword: str, field: str, low: int = _INT_MIN) -> int:
    """An int of C's range (not a bool, which is no number here)."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError("%s must be an int, not %s" % (keyword, _typename(value)))
    if not low <= value <= _INT_MAX:
        raise OptionError("%s: not a valid number: %d" % (field, value))
    return value


def _flag(value: Any, keyword: str) -> int:
    """True or False (or the ints 1 and 0)."""
    if isinstance(value, int) and value in (0, 1):
        return int(value)
    raise TypeError("%s must be True or False, not %r" % (keyword, value))


def _nulfree(data: bytes, keyword: str) -> bytes:
    if b"\0" in data:
        raise OptionError("%s: embedded null character" % keyword)
    return data


def _string(value: Any, keyword: str) -> Optional[bytes]:
    """A str, or None for the library's default."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError("%s must be a str or None, not %s" % (keyword, _typename(value)))
    return _nulfree(value.encode("utf-8", "surrogateescape"), keyword)


def _pathname(value: Any, keyword: str) -> bytes:
    """A name or path: str, bytes or os.PathLike, as the os module takes."""
    try:
        path = os.fspath(value)
    except TypeError:
        raise TypeError("%s must be a str, bytes or os.PathLike, not %s"
                        % (keyword, _typename(value))) from None
    return _nulfree(os.fsencode(path), keyword)


def _optionalpath(value: Any, keyword: str) -> Optional[bytes]:
    return None if value is None else _pathname(value, keyword)


def _pathnames(value: Any, keyword: str) -> List[bytes]:
    """One name, or an iterable of names (a str is one name)."""
    if value is None:
        return []
    if isinstance(value, (str, bytes, os.PathLike)):
        return [_pathname(value, keyword)]
    try:
        items = list(value)
    except TypeError:
        raise TypeError("%s must be a name or a sequence of names, not %s"
                        % (keyword, _typename(value))) from None
    return [_pathname(item, keyword) for item in items]


def _named(value: Any, names: Dict[str, int], keyword: str, field: str) -> int:
    """None (the font's), one of the names, or the library's number for it,
    which the library checks."""
    if isinstance(value, str):
        try:
            return names[value]
        except KeyError:
            raise OptionError("%s: not one of %s: %r" % (
                keyword, ", ".join(repr(n) for n in names), value)) from None
    if value is None:
        return -1
    if isinstance(value, int) and not isinstance(value, bool):
        if not _INT_MIN <= value <= _INT_MAX:
            raise OptionError("%s: not a valid value: %d" % (field, value))
        return int(value)
    raise TypeError("%s must be a str, an int or None, not %s" % (keyword, _typename(value)))


_JUSTIFY = {"left": 0, "center": 1, "centre": 1, "right": 2}
_DIRECTION = {"ltr": 0, "left-to-right": 0, "rtl": 1, "right-to-left": 1}
_COLOR = {"always": 1, "never": 0}


def _color(value: Any) -> int:
    """render()'s colour: True or "always", False, None or "never"."""
    if value == "auto":
        raise OptionError("color: 'auto' decides by the stream the banner is written to, and "
                          "render() writes to none: use print_banner(), or color=True or False")
    if isinstance(value, str):
        if value not in _COLOR:
            raise OptionError("color: not one of 'always', 'never', 'auto': %r" % value)
        return _COLOR[value]
    return 0 if value is None else _flag(value, "color")


def _text(value: Any) -> bytes:
    if isinstance(value, str):
        return value.encode("utf-8", "surrogateescape")
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    raise TypeError("text must be a str, bytes or bytearray, not %s" % _typename(value))


def _options(font: Any, width: Any, justify: Any, direction: Any, layout: Any, fontdir: Any,
             controlfiles: Any, paragraph: Any, deutsch: Any, format: Any, colors: Any,
             gradient: Any, background: Any, color: Any, truecolor: Any, charset: Any,
             trim: Any) -> _Options:
    """The tvl_options of render()'s keywords. ctypes keeps what its
    pointers point to alive as long as the record."""
    options = _Options()
    # With the size of the record declared here, which a later library with
    # more fields reads as one of this module's time.
    _lib.tvl_options_init_size(ctypes.byref(options), ctypes.sizeof(options))
    options.font = _optionalpath(font, "font")
    options.width = _integer(width, "width", "width", low=1)
    options.justification = _named(justify, _JUSTIFY, "justify", "justification")
    options.direction = _named(direction, _DIRECTION, "direction", "direction")
    options.layout = -1 if layout is None else _integer(layout, "layout", "layout")
    options.fontdir = _optionalpath(fontdir, "fontdir")
    names = _pathnames(controlfiles, "controlfiles")
    array = (ctypes.c_char_p * (len(names) + 1))(*names, None)
    if names:
        options.controlfiles = array
    options.paragraph = _flag(paragraph, "paragraph")
    options.deutsch = _flag(deutsch, "deutsch")
    options.format = _string(format, "format")
    options.colors = _string(colors, "colors")
    options.gradient = _string(gradient, "gradient")
    options.background = _string(background, "background")
    options.color = _color(color)
    options.truecolor = -1 if truecolor is None else _flag(truecolor, "truecolor")
    options.charset = _string(charset, "charset")
    options.trim = _flag(trim, "trim")
    return options


# ---- Rendering ----

def render(text: Text, font: Optional[PathName] = "standard", width: int = 80,
           justify: Union[str, int, None] = None, direction: Union[str, int, None] = None,
           layout: Optional[int] = None, fontdir: Optional[PathName] = None,
           controlfiles: Union[PathName, Iterable[PathName], None] = (),
           paragraph: bool = False, deutsch: bool = False, format: Optional[str] = None,
           colors: Optional[str] = None, gradient: Optional[str] = None,
           background: Optional[str] = None, color: Union[bool, str, None] = False,
           truecolor: Optional[bool] = None, charset: Optional[str] = "unicode",
           trim: bool = False) -> str:
    """Renders text (a str, or bytes or bytearray read as UTF-8) as a banner
    and returns it, as tvl prints it for the same text and options.

    font: a font name looked up in fontdir, or a path (str, bytes or
    os.PathLike); width: output columns, 1 or more; justify: None (the
    font's), "left", "center" or "right" (or 0, 1, 2); direction: None (the
    font's), "ltr" or "rtl" (or 0, 1); layout: None (the font's) or a
    layout number as tvl's -m (0 full width, 64 kerning, 128 smushing plus
    the rule bits 1 to 32); fontdir: None for the installed fonts;
    controlfiles: the name of a control file, or a sequence of names,
    applied in order; paragraph and deutsch: True as tvl's -p and -D.

    The output, as tvl's options of the same names: format: None or "text",
    "html" (a whole page), "html-fragment" (its <pre>) or "svg"; colors:
    None, an effect ("rainbow", "fire", "ice", "mono", "sunset", "ocean",
    "forest", "neon") or a comma-separated list of "#rrggbb" and colour
    names; gradient: None or "horizontal", "vertical"; background (HTML,
    SVG): None or "dark", "light". color: whether text carries the colours
    as escape codes: False or "never" (the default), True or "always";
    "auto" is refused with OptionError, as a string goes nowhere yet:
    print_banner() decides it from its stream. HTML and SVG carry the
    colours whatever color says. truecolor: None (24-bit when COLORTERM is
    "truecolor" or "24bit", as tvl decides), True (24-bit) or False (the
    nearest of 256 colours). charset, as tvl's --charset, says how text
    shows the ink of a font that has a palette: "unicode" (the default, as
    the result is a str) with the Unicode characters the palette names,
    "ascii" with the font's own, "auto" as tvl decides (Unicode when the
    first of LC_ALL, LC_CTYPE and LANG that is set and not empty names a
    UTF-8 locale). trim=True, as --trim, drops the rows above and below
    each banner line that are blank in every column, and the blanks ending
    every row.

    Raises TypeError for an argument of the wrong type, OptionError for a
    value out of range or refused, and the Error subclass of the failure
    otherwise, with tvl's message: "x: Unable to open font file"
    (FontNotFoundError), with tvl's reason in parentheses for a file that
    is there but cannot be used; "x: font file is truncated", "x: zip
    member is damaged (CRC mismatch)", "x: Not a Tarvel 2 font file"
    (FontError); "font name is empty" (OptionError).
    """
    data = _text(text)
    options = _options(font, width, justify, direction, layout, fontdir, controlfiles,
                       paragraph, deutsch, format, colors, gradient, background, color,
                       truecolor, charset, trim)
    banner = ctypes.c_void_p()
    length = ctypes.c_size_t()
    error = ctypes.create_string_buffer(_ERROR_SIZE)
    code = _lib.tvl_render_code(ctypes.byref(options), data, len(data), ctypes.byref(banner),
                                ctypes.byref(length), error, len(error))
    if code != 0:
        raise _failure(code, error)
    try:
        return ctypes.string_at(banner, length.value).decode("utf-8", "surrogateescape")
    finally:
        _lib.tvl_free(banner.value)


# The keywords print_banner() hands on to render().
_RENDER_KEYWORDS = frozenset(render.__code__.co_varnames[1:render.__code__.co_argcount])


def _wants_colour(stream: Any) -> bool:
    """As tvl's --color=auto: the stream is a terminal and NO_COLOR is unset
    or empty."""
    try:
        tty = bool(stream.isatty())
    except (AttributeError, ValueError, OSError):  # no such method, or closed
        tty = False
    return tty and not os.environ.get("NO_COLOR")


def print_banner(text: Text, file: Optional[IO[Any]] = None, *,
                 color: Union[bool, str, None] = "auto", **options: Any) -> None:
    """Renders text as render() does and writes the banner to file
    (sys.stdout when None; nothing, as print() does, when that is None too).

    color: "auto" or None (the default) writes the escape codes of colors
    only when file is a terminal (its isatty()) and NO_COLOR is unset or
    empty, as tvl decides for its standard output; True or "always", False
    or "never" as for render(). The other keywords are render()'s. A text
    stream is written the str, a binary one (io.RawIOBase, BufferedIOBase)
    the bytes tvl would print.
    """
    unknown = sorted(set(options) - _RENDER_KEYWORDS - {"color"})
    if unknown:
        raise TypeError("print_banner() got an unexpected keyword argument %r" % unknown[0])
    stream = sys.stdout if file is None else file
    if stream is None:
        return
    if not callable(getattr(stream, "write", None)):
        raise TypeError("file must have a write() method, not %s" % _typename(stream))
    if color is None or color == "auto":
        color = _wants_colour(stream)
    banner = render(text, color=color, **options)
    if isinstance(stream, (io.RawIOBase, io.BufferedIOBase)):
        stream.write(banner.encode("utf-8", "surrogateescape"))
    else:
        stream.write(banner)


# ---- Fonts ----

class FontInfo(NamedTuple):
    """A font as the library reads it, as tvl --list-fonts shows it.

    name: what render(font=...) takes; height: the rows of a banner line;
    scripts: the scripts of which the font draws every letter, by the
    words tvl --list-fonts shows: "ASCII", "Lat1" (the letters
    U+00C0-U+00FF), "LatA" (Latin Extended-A), "Grk", "Cyr", "Arm",
    "Heb", "Geo", "arrows", "box" (box drawing); description: the first
    line of the font's comment, made safe to print ("" for none).
    """
    name: str
    height: int
    scripts: Tuple[str, ...]
    description: str


def installed_fontdir() -> str:
    """The installed font directory, where render() looks by default."""
    return os.fsdecode(_lib.tvl_fontdir())


def _directory(fontdir: Any) -> bytes:
    return bytes(_lib.tvl_fontdir()) if fontdir is None else _pathname(fontdir, "fontdir")


def _fontnames(directory: bytes) -> List[str]:
    """The files NAME.tvg that render(font=NAME) opens in the directory, not read."""
    names = []
    for entry in os.listdir(directory):
        stem = entry[:-len(b".tvg")]
        if (entry.endswith(b".tvg") and stem and b"\\" not in stem
                and os.path.isfile(os.path.join(directory, entry))):
            names.append(stem)
    return [os.fsdecode(n) for n in sorted(names)]


def _fontlisting(directory: bytes) -> Tuple[List[FontInfo], Optional[Error]]:
    """The fonts the library reads in the directory, and the error of the
    first file it refuses there (None when there is none). A directory it
    cannot read raises."""
    array = ctypes.POINTER(_FontInfo)()
    count = ctypes.c_size_t()
    error = ctypes.create_string_buffer(_ERROR_SIZE)
    code = _lib.tvl_list_fonts(directory, ctypes.byref(array), ctypes.byref(count), error,
                               len(error))
    if code != 0 and not array:
        raise _failure(code, error)
    try:
        listed = [FontInfo(os.fsdecode(f.name), f.height,
                           tuple(f.scripts.decode("ascii").split()),
                           f.description.decode("utf-8", "surrogateescape"))
                  for f in array[:count.value]]
    finally:
        _lib.tvl_free_fonts(array, count.value)
    return listed, (_failure(code, error) if code != 0 else None)


@overload
def fonts(fontdir: Optional[PathName] = ..., details: Literal[False] = ...) -> List[str]: ...
@overload
def fonts(fontdir: Optional[PathName] = ..., *, details: Literal[True]) -> List[FontInfo]: ...


def fonts(fontdir: Optional[PathName] = None,
          details: bool = False) -> Union[List[str], List[FontInfo]]:
    """The fonts in fontdir (None: the installed fonts), sorted by name.

    details=False: the names of the files NAME.tvg there that
    render(font=NAME) opens, without reading them (a name with a backslash
    would be taken for a path, so it is left out, as tvl's listing leaves
    it out); a directory that cannot be read raises OSError.
    details=True: a FontInfo for each font there, each file read as
    render() reads it and as tvl --list-fonts lists it; a file that
    render() would refuse is left out. A directory that cannot be read
    raises FontNotFoundError with the library's message ("DIR: REASON").
    """
    directory = _directory(fontdir)
    if not isinstance(details, bool):
        raise TypeError("details must be True or False, not %r" % (details,))
    return _fontlisting(directory)[0] if details else _fontnames(directory)


def font_info(name: str, fontdir: Optional[PathName] = None) -> FontInfo:
    """The FontInfo of the font NAME in fontdir (None: the installed fonts),
    as fonts(details=True) lists it. A file NAME.tvg there that cannot be
    read as a font raises what render() raises for it (FontError...); no
    such file, FontNotFoundError."""
    if not isinstance(name, str):
        raise TypeError("name must be a str, not %s" % _typename(name))
    directory = _directory(fontdir)
    listed, refused = _fontlisting(directory)
    for info in listed:
        if info.name == name:
            return info
    if refused is not None and name in _fontnames(directory):
        render("", font=os.path.join(directory, os.fsencode(name) + b".tvg"))
    raise FontNotFoundError("%s: no such font in %s" % (name, os.fsdecode(directory)))


def version() -> str:
    """The renderer's version, as tvl reports it (also __version__)."""
    return __version__
