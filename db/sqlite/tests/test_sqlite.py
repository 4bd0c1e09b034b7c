# SPDX-License-Identifier: BSD-2-Clause
"""The SQLite extension loaded into Python's sqlite3, as a program loads it.

Expected texts come from tests/data/enkripsi.vec and tests/data/cp1252.vec, from the independent
reference of tests/gen (hashlib, the ICE2 reference, Python's base64 and cp1252 codec) and from the
command-line tool's output. The environment names the module (ENKRIPSI_SQLITE_MODULE), the tool
(ENKRIPSI_TOOL) and the data folder (ENKRIPSI_TEST_DATA).
"""
import ctypes
import os
import pathlib
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

MODULE = os.environ["ENKRIPSI_SQLITE_MODULE"]
TOOL = os.environ["ENKRIPSI_TOOL"]
DATA = pathlib.Path(os.environ["ENKRIPSI_TEST_DATA"])
sys.path.insert(0, str(DATA.parent / "gen"))
from enkripsi_vectors import enkripsi as reference  # noqa: E402

KEY_VARIABLES = ("ENKRIPSI_KEY_TEXT", "ENKRIPSI_KEY_FILE", "ENKRIPSI_OLD_KEY_TEXT",
                 "ENKRIPSI_OLD_KEY_FILE")


def records(name):
    """The records of a .vec file: dicts of their fields, hex fields as given."""
    out, current = [], {}
    for line in (DATA / name).read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#") or line.startswith("["):
            if current:
                out.append(current)
                current = {}
            continue
        field, _, value = line.partition("=")
        current[field.strip()] = value.strip()
    if current:
        out.append(current)
    return out


def connect(module=MODULE, path=":memory:"):
    db = sqlite3.connect(path, isolation_level=None)
    if not hasattr(db, "enable_load_extension"):
        raise RuntimeError(f"{sys.executable} is built without loadable extensions")
    db.enable_load_extension(True)
    db.load_extension(module)
    db.enable_load_extension(False)
    return db


def tool(*args, stdin="", key_text=None):
    env = {k: v for k, v in os.environ.items() if k not in KEY_VARIABLES}
    if key_text is not None:
        env["ENKRIPSI_KEY_TEXT"] = key_text
    run = subprocess.run([TOOL, *args], input=stdin.encode(), env=env, capture_output=True,
                         check=True)
    return run.stdout.decode().splitlines()


class OpenCounter:
    """Counts the opens of one file through Linux's inotify (IN_OPEN), whoever opens it. The
    closes are watched too: inotify merges an event into the one before it when they are alike,
    and an open and its close never are."""

    IN_OPEN = 0x20
    IN_CLOSE_NOWRITE = 0x10

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(self.path),
                                                 self.IN_OPEN | self.IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify", str(self.path))
        return self

    def count(self):
        """The opens since the last count."""
        events = 0
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return events
            at = 0
            while at < len(data):
                _, mask, _, size = struct.unpack_from("iIII", data, at)
                events += bool(mask & self.IN_OPEN)
                at += 16 + size

    def __exit__(self, *_):
        os.close(self.fd)


class Case(unittest.TestCase):
    """Every test starts with no key text configured and ends as it began."""

    def setUp(self):
        self.saved = {k: os.environ.pop(k) for k in KEY_VARIABLES if k in os.environ}
        self.temp = pathlib.Path(tempfile.mkdtemp())
        self.db = connect()

    def tearDown(self):
        self.db.close()
        shutil.rmtree(self.temp)
        for k in KEY_VARIABLES:
            os.environ.pop(k, None)
        os.environ.update(self.saved)

    def one(self, sql, *args, db=None):
        return (db or self.db).execute(sql, args).fetchone()[0]

    def fails(self, sql, *args, says=(), db=None):
        """The statement fails with an SQL error whose message holds every text of says."""
        with self.assertRaises(sqlite3.Error) as caught:
            (db or self.db).execute(sql, args).fetchall()
        for text in says:
            self.assertIn(text, str(caught.exception))
        return str(caught.exception)

    def write(self, name, content, mode=0o600):
        path = self.temp / name
        path.write_bytes(content)
        path.chmod(mode)
        return path


