#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/key_material.vec: the key-derived values of one enkripsi call, computed
independently of the library, for the tests that look for them in memory the library gave up.

Digest is hashlib.sha512 of the key text, Key its first 16 bytes, Subkeys the 32 ICE2 subkeys of
the reference ice_ref.py (k0, k1, k2 of each round as 32-bit big-endian words), IV the encryption
of the zero block, FinalCV the 8-bit CFB feedback register after the input (modes_ref.py), and
Output the Base64 text the export returns.
Regenerate: python3 tests/gen/key_material_vectors.py
"""
import base64
import hashlib
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import ice_ref  # noqa: E402
import modes_ref  # noqa: E402

CASES = [
    (b"Rahasia!", b"Key material must not outlive its call; this is thirty-odd bytes."),
    (b"example", bytes(range(256))),
]


def main() -> None:
    out = [
        "# Key-derived values of enkripsi calls, computed by tests/gen/key_material_vectors.py",
        "# from hashlib.sha512, the ICE2 reference ice_ref.py and modes_ref.py's 8-bit CFB.",
        "",
        "[KeyMaterial]",
    ]
    for key_text, data in CASES:
        digest = hashlib.sha512(key_text).digest()
        ice = ice_ref.Ice(2, digest[:16])
        iv = ice.encrypt(bytes(8))
        cipher, cv = modes_ref.cfb8_encrypt(ice.encrypt, iv, data)
        subkeys = b"".join(k.to_bytes(4, "big") for sub in ice.subkeys for k in sub)
        out += [
            f"KeyText = {key_text.hex().upper()}",
            f"Input = {data.hex().upper()}",
            f"Digest = {digest.hex().upper()}",
            f"Key = {digest[:16].hex().upper()}",
            f"Subkeys = {subkeys.hex().upper()}",
            f"IV = {iv.hex().upper()}",
            f"FinalCV = {cv.hex().upper()}",
            f"Output = {base64.b64encode(cipher).decode('ascii')}",
            "",
        ]
    path = pathlib.Path(__file__).resolve().parent.parent / "data" / "key_material.vec"
    path.write_text("\n".join(out))


if __name__ == "__main__":
    main()
