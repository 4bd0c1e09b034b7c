# SPDX-License-Identifier: BSD-2-Clause
"""Run under valgrind by stage 35-python (PYTHONMALLOC=malloc, so every str and bytes object is a
heap block of its own): the binding writes its results straight into new objects, and memcheck
sees a write past any of them, a read of freed memory, or a block the binding loses."""
import os

import enkripsi

key = b"example"
items = [os.urandom(n) for n in (0, 1, 2, 3, 4, 5, 31, 32, 33, 40_000)] * 3
texts = enkripsi.encrypt_many(items, key)
assert enkripsi.decrypt_many(texts, key) == items
assert enkripsi.decrypt_many([t.encode() for t in texts], memoryview(key)) == items
assert [enkripsi.decrypt(t, bytearray(key)) for t in texts] == items
assert [enkripsi.encrypt(memoryview(i), key) for i in items] == texts
rekeyed = enkripsi.rekey_many(texts, key, b"new", verify=[(texts[3], items[3])])
assert enkripsi.decrypt_many(rekeyed, b"new") == items
assert enkripsi.rekey_many([t.encode() for t in rekeyed], b"new", key, verify=()) == texts
assert enkripsi.key_matches(texts[3], items[3], key)
assert not enkripsi.key_matches("Yw==", b"A", b"")
for wrong in (lambda: enkripsi.decrypt("Yw=", key), lambda: enkripsi.encrypt_many([b"", "x"], key),
              lambda: enkripsi.decrypt_many(["Yw==", "Yw="], key),
              lambda: enkripsi.encrypt(b"", "k"),
              lambda: enkripsi.rekey_many(texts, b"new", key, verify=[(texts[3], items[3])]),
              lambda: enkripsi.rekey_many(texts + ["Yw="], key, b"new", verify=()),
              lambda: enkripsi.rekey_many(texts, key, b"new", verify=[(texts[3], "x")])):
    try:
        wrong()
    except (TypeError, ValueError):
        pass
    else:
        raise AssertionError("accepted a wrong argument")
