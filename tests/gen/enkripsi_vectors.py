#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/enkripsi.vec: what the enkripsi export must return, computed independently of
the library: hashlib.sha512 of the key text, the first 16 digest bytes keying the ICE2 reference
(ice_ref.py), the IV as the encryption of the zero block, 8-bit CFB from modes_ref.py and
Python's base64.

Record fields: KeyText and Input in hex (any byte, zero included), Output the Base64 text.
Regenerate: python3 tests/gen/enkripsi_vectors.py
"""
import base64
import hashlib
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import ice_ref  # noqa: E402
import modes_ref  # noqa: E402

rng = random.Random(20261222)


def enkripsi(key_text: bytes, data: bytes) -> str:
    ice = ice_ref.Ice(2, hashlib.sha512(key_text).digest()[:16])
    iv = ice.encrypt(bytes(8))
    cipher, _ = modes_ref.cfb8_encrypt(ice.encrypt, iv, data)
    return base64.b64encode(cipher).decode("ascii")


KEY_TEXTS = [
    b"example",          # the key text of scripts/run.sh
    b"Rahasia!",         # eight characters, as deployed
    b"",                 # set but empty is a valid key text
    b"\x00k\xffey\r\n",  # any byte may be part of a key text given by file
]

INPUTS = [
    b"Hello, enkripsi",
    b"A", b"AB", b"ABC", b"ABCD",           # one, two, no "=" of padding, then a new quad
    b"a\x00b\x00\x00c",                     # zero bytes are encrypted like any other
    b"\x00",
    bytes(range(256)),
    b"The quick brown fox",                 # with the next one: a common prefix
    b"The quick brown fox jumps over the lazy dog",
]


def main() -> None:
    lines = [
        "# enkripsi export results, computed by tests/gen/enkripsi_vectors.py from hashlib.sha512,",
        "# the independent ICE2 reference ice_ref.py, 8-bit CFB of modes_ref.py and Python's base64.",
        "",
        "[Enkripsi]",
    ]
    cases = [(k, d) for k in KEY_TEXTS for d in (INPUTS if k == b"example" else INPUTS[:6])]
    cases.append((b"example", bytes(rng.randrange(256) for _ in range(1000))))
    for key, data in cases:
        lines += [f"KeyText = {key.hex().upper()}", f"Input = {data.hex().upper()}",
                  f"Output = {enkripsi(key, data)}", ""]
    out = pathlib.Path(__file__).resolve().parent.parent / "data" / "enkripsi.vec"
    out.write_text("\n".join(lines))


if __name__ == "__main__":
    main()
