# SPDX-License-Identifier: BSD-2-Clause
"""The enkripsi package against the project's independent references: known answers, round
trips, batches, errors, the interpreter lock, the key-text setting and memory over many calls."""
from __future__ import annotations

import ctypes
import gc
import os
import random
import shutil
import subprocess
import sys
import threading
import time

import pytest
from conftest import VECTORS, b64, reference_encrypt, reference_first_keystream_byte

import enkripsi

KEY = b"example"
rng = random.Random(20261224)


def random_bytes(n: int) -> bytes:
    return bytes(rng.randrange(256) for _ in range(n))


# ---- known answers ---------------------------------------------------------------------------

@pytest.mark.parametrize("v", VECTORS, ids=lambda v: f"{v.key_text.hex()}-{len(v.data)}")
def test_known_answers_one_at_a_time(v):
    assert enkripsi.encrypt(v.data, v.key_text) == v.text
    assert enkripsi.decrypt(v.text, v.key_text) == v.data
    assert enkripsi.decrypt(v.text.encode("ascii"), v.key_text) == v.data


@pytest.mark.parametrize("key_text", sorted({v.key_text for v in VECTORS}))
def test_known_answers_as_one_batch(key_text):
    vectors = [v for v in VECTORS if v.key_text == key_text]
    assert enkripsi.encrypt_many([v.data for v in vectors], key_text) == [v.text for v in vectors]
    assert enkripsi.decrypt_many([v.text for v in vectors], key_text) == [v.data for v in vectors]


def test_every_byte_value_alone_and_in_every_position():
    k0 = reference_first_keystream_byte(KEY)
    singles = [bytes([b]) for b in range(256)]
    assert enkripsi.encrypt_many(singles, KEY) == [b64(bytes([b ^ k0])) for b in range(256)]
    # Each byte value after each other, under a key text made of every byte value too.
    for key in (KEY, bytes(range(256))):
        data = bytes(range(256)) + bytes(range(255, -1, -1))
        texts = enkripsi.encrypt_many([data, data[1:], data[2:]], key)
        assert enkripsi.decrypt_many(texts, key) == [data, data[1:], data[2:]]


def test_ragged_batch_matches_the_reference_in_input_order():
    items = [random_bytes(n) for n in [0, 1, 2, 3, 4, 5, 0, 17, 40, 1, 0, 33, 9, 16, 16, 2]]
    expected = [reference_encrypt(KEY, item) for item in items]
    assert enkripsi.encrypt_many(items, KEY) == expected
    assert enkripsi.decrypt_many(expected, KEY) == items


def test_large_ragged_batch_round_trips_and_equals_single_calls():
    # Lengths around the sizes where a batch groups texts or streams them alone (some tens of
    # KiB) and far beyond, among many short texts: more than a group holds.
    sizes = [rng.randrange(0, 50) for _ in range(3000)]
    sizes[100:100] = [32767, 32768, 32769, 65535, 65536, 65537, 200_000, 0, 3 * 2**20 + 1]
    items = [os.urandom(n) for n in sizes]
    texts = enkripsi.encrypt_many(iter(items), KEY)  # any iterable, a generator too
    assert len(texts) == len(items)
    assert texts == [enkripsi.encrypt(item, KEY) for item in items]
    assert enkripsi.decrypt_many(texts, KEY) == items
    assert [enkripsi.decrypt(t, KEY) for t in texts[95:110]] == items[95:110]


