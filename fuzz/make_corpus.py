#!/usr/bin/env python3
"""make_corpus.py: writes the seed corpora of the fuzz targets.

    python3 fuzz/make_corpus.py [corpus-directory]   (default: fuzz/corpus)

Every seed is made here, from our own fonts and control files or from
small texts, so the corpora can be thrown away and made again. DEFLATE
data comes from Python's zlib module. Each directory is emptied first.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def raw_deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, flushes=()):
    """A raw DEFLATE stream of data; a flush mode at each cut in flushes."""
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
    out, start = b"", 0
    for at, mode in flushes:
        out += c.compress(data[start:at]) + c.flush(mode)
        start = at
    return out + c.compress(data[start:]) + c.flush()


def zip_member(data, name="m", method=zipfile.ZIP_DEFLATED, level=6):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method, compresslevel=level) as z:
        z.writestr(zipfile.ZipInfo(name), data, method)
    return buf.getvalue()


class Unseekable(io.RawIOBase):
    """A stream that cannot seek, so zipfile writes data descriptors."""
    def __init__(self):
        self.data = b""

    def writable(self):
        return True

    def write(self, b):
        self.data += bytes(b)
        return len(b)


def zip_streamed(data, name="m", method=zipfile.ZIP_DEFLATED, force_zip64=False):
    out = Unseekable()
    with zipfile.ZipFile(out, "w", method) as z:
        with z.open(zipfile.ZipInfo(name), "w", force_zip64=force_zip64) as f:
            f.write(data)
    return out.data


def zip64_member(data, name="m"):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        with z.open(zipfile.ZipInfo(name), "w", force_zip64=True) as f:
            f.write(data)
    return buf.getvalue()


def flipped(data, at, bit):
    b = bytearray(data)
    b[at] ^= 1 << bit
    return bytes(b)


def local_header(data, comp, usiz=None, crc=None, flag=0, extra=b""):
    """A local header with deflated data and nothing behind it."""
    body = raw_deflate(data) if comp == 8 else data
    crc = zlib.crc32(data) if crc is None else crc
    usiz = len(data) if usiz is None else usiz
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flag, comp, 0, 0, crc,
                       len(body), usiz, 1, len(extra)) + b"m" + extra + body


def read(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


TEXT = b"The quick brown fox jumps over the lazy dog. " * 3
REPEAT = b"abcabcabcabd" * 9000          # passes the 32768-byte window
NOISE = bytes((i * 167 + (i >> 3) * 13) & 0xFF for i in range(3000))


class Bits:
    """DEFLATE's bit order: fields from the least significant bit up,
    Huffman codes from their most significant bit."""
    def __init__(self):
        self.value, self.count = 0, 0

    def field(self, value, width):
        self.value |= value << self.count
        self.count += width

    def code(self, code, width):
        for k in reversed(range(width)):
            self.field(code >> k & 1, 1)

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def far_distance():
    """A fixed block: the literal 'a', then length 3 at distance 7, which
    reaches before the first byte of the stream."""
    b = Bits()
    b.field(1, 1)              # BFINAL
    b.field(1, 2)              # BTYPE 1, fixed codes
    b.code(0x30 + ord("a"), 8) # literal 'a'
    b.code(1, 7)               # length code 257: length 3
    b.code(5, 5)               # distance code 5: 7 or 8
    b.field(0, 1)              # its extra bit: 7
    b.code(0, 7)               # end of block
    return b.bytes()


def skewed(n, seed=1):
    """n bytes whose literal and distance codes come out long: byte values
    drawn with halving frequencies, and copies from distances drawn the same
    way, so some codes need more bits than a decoder's first table holds."""
    x, out = seed, bytearray()

    def rand():
        nonlocal x
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        return x >> 16          # the low bits of this generator repeat quickly

    def halving(limit):
        k = 0
        while k < limit - 1 and rand() & 1:
            k += 1
        return k

    while len(out) < n:
        if len(out) > 64 and rand() % 3 == 0:
            d = min(len(out), (1 << halving(15)) + rand() % 7)
            for _ in range(4 + rand() % 20):
                out.append(out[-d])
        else:
            out.append(0x20 + halving(60))
    return bytes(out[:n])


