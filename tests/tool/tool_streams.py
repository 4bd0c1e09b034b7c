#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The command-line tool on inputs it must not hold whole, through the real binary.

  tool_streams.py TOOL WORK_DIR [--no-memory]

- One line longer than the tool may hold (64 MiB) goes through encrypt, decrypt line by line and
  decrypt into a raw --output-file; each run's peak memory stays below the line's size and the
  bytes come back unchanged. --no-memory leaves out the peak check (sanitizer builds, whose
  runtime holds memory of its own) and takes a line of 8 MiB, which still streams through.
- With SIGPIPE ignored, a reader that goes away is a write error: the tool stops with status 1 at
  once instead of working through an endless input.
"""
import hashlib
import os
import resource
import subprocess
import sys
import threading

tool, work = sys.argv[1], sys.argv[2]
check_memory = "--no-memory" not in sys.argv[3:]
os.makedirs(work, exist_ok=True)
env = dict(os.environ, ENKRIPSI_KEY_TEXT="example")
failed = False


def fail(message):
    global failed
    failed = True
    print("FAILED: " + message, file=sys.stderr)


LINE = (64 if check_memory else 8) << 20
PEAK_LIMIT = 48 << 20  # below the line itself: holding it whole cannot pass
# The line's bytes: every value but LF (and no CR at its end), in a fixed order.
BLOCK = bytes(b for b in range(256) if b != 0x0A) * 4096


def line_blocks():
    left = LINE
    while left > 0:
        n = min(left, len(BLOCK))
        yield BLOCK[:n]
        left -= n


def peak_checked(what):
    # ru_maxrss (KiB on Linux) of the largest child waited for so far: each run is checked
    # right after it ends, so the figure is that run's or an earlier, already checked one's.
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
    if check_memory and peak >= PEAK_LIMIT:
        fail(f"{what}: peak memory {peak >> 20} MiB for a line of {LINE >> 20} MiB")


def digest_of(stream):
    h, size = hashlib.sha256(), 0
    while chunk := stream.read(1 << 20):
        h.update(chunk)
        size += len(chunk)
    return h.hexdigest(), size


want = hashlib.sha256()
for block in line_blocks():
    want.update(block)
want.update(b"\n")
want = want.hexdigest()

# encrypt: the line from a pipe, its Base64 into a file.
encrypted = os.path.join(work, "line.b64")
with open(encrypted, "wb") as out:
    p = subprocess.Popen([tool, "encrypt", "--jobs", "4"], stdin=subprocess.PIPE, stdout=out,
                         env=env)

    def feed():
        for block in line_blocks():
            p.stdin.write(block)
        p.stdin.write(b"\n")
        p.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    feeder.join()
    if p.wait() != 0:
        fail(f"encrypt of the long line exited {p.returncode}")
peak_checked("encrypt")
if os.path.getsize(encrypted) != 4 * ((LINE + 2) // 3) + 1:
    fail(f"encrypt wrote {os.path.getsize(encrypted)} characters")

# decrypt, line by line: the same bytes back, followed by LF.
with open(encrypted, "rb") as src:
    p = subprocess.Popen([tool, "decrypt"], stdin=src, stdout=subprocess.PIPE, env=env)
    got, size = digest_of(p.stdout)
    if p.wait() != 0 or got != want:
        fail(f"decrypt exited {p.returncode} with {size} bytes, not the line")
peak_checked("decrypt")

# decrypt into a raw output file: the line's bytes alone.
raw = os.path.join(work, "line.bin")
with open(encrypted, "rb") as src:
    rc = subprocess.run([tool, "decrypt", "--output-file", raw], stdin=src, env=env).returncode
peak_checked("decrypt --output-file")
with open(raw, "rb") as f:
    got, size = digest_of(f)
if rc != 0 or got != hashlib.sha256(b"".join(line_blocks())).hexdigest():
    fail(f"decrypt --output-file exited {rc} with {size} bytes, not the line")
for name in (encrypted, raw):
    os.remove(name)

# A reader that goes away, with SIGPIPE ignored (Python ignores it; restore_signals=False
# passes that on): status 1 and the reason, not an endless run. The timeout only guards
# against a hang.
endless = [
    (["encrypt"], ["yes", "0123456789abcdef"]),
    (["encrypt", "--jobs", "1"], ["yes", "0123456789abcdef"]),
    (["decrypt"], ["yes", "AAAA"]),
    (["encrypt"], ["cat", "/dev/zero"]),  # one endless line
    (["encrypt", "--input-file", "/dev/zero"], None),
]
for args, source in endless:
    src = subprocess.Popen(source, stdout=subprocess.PIPE) if source else None
    p = subprocess.Popen([tool] + args, stdin=src.stdout if src else subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                         restore_signals=False)
    if src:
        src.stdout.close()
    p.stdout.read(1)
    p.stdout.close()
    try:
        _, err = p.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
        fail(f"{args} from {source}: still running after its reader went away")
    if p.returncode != 1 or err != b"enkripsi: error writing standard output: Broken pipe\n":
        fail(f"{args} from {source}: exited {p.returncode}: {err.decode(errors='replace')}")
    if src:
        src.kill()
        src.wait()

sys.exit(1 if failed else 0)
