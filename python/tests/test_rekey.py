# SPDX-License-Identifier: BSD-2-Clause
"""rekey_many and key_matches against the independent references (tests/data/enkripsi.vec holds
the same inputs under several key texts; tests/gen computes others) and against decrypting and
encrypting again; the guard both ways; errors that name what they refuse; the interpreter lock;
memory over many calls; the type hints."""
from __future__ import annotations

import gc
import os
import random
import subprocess
import sys
import threading

import pytest
from conftest import VECTORS, reference_encrypt
from test_enkripsi import heap_in_use

import enkripsi

OLD, NEW = b"old key text", b"new key text"
rng = random.Random(20261225)


def random_bytes(n: int) -> bytes:
    return bytes(rng.randrange(256) for _ in range(n))


# ---- known answers ---------------------------------------------------------------------------

KEY_TEXTS = sorted({v.key_text for v in VECTORS})


@pytest.mark.parametrize("old", KEY_TEXTS)
@pytest.mark.parametrize("new", KEY_TEXTS)
def test_known_answers_of_every_pair_of_key_texts(old, new):
    old_texts = {v.data: v.text for v in VECTORS if v.key_text == old}
    new_texts = {v.data: v.text for v in VECTORS if v.key_text == new}
    shared = [data for data in old_texts if data in new_texts]
    assert len(shared) >= 6
    stored = [old_texts[d] for d in shared]
    verify = [(stored[0], shared[0])]
    assert enkripsi.rekey_many(stored, old, new, verify=verify) == [new_texts[d] for d in shared]
    # As ASCII bytes and memoryviews, and from any iterable.
    forms = iter([t.encode() if i % 2 else memoryview(t.encode()) for i, t in enumerate(stored)])
    assert enkripsi.rekey_many(forms, old, new, verify=verify) == [new_texts[d] for d in shared]


def test_random_values_give_the_references_texts():
    values = [random_bytes(n) for n in range(0, 41)]
    stored = [reference_encrypt(OLD, v) for v in values]
    expected = [reference_encrypt(NEW, v) for v in values]
    assert enkripsi.rekey_many(stored, OLD, NEW, verify=[(stored[5], values[5])]) == expected


def test_equals_decrypting_and_encrypting_again():
    # Every length from 0 to 100, many short texts, and long ones (past 64 KiB) among them.
    values = [os.urandom(n) for n in range(101)] * 2
    values += [os.urandom(rng.randrange(120)) for _ in range(5000)]
    for n in (65537, 70001, 262145, 3 * 2**20 + 1):
        values.insert(rng.randrange(len(values)), os.urandom(n))
    stored = enkripsi.encrypt_many(values, OLD)
    rekeyed = enkripsi.rekey_many(stored, OLD, NEW, verify=())
    assert rekeyed == enkripsi.encrypt_many(enkripsi.decrypt_many(stored, OLD), NEW)
    assert [len(t) for t in rekeyed] == [len(t) for t in stored]
    assert enkripsi.decrypt_many(rekeyed, NEW) == values
    assert enkripsi.rekey_many([], OLD, NEW, verify=()) == []
    assert enkripsi.rekey_many([""], OLD, NEW, verify=()) == [""]


# ---- the guard -------------------------------------------------------------------------------

HELLO, A = b"Hello, enkripsi", b"A"
HELLO_OLD, A_OLD = enkripsi.encrypt(HELLO, OLD), enkripsi.encrypt(A, OLD)
HELLO_NEW = enkripsi.encrypt(HELLO, NEW)


