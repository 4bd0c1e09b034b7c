#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes tests/data/sha512.vec: SHA-512 digests computed with Python's hashlib.

The FIPS 180-2 Appendix C digests are typed in from the standard and checked against hashlib
before anything is written, so the file agrees with both.
"""
import hashlib
import pathlib
import random

PUBLISHED = [
    # (message, or (length, repeated byte); digest as printed in FIPS 180-2 Appendix C)
    (b"abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"),
    (b"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
     b"ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"),
    ((1000000, 0x61),
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"),
]


def record(message):
    return [f"In = {message.hex().upper()}",
            f"Out = {hashlib.sha512(message).hexdigest().upper()}", ""]


rng = random.Random(180_4)
lines = [
    "# SHA-512 (FIPS 180-4) digests, computed with Python's hashlib.",
    "# Regenerate: python3 tests/gen/sha512_vectors.py",
    "# A record is either In = message, or Len = n and Pattern = one byte repeated n times.",
    "",
    "# The three examples of FIPS 180-2 Appendix C (C.1, C.2, C.3), digests as published there.",
    "[FIPS 180-2 Appendix C]",
]
for message, published in PUBLISHED:
    if isinstance(message, tuple):
        length, byte = message
        digest = hashlib.sha512(bytes([byte]) * length).hexdigest()
        assert digest == published, "hashlib disagrees with FIPS 180-2 C.3"
        lines += [f"Len = {length}", f"Pattern = {byte:02X}", f"Out = {digest.upper()}", ""]
    else:
        assert hashlib.sha512(message).hexdigest() == published, message
        lines += record(message)

lines += ["# Lengths around the 112-byte padding limit and the 128-byte block size.", "[Boundary]"]
for n in [0, 1, 111, 112, 113, 127, 128, 129, 239, 240, 255, 256, 1000]:
    lines += record(bytes(rng.randrange(256) for _ in range(n)))

lines += ["# Random messages of random lengths.", "[Random]"]
for _ in range(8):
    n = rng.randrange(2048)
    lines += record(bytes(rng.randrange(256) for _ in range(n)))

out = pathlib.Path(__file__).resolve().parent.parent / "data" / "sha512.vec"
out.write_text("\n".join(lines))
