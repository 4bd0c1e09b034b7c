#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/base64.vec from Python's base64 module (RFC 4648)."""
import base64
import pathlib
import random

rng = random.Random(4648)
lines = [
    "# Base64 of RFC 4648 (standard alphabet, '=' padding), computed with Python's base64 module.",
    "# Regenerate: python3 tests/gen/base64_vectors.py",
    "",
    "[RFC 4648 section 10]",
]
for s in [b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar"]:
    lines += [f"In = {s.hex().upper()}", f"Out = {base64.b64encode(s).decode()}", ""]
lines.append("[Random]")
for n in [1, 2, 3, 4, 5, 57, 58, 59, 60, 76, 77, 255, 256, 1000]:
    data = bytes(rng.randrange(256) for _ in range(n))
    lines += [f"In = {data.hex().upper()}", f"Out = {base64.b64encode(data).decode()}", ""]
out = pathlib.Path(__file__).resolve().parent.parent / "data" / "base64.vec"
out.write_text("\n".join(lines))