@pytest.mark.parametrize("verify, old_key, mismatch", [
    ((), OLD, None),
    ([(HELLO_OLD, HELLO)], OLD, None),
    ([(A_OLD.encode(), bytearray(A)), [HELLO_OLD, memoryview(HELLO)]], OLD, None),
    ([("", b"")], OLD, None),
    ([(HELLO_OLD, HELLO)], NEW, 0),                 # the wrong old key text
    ([(HELLO_OLD, HELLO)], b"old key tex", 0),      # one character short
    ([(HELLO_NEW, HELLO)], OLD, 0),                 # a second run: the texts are the new key's
    ([(A_OLD, A), (A_OLD, HELLO)], OLD, 1),         # the second pair is named
    ([(A_OLD, b"B")], OLD, 0),                      # another value
    ([(A_OLD, b"AB")], OLD, 0),                     # a value of another length
    ([("Yw=", A)], OLD, 0),                         # a stored text that is not Base64
    ([("Ÿw==", A)], OLD, 0),                        # nor one with other than ASCII characters
    ([("", A)], OLD, 0),
], ids=lambda v: repr(v)[:40])
def test_the_guard_lets_the_old_key_text_through_and_nothing_else(verify, old_key, mismatch):
    for i, (stored, value) in enumerate(verify):
        assert enkripsi.key_matches(stored, value, old_key) == (mismatch is None or i < mismatch)
    if mismatch is None:
        assert enkripsi.rekey_many([HELLO_OLD], old_key, NEW, verify=verify) == [HELLO_NEW]
        return
    for items in ([HELLO_OLD, A_OLD], []):  # no items to re-key are no way around it
        with pytest.raises(enkripsi.KeyMismatchError) as caught:
            enkripsi.rekey_many(items, old_key, NEW, verify=iter(verify))
        assert isinstance(caught.value, ValueError)
        assert caught.value.index == mismatch
        assert str(caught.value) == (
            f"the old key text does not match the stored texts: the value of verify[{mismatch}] "
            "does not encrypt to its stored text under it")


def test_a_second_run_over_its_own_results_is_refused():
    values = [b"known row", b"row 2", b""]
    column = enkripsi.encrypt_many(values, OLD)
    known = [(column[0], values[0])]
    column = enkripsi.rekey_many(column, OLD, NEW, verify=known)
    assert column == enkripsi.encrypt_many(values, NEW)
    with pytest.raises(enkripsi.KeyMismatchError):
        enkripsi.rekey_many(column, OLD, NEW, verify=[(column[0], values[0])])


def test_verify_must_be_given():
    for call in (lambda: enkripsi.rekey_many([HELLO_OLD], OLD, NEW),
                 lambda: enkripsi.rekey_many([HELLO_OLD], OLD, NEW, verify=None)):
        with pytest.raises(TypeError, match=r"^rekey_many needs verify: .*verify=\(\) re-keys"):
            call()
    with pytest.raises(TypeError, match="positional"):
        enkripsi.rekey_many([HELLO_OLD], OLD, NEW, ())  # type: ignore[misc]


# ---- errors ----------------------------------------------------------------------------------

def rekey(items=(), old=OLD, new=NEW, verify=()):
    return enkripsi.rekey_many(items, old, new, verify=verify)


@pytest.mark.parametrize("call, message", [
    (lambda: rekey(12), r"^items must be an iterable"),
    (lambda: rekey([None]), r"^items\[0\] must be str or bytes-like, not NoneType"),
    (lambda: rekey(old="old"), r"^old_key_text must be bytes-like or None, not str: encode it"),
    (lambda: rekey(new=12), r"^new_key_text must be bytes-like or None .*not int$"),
    (lambda: rekey(verify=12), r"^verify must be an iterable"),
    (lambda: rekey(verify=[b"Yw"]), r"^verify\[0\] must be a pair \(stored, value\), not bytes"),
    (lambda: rekey(verify=["Yw"]), r"^verify\[0\] must be a pair"),
    (lambda: rekey(verify=[(1, 2, 3)]), r"^verify\[0\] must be a pair"),
    (lambda: rekey(verify=[(A_OLD, A), (None, A)]),
     r"^verify\[1\]\[0\] must be str or bytes-like, not NoneType"),
    (lambda: rekey(verify=[(A_OLD, "A")]),
     r"^verify\[0\]\[1\] must be bytes-like, not str: encode it"),
    (lambda: enkripsi.key_matches(A_OLD, "A", OLD), r"^value must be bytes-like, not str"),
    (lambda: enkripsi.key_matches(None, A, OLD), r"^stored must be str or bytes-like"),
    (lambda: enkripsi.key_matches(A_OLD, A, "old"), r"^key_text must be bytes-like or None"),
])
def test_wrong_arguments_are_refused(call, message):
    with pytest.raises(TypeError, match=message):
        call()


@pytest.mark.parametrize("bad", [0, 2, 4999])
@pytest.mark.parametrize("text", ["Yw=", "not Base64", "Y2BP\n", "Ÿw==", b"Yw=="[:3]])
def test_an_item_that_is_not_base64_is_named_by_its_index(bad, text):
    items: list = enkripsi.encrypt_many([os.urandom(rng.randrange(30)) for _ in range(5000)], OLD)
    items[bad] = text
    with pytest.raises(enkripsi.NotBase64Error, match=rf"^items\[{bad}\]: not a Base64 text$") as e:
        enkripsi.rekey_many(items, OLD, NEW, verify=[(HELLO_OLD, HELLO)])
    assert e.value.index == bad and isinstance(e.value, ValueError)