def test_long_texts_keep_the_prefix_of_the_reference():
    # Each ciphertext byte depends on the bytes up to it only, so a long text starts as the
    # reference's text of its beginning, whichever way the package takes it.
    head = random_bytes(300)
    expected = reference_encrypt(KEY, head)
    for n in (300, 32768, 32769, 65537, 150_001):
        data = head + os.urandom(n - len(head))
        text = enkripsi.encrypt(data, KEY)
        assert len(text) == 4 * ((n + 2) // 3)
        assert text[: len(expected)] == expected
        assert enkripsi.encrypt_many([b"x", data], KEY)[1] == text
        assert enkripsi.decrypt(text, KEY) == data


def test_bytes_like_arguments():
    data, key = b"The quick brown fox", b"Rahasia!"
    text = enkripsi.encrypt(data, key)
    buffer = bytearray(b"xx" + data + b"yy")
    forms = [bytearray(data), memoryview(data), memoryview(buffer)[2:-2]]
    for form in forms:
        assert enkripsi.encrypt(form, key) == text
        assert enkripsi.encrypt(data, bytearray(key)) == text
        assert enkripsi.encrypt(data, memoryview(key)) == text
    assert enkripsi.encrypt_many(forms, key) == [text] * 3
    assert enkripsi.decrypt(bytearray(text.encode()), key) == data
    assert enkripsi.decrypt_many([text, text.encode(), memoryview(text.encode())], key) == [data] * 3
    # The empty key text is a key text like any other.
    assert enkripsi.encrypt(b"A", b"") == reference_encrypt(b"", b"A")


def test_empty_inputs():
    assert enkripsi.encrypt(b"", KEY) == ""
    assert enkripsi.decrypt("", KEY) == b""
    assert enkripsi.encrypt_many([], KEY) == []
    assert enkripsi.decrypt_many([], KEY) == []
    assert enkripsi.encrypt_many([b"", b""], KEY) == ["", ""]


# ---- errors ----------------------------------------------------------------------------------

@pytest.mark.parametrize("call, error, message", [
    (lambda: enkripsi.encrypt("text", KEY), TypeError, r"data must be bytes.*not str: encode it"),
    (lambda: enkripsi.encrypt(b"x", "key"), TypeError, r"key_text must be .*not str: encode it"),
    (lambda: enkripsi.decrypt("Yw==", "key"), TypeError, r"key_text .*encode it"),
    (lambda: enkripsi.encrypt_many([b"a", "b"], KEY), TypeError, r"items\[1\] .*not str: encode"),
    (lambda: enkripsi.encrypt_many(["a"], "key"), TypeError, r"key_text"),
    (lambda: enkripsi.encrypt(12, KEY), TypeError, r"data must be bytes-like.*not int"),
    (lambda: enkripsi.encrypt(b"x", 12), TypeError, r"key_text must be bytes-like or None"),
    (lambda: enkripsi.decrypt(12, KEY), TypeError, r"text must be str or bytes-like"),
    (lambda: enkripsi.encrypt_many(12, KEY), TypeError, r"items must be an iterable"),
    (lambda: enkripsi.decrypt_many([b"Yw==", None], KEY), TypeError, r"items\[1\]"),
    (lambda: enkripsi.decrypt_many(["Yw==", "Yw="], KEY), ValueError,
     r"^items\[1\]: not a Base64 text$"),
    (lambda: enkripsi.encrypt(memoryview(b"abcdef")[::2], KEY), BufferError, r"contiguous"),
])
def test_wrong_arguments_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize("text", [
    "Yw=", "Y", "Yw==Yw==", "Y===", "====", "=Yw=", "Y w=", "Yw==\n", " Yw==", "Yw-_", "Yw\0=",
    "Ÿw==", "Yw=\u00e9", "\udcff" * 4,
])
def test_text_that_is_not_base64_raises_value_error(text):
    with pytest.raises(ValueError, match="^text: not a Base64 text$"):
        enkripsi.decrypt(text, KEY)
    if text.isascii():
        with pytest.raises(ValueError, match="not a Base64 text"):
            enkripsi.decrypt(text.encode(), KEY)


def test_a_failing_iterable_raises_its_own_error_and_returns_nothing():
    def rows():
        yield b"one"
        raise OSError("connection lost")

    with pytest.raises(OSError, match="connection lost"):
        enkripsi.encrypt_many(rows(), KEY)


# ---- threads ---------------------------------------------------------------------------------

def test_other_threads_run_while_a_batch_is_encrypted():
    """A thread that needs the interpreter lock every millisecond keeps going during the call."""
    ticks: list[float] = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            time.sleep(0.001)
            ticks.append(time.perf_counter())

    thread = threading.Thread(target=ticker)
    thread.start()
    try:
        items = [os.urandom(4096)] * 64
        for _ in range(8):  # make the call long enough on a fast machine
            start = time.perf_counter()
            enkripsi.encrypt_many(items, KEY)
            end = time.perf_counter()
            if end - start > 0.2:
                break
            items = items * 2
    finally:
        stop.set()
        thread.join()
    # With the lock held the whole call, the ticker could run only at its two ends.
    margin = 0.02
    inside = [t for t in ticks if start + margin < t < end - margin]
    assert len(inside) >= 10, f"{len(inside)} ticks in a call of {end - start:.3f} s"


def test_threads_with_different_key_texts_at_once():
    keys = [b"key-%d" % i for i in range(8)]
    items = [os.urandom(rng.randrange(0, 100)) for _ in range(2000)]
    expected = {key: enkripsi.encrypt_many(items, key) for key in keys}
    results: dict[bytes, list[str]] = {}
    errors: list[BaseException] = []

    def work(key: bytes) -> None:
        try:
            for _ in range(5):
                texts = enkripsi.encrypt_many(items, key)
                assert enkripsi.decrypt_many(texts, key) == items
            results[key] = texts
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(key,)) for key in keys]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert results == expected