def inflate_seeds():
    # Each stream is followed by its plan byte (how it is cut into pushes).
    streams = {
        "empty_fixed": raw_deflate(b""),
        "text_default": raw_deflate(TEXT),
        "text_fixed": raw_deflate(TEXT, strategy=zlib.Z_FIXED),
        "text_huffman": raw_deflate(TEXT, strategy=zlib.Z_HUFFMAN_ONLY),
        "text_rle": raw_deflate(b"aaaaaaaabbbbbbbbbbbbcccc" * 20, strategy=zlib.Z_RLE),
        "stored": raw_deflate(NOISE[:700], level=0),
        "noise_dynamic": raw_deflate(NOISE, level=9),
        "window_wrap": raw_deflate(REPEAT, level=9),
        "flushes": raw_deflate(TEXT * 4, flushes=((20, zlib.Z_SYNC_FLUSH), (90, zlib.Z_FULL_FLUSH),
                                                  (91, zlib.Z_SYNC_FLUSH))),
        "trailing_bytes": raw_deflate(TEXT) + b"trailer",
        "truncated": raw_deflate(TEXT * 2, level=9)[:-9],
        "block_type_3": b"\x07\x00",
        "stored_bad_nlen": b"\x01\x05\x00\x00\x00hello",
        "far_distance": far_distance(),
        "long_codes": raw_deflate(skewed(12000), level=9),
        "long_literals": raw_deflate(skewed(6000, seed=7), strategy=zlib.Z_HUFFMAN_ONLY),
    }
    seeds = {}
    for i, (name, s) in enumerate(sorted(streams.items())):
        seeds[name] = s + bytes([i * 37 & 0xFF])
        seeds[name + "_bytewise"] = s + b"\x00"
    return seeds


def zipio_seeds():
    font = read("fonts/small.tvg")
    return {
        "plain_text": TEXT,
        "plain_empty": b"",
        "plain_short": b"PK\x03\x04 short",
        "plain_two_pages": NOISE * 12,           # 36000 bytes: crosses a page
        "member_small": zip_member(TEXT),
        "member_font": zip_member(font),
        "member_stored": zip_member(TEXT, method=zipfile.ZIP_STORED),
        "member_tmpfile": local_header(REPEAT * 3, 8),     # over 262143 bytes
        "member_encrypted": local_header(TEXT, 8, flag=1),
        "member_bad_crc": local_header(TEXT, 8, crc=0x12345678),
        "member_usiz_short": local_header(TEXT, 8, usiz=10),
        "member_usiz_long": local_header(TEXT, 8, usiz=100000),
        "member_extra": local_header(TEXT, 8, extra=b"\x55\x54\x05\x00\x01\x02\x03\x04\x05"),
        "member_truncated": local_header(NOISE, 8)[:900],
        "member_many_chunks": local_header(skewed(120000, seed=3), 8),   # data past the first 8192 bytes
        "member_streamed": zip_streamed(TEXT),       # data descriptor, sizes in the central directory
        "member_streamed_stored": zip_streamed(TEXT, method=zipfile.ZIP_STORED),
        "member_zip64": zip64_member(font),
        "member_zip64_streamed": zip_streamed(font, force_zip64=True),
        "member_long_extra": local_header(TEXT, 8, extra=b"\xee" * 9000),  # data past the head
        "member_bzip2": local_header(TEXT, 12),
    }


def font(header, height, rows_of, tail=b"", end=b"\n"):
    codes = list(range(32, 127)) + [196, 214, 220, 228, 246, 252, 223]
    out = header + end
    for c in codes:
        for r in range(height):
            mark = b"@@" if r == height - 1 else b"@"
            out += rows_of(c, r) + mark + end
    return out + tail


def block(width):
    return lambda c, r: (b" " * width if c == 32 else bytes([c]) * width) if c < 127 else b"#" * width


def font_seeds():
    small = read("fonts/small.tvg")
    return {
        "small": small,
        "standard": read("fonts/standard.tvg"),
        "small_zipped": zip_member(small),
        "small_stored": zip_member(small, method=zipfile.ZIP_STORED),
        "small_streamed": zip_streamed(small),
        "small_zipped_flipped": flipped(zip_member(small), 300, 3),
        "small_stored_flipped": flipped(zip_member(small, method=zipfile.ZIP_STORED), 500, 1),
        "small_crlf": small.replace(b"\n", b"\r\n"),
        "small_cr": small.replace(b"\n", b"\r"),
        "block_5_values": font(b"tvg2$ 2 2 3 0 0", 2, block(2)),
        "block_6_values_rtl": font(b"tvg2$ 2 2 3 15 1 1", 2, block(3)),
        "block_7_values": font(b"tvg2$ 3 2 4 -1 0 0 191", 3, block(2),
                               tail=b"0x41 code line\nAA@\nAA@\nAA@@\n-5\nx@\ny@\nz@@\n0\n!@\n!@\n!@@\n"),
        "ragged_rows": font(b"tvg2$ 3 2 9 0 1 0 63\ncomment", 3,
                            lambda c, r: bytes([c]) * ((c + r) % 7)),
        "hardblanks": font(b"tvg2$ 1 1 4 0 0 0 32", 1, lambda c, r: b"$$" if c == 32 else b"|$|"),
        "long_row": font(b"tvg2$ 1 1 255 0 0", 1, lambda c, r: b"w" * 300 if c == 65 else b"ab"),
        "height_zero": font(b"tvg2a$ 0 0 2 0 0", 1, block(1)),
        "header_only": b"tvg2a$ 4 3 10 0 2 0 128\none\ntwo\n",
        "too_wide": b"tvg2$ 1 1 256 0 0\n",
        "foreign_magic": b"xyz2$ 1 1 10 0 0\n",
        "many_code_lines": font(b"tvg2$ 1 1 4 0 0", 1, block(1),
                                tail=b"".join(b"%d\n%c@@\n" % (1000 + 7 * i, 65 + i % 26) for i in range(400))),
    }


