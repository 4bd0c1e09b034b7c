#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The extension's test data, written into the folder DIR:

    make_data.py DIR ROWS VEC_FILE

  values.txt     ROWS lines of random bytes (no LF or CR, any other byte, NUL too; lengths 0 to
                 48), the command-line tool's input: its output is the expected texts
  values.copy    the same values for COPY (text format): id, the bytes as bytea hex, and
                 whether they are a text in code page 1252 (t or f)
  ids.txt        the ids 1..ROWS, one a line, to pair the tool's output lines with
  vec.copy       the known answers of VEC_FILE (tests/data/enkripsi.vec, computed from the
                 published definitions by an independent generator) for COPY: key name, input
                 as hex, output; the empty key text's are left out (an empty key file is refused)
  vec_keys/NAME  each of those key texts as a key file: its bytes and one LF
  cp1252.txt     texts of code page 1252 characters, UTF-8, one a line, and cp1252.bytes the
                 same lines in code page 1252 (Python's codec), the tool's input for them
"""
import os
import random
import sys


def read_vectors(path):
    entries, entry = [], {}
    for line in open(path, encoding="ascii"):
        line = line.strip()
        if not line or line.startswith("#") or line.startswith("["):
            continue
        name, _, value = line.partition("=")
        entry[name.strip()] = value.strip()
        if name.strip() == "Output":
            entries.append(entry)
            entry = {}
    return entries


# Bytes that code page 1252 leaves undefined (Python's codec refuses them), and NUL, which no
# PostgreSQL text holds.
_NOT_CP1252 = {0x00, 0x81, 0x8D, 0x8F, 0x90, 0x9D}


def _cp1252_text(value):
    """Whether the bytes are a text in code page 1252."""
    return not _NOT_CP1252.intersection(value)


def main():
    out, rows, vec_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    rng = random.Random(20261226)
    alphabet = bytes(b for b in range(256) if b not in (0x0A, 0x0D))
    with open(os.path.join(out, "values.txt"), "wb") as lines, \
            open(os.path.join(out, "values.copy"), "w", encoding="ascii") as copy, \
            open(os.path.join(out, "ids.txt"), "w", encoding="ascii") as ids:
        for i in range(1, rows + 1):
            value = bytes(rng.choice(alphabet) for _ in range(rng.randrange(49)))
            lines.write(value + b"\n")
            copy.write(f"{i}\t\\\\x{value.hex()}\t{'t' if _cp1252_text(value) else 'f'}\n")
            ids.write(f"{i}\n")

    keys = os.path.join(out, "vec_keys")
    os.makedirs(keys, exist_ok=True)
    names = {}
    with open(os.path.join(out, "vec.copy"), "w", encoding="ascii") as copy:
        for entry in read_vectors(vec_file):
            key = bytes.fromhex(entry["KeyText"])
            if not key:
                continue
            name = names.setdefault(key, f"key{len(names)}")
            copy.write(f"{name}\t{entry['Input'].lower()}\t{entry['Output']}\n")
    for key, name in names.items():
        with open(os.path.join(keys, name), "wb") as f:
            f.write(key + b"\n")

    # Characters of code page 1252 beyond Latin-1 too (0x80 to 0x9F: € “ ” – … Œ Š Ÿ ™).
    texts = ["café", "naïve Ümlaut ß", "“quotes” – dash … €100", "Straße ¼ ½ ¾ ©®™",
             "plain ASCII", "Œuvre Š š Ž ž Ÿ ƒ ‰"]
    with open(os.path.join(out, "cp1252.txt"), "w", encoding="utf-8") as f:
        f.writelines(t + "\n" for t in texts)
    with open(os.path.join(out, "cp1252.bytes"), "wb") as f:
        f.writelines(t.encode("cp1252") + b"\n" for t in texts)


if __name__ == "__main__":
    main()
