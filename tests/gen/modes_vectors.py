#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/modes.vec: ICE2 in the five chaining modes, from the independent references
ice_ref.py (the cipher) and modes_ref.py (the modes), with Python's base64 for the text form.

Record fields: Key; IV (absent: the IV is ICE2 of the zero block); Chunks, the sizes of the
successive calls on one object; In; Out, the concatenated output; CvAfter, the chaining value
after the last call. Regenerate: python3 tests/gen/modes_vectors.py
"""
import base64
import pathlib
import random
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import ice_ref  # noqa: E402
import modes_ref as m  # noqa: E402

rng = random.Random(20261222)


def rand(n):
    return bytes(rng.randrange(256) for _ in range(n))


def run_chunks(step, cv, data, chunks):
    out, pos = b"", 0
    for n in chunks:
        piece, cv = step(cv, data[pos:pos + n])
        out += piece
        pos += n
    return out, cv


MODES = {
    "CBC": lambda ice: lambda cv, d: m.cbc_encrypt(ice.encrypt, cv, d),
    "CFB8bit": lambda ice: lambda cv, d: m.cfb8_encrypt(ice.encrypt, cv, d),
    "CFBblock": lambda ice: lambda cv, d: m.cfb_block_encrypt(ice.encrypt, cv, d),
    "OFB": lambda ice: lambda cv, d: m.ofb(ice.encrypt, cv, d),
    "CTR": lambda ice: lambda cv, d: m.ctr(ice.encrypt, cv, d),
}
CHUNKINGS = [[0], [1], [7], [8], [9], [16], [23], [24], [8, 16], [5, 19], [3, 0, 5], [40, 1, 7]]

lines = [
    "# ICE2 in CBC, 8-bit CFB, block CFB, OFB and CTR, computed by tests/gen/modes_vectors.py",
    "# from the independent Python references of the cipher (ice_ref.py) and the modes (modes_ref.py).",
    "",
]
for name, make in MODES.items():
    lines.append(f"[{name}]")
    for chunks in CHUNKINGS:
        key = rand(16)
        ice = ice_ref.Ice(2, key)
        given_iv = rng.random() < 0.5
        iv = rand(8) if given_iv else ice.encrypt(bytes(8))
        data = rand(sum(chunks))
        out, cv = run_chunks(make(ice), iv, data, chunks)
        lines.append(f"Key = {key.hex().upper()}")
        if given_iv:
            lines.append(f"IV = {iv.hex().upper()}")
        lines += [f"Chunks = {','.join(map(str, chunks))}", f"In = {data.hex().upper()}",
                  f"Out = {out.hex().upper()}", f"CvAfter = {cv.hex().upper()}", ""]

# The counter is one big-endian 64-bit number; a carry out of the top byte is dropped.
lines.append("[CTR counter]")
for iv in ["FFFFFFFFFFFFFFFF", "00000000000001FF", "00FFFFFFFFFFFFFE"]:
    key = rand(16)
    ice = ice_ref.Ice(2, key)
    data = rand(17)
    out, cv = m.ctr(ice.encrypt, bytes.fromhex(iv), data)
    lines += [f"Key = {key.hex().upper()}", f"IV = {iv}", "Chunks = 17", f"In = {data.hex().upper()}",
              f"Out = {out.hex().upper()}", f"CvAfter = {cv.hex().upper()}", ""]

# Text operations: 8-bit CFB from a fresh object keyed without IV, then Base64.
lines.append("[Text]")
for n in [0, 1, 2, 3, 4, 16, 33]:
    key = rand(16)
    ice = ice_ref.Ice(2, key)
    data = rand(n)
    ct, _ = m.cfb8_encrypt(ice.encrypt, ice.encrypt(bytes(8)), data)
    lines += [f"Key = {key.hex().upper()}", f"In = {data.hex().upper()}",
              f"Out = {base64.b64encode(ct).decode()}", ""]

out = pathlib.Path(__file__).resolve().parent.parent / "data" / "modes.vec"
out.write_text("\n".join(lines))