def control_seeds():
    return {
        "upper": read("fonts/upper.tvc"),
        "utf8": read("fonts/utf8.tvc"),
        "upper_zipped": zip_member(read("fonts/upper.tvc")),
        "numbers": b"65 97\n0x41 0x61\n0101 0141\n-1 65\n1A 0\n65\n\n  66 trailing\n",
        "translations": b"t a-z A-Z\nt A-Z a-z\nf\nt \\65 x\nt \\0x41 y\nt \\x41 z\n"
                        b"t \\n A\nt a- A\nt \\\xc4 B\nt \xc4 C\nt z-a A\n",
        "modes": b"b\nuf\nh comment\nj\nu\n",
        "designations": b"g0 94 B\ng1 96A\ng1 96 A\ng2 94x94 C\ng3 95 C\ng0 94 Cf\ngL 1\ngR 2\n"
                        b"g0 9\nskipped\ngl x\ng\nh\n",
        "escapes_in_names": b"g0 94 \\n\ng1 96\\r\ng2 94x94 \\10\ng3 94 \\x0d\n",
        "crlf": b"t a-z A-Z\r\nf\r\n65 66\r\ng1 96A\r\n",
        "cut_off": b"t A",
        "gl_at_end": b"gL",
    }


def decode_seeds():
    iso = (b"A\x0eA\x0f\xe9\x1b(JA\x1b(BA\x1b-B\xe9\x1b$B\x30\x21\x1b*I\x8e\xb1"
           b"\x1bn\x21\x1bo\x22\x1b~\xa1\x1b}\xa2\x1b|\xa3\x1bN\x41\x1bO\x42\x1bA\x1b$)C\x30\x30\x1b")
    utf8 = (b"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xc0\x80\x80\xfe\xf8\x88\x80\x80\x80"
            b"\xfc\x84\x80\x80\x80\x80\xfd\xbf\xbf\xbf\xbf\xbfa\xe2\x82")
    hz = b"~{\x3b\x3a~}A~~~\nB~{\x30\x21\x30"
    dbl = b"\x82\xa0\xa0\xf0\xe0\x41\x9f"
    words = b"ab\x00\x00c\x00\xc3\xa9 d\x00"
    return {
        "iso2022": b"\x00" + iso,
        "iso2022_sets_out_of_range": b"\x2c" + iso,
        "iso2022_double_g2_g3": b"\xc0" + iso,
        "utf8": b"\x02" + utf8,
        "hz": b"\x03" + hz,
        "doublebyte": b"\x01" + dbl,
        "words": b"\x00" + words,
        "empty": b"\x00",
    }


def utf8_seeds():
    # A flags byte (skip errors 1, strip the byte-order mark 2), then bytes
    # that are read both as UTF-8 and as 32-bit wide characters.
    samples = {
        "mixed": "caf\u00e9 \u20ac \U0001f600 z".encode(),
        "six_bytes": b"\xfd\xbf\xbf\xbf\xbf\xbf\xf8\x88\x80\x80\x80",
        "forbidden": b"\xc0\x80\xf5\x80\x80\x80\xff\xc1",
        "surrogate_bom": b"\xed\xa0\x80\xef\xbb\xbfz",
        "zero_inside": b"ab\x00c",
        "broken": b"\xc3z\xe2\x82\xf0\x9f\x98",
        "wide_values": struct.pack("<6i", 0x41, 0xe9, 0x20ac, 0x1f600, 0x7fffffff, -1),
    }
    seeds = {}
    for name, data in samples.items():
        for flags in range(4):
            seeds[f"{name}_{flags}"] = bytes([flags]) + data
    return seeds


