# SPDX-License-Identifier: BSD-2-Clause
"""The README's column migration, its code taken from README.md as it stands and run on an
SQLite file: every value re-keyed (NULL rows left alone), and every failure (a second run, a
wrong old key text, a row that is not Base64) leaving every row as it was."""
from __future__ import annotations

import re
import sqlite3

import pytest
from conftest import REPO, reference_encrypt

import enkripsi

OLD, NEW, WRONG = b"Rahasia!", b"the new key text", b"Rahasia?"
KNOWN_ID, KNOWN_PHONE = 1, "+62 21 555 0100".encode("cp1252")


def readme_code() -> str:
    readme = (REPO / "README.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", readme, re.DOTALL)
    found = [block for block in blocks if "def rekey_phones(" in block]
    assert len(found) == 1, "the README's migration example is gone"
    return found[0]


def phone(row_id: int) -> bytes | None:
    """The value of each row: NULL for some, the empty text for one, of several lengths."""
    if row_id == KNOWN_ID:
        return KNOWN_PHONE
    if row_id % 97 == 0:
        return None
    if row_id == 2:
        return b""
    return f"+62 {row_id % 1000:03d} {row_id:07d}".encode()[: 4 + row_id % 16]


# Ids with gaps and below zero, over more rows than one batch of the example takes.
IDS = [-7, -1] + list(range(1, 12_000)) + list(range(20_000, 33_000, 3))


def make_column(path, rows=None) -> list[tuple]:
    db = sqlite3.connect(path)
    with db:
        db.execute("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, phone TEXT)")
        values = [phone(i) for i in IDS]
        texts = enkripsi.encrypt_many([v for v in values if v is not None], OLD)
        stored = iter(texts)
        db.executemany("INSERT INTO customers VALUES (?, ?, ?)",
                       [(i, f"customer {i}", None if v is None else next(stored))
                        for i, v in zip(IDS, values)])
        for row_id, text in rows or []:
            db.execute("UPDATE customers SET phone = ? WHERE id = ?", (text, row_id))
    db.close()
    return table(path)


def table(path) -> list[tuple]:
    db = sqlite3.connect(path)
    rows = db.execute("SELECT id, name, phone, typeof(phone) FROM customers ORDER BY id").fetchall()
    db.close()
    return rows


@pytest.fixture
def migration(tmp_path, monkeypatch):
    """The README's code run as it is, on customers.db in a folder of its own: it re-keys the
    column from OLD to NEW once. Returns the folder and the namespace it left."""
    monkeypatch.chdir(tmp_path)
    before = make_column(tmp_path / "customers.db")
    namespace = {"read_old_key": lambda: OLD, "read_new_key": lambda: NEW}
    exec(compile(readme_code(), "README.md", "exec"), namespace)
    namespace["db"].close()
    return tmp_path, before, namespace


def test_the_readme_migration_re_keys_every_value_and_leaves_null_rows(migration):
    folder, before, _ = migration
    after = table(folder / "customers.db")
    assert [row[:2] for row in after] == [row[:2] for row in before]
    values = [phone(i) for i in IDS]
    assert [row[2] is None for row in after] == [v is None for v in values]
    assert sum(v is None for v in values) > 100
    present = [v for v in values if v is not None]
    assert [row[2] for row in after if row[2] is not None] == enkripsi.encrypt_many(present, NEW)
    assert {row[3] for row in after} == {"text", "null"}
    # The first rows against the independent reference.
    for row_id, _, text, _ in after[:40]:
        if phone(row_id) is not None:
            assert text == reference_encrypt(NEW, phone(row_id)), row_id


OTHER_TEXT = enkripsi.encrypt(b"+62 21 555 0101", OLD)
ID_MESSAGE = "^customers.phone of id {}: not a Base64 text$"
# What goes wrong: rows changed in a fresh column (None: the column the README's run re-keyed),
# the old key text passed, what is raised.
FAILURES = {
    "second run": (None, OLD, enkripsi.KeyMismatchError, None),
    "wrong old key text": ([], WRONG, enkripsi.KeyMismatchError, None),
    "known row of another value": ([(KNOWN_ID, OTHER_TEXT)], OLD, enkripsi.KeyMismatchError, None),
    "bad row in the first batch": ([(5, "not Base64")], OLD, ValueError, ID_MESSAGE.format(5)),
    "bad row in a later batch": ([(20_018, "Yw="), (30_002, "Yw=")], OLD, ValueError,
                                 ID_MESSAGE.format(20018)),
}


@pytest.mark.parametrize("case", FAILURES)
def test_a_failing_migration_leaves_every_row_as_it_was(case, tmp_path, migration):
    folder, _, namespace = migration
    changes, old, error, message = FAILURES[case]
    if changes is None:
        path = folder / "customers.db"
        before = table(path)
    else:
        path = tmp_path / "fresh.db"
        before = make_column(path, changes)
    db = sqlite3.connect(path)
    with pytest.raises(error, match=message):
        namespace["rekey_phones"](db, old, NEW, known_id=KNOWN_ID, known_phone=KNOWN_PHONE)
    assert not db.in_transaction
    db.close()
    assert table(path) == before
