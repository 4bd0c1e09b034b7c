# SPDX-License-Identifier: BSD-2-Clause
"""Independent reference of the five 64-bit chaining modes, written from their definitions.

Every function takes the block encryption (and, for CBC, decryption) as a callable on 8-byte
`bytes`, the chaining value `cv` as 8 bytes, and the data; it returns (output, cv_after).
Block modes process whole blocks, then a tail of len % 8 bytes as one stream step that uses up a
whole keystream block. 8-bit CFB shifts one ciphertext byte into the register per byte.
"""


def _xor(a: bytes, b: bytes) -> bytes:
    return bytes(x ^ y for x, y in zip(a, b))


def _blocks(data: bytes):
    whole = len(data) // 8 * 8
    return [data[i:i + 8] for i in range(0, whole, 8)], data[whole:]


def cbc_encrypt(enc, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for p in blocks:
        cv = enc(_xor(p, cv))
        out += cv
    if tail:
        cv = enc(cv)
        out += _xor(tail, cv)
    return out, cv


def cbc_decrypt(enc, dec, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for c in blocks:
        out += _xor(dec(c), cv)
        cv = c
    if tail:
        cv = enc(cv)
        out += _xor(tail, cv)
    return out, cv


def cfb8_encrypt(enc, cv, data):
    out = bytearray()
    for p in data:
        c = p ^ enc(cv)[0]
        out.append(c)
        cv = cv[1:] + bytes([c])
    return bytes(out), cv


def cfb8_decrypt(enc, cv, data):
    out = bytearray()
    for c in data:
        out.append(c ^ enc(cv)[0])
        cv = cv[1:] + bytes([c])
    return bytes(out), cv


def cfb_block_encrypt(enc, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for p in blocks:
        cv = _xor(p, enc(cv))
        out += cv
    if tail:
        cv = enc(cv)
        out += _xor(tail, cv)
    return out, cv


def cfb_block_decrypt(enc, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for c in blocks:
        out += _xor(c, enc(cv))
        cv = c
    if tail:
        cv = enc(cv)
        out += _xor(tail, cv)
    return out, cv


def ofb(enc, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for p in blocks:
        cv = enc(cv)
        out += _xor(p, cv)
    if tail:
        cv = enc(cv)
        out += _xor(tail, cv)
    return out, cv


def ctr(enc, cv, data):
    blocks, tail = _blocks(data)
    out = b""
    for p in blocks + ([tail] if tail else []):
        k = enc(cv)
        cv = ((int.from_bytes(cv, "big") + 1) % (1 << 64)).to_bytes(8, "big")
        out += _xor(p, k)
    return out, cv