def format_seeds():
    # Four option bytes (format and flags, colours, rows per banner line,
    # largest piece; see fuzz_format.cpp), then rows as the engine prints
    # them: a banner of two lines in the font small, and rows with what
    # markup treats apart.
    hi = (b" _  _ _ \n"
          b"| || (_)\n"
          b"| __ | |\n"
          b"|_||_|_|\n"
          b"        \n")
    odd = (b"<a&b> \t\xc3\xa9\xe2\x96\x88\n"
           b"\x80\xed\xa0\x80\xef\xbf\xbf\xc2\x85\xef\xb7\x90\x01\x1b\r\n"
           b"\n"
           b"  x  \xf0\x9f\x98\x80 y")
    # A banner in block elements: halves, quadrants, eighths and shades,
    # side by side so that rectangles merge along the rows.
    blocks = ("\u2584\u2588\u2588\u2584 \u2590\u258c\u2599\u259a\u259b\u259c\u259d\u259e\u259f\n"
              "\u2588\u2580\u2580\u2588 \u2581\u2582\u2583\u2585\u2586\u2587\u2589\u258a\u258b\n"
              "\u2588  \u2588 \u258d\u258e\u258f\u2591\u2592\u2593\u2594\u2595\u2596\u2597\u2598\n"
              "\u2580  \u2580 x<\u2588>\n").encode()
    samples = {"banner": hi + hi, "odd": odd, "empty": b"", "blocks": blocks}
    # (name, format and flags, colours): each format once plain and once
    # coloured; a vertical gradient, a light page, 24-bit codes, a list of
    # colours and a bad colour value.
    options = [
        ("text", 0x00, 0), ("text_rainbow", 0x00, 2), ("text_truecolor_list", 0x10, 11),
        ("text_no_ansi", 0x20, 3), ("html", 0x01, 0), ("html_rainbow", 0x01, 2),
        ("fragment_light_ice", 0x0A, 4), ("fragment_vertical", 0x06, 12),
        ("svg", 0x03, 0), ("svg_fire", 0x03, 3), ("svg_light_list", 0x0B, 13),
        ("svg_bad_colour", 0x03, 15),
    ]
    seeds = {}
    for sample, rows in samples.items():
        for name, flags, colours in options:
            # Five rows a banner line (the font's height), pieces of up to 7.
            seeds[f"{sample}_{name}"] = bytes([flags, colours, 6, 7]) + rows
    seeds["banner_html_one_line"] = bytes([0x01, 2, 0, 0]) + hi + hi
    # Trim (bit 6) and the target's palette (bit 7) on rows of ASCII ink
    # with blank rows around them, in each format.
    ink = (b"      \n ##__ \"\" \n #||/. #  \n      \n"
           b"  \n  \n #   \n")
    for name, flags in (("text", 0x00), ("html", 0x01), ("fragment", 0x02), ("svg", 0x03)):
        seeds[f"ink_{name}_trim"] = bytes([flags | 0x40, 0, 5, 5]) + ink
        seeds[f"ink_{name}_palette"] = bytes([flags | 0x80, 2, 5, 5]) + ink
        seeds[f"ink_{name}_trim_palette"] = bytes([flags | 0xC0, 11, 5, 3]) + ink
    seeds["ink_svg_one_line_trim_palette"] = bytes([0xC3, 3, 0, 0]) + ink
    seeds["short"] = b"\x01"
    return seeds


