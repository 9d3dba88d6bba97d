#!/usr/bin/env python3
"""Zips the shipped fonts and control files for the WebAssembly build.

Each file FONTS/NAME.tvg (and NAME.tvc) becomes OUT/NAME.tvg, the one member
of a zip archive, deflated at the highest level and dated 1980-01-01, so the
same sources give the same bytes. A file that is a zip archive already, or
that zipping would not make smaller (a control file of a few lines), is
copied as it is. The engine reads both forms alike, so the fonts embedded
in tvl.wasm are the fonts tvl reads, only smaller.

usage: zipfonts.py FONTS OUT
"""

import io
import os
import sys
import zipfile

ZIP_MAGIC = b"PK\x03\x04"
SUFFIXES = (".tvg", ".tvc")


def zipped(name, data):
    """A zip archive whose one member, name, holds data."""
    info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(info, data, compresslevel=9)
    return out.getvalue()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__.split("\n\n")[-1].strip() + "\n")
        return 2
    source, out = argv[1], argv[2]
    os.makedirs(out, exist_ok=True)
    for name in sorted(os.listdir(source)):
        if not name.endswith(SUFFIXES):
            continue
        with open(os.path.join(source, name), "rb") as f:
            data = f.read()
        if not data.startswith(ZIP_MAGIC):
            packed = zipped(name, data)
            if len(packed) < len(data):
                data = packed
        target = os.path.join(out, name)
        # Written only when changed, so that the link after it is not redone.
        try:
            with open(target, "rb") as f:
                if f.read() == data:
                    continue
        except FileNotFoundError:
            pass
        with open(target, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
