#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/cp1252.vec: each byte of Windows-1252 in UTF-8 and UTF-16, from Python's
cp1252 codec. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D),
which the codec rejects, map to the C1 control of the same value, as Windows converts them."""
import pathlib

lines = [
    "# Windows-1252 to UTF-8 and UTF-16BE, computed with Python's cp1252 codec; undefined bytes",
    "# map to the C1 control of the same value. Regenerate: python3 tests/gen/cp1252_vectors.py",
    "",
    "[Bytes]",
]
for b in range(256):
    try:
        ch = bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        ch = chr(b)
    lines += [f"In = {b:02X}", f"Utf8 = {ch.encode('utf-8').hex().upper()}",
              f"Utf16 = {ord(ch):04X}", ""]
out = pathlib.Path(__file__).resolve().parent.parent / "data" / "cp1252.vec"
out.write_text("\n".join(lines))