def options_seeds():
    # tvl's argument vector after argument 0, its words joined by NUL bytes:
    # every option in its short and its long form, each value an option
    # takes (good and bad), and options followed by message words.
    lines = {
        "none": [],
        "message": ["Hello,", "World!"],
        "message_after_dashes": ["-c", "--", "-w", "5"],
        "empty_words": ["a", "", "b", ""],
        "font_small": ["-f", "small", "Hi"],
        "font_long": ["--font=tiny.tvg", "--font-dir", "fonts", "Hi"],
        "font_path": ["-f", "./no/such", "x"],
        "font_missing": ["-fnosuch", "x"],
        "font_each": ["-f", "pixel", "-f", "pixel-round", "-f", "pixel-solid", "-f", "pixel-segments",
                      "-f", "terminal-fixed", "-f", "pixel-outline", "-f", "cursive", "-f", "pixel-shadow",
                      "-f", "pixel-italic", "-f", "standard", "A"],
        "font_renamed": ["-f", "banner", "x"],
        "font_dir": ["-d", "/nonexistent", "-I2"],
        "control": ["-C", "upper", "--control=utf8.tvc", "-f", "small", "abc"],
        "control_missing": ["-C", "nosuch", "x"],
        "no_control": ["-C", "upper", "-N", "-C", "utf8", "--no-control", "\xe9"],
        "layouts": ["-s", "-W", "-k", "-S", "-o", "--font-layout", "--full-width", "--kerning",
                    "--smush", "--overlap", "kern"],
        "layout_numbers": ["-m", "0", "-m", "-1", "-m63", "--layout=191", "--layout", "64", "mm"],
        "layout_extreme": ["-m", "2147483647", "-f", "small", "Wide"],
        "layout_negative": ["-m", "-2147483648", "x"],
        "layout_bad": ["-m", "0x80"],
        "justify": ["-l", "-c", "-r", "-x", "--left", "--center", "--right", "--font-justify", "j"],
        "direction": ["-L", "-R", "-X", "--left-to-right", "--right-to-left", "--font-direction", "-R",
                      "abc", "def"],
        "right_to_left_narrow": ["-R", "-r", "-w", "12", "averyverylongword", "x"],
        "width": ["-w", "40", "--width=20", "--width", "30", "-w60", "a", "b", "c"],
        "width_one": ["-w", "1", "Hi"],
        "width_zero": ["-w", "0"],
        "width_negative": ["-w", "-3"],
        "width_plus": ["-w", "+007", "x"],
        "width_max": ["-w", "2147483647", "x"],
        "width_over": ["-w", "2147483648"],
        "width_wide_right": ["-w", "5000", "-r", "x"],
        "width_bad": ["--width=12abc"],
        "width_missing": ["-w"],
        "terminal_width": ["-t", "--terminal-width", "t"],
        "paragraph": ["-p", "--paragraph", "-n", "--no-paragraph", "-p"],
        "seven_letters": ["-E", "-D", "[\\]{|}~"],
        "seven_letters_long": ["--seven-letters", "--no-seven-letters", "--seven-letters"],
        "color": ["--color", "--colors=rainbow", "Hi"],
        "color_always": ["--color=always", "--colors", "fire", "--gradient=vertical", "-f", "small",
                         "Hi", "", "yo"],
        "color_never": ["--color=never", "--colors=#ff0000,blue,Lime", "x"],
        "color_bad": ["--color=sometimes"],
        "colors_bad": ["--colors=#12345g"],
        "colors_each": ["--colors=ice", "--colors=mono", "--colors=sunset", "--colors=ocean",
                        "--colors=forest", "--colors=neon", "--color=auto", "c"],
        "gradient_bad": ["--gradient=diagonal"],
        "html": ["--html", "--colors=ocean", "--background=light", "<&>"],
        "html_fragment": ["--html-fragment", "--background", "dark", "x"],
        "svg": ["--svg", "--colors=sunset", "-c", "svg"],
        "format": ["--format=text", "--format", "html", "--format=html-fragment", "--format=svg", "f"],
        "format_bad": ["--format=pdf"],
        "background_bad": ["--background=grey"],
        "charset": ["--charset=ascii", "-f", "pixel-solid", "Hi"],
        "charset_each": ["--charset", "unicode", "--charset=auto", "-f", "pixel-shadow", "--colors=fire",
                         "--color=always", "Sh"],
        "charset_palette_fonts": ["--charset=unicode", "-f", "pixel-half", "-f", "terminal-fixed", "-f",
                                  "terminal-smooth", "-c", "\u2588x"],
        "charset_bad": ["--charset=utf8"],
        "charset_missing": ["--charset"],
        "trim": ["--trim", "-f", "pixel", "Hi", "", "yo"],
        "trim_formats": ["--trim", "--svg", "--colors=ocean", "-f", "pixel-italic", "-r", "-w", "30",
                         "trim", "me"],
        "trim_ascii_centred": ["--tri", "--charset=ascii", "-c", "-f", "pixel-solid", "x"],
        "list_fonts": ["--list-fonts"],
        "show_fonts": ["--show-fonts", "Hi"],
        "about": ["-v"],
        "about_long": ["--about"],
        "info": ["-I", "0", "-I1", "--info=2", "--info", "3"],
        "info_width": ["-w", "33", "-I", "4"],
        "info_format": ["-I5"],
        "info_unknown": ["-I", "-7"],
        "info_bad": ["-I", "two"],
        "help": ["-h"],
        "help_long": ["--help", "--bad"],
        "version": ["--version"],
        "bundled": ["-clpDw30", "-fsmall", "bundled"],
        "abbreviated": ["--wid=25", "--cent", "--pa", "abbreviated"],
        "ambiguous": ["--ri"],
        "unknown_short": ["-q"],
        "unknown_long": ["--bad"],
        "argument_refused": ["--kerning=1"],
        "argument_missing": ["--font"],
        "single_dash": ["-", "x"],
    }
    return {name: b"\0".join(w.encode() for w in words) for name, words in lines.items()}




def bdf(glyphs, box=b"7 8 -1 -2", props=(), extra=b"", chars=None, end=b"ENDFONT\n"):
    """A BDF of glyphs given as (name, code, bbx, rows)."""
    out = b"STARTFONT 2.1\nFONT -seed-test\nSIZE 8 75 75\nFONTBOUNDINGBOX " + box + b"\n"
    if props:
        out += b"STARTPROPERTIES %d\n" % len(props) + b"".join(p + b"\n" for p in props)
        out += b"ENDPROPERTIES\n"
    out += extra + b"CHARS %d\n" % (len(glyphs) if chars is None else chars)
    for name, code, bbx, rows in glyphs:
        out += b"STARTCHAR " + name + b"\nENCODING " + code + b"\nDWIDTH 6 0\nBBX " + bbx
        out += b"\nBITMAP\n" + b"".join(r + b"\n" for r in rows) + b"ENDCHAR\n"
    return out + end