class KnownAnswers(Case):
    def test_vectors_with_key_argument_and_from_environment(self):
        for r in records("enkripsi.vec"):
            key, data, stored = bytes.fromhex(r["KeyText"]), bytes.fromhex(r["Input"]), r["Output"]
            with self.subTest(key=key, size=len(data)):
                self.assertEqual(self.one("SELECT enkripsi_encrypt(?, ?)", data, key), stored)
                self.assertEqual(self.one("SELECT enkripsi_decrypt(?, ?)", stored, key), data)
                # A key text given as TEXT is its UTF-8 bytes, as a BLOB its bytes.
                if b"\x00" not in key and key.isascii():
                    self.assertEqual(
                        self.one("SELECT enkripsi_encrypt(?, ?)", data, key.decode()), stored)
                    os.environ["ENKRIPSI_KEY_TEXT"] = key.decode()
                    self.assertEqual(self.one("SELECT enkripsi_encrypt(?)", data), stored)
                    self.assertEqual(self.one("SELECT enkripsi_decrypt(?)", stored), data)

    def test_text_is_encrypted_as_its_utf8_bytes_in_every_database_encoding(self):
        values = ["Hello, enkripsi", "Grüße, 東京 🌏", "", "a\u0000b"]
        for encoding in ("UTF-8", "UTF-16le", "UTF-16be"):
            db = connect()
            db.execute(f"PRAGMA encoding = '{encoding}'")
            db.execute("CREATE TABLE t(v TEXT)")
            for value in values:
                with self.subTest(encoding=encoding, value=value):
                    expected = reference(b"example", value.encode())
                    db.execute("DELETE FROM t")
                    db.execute("INSERT INTO t VALUES (?)", (value,))
                    self.assertEqual(
                        self.one("SELECT enkripsi_encrypt(v, 'example') FROM t", db=db), expected)
                    self.assertEqual(
                        self.one("SELECT enkripsi_encrypt_text(v, 'UTF8', 'example') FROM t",
                                 db=db), expected)
                    self.assertEqual(
                        self.one("SELECT enkripsi_decrypt(?, 'example')", expected, db=db),
                        value.encode())
                    if "\u0000" not in value:
                        self.assertEqual(self.one("SELECT enkripsi_decrypt_text(?, 'utf-8', "
                                                  "'example')", expected, db=db), value)
                    # A key text in a TEXT column is its UTF-8 bytes too.
                    self.assertEqual(
                        self.one("SELECT enkripsi_encrypt(v, (SELECT 'Grüße')) FROM t", db=db),
                        reference("Grüße".encode(), value.encode()))
            db.close()

    def test_the_tools_lines_decrypt_in_sql_and_sql_texts_decrypt_in_the_tool(self):
        lines = ["Hello, enkripsi", "Rahasia", "Grüße", "x" * 300, "tab\there"]
        for key in ("example", "Rahasia!"):
            with self.subTest(key=key):
                stored = tool("encrypt", stdin="".join(v + "\n" for v in lines), key_text=key)
                self.assertEqual(len(stored), len(lines))
                self.db.execute("CREATE TEMP TABLE t(id INTEGER PRIMARY KEY, value TEXT)")
                self.db.executemany("INSERT INTO t(value) VALUES (?)", [(v,) for v in lines])
                made = [row[0] for row in self.db.execute(
                    "SELECT enkripsi_encrypt(value, ?) FROM t ORDER BY id", (key,))]
                self.assertEqual(made, stored)
                self.assertEqual(tool("decrypt", stdin="".join(s + "\n" for s in made),
                                      key_text=key), lines)
                self.db.execute("DROP TABLE t")


