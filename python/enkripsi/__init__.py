# SPDX-License-Identifier: BSD-2-Clause
"""Read and write the Base64 ciphertexts of the enkripsi library.

Every text is encrypted as the library's ``enkripsi`` export encrypts it: SHA-512 of the key
text keys ICE2 (the first 128 digest bits), the IV is the ICE2 encryption of the zero block, the
bytes are encrypted in 8-bit cipher feedback and written as one line of Base64 (RFC 4648). The
same bytes under the same key text always give the same text.

The cipher works on bytes: ``str`` data and key texts are refused, since which code page a text
was stored in is for the caller to say (``text.encode("cp1252")``, ``.encode("utf-8")``).

The key text is an argument of every call, so a program can hold several: :func:`rekey_many`
moves stored texts from one key text to another, with a guard against the wrong old key text.
``key_text=None`` uses the library's own setting, from the first of these sources that is set,
in this order, as for the library and the tool:

1. the environment variable ``ENKRIPSI_KEY_TEXT``, when set (set but empty means the empty key
   text);
2. the environment variable ``ENKRIPSI_KEY_FILE``, when set: the named file's bytes are the key
   text, without one trailing LF or CRLF (as with the tool's ``-k FILE``), so the key text need
   not sit in the environment; set but empty is an error that names the variable;
3. the first ``KeyText=`` line of ``enkripsi.ini`` in the folder of the library file (the tool's:
   of its own executable; the Python package's: of its extension module, this package's folder);
4. on Linux, the first ``KeyText=`` line of ``/etc/enkripsi/enkripsi.ini``, the configuration
   folder of the installed tree (``SYSCONFDIR/enkripsi/enkripsi.ini`` of the build's install
   layout: ``/etc`` for the packages' prefix ``/usr``, ``/usr/local/etc`` for the default prefix
   ``/usr/local``; a build tree run in place looks there too).

A missing ``enkripsi.ini`` passes on to the next source; a source that is set or there but cannot
be used is an error that names it, and the sources after it are not read. A key text once found
is kept for the life of the process; a call that finds none looks again at the next call, so a
file made after a failed call counts without a restart.
Inside the library a key text is held only for the call, in memory that is overwritten before
it is freed. Your own copy is yours to clear: pass a ``bytearray`` and overwrite it when done.
"""
from __future__ import annotations

from typing import Iterable, Optional, Tuple, Union

from . import _enkripsi

try:
    from ._version import __version__  # written by setup.py into the built package
except ImportError:  # an editable install runs from the source folder: the same version
    from importlib.metadata import version

    __version__ = version(__name__)

__all__ = ["encrypt", "decrypt", "encrypt_many", "decrypt_many", "rekey_many", "key_matches",
           "NotBase64Error", "KeyMismatchError", "BytesLike", "KeyText", "KnownText"]

#: Anything that exposes its bytes: bytes, bytearray, memoryview (C-contiguous), mmap, ...
BytesLike = Union[bytes, bytearray, memoryview]
#: A key text as bytes, or None for the library's setting.
KeyText = Union[bytes, bytearray, memoryview, None]
#: A stored text and the value it is known to hold: a pair of the guard of :func:`rekey_many`.
KnownText = Tuple[Union[str, BytesLike], BytesLike]

#: A text that is not in the canonical Base64 form (a ValueError); its ``index`` is its place in
#: ``items``, or None for a text that is no item of a batch.
NotBase64Error = _enkripsi.NotBase64Error
#: The guard of :func:`rekey_many` failed (a ValueError); its ``index`` is the pair of ``verify``
#: whose value does not encrypt to its stored text under the old key text.
KeyMismatchError = _enkripsi.KeyMismatchError


def encrypt(data: BytesLike, key_text: KeyText) -> str:
    """Encrypt ``data`` under ``key_text`` and return its Base64 text.

    The text equals what the library's ``enkripsi`` export returns for the same bytes and key
    text; empty data gives ``""``. Raises TypeError for a ``str`` (encode it first) or any
    other non-bytes argument, RuntimeError when ``key_text`` is None and no key text is
    configured (the message says how to configure one, or what is wrong with the ini file).
    """
    return _enkripsi.encrypt(data, key_text)


def decrypt(text: str | BytesLike, key_text: KeyText) -> bytes:
    """Decrypt a Base64 text that :func:`encrypt` (or the export, or the tool) made.

    ``text`` is a ``str`` or its ASCII bytes. Raises ValueError ("not a Base64 text") unless it
    is whole quads of the standard Base64 alphabet with "=" padding only at its end, as the
    command-line tool refuses it; ``""`` gives ``b""``.
    """
    return _enkripsi.decrypt(text, key_text)


def encrypt_many(items: Iterable[BytesLike], key_text: KeyText) -> list[str]:
    """Encrypt every item of ``items``; the texts come back in input order.

    The same texts as :func:`encrypt` of each item, made in one pass through the cipher's
    batch operation, with the interpreter lock released while it runs: other threads carry on
    meanwhile. An item of the wrong type raises TypeError naming it (``items[3]``), and then
    nothing is returned.
    """
    return _enkripsi.encrypt_many(items, key_text)


def decrypt_many(items: Iterable[str | BytesLike], key_text: KeyText) -> list[bytes]:
    """Decrypt every Base64 text of ``items``; the bytes come back in input order.

    The inverse of :func:`encrypt_many`, with the interpreter lock released likewise. An item
    that is not a Base64 text raises :class:`NotBase64Error`, a ValueError naming it
    (``items[3]: not a Base64 text``, its ``index`` 3), and then nothing is returned.
    """
    return _enkripsi.decrypt_many(items, key_text)


def rekey_many(items: Iterable[str | BytesLike], old_key_text: KeyText, new_key_text: KeyText,
               *, verify: Optional[Iterable[KnownText]] = None) -> list[str]:
    """Re-key stored texts: the texts of the same values under ``new_key_text``, in input order.

    ``items`` are Base64 texts made under ``old_key_text`` (``str`` or ASCII bytes); each new
    text is as long as its old one. Decrypting under a wrong key text does not fail, it gives
    garbage of the right length, so the re-key is guarded: ``verify`` is a few pairs
    ``(stored, value)`` of a stored text and the value it is known to hold (a row whose value
    you know), and each value must encrypt to exactly its stored text under ``old_key_text``.
    Otherwise :class:`KeyMismatchError`, a ValueError naming the pair (``index``), is raised
    before any text is re-keyed. A second run over texts re-keyed already fails it too: their
    stored texts are then the new key text's.

    ``verify`` must be given: the default None raises TypeError. ``verify=()`` re-keys without
    the check, for a caller that has checked the old key text another way.

    An item that is not a Base64 text raises :class:`NotBase64Error` naming it
    (``items[3]: not a Base64 text``, its ``index`` 3). Every check comes before any work, and
    a failing call returns nothing. The values exist only inside the library, in memory that is
    overwritten before it is freed; the interpreter lock is released while it runs.
    """
    return _enkripsi.rekey_many(items, old_key_text, new_key_text, verify=verify)


def key_matches(stored: str | BytesLike, value: BytesLike, key_text: KeyText) -> bool:
    """Tell whether ``value`` encrypts to exactly ``stored`` under ``key_text``.

    A stored text that is not Base64 matches nothing (False). The check of one pair of
    :func:`rekey_many`'s guard, for a caller that wants to ask first.
    """
    return _enkripsi.key_matches(stored, value, key_text)
