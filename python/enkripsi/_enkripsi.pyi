# SPDX-License-Identifier: BSD-2-Clause
# The compiled core; the typed, documented functions are those of the enkripsi package.
from typing import Iterable, Optional, Tuple, Union

_Bytes = Union[bytes, bytearray, memoryview]
_Key = Union[bytes, bytearray, memoryview, None]
_Known = Tuple[Union[str, _Bytes], _Bytes]

class NotBase64Error(ValueError):
    index: Optional[int]

class KeyMismatchError(ValueError):
    index: Optional[int]

def encrypt(data: _Bytes, key_text: _Key) -> str: ...
def decrypt(text: Union[str, _Bytes], key_text: _Key) -> bytes: ...
def encrypt_many(items: Iterable[_Bytes], key_text: _Key) -> list[str]: ...
def decrypt_many(items: Iterable[Union[str, _Bytes]], key_text: _Key) -> list[bytes]: ...
def rekey_many(items: Iterable[Union[str, _Bytes]], old_key_text: _Key, new_key_text: _Key, *,
               verify: Optional[Iterable[_Known]] = ...) -> list[str]: ...
def key_matches(stored: Union[str, _Bytes], value: _Bytes, key_text: _Key) -> bool: ...