class NullsAndErrors(Case):
    CALLS = [
        "enkripsi_encrypt(NULL{k})", "enkripsi_decrypt(NULL{k})",
        "enkripsi_encrypt_text(NULL, 'WIN1252'{k})", "enkripsi_decrypt_text(NULL, 'UTF8'{k})",
    ]

    def test_null_gives_null_with_a_key_argument_and_from_the_sources(self):
        for call in self.CALLS:
            with self.subTest(call=call):
                self.assertIsNone(self.one("SELECT " + call.format(k=", 'example'")))
                # With no key configured anywhere: NULL needs no key.
                self.assertIsNone(self.one("SELECT " + call.format(k="")))
        self.assertIsNone(self.one("SELECT enkripsi_rekey(NULL, 'example', 'Rahasia!')"))
        self.assertIsNone(self.one("SELECT enkripsi_rekey(NULL)"))

    def test_a_stored_text_that_is_not_base64_is_an_error_saying_so(self):
        for stored in ["Yw=", "Y w==", "Yw==\n", "Yw==Yw==", "Y!==", "YQ=a", "Yw==="]:
            for sql in ("SELECT enkripsi_decrypt(?, 'example')",
                        "SELECT enkripsi_decrypt_text(?, 'UTF8', 'example')",
                        "SELECT enkripsi_rekey(?, 'example', 'Rahasia!')"):
                with self.subTest(stored=stored, sql=sql):
                    self.fails(sql, stored, says=["not Base64"])
        os.environ["ENKRIPSI_KEY_TEXT"] = "example"
        os.environ["ENKRIPSI_OLD_KEY_TEXT"] = "Rahasia!"
        self.fails("SELECT enkripsi_decrypt('Yw=')", says=["enkripsi_decrypt", "not Base64"])
        self.fails("SELECT enkripsi_rekey('Yw=')", says=["enkripsi_rekey", "not Base64"])

    def test_no_key_configured_is_an_error_naming_the_sources(self):
        for sql in ("SELECT enkripsi_encrypt('x')", "SELECT enkripsi_decrypt('Yw==')",
                    "SELECT enkripsi_encrypt_text('x', 'WIN1252')",
                    "SELECT enkripsi_decrypt_text('Yw==', 'UTF8')"):
            with self.subTest(sql=sql):
                self.fails(sql, says=["ENKRIPSI_KEY_TEXT", "ENKRIPSI_KEY_FILE", "enkripsi.ini",
                                      "last argument"])
        os.environ["ENKRIPSI_OLD_KEY_TEXT"] = "example"
        self.fails("SELECT enkripsi_rekey('Yw==')",
                   says=["ENKRIPSI_KEY_TEXT", "enkripsi_rekey(stored, old_key_text, new_key_text)"])

    def test_no_old_key_is_an_error_naming_its_sources(self):
        os.environ["ENKRIPSI_KEY_TEXT"] = "example"
        self.fails("SELECT enkripsi_rekey('Yw==')",
                   says=["ENKRIPSI_OLD_KEY_TEXT", "ENKRIPSI_OLD_KEY_FILE"])
        os.environ["ENKRIPSI_OLD_KEY_FILE"] = ""
        self.fails("SELECT enkripsi_rekey('Yw==')", says=["ENKRIPSI_OLD_KEY_FILE", "empty"])
        missing = str(self.temp / "no-such-key")
        os.environ["ENKRIPSI_OLD_KEY_FILE"] = missing
        self.fails("SELECT enkripsi_rekey('Yw==')", says=[missing])

    def test_arguments_of_the_wrong_type_are_errors_never_null(self):
        cases = [
            ("SELECT enkripsi_encrypt(42, 'example')", "INTEGER"),
            ("SELECT enkripsi_encrypt(4.5, 'example')", "REAL"),
            ("SELECT enkripsi_encrypt('x', NULL)", "key text argument is NULL"),
            ("SELECT enkripsi_decrypt('Yw==', 7)", "key text argument is an INTEGER"),
            ("SELECT enkripsi_decrypt(42, 'example')", "INTEGER"),
            ("SELECT enkripsi_rekey('Yw==', 'example', NULL)", "NULL"),
            ("SELECT enkripsi_rekey('Yw==', NULL, 'example')", "NULL"),
            ("SELECT enkripsi_encrypt_text(X'41', 'UTF8', 'example')", "BLOB"),
            ("SELECT enkripsi_encrypt_text('x', 'latin1', 'example')", "'latin1'"),
            ("SELECT enkripsi_encrypt_text('x', NULL, 'example')", "encoding NULL"),
            ("SELECT enkripsi_decrypt_text('Yw==', 'UTF16', 'example')", "'UTF16'"),
        ]
        for sql, says in cases:
            with self.subTest(sql=sql):
                self.fails(sql, says=[says])

    def test_no_message_holds_a_key_text(self):
        secret = "s3cret-key-text"
        os.environ["ENKRIPSI_KEY_TEXT"] = secret
        os.environ["ENKRIPSI_OLD_KEY_TEXT"] = secret
        for sql in ("SELECT enkripsi_decrypt('Yw=', ?)", "SELECT enkripsi_rekey('Yw=', ?, ?)",
                    "SELECT enkripsi_decrypt('Yw=')", "SELECT enkripsi_rekey('Yw=')",
                    "SELECT enkripsi_decrypt_text(enkripsi_encrypt(X'00', ?), 'UTF8', ?)"):
            with self.subTest(sql=sql):
                message = self.fails(sql, *[secret] * sql.count("?"))
                self.assertNotIn(secret, message)

    def test_a_result_above_the_connections_length_limit_is_too_big(self):
        self.db.setlimit(sqlite3.SQLITE_LIMIT_LENGTH, 100)
        self.assertEqual(len(self.one("SELECT enkripsi_encrypt(zeroblob(75), 'k')")), 100)
        self.fails("SELECT enkripsi_encrypt(zeroblob(76), 'k')", says=["too big"])


