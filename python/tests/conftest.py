# SPDX-License-Identifier: BSD-2-Clause
"""Shared fixtures: the project's known-answer file and its independent Python references.

Expected values come from tests/data/enkripsi.vec and from tests/gen (hashlib.sha512, the ICE2
reference ice_ref.py, 8-bit CFB of modes_ref.py, Python's base64), never from the package.
"""
from __future__ import annotations

import base64
import hashlib
import pathlib
import sys
from dataclasses import dataclass

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "gen"))
import enkripsi_vectors  # noqa: E402
import ice_ref  # noqa: E402


@dataclass(frozen=True)
class Vector:
    key_text: bytes
    data: bytes
    text: str


def read_vectors() -> list[Vector]:
    vectors, record = [], {}
    for line in (REPO / "tests" / "data" / "enkripsi.vec").read_text().splitlines():
        if " = " in line:
            name, value = line.split(" = ", 1)
            record[name] = value
            if name == "Output":
                vectors.append(Vector(bytes.fromhex(record["KeyText"]),
                                      bytes.fromhex(record["Input"]), value))
                record = {}
    return vectors


VECTORS = read_vectors()


def reference_encrypt(key_text: bytes, data: bytes) -> str:
    """The export's text for data, from the independent references (slow: pure Python ICE2)."""
    return enkripsi_vectors.enkripsi(key_text, data)


def reference_first_keystream_byte(key_text: bytes) -> int:
    """The byte that every one-byte text is XORed with: the first byte of E(IV), IV = E(0)."""
    ice = ice_ref.Ice(2, hashlib.sha512(key_text).digest()[:16])
    return ice.encrypt(ice.encrypt(bytes(8)))[0]


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


@pytest.fixture(scope="session")
def installed_package() -> pathlib.Path:
    """The folder of the enkripsi package under test, which must be an installed one."""
    import enkripsi

    folder = pathlib.Path(enkripsi.__file__).resolve().parent
    assert REPO / "python" not in folder.parents, f"testing the source tree, not an install: {folder}"
    return folder