def test_the_other_calls_raise_not_base64_error_too():
    with pytest.raises(enkripsi.NotBase64Error, match=r"^items\[1\]: not a Base64 text$") as e:
        enkripsi.decrypt_many(["Yw==", "Yw="], OLD)
    assert e.value.index == 1
    with pytest.raises(enkripsi.NotBase64Error, match=r"^text: not a Base64 text$") as e:
        enkripsi.decrypt("Yw=", OLD)
    assert e.value.index is None


# ---- the interpreter lock --------------------------------------------------------------------

def test_other_threads_run_while_texts_are_re_keyed():
    """With the interpreter never switching threads by itself, a waiting thread runs during
    the call only if the call lets go of the lock."""
    items = enkripsi.encrypt_many([os.urandom(64 * 1024)] * 32, OLD)
    steps = [0]
    stop = threading.Event()

    def counter():
        while not stop.is_set():
            steps[0] += 1
            os.sched_yield()  # lets go of the lock, so the call can take it back

    interval = sys.getswitchinterval()
    thread = threading.Thread(target=counter)
    thread.start()
    sys.setswitchinterval(1000)
    try:
        # Once the counter has run since, it waits for the lock with no deadline of its own.
        seen = steps[0]
        while steps[0] == seen:
            os.sched_yield()
        before = steps[0]
        enkripsi.rekey_many(items, OLD, NEW, verify=())
        during = steps[0] - before
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        thread.join()
    assert during > 0


# ---- memory ----------------------------------------------------------------------------------

def test_no_memory_or_references_are_kept_over_many_calls():
    values = [os.urandom(n) for n in range(0, 200, 5)]
    stored = enkripsi.encrypt_many(values, OLD)
    verify = [(stored[3], values[3])]
    refs = (sys.getrefcount(stored[3]), sys.getrefcount(values[3]))

    def round_of_calls():
        enkripsi.rekey_many(stored, OLD, NEW, verify=verify)
        enkripsi.key_matches(stored[3], values[3], OLD)
        for bad in (lambda: enkripsi.rekey_many(stored, NEW, OLD, verify=verify),
                    lambda: enkripsi.rekey_many(stored + ["bad"], OLD, NEW, verify=verify),
                    lambda: enkripsi.rekey_many(stored, OLD, NEW),
                    lambda: enkripsi.rekey_many(stored, OLD, NEW, verify=[(stored[3], "str")])):
            with pytest.raises((TypeError, ValueError)):
                bad()

    for _ in range(200):
        round_of_calls()
    gc.collect()
    heap = heap_in_use()
    for _ in range(2000):
        round_of_calls()
    gc.collect()
    grown = heap_in_use() - heap
    assert grown < 32 * 1024, f"C heap in use grew by {grown} bytes"
    assert (sys.getrefcount(stored[3]), sys.getrefcount(values[3])) == refs


# ---- type hints ------------------------------------------------------------------------------

def test_type_checkers_see_the_signatures(tmp_path, installed_package):
    use = tmp_path / "use.py"
    use.write_text(
        "import enkripsi\n"
        "a: list[str] = enkripsi.rekey_many(['Yw=='], b'k', None, verify=[('Yw==', b'A')])\n"
        "b: bool = enkripsi.key_matches(b'Yw==', memoryview(b'A'), bytearray(b'k'))\n"
        "try:\n"
        "    enkripsi.rekey_many([b'Yw=='], b'k', b'n', verify=())\n"
        "except enkripsi.NotBase64Error as e:\n"
        "    c: int | None = e.index\n"
        "except enkripsi.KeyMismatchError as e:\n"
        "    d: int | None = e.index\n"
        "f: ValueError = enkripsi.NotBase64Error('x')\n"
        "enkripsi.rekey_many(['Yw=='], b'k', b'n', verify=[('Yw==', 'A')])\n")
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(use)],
                          cwd=tmp_path, capture_output=True, text=True, timeout=300)
    errors = [line for line in done.stdout.splitlines() if ": error:" in line]
    # The one error: a str value in a pair of the guard.
    assert len(errors) == 1 and "use.py:11:" in errors[0] and "incompatible type" in errors[0], \
        done.stdout