def bdf_seeds():
    # After ENDFONT nothing is read, so a seed's last byte, which picks the
    # options, can follow it: style, ranges and fill character.
    letters = [(b"A", b"65", b"5 6 0 0", [b"20", b"50", b"88", b"F8", b"88", b"88"]),
               (b"g", b"103", b"4 5 0 -2", [b"70", b"90", b"70", b"10", b"E0"]),
               (b"space", b"32", b"0 0 0 0", []),
               (b"j", b"106", b"2 7 -1 -2", [b"40", b"00", b"40", b"40", b"40", b"40", b"80"]),
               (b"vline", b"9474", b"6 8 0 -2", [b"20"] * 8),
               (b"hline", b"9472", b"6 1 0 2", [b"FC"]),
               (b"unencoded", b"-1 300", b"1 1 0 0", [b"80"]),
               (b"A2", b"65", b"3 3 0 0", [b"E0", b"A0", b"E0"]),
               (b"plane1", b"66000", b"2 2 0 4", [b"C0", b"C0"])]
    props = [b'COPYRIGHT "seed \xe2\x80\xae text\x85 \xc2\x85 ""quoted"""', b"NOTICE plain",
             b'CHARSET_REGISTRY "ISO10646"', b'CHARSET_ENCODING "1"']
    latin = [(b"eacute", b"233", b"3 3 0 0", [b"20", b"E0", b"C0"]),
             (b"question", b"63", b"3 3 0 0", [b"E0", b"20", b"40"])]
    font = bdf(letters, props=props)
    seeds = {
        "letters": font,
        "letters_crlf": font.replace(b"\n", b"\r\n"),
        "latin_default_char": bdf(latin, box=b"3 3 0 0",
                                  props=[b'CHARSET_REGISTRY "ISO8859"', b'CHARSET_ENCODING "1"',
                                         b"DEFAULT_CHAR 63"]),
        "above_baseline": bdf([(b"hi", b"8254", b"4 1 0 5", [b"F0"])]),
        "below_baseline": bdf([(b"lo", b"95", b"4 1 0 -2", [b"F0"])]),
        "font_dwidth": bdf(letters[:2], extra=b"DWIDTH 7 0\n").replace(b"DWIDTH 6 0\n", b""),
        "blank_only": bdf([(b"space", b"32", b"0 0 0 0", [])]),
        "no_endfont": bdf(letters, end=b""),
        "chars_differ": bdf(letters, chars=3),
        "no_bbox": bdf(letters).replace(b"FONTBOUNDINGBOX 7 8 -1 -2\n", b""),
        "tall_box": bdf([letters[0], (b"top", b"8254", b"1 1 0 1000", [b"80"])], box=b"6 1024 0 -2"),
        "wide_glyph": bdf([(b"w", b"87", b"255 1 0 0", [b"FF" * 31 + b"FE"])], box=b"300 8 0 -2"),
        "bad_row": bdf([(b"x", b"120", b"4 2 0 0", [b"G0", b"F0F0"])]),
    }
    for name in list(seeds):
        if seeds[name].endswith(b"ENDFONT\n"):
            for pick in (1, 6, 8, 14):
                seeds["%s_%d" % (name, pick)] = seeds[name] + bytes([pick])
    return seeds


def palette_seeds():
    # The hardblank byte, a comment block, NUL, rows (see fuzz_palette.cpp):
    # palettes in both forms, each kind of bad pair, a second palette line,
    # CR LF line ends, and rows with blank rows around them to trim.
    rows = (b"\n  \n ##  \"\"_ \n#  #\xe2\x96\x88 x\n\n  \n")
    blocks = {
        "none": b"A font without a palette\nMIT License\n",
        "half": "palette: \"=\u2580 _=\u2584 #=\u2588\n".encode(),
        "hex": b"title\npalette: #=U+2588 /=U+2591 |=u+2502\n",
        "crlf": "title\r\npalette: #=\u2588\r\nend\r\n".encode(),
        "tabs": "palette:\t#=\u2588\t\t==\u2550".encode(),
        "empty": b"palette:\n",
        "twice": "palette: #=\u2588\npalette: _=\u2584\n".encode(),
        "same_ink": "palette: #=\u2588 #=\u2584".encode(),
        "same_char": "palette: #=\u2588 @=U+2588".encode(),
        "hardblank": "palette: $=\u2588".encode(),
        "wide": "palette: #=\u25fd".encode(),
        "combining": "palette: #=\u0301".encode(),
        "ascii": b"palette: #=*",
        "two_chars": "palette: #=\u2588\u2588".encode(),
        "broken_utf8": b"palette: #=\xe2\x96",
        "latin1": b"palette: #=\xdb",
        "bad_hex": b"palette: #=U+25G8 _=U+1234567",
        "no_equals": b"palette: #\xe2\x96\x88",
        "space_ink": b"palette: \x7f=U+2588",
        "braille": "palette: o=\u28ff .=\u2801\n".encode(),
    }
    seeds = {}
    for name, block in blocks.items():
        seeds[name] = b"$" + block + b"\0" + rows
    seeds["no_rows"] = b"\x00palette: #=U+2588"
    return seeds