# ---- memory ----------------------------------------------------------------------------------

class Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def heap_in_use() -> int:
    """Bytes of the C heap in use (glibc): what a leak in the binding or the library adds to."""
    mallinfo2 = ctypes.CDLL(None).mallinfo2
    mallinfo2.restype = Mallinfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def resident_bytes() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_memory_or_references_are_kept_over_many_calls():
    data = os.urandom(200)
    key = bytearray(b"Rahasia!")
    items = [data[:n] for n in range(0, 200, 5)]
    text = enkripsi.encrypt(data, key)
    refs = (sys.getrefcount(data), sys.getrefcount(key), sys.getrefcount(text))

    def round_of_calls():
        enkripsi.encrypt(data, key)
        enkripsi.decrypt(text, key)
        enkripsi.decrypt_many(enkripsi.encrypt_many(items, key), key)
        enkripsi.encrypt_many([data] * 10, key)
        for bad in (lambda: enkripsi.decrypt_many([text, "bad"], key),
                    lambda: enkripsi.encrypt_many([data, "str"], key),
                    lambda: enkripsi.encrypt(data, "str")):
            with pytest.raises((TypeError, ValueError)):
                bad()

    for _ in range(200):
        round_of_calls()
    gc.collect()
    heap, resident = heap_in_use(), resident_bytes()
    for _ in range(2000):  # 16,000 calls, some 70 MB of results made and dropped
        round_of_calls()
    gc.collect()
    heap_grown, resident_grown = heap_in_use() - heap, resident_bytes() - resident
    # A few bytes kept per call would show as some 100 KB here.
    assert heap_grown < 32 * 1024, f"C heap in use grew by {heap_grown} bytes"
    assert resident_grown < 4 * 2**20, f"resident memory grew by {resident_grown / 2**20:.1f} MiB"
    assert (sys.getrefcount(data), sys.getrefcount(key), sys.getrefcount(text)) == refs


# ---- the library's key-text setting (key_text=None) -------------------------------------------

def run_with_setting(folder, env: dict[str, str], code: str) -> subprocess.CompletedProcess:
    """Runs code in a new interpreter (the setting is read once per process) with the package
    imported from folder, under env alone as far as the key text goes."""
    environment = {k: v for k, v in os.environ.items() if k != "ENKRIPSI_KEY_TEXT"}
    environment.update(env)
    environment["PYTHONPATH"] = str(folder)
    return subprocess.run([sys.executable, "-c", "import enkripsi\n" + code], cwd=folder,
                          env=environment, capture_output=True, text=True, timeout=60)