class TextForms(Case):
    def test_win1252_bytes_and_characters_of_every_byte(self):
        for r in records("cp1252.vec"):
            byte, text = bytes.fromhex(r["In"]), bytes.fromhex(r["Utf8"]).decode()
            with self.subTest(byte=byte):
                stored = reference(b"example", byte)
                self.assertEqual(
                    self.one("SELECT enkripsi_encrypt_text(?, 'WIN1252', 'example')", text),
                    stored)
                if byte != b"\x00":
                    self.assertEqual(
                        self.one("SELECT enkripsi_decrypt_text(?, 'WIN1252', 'example')", stored),
                        text)

    def test_win1252_of_a_text_and_its_names(self):
        value = "Preis: 12 € – „café“ Œuvre ™"
        stored = reference(b"example", value.encode("cp1252"))
        for name in ("WIN1252", "win1252", "CP1252", "Windows-1252"):
            with self.subTest(name=name):
                self.assertEqual(self.one("SELECT enkripsi_encrypt_text(?, ?, 'example')",
                                          value, name), stored)
                self.assertEqual(self.one("SELECT enkripsi_decrypt_text(?, ?, 'example')",
                                          stored, name), value)
        os.environ["ENKRIPSI_KEY_TEXT"] = "example"
        self.assertEqual(self.one("SELECT enkripsi_encrypt_text(?, 'WIN1252')", value), stored)
        self.assertEqual(self.one("SELECT enkripsi_decrypt_text(?, 'WIN1252')", stored), value)

    def test_characters_without_a_byte_and_bytes_that_are_no_text(self):
        for value in ("\u0100", "ok \u20ad", "\u0080", "\U0001F30F"):
            with self.subTest(value=value):
                self.fails("SELECT enkripsi_encrypt_text(?, 'WIN1252', 'k')", value,
                           says=["code page 1252"])
        # A TEXT that is not UTF-8 has no characters to convert.
        self.fails("SELECT enkripsi_encrypt_text(CAST(X'FF' AS TEXT), 'WIN1252', 'k')",
                   says=["UTF-8"])
        for data, says in ((b"\xff", "not UTF-8"), (b"\xc0\xaf", "not UTF-8"),
                           (b"\xed\xa0\x80", "not UTF-8"), (b"a\x00b", "NUL")):
            with self.subTest(data=data):
                stored = reference(b"k", data)
                self.fails("SELECT enkripsi_decrypt_text(?, 'UTF8', 'k')", stored, says=[says])
        self.fails("SELECT enkripsi_decrypt_text(?, 'WIN1252', 'k')", reference(b"k", b"a\x00"),
                   says=["NUL"])