# ---- Outline fonts ----
# A small TrueType font made here table by table: a .notdef box with a
# hole, a triangle for A (and Greek Alpha, the same glyph), a g with a
# descender, an E with an accent above the ascender, an x of two bars and
# an ink-less space, with name records, OS/2, post and, where asked, a kern
# table.

def be(fmt, *values):
    return struct.pack(">" + fmt, *values)


def simple_glyph(contours):
    """A glyf entry of contours, each a list of on-curve (x, y) points."""
    points = [p for c in contours for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    out = be("hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += be("H", end)
    out += be("H", 0) + bytes([1] * len(points))
    prev = 0
    for x in xs:
        out += be("h", x - prev)
        prev = x
    prev = 0
    for y in ys:
        out += be("h", y - prev)
        prev = y
    return out + b"\0" * (len(out) % 2)


def box(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def cmap_format4(mapping):
    """A Unicode BMP cmap of (code, glyph) pairs, one segment each."""
    codes = sorted(c for c in mapping if c <= 0xFFFF) + [0xFFFF]
    n = len(codes)
    ends = b"".join(be("H", c) for c in codes)
    starts = b"".join(be("H", c) for c in codes)
    deltas = b"".join(be("h", ((mapping.get(c, 0) - c + 0x8000) % 0x10000) - 0x8000) if c != 0xFFFF
                      else be("h", 1) for c in codes)
    body = be("HHHH", 2 * n, 2, 0, 2 * n - 2) + ends + be("H", 0) + starts + deltas + be("H", 0) * n
    sub = be("HHH", 4, 14 + len(body) - 8, 0) + body
    return be("HH", 0, 1) + be("HHI", 3, 1, 12) + sub


def name_table(records, mac=False):
    strings, entries = b"", b""
    for nid, text in records:
        data = text.encode("mac_roman") if mac else text.encode("utf-16-be")
        platform = (1, 0, 0) if mac else (3, 1, 0x409)
        entries += be("HHHHHH", platform[0], platform[1], platform[2], nid, len(data), len(strings))
        strings += data
    return be("HHH", 0, len(records), 6 + 12 * len(records)) + entries + strings


def sfnt(tables):
    """An sfnt of tables {tag: data}, the directory sorted by tag."""
    tags = sorted(tables)
    out = be("IHHHH", 0x00010000, len(tags), 16, 0, len(tags) * 16 - 16)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        padded = data + b"\0" * ((4 - len(data) % 4) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(padded) // 4), padded)) & 0xFFFFFFFF
        out += tag.encode() + be("III", checksum, offset + len(body), len(data))
        body += padded
    return out + body


def outline_font(upem=1000, fstype=0, kern=False, mac=False, huge=False,
                 names=((0, "Copyright (c) seed, with Reserved Font Name \"Seed\"."),
                        (1, "Seed Sans"), (2, "Regular"), (4, "Seed Sans Regular"),
                        (7, "Seed is a trademark of nobody."),
                        (13, "Licensed under the SIL Open Font License, Version 1.1\npalette: #=x"),
                        (14, "https://example.invalid/OFL"))):
    u = upem / 1000.0
    s = lambda v: int(round(v * u))
    glyphs = [
        simple_glyph([box(s(50), 0, s(450), s(700)), box(s(100), s(50), s(400), s(650))[::-1]]),
        b"",
        simple_glyph([[(s(20), 0), (s(300), s(720)), (s(580), 0)]]),
        simple_glyph([box(s(60), s(-220), s(160), s(500)), box(s(60), s(400), s(460), s(500))]),
        simple_glyph([box(s(60), 0, s(160), s(720)), box(s(60), 0, s(500), s(100)),
                      box(s(200), s(780), s(400), 30000 if huge else s(900))]),
        simple_glyph([box(s(20), 0, s(120), s(500)), box(s(380), 0, s(480), s(500))]),
    ]
    advances = [s(500), s(300), s(600), s(520), s(560), s(500)]
    mapping = {0x20: 1, 0x41: 2, 0x391: 2, 0x67: 3, 0xC9: 4, 0x78: 5, 0x436: 5}
    glyf, loca = b"", b""
    for g in glyphs:
        loca += be("H", len(glyf) // 2)
        glyf += g
    loca += be("H", len(glyf) // 2)
    n = len(glyphs)
    tables = {
        "head": be("IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, upem, 0, 0,
                   0, s(-220), s(600), s(900), 0, 8, 2, 0, 0),
        "hhea": be("IhhhHhhhhhhhhhhhH", 0x00010000, s(900), s(-250), 0, max(advances), 0, 0,
                   s(600), 1, 0, 0, 0, 0, 0, 0, 0, n),
        "maxp": be("IHHHHHHHHHHHHHH", 0x00010000, n, 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        "hmtx": b"".join(be("Hh", a, 0) for a in advances),
        "cmap": cmap_format4(mapping),
        "loca": loca,
        "glyf": glyf,
        "name": name_table(names, mac),
        "OS/2": be("HhHHH", 1, s(500), 400, 5, fstype) + b"\0" * 22 + b"\0" * 10 + b"\0" * 16
                + b"SEED" + be("HHHhhhHH", 0x40, 0x20, 0x436, s(900), s(-250), 0, s(900), s(250))
                + be("II", 1, 0),
        "post": be("IiHHIIIII", 0x00030000, 0, 0, 50, 0, 0, 0, 0, 0),
    }
    if kern:
        pairs = [(2, 5, s(-80)), (5, 2, s(-60)), (3, 2, s(40))]
        sub = be("HHH", 0, 6 + 8 + 6 * len(pairs), 1) + be("HHHH", len(pairs), 12, 1, 6)
        sub += b"".join(be("HHh", a, b, v) for a, b, v in pairs)
        tables["kern"] = be("HH", 0, 1) + sub
    return sfnt(tables)


def woff_of(font):
    """The sfnt wrapped as WOFF 1.0, each table compressed with zlib."""
    tables = struct.unpack(">H", font[4:6])[0]
    directory, data = b"", b""
    offset = 44 + 20 * tables
    for i in range(tables):
        tag, checksum, start, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        table = font[start:start + length]
        packed = zlib.compress(table, 9)
        if len(packed) >= len(table):
            packed = table
        directory += tag + be("IIII", offset + len(data), len(packed), length, checksum)
        data += packed + b"\0" * ((4 - len(packed) % 4) % 4)
    head = b"wOFF" + font[:4] + be("IHHIHHIIIII", 44 + len(directory) + len(data), tables, 0,
                                   len(font), 1, 0, 0, 0, 0, 0, 0)
    return head + directory + data


def collection_of(font, faces=2):
    header = 12 + 4 * faces
    shifted = bytearray(font)
    tables = struct.unpack(">H", font[4:6])[0]
    for i in range(tables):
        at = 12 + 16 * i + 8
        shifted[at:at + 4] = be("I", struct.unpack(">I", font[at:at + 4])[0] + header)
    return b"ttcf" + be("II", 0x00010000, faces) + be("I", header) * faces + bytes(shifted)


def otf_seeds():
    # The last byte picks the options (see fuzz_otf.cpp); an sfnt reads
    # its tables by offset, so the byte can follow the font.
    base = outline_font()
    seeds = {
        "seed": base,
        "kerned": outline_font(kern=True),
        "small_em": outline_font(upem=16),
        "mac_names": outline_font(mac=True),
        "restricted": outline_font(fstype=2),
        "bitmap_only_embedding": outline_font(fstype=0x200),
        "huge_glyph": outline_font(upem=16, huge=True),
        "no_names": outline_font(names=()),
        "woff": woff_of(base),
        "collection": collection_of(base),
        "cut_in_tables": base[:len(base) // 2],
        "cut_in_directory": base[:40],
        "flipped_glyf": flipped(base, len(base) - 200, 3),
        "not_a_font": b"Not a font, only text.\n",
        "bdf": bdf([(b"A", b"65", b"5 6 0 0", [b"20", b"50", b"88", b"F8", b"88", b"88"])]),
    }
    for name in list(seeds):
        for pick in (1, 6, 0x2D, 0x52, 0x7F):
            seeds["%s_%d" % (name, pick)] = seeds[name] + bytes([pick])
    return seeds


TARGETS = {
    "fuzz_inflate": inflate_seeds,
    "fuzz_zipio": zipio_seeds,
    "fuzz_font": font_seeds,
    "fuzz_control": control_seeds,
    "fuzz_decode": decode_seeds,
    "fuzz_utf8": utf8_seeds,
    "fuzz_format": format_seeds,
    "fuzz_options": options_seeds,
    "fuzz_bdf": bdf_seeds,
    "fuzz_palette": palette_seeds,
    "fuzz_otf": otf_seeds,
}


def main():
    base = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "corpus")
    for target, make in TARGETS.items():
        d = os.path.join(base, target)
        os.makedirs(d, exist_ok=True)
        for old in os.listdir(d):
            os.remove(os.path.join(d, old))
        for name, data in make().items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
