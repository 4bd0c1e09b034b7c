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
for wrong in (lambda: enkripsi.decrypt("Yw=", key), lambda: enkripsi.encrypt_many([b"", "x"], key),
              lambda: enkripsi.decrypt_many(["Yw==", "Yw="], key), lambda: enkripsi.encrypt(b"", "k")):
    try:
        wrong()
    except (TypeError, ValueError):
        pass
    else:
        raise AssertionError("accepted a wrong argument")