class Keys(Case):
    def test_a_key_file_replaced_counts_from_the_next_statement_on(self):
        first = self.write("first", b"example\n")
        second = self.write("second", b"Rahasia!\r\n")
        current = self.temp / "current"
        shutil.copy(first, current)
        os.environ["ENKRIPSI_KEY_FILE"] = str(current)
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "Yw==")
        os.replace(second, current)
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "FA==")
        # Rewritten in place with another size.
        current.write_bytes(b"")
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "tw==")
        os.environ["ENKRIPSI_KEY_FILE"] = str(first)
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "Yw==")
        os.environ["ENKRIPSI_KEY_TEXT"] = "Rahasia!"  # the variable comes first
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "FA==")
        os.environ["ENKRIPSI_KEY_TEXT"] = ""
        self.assertEqual(self.one("SELECT enkripsi_encrypt('A')"), "tw==")
        os.remove(first)
        del os.environ["ENKRIPSI_KEY_TEXT"]
        self.fails("SELECT enkripsi_encrypt('A')", says=["ENKRIPSI_KEY_FILE", str(first)])

    def test_a_column_of_many_rows_reads_the_key_file_once(self):
        key_file = self.write("key", b"example\n")
        os.environ["ENKRIPSI_KEY_FILE"] = str(key_file)
        self.db.execute("CREATE TEMP TABLE t(v BLOB)")
        self.db.executemany("INSERT INTO t VALUES (?)", [(b"ABC",)] * 2000)
        with OpenCounter(key_file) as opens:
            got = {r[0] for r in self.db.execute("SELECT enkripsi_encrypt(v) FROM t")}
            self.assertEqual(got, {"Y2BP"})
            self.assertEqual(opens.count(), 1)
            # The next statement finds the file as it was: nothing is read again.
            self.assertEqual(self.one("SELECT count(enkripsi_decrypt(enkripsi_encrypt(v))) "
                                      "FROM t"), 2000)
            self.assertEqual(opens.count(), 0)

    def test_the_ini_beside_the_module(self):
        module = self.temp / "lib" / "mod_enkripsi.so"
        module.parent.mkdir()
        shutil.copy(MODULE, module)
        db = connect(str(module))
        try:
            self.fails("SELECT enkripsi_encrypt('A')", db=db, says=[str(module.parent)])
            ini = module.parent / "enkripsi.ini"
            ini.write_text("[enkripsi]\nKeyText = example\n")
            self.assertEqual(self.one("SELECT enkripsi_encrypt('A')", db=db), "Yw==")
            ini.write_text("[enkripsi]\nKeyText = \"Rahasia!\"\n")
            self.assertEqual(self.one("SELECT enkripsi_encrypt('A')", db=db), "FA==")
        finally:
            db.close()

    def test_a_key_text_that_changes_from_row_to_row(self):
        rows = [(k, d, reference(k, d)) for k in (b"example", b"Rahasia!", b"", b"example")
                for d in (b"A", b"ABC")]
        self.db.execute("CREATE TEMP TABLE t(id INTEGER PRIMARY KEY, k BLOB, d BLOB)")
        self.db.executemany("INSERT INTO t(k, d) VALUES (?, ?)", [(k, d) for k, d, _ in rows])
        got = [r[0] for r in self.db.execute("SELECT enkripsi_encrypt(d, k) FROM t ORDER BY id")]
        self.assertEqual(got, [s for _, _, s in rows])
        # A bound key text reused over many rows, then another one in the same statement.
        statement = "SELECT enkripsi_encrypt(d, ?) FROM t ORDER BY id"
        for key in (b"example", b"Rahasia!"):
            got = [r[0] for r in self.db.execute(statement, (key,))]
            self.assertEqual(got, [reference(key, d) for _, d, _ in rows])

    def test_flags_allow_the_key_argument_forms_where_the_sources_forms_must_not_go(self):
        db = self.db
        db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, secret TEXT)")
        # Deterministic: an index expression and a generated column.
        db.execute("CREATE INDEX plain ON t(enkripsi_decrypt(secret, 'example'))")
        db.execute("ALTER TABLE t ADD COLUMN v BLOB "
                   "GENERATED ALWAYS AS (enkripsi_decrypt(secret, 'example'))")
        db.execute("INSERT INTO t(secret) VALUES ('Y2BP')")
        self.assertEqual(self.one("SELECT v FROM t"), b"ABC")
        self.fails("CREATE INDEX bad ON t(enkripsi_decrypt(secret))",
                   says=["non-deterministic"])
        # Innocuous: a schema of untrusted origin may call the key argument forms only.
        db.execute("CREATE VIEW with_key AS SELECT enkripsi_decrypt(secret, 'example') FROM t")
        db.execute("CREATE VIEW from_sources AS SELECT enkripsi_decrypt(secret) FROM t")
        db.execute("PRAGMA trusted_schema = OFF")
        os.environ["ENKRIPSI_KEY_TEXT"] = "example"
        self.assertEqual(self.one("SELECT * FROM with_key"), b"ABC")
        self.fails("SELECT * FROM from_sources", says=["unsafe use of enkripsi_decrypt"])

    def test_search_by_equality_uses_an_index_on_the_stored_column(self):
        os.environ["ENKRIPSI_KEY_TEXT"] = "example"
        self.db.execute("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT)")
        self.db.execute("CREATE INDEX people_name ON people(name)")
        self.db.executemany("INSERT INTO people(name) VALUES (enkripsi_encrypt(?))",
                            [(f"person {i}",) for i in range(200)])
        for sql in ("SELECT id FROM people WHERE name = enkripsi_encrypt('person 42')",
                    "SELECT id FROM people WHERE name = enkripsi_encrypt('person 42', 'example')"):
            with self.subTest(sql=sql):
                self.assertEqual(self.db.execute(sql).fetchall(), [(43,)])
                plan = " ".join(r[3] for r in self.db.execute("EXPLAIN QUERY PLAN " + sql))
                self.assertIn("USING COVERING INDEX people_name", plan)


