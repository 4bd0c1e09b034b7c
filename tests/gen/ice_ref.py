#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""A small, slow, independent reference of the ICE block cipher (levels 1 and 2).

Written from the published definition of ICE (M. Kwan, "The Design of the ICE Encryption
Algorithm", Fast Software Encryption 1997): S-boxes are x^7 in GF(2^8) under one of sixteen
irreducible moduli, selected by the outer bits of a 10-bit input, followed by a 32-bit
permutation; the round function expands a half into two 20-bit values, swaps the bits that the
salt selects, adds two 20-bit subkeys and reads four S-boxes.

This script favours plainness over speed: the permutation is applied bit by bit after each
S-box lookup, subkeys are kept as lists of bits, nothing is precomputed except the S-box outputs.

Usage: import it (class Ice), or run it to check the published known answers.
"""

from __future__ import annotations

# Published constants of the definition.
SBOX_MODULI = [
    [333, 313, 505, 369],
    [379, 375, 319, 391],
    [361, 445, 451, 397],
    [397, 425, 395, 505],
]
SBOX_XORS = [
    [0x83, 0x85, 0x9B, 0xCD],
    [0xCC, 0xA7, 0xAD, 0x41],
    [0x4B, 0x2E, 0xD4, 0x33],
    [0xEA, 0xCB, 0x2E, 0x04],
]
# Destination bit of each source bit 0..31 (bit 0 least significant).
PERMUTATION = [
    0, 7, 10, 13, 19, 21, 24, 30, 3, 5, 8, 14, 16, 23, 26, 29,
    2, 4, 9, 15, 17, 22, 27, 28, 1, 6, 11, 12, 18, 20, 25, 31,
]
KEY_ROTATIONS_FORWARD = [0, 1, 2, 3, 2, 1, 3, 0]
KEY_ROTATIONS_BACKWARD = [1, 3, 2, 0, 3, 1, 0, 2]

MASK32 = 0xFFFFFFFF


def gf_mul(a: int, b: int, modulus: int) -> int:
    """Product of two polynomials over GF(2), reduced by a degree-8 modulus."""
    product = 0
    for i in range(8):
        if (b >> i) & 1:
            product ^= a << i
    for bit in range(15, 7, -1):
        if (product >> bit) & 1:
            product ^= modulus << (bit - 8)
    return product


def gf_pow(x: int, e: int, modulus: int) -> int:
    result = 1
    for _ in range(e):
        result = gf_mul(result, x, modulus)
    return result


def permute(x: int) -> int:
    return sum(1 << PERMUTATION[j] for j in range(32) if (x >> j) & 1)


def sbox(box: int, value10: int) -> int:
    """8-bit output of S-box `box` for a 10-bit input; the outer two bits pick the row."""
    row = ((value10 >> 8) & 2) | (value10 & 1)
    column = (value10 >> 1) & 0xFF
    return gf_pow(column ^ SBOX_XORS[box][row], 7, SBOX_MODULI[box][row])


# 4 x 1024 raw S-box outputs (no permutation); small enough to compute at import.
SBOXES = [[sbox(b, v) for v in range(1024)] for b in range(4)]


def rotr32(x: int, n: int) -> int:
    return ((x >> n) | (x << (32 - n))) & MASK32


def bits_to_int(bits: list[int]) -> int:
    value = 0
    for b in bits:
        value = (value << 1) | b
    return value


class Ice:
    """ICE of the given level (1: 16 rounds, 64-bit key; 2: 32 rounds, 128-bit key).

    size_bits, when given, keeps only the first size_bits // 8 key bytes and zero-pads the rest
    (bits of a partial last byte are not used); when omitted, the key's full length counts.
    """

    def __init__(self, level: int, key: bytes, size_bits: int | None = None):
        if level not in (1, 2):
            raise ValueError("only levels 1 and 2 are modelled")
        self.level = level
        self.rounds = 16 * level
        if size_bits is None:
            size_bits = 8 * len(key)
        used = bytes(key[: size_bits // 8])
        if len(used) > 8 * level:
            raise ValueError("key too long for this level")
        padded = used + bytes(8 * level - len(used))
        self.subkeys: list[tuple[int, int, int]] = [(0, 0, 0)] * self.rounds
        for group in range(level):
            chunk = padded[8 * group : 8 * group + 8]
            # Four 16-bit key words; word 3 holds the first two bytes of the group.
            words = [int.from_bytes(chunk[6 - 2 * i : 8 - 2 * i], "big") for i in range(4)]
            self._make_subkeys(words, 8 * group, KEY_ROTATIONS_FORWARD)
            self._make_subkeys(words, self.rounds - 8 - 8 * group, KEY_ROTATIONS_BACKWARD)

    def _make_subkeys(self, words: list[int], first: int, rotations: list[int]) -> None:
        for m, rot in enumerate(rotations):
            # 60 bits are drawn, dealt in turn to the three 20-bit subkey words.
            dealt: list[list[int]] = [[], [], []]
            for t in range(15):
                for k in range(4):
                    w = (rot + k) % 4
                    bit = words[w] & 1
                    dealt[t % 3].append(bit)
                    # Rotate the 16-bit word right, complementing the wrapped bit.
                    words[w] = (words[w] >> 1) | ((bit ^ 1) << 15)
            self.subkeys[first + m] = tuple(bits_to_int(d) for d in dealt)

    def _f(self, half: int, subkey: tuple[int, int, int]) -> int:
        k0, k1, salt = subkey
        # Four overlapping 10-bit runs of the half, starting at bits 24, 16, 8 and 0.
        runs = [rotr32(half, start) & 0x3FF for start in (24, 16, 8, 0)]
        left = (runs[0] << 10) | runs[1]
        right = (runs[2] << 10) | runs[3]
        swap = salt & (left ^ right)
        left ^= swap ^ k0
        right ^= swap ^ k1
        inputs = [left >> 10, left & 0x3FF, right >> 10, right & 0x3FF]
        out = 0
        for box, value in enumerate(inputs):
            out |= permute(SBOXES[box][value] << (24 - 8 * box))
        return out

    def _crypt(self, block: bytes, order: list[int]) -> bytes:
        if len(block) != 8:
            raise ValueError("ICE blocks are 8 bytes")
        left = int.from_bytes(block[:4], "big")
        right = int.from_bytes(block[4:], "big")
        for r in order:
            left, right = right, left ^ self._f(right, self.subkeys[r])
        # Undo the last swap, so that decryption is the same walk with the subkeys reversed.
        return right.to_bytes(4, "big") + left.to_bytes(4, "big")

    def encrypt(self, block: bytes) -> bytes:
        return self._crypt(block, list(range(self.rounds)))

    def decrypt(self, block: bytes) -> bytes:
        return self._crypt(block, list(range(self.rounds - 1, -1, -1)))


PUBLISHED = [
    # (level, key, plaintext, ciphertext), from the published ICE definition.
    (2, "00112233445566778899AABBCCDDEEFF", "FEDCBA9876543210", "F94840D86972F21C"),
    (1, "DEADBEEF01234567", "FEDCBA9876543210", "7D6EF1EF30D47A96"),
]


def _check_published() -> None:
    for level, key, plain, cipher in PUBLISHED:
        ice = Ice(level, bytes.fromhex(key))
        got = ice.encrypt(bytes.fromhex(plain)).hex().upper()
        assert got == cipher, f"level {level}: got {got}, want {cipher}"
        back = ice.decrypt(bytes.fromhex(cipher)).hex().upper()
        assert back == plain, f"level {level}: decrypt gave {back}"


_check_published()

if __name__ == "__main__":
    print("ICE reference: published vectors for levels 1 and 2 reproduced")