@pytest.fixture
def package_copy(tmp_path, installed_package):
    """The installed package copied into a folder of its own, to put an enkripsi.ini beside."""
    shutil.copytree(installed_package, tmp_path / "enkripsi",
                    ignore=shutil.ignore_patterns("__pycache__", "enkripsi.ini"))
    return tmp_path


HELLO = next(v for v in VECTORS if v.key_text == b"example" and v.data == b"Hello, enkripsi")
HELLO_RAHASIA = next(v for v in VECTORS if v.key_text == b"Rahasia!" and v.data == HELLO.data)
SHOW = (f"print(enkripsi.encrypt({HELLO.data!r}, None));"
        f"print(enkripsi.encrypt_many([{HELLO.data!r}], key_text=None)[0]);"
        f"print(enkripsi.decrypt_many([enkripsi.encrypt({HELLO.data!r}, None)], None)[0])")


def test_none_reads_the_environment_first(package_copy):
    (package_copy / "enkripsi" / "enkripsi.ini").write_bytes(b"KeyText=Rahasia!\n")
    done = run_with_setting(package_copy, {"ENKRIPSI_KEY_TEXT": "example"}, SHOW)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [HELLO.text, HELLO.text, repr(HELLO.data)]
    # Set but empty is the empty key text, still ahead of the ini file.
    done = run_with_setting(package_copy, {"ENKRIPSI_KEY_TEXT": ""},
                            "print(enkripsi.encrypt(b'A', None))")
    assert done.stdout.strip() == reference_encrypt(b"", b"A")


def test_none_reads_the_ini_file_beside_the_package(package_copy):
    (package_copy / "enkripsi" / "enkripsi.ini").write_bytes(b"[enkripsi]\r\nKeyText=Rahasia!\r\n")
    done = run_with_setting(package_copy, {}, SHOW + ";print(enkripsi.__file__)")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[:3] == [HELLO_RAHASIA.text, HELLO_RAHASIA.text, repr(HELLO.data)]
    assert lines[3].startswith(str(package_copy))


def test_none_without_a_setting_says_how_to_make_one(package_copy):
    done = run_with_setting(package_copy, {}, "enkripsi.encrypt(b'x', None)")
    assert done.returncode != 0
    assert "RuntimeError: KeyText is not configured" in done.stderr
    assert "ENKRIPSI_KEY_TEXT" in done.stderr
    assert str(package_copy / "enkripsi" / "enkripsi.ini") in done.stderr
    # An ini file that cannot be used is named, with why, and is not taken for no setting.
    (package_copy / "enkripsi" / "enkripsi.ini").mkdir()
    done = run_with_setting(package_copy, {}, "enkripsi.encrypt_many([b'x'], None)")
    assert done.returncode != 0
    assert f"RuntimeError: KeyText is not configured: {package_copy / 'enkripsi' / 'enkripsi.ini'} " \
        in done.stderr
    # An explicit key text needs no setting.
    done = run_with_setting(package_copy, {}, "print(enkripsi.encrypt(b'Hello, enkripsi', b'example'))")
    assert done.stdout.strip() == HELLO.text


# ---- type hints ------------------------------------------------------------------------------

def test_type_checkers_see_the_signatures(tmp_path, installed_package):
    """The installed package is typed (py.typed): a checker accepts bytes-like arguments and
    the results' types, and flags a str where bytes belong."""
    use = tmp_path / "use.py"
    use.write_text(
        "import enkripsi\n"
        "a: str = enkripsi.encrypt(b'x', bytearray(b'k'))\n"
        "b: bytes = enkripsi.decrypt(a, None)\n"
        "c: list[str] = enkripsi.encrypt_many([b'x', memoryview(b'y')], b'k')\n"
        "d: list[bytes] = enkripsi.decrypt_many(iter(c), b'k')\n"
        "e = enkripsi.encrypt('x', b'k')\n")
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(tmp_path / "cache"), str(use)],
                          cwd=tmp_path, capture_output=True, text=True, timeout=300)
    errors = [line for line in done.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and "use.py:6:" in errors[0] and '"encrypt"' in errors[0], done.stdout