class Rekey(Case):
    VALUES = [b"Hello, enkripsi", b"", b"\x00\xff", None, "Grüße".encode(), b"x" * 1000]

    def table(self, key):
        self.db.execute("CREATE TABLE t(id INTEGER PRIMARY KEY, secret TEXT)")
        self.db.executemany("INSERT INTO t(secret) VALUES (?)",
                            [(None if v is None else reference(key, v),) for v in self.VALUES])

    def column(self):
        return [r[0] for r in self.db.execute("SELECT secret FROM t ORDER BY id")]

    def expect(self, key):
        return [None if v is None else reference(key, v) for v in self.VALUES]

    def test_a_column_rekeyed_in_one_update_with_key_arguments(self):
        self.table(b"example")
        self.db.execute("BEGIN")
        # The check of a known row first: it holds under the old key text.
        self.assertEqual(self.one("SELECT enkripsi_decrypt(secret, ?) FROM t WHERE id = 1",
                                  "example"), self.VALUES[0])
        self.db.execute("UPDATE t SET secret = enkripsi_rekey(secret, ?, ?)",
                        ("example", "Rahasia!"))
        self.db.execute("COMMIT")
        self.assertEqual(self.column(), self.expect(b"Rahasia!"))

    def test_a_column_rekeyed_from_the_environment_as_the_tool_rekeys_it(self):
        self.table(b"example")
        stored = [s for s in self.column() if s is not None]
        old = self.write("old.key", b"example\n")
        env_new = {"ENKRIPSI_KEY_TEXT": "Rahasia!"}
        os.environ.update(env_new)
        expected = subprocess.run(
            [TOOL, "rekey", "--old-key-file", str(old), "--no-verify"],
            input="".join(s + "\n" for s in stored).encode(), capture_output=True, check=True,
            env={**{k: v for k, v in os.environ.items() if k not in KEY_VARIABLES}, **env_new},
        ).stdout.decode().splitlines()
        for source, value in (("ENKRIPSI_OLD_KEY_FILE", str(old)),
                              ("ENKRIPSI_OLD_KEY_TEXT", "example")):
            with self.subTest(source=source):
                os.environ[source] = value
                self.db.execute("BEGIN")
                # The known row first: re-keyed and read back under the new key text.
                self.assertEqual(self.one("SELECT enkripsi_decrypt(enkripsi_rekey(secret)) "
                                          "FROM t WHERE id = 1"), self.VALUES[0])
                self.db.execute("UPDATE t SET secret = enkripsi_rekey(secret)")
                self.assertEqual([s for s in self.column() if s is not None], expected)
                self.assertEqual(self.column(), self.expect(b"Rahasia!"))
                self.db.execute("ROLLBACK")
                del os.environ[source]

    def test_the_known_row_check_fails_under_a_wrong_old_key_text(self):
        self.table(b"example")
        os.environ["ENKRIPSI_OLD_KEY_TEXT"] = "not the old one"
        os.environ["ENKRIPSI_KEY_TEXT"] = "Rahasia!"
        self.assertNotEqual(self.one("SELECT enkripsi_decrypt(enkripsi_rekey(secret)) "
                                     "FROM t WHERE id = 1"), self.VALUES[0])
        self.assertNotEqual(self.one("SELECT enkripsi_decrypt(secret, 'not the old one') "
                                     "FROM t WHERE id = 1"), self.VALUES[0])

    def test_an_update_with_one_bad_stored_text_changes_nothing(self):
        self.table(b"example")
        self.db.execute("INSERT INTO t(secret) VALUES ('not base64!')")
        before = self.column()
        self.fails("UPDATE t SET secret = enkripsi_rekey(secret, 'example', 'Rahasia!')",
                   says=["not Base64"])
        self.assertEqual(self.column(), before)


if __name__ == "__main__":
    unittest.main(verbosity=1)
