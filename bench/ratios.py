#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The performance targets as ratios of figures measured in one run of scripts/benchmark.sh.

Reads the benchmark program's JSON output (medians where it repeated) and the tool's figures
(a JSON object written by the script), prints one line per target: the figures it divides, the
measured ratio, the target and whether it was met. A benchmark, not a test: always exits 0.

    bench/ratios.py BENCH_JSON TOOL_JSON
"""
import json
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_benchmarks(path):
    """Name -> figures of one benchmark: its median when repeated, else its only run."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    single, median = {}, {}
    for run in runs:
        if run.get("error_occurred"):
            continue
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                median[run["run_name"]] = run
        else:
            single.setdefault(run.get("run_name", run["name"]), run)
    single.update(median)
    return single


class Figures:
    def __init__(self, benchmarks, tool):
        self.b = benchmarks
        self.tool = tool

    def run(self, name):
        """The benchmark of that name, or of that name with arguments the program appended
        (BM_X/iterations:200/manual_time for BM_X)."""
        if name in self.b:
            return self.b[name]
        for full, run in self.b.items():
            if full.startswith(name + "/iterations:"):
                return run
        return None

    def ns(self, name):
        """Time per iteration in ns (wall time for the fresh-process ones, CPU time else)."""
        run = self.run(name)
        if run is None:
            return None
        manual = "FirstCall" in name or "FirstBuild" in name
        return run["real_time" if manual else "cpu_time"] * UNIT_NS[run["time_unit"]]

    def counter(self, name, counter):
        run = self.run(name)
        if run is None or counter not in run:
            return None
        return run[counter]

    def per_block(self, name):
        value = self.counter(name, "per_block")
        return None if value is None else value * 1e9

    def rate(self, name):
        return self.counter(name, "bytes_per_second")


def fastest(figures, names):
    """The smallest per-block figure of the names present, with its name."""
    found = [(figures.per_block(n), n) for n in names if figures.per_block(n) is not None]
    return min(found) if found else (None, None)


def rows(f):
    """(what, numerator description, numerator, denominator description, denominator, op, target)

    Every ratio reads "how many times better": the slower or larger figure over ours, so that
    bigger is better and the target is a minimum. A target of None is a figure shown without
    one.
    """
    tool = f.tool
    cores = tool.get("cores") or 0
    out = []

    def add(what, num_name, num, den_name, den, target, op=">="):
        out.append((what, num_name, num, den_name, den, op, target))

    # The GF(2^8) kernel runs where the processor has GFNI and AVX-512; its lines are there only
    # then, and the tool's target is the one it makes reachable.
    gfni = f.per_block("BM_EncryptCTR/gfni/1048576") is not None

    # The command-line tool (scripts/benchmark.sh times these).
    add("tool --jobs 1 vs one export call per line, 16-byte lines",
        "export per line s", tool.get("export_lines_s"),
        "tool --jobs 1 s", tool.get("jobs1_s"), 8.0 if gfni else 3.0)
    if cores:
        add(f"tool --jobs {cores} vs --jobs 1, 16-byte lines",
            "tool --jobs 1 s", tool.get("jobs1_s"),
            f"tool --jobs {cores} s", tool.get("jobsN_s"), round(10.0 * cores / 15, 1))
        # What the machine gives: the batch alone on every core against one core, nothing read
        # or written. Clock and shared resources under an all-core load set it, and the tool's
        # ratio above can come near it but not pass it; the share says how near. Both are
        # figures: the two ratios are measured minutes apart, and a machine shared with other
        # work moves each by more than a target on their quotient could bear.
        ceiling_one = f.counter("BM_TextCipherEncryptManyThreads/16/real_time/threads:1",
                                "items_per_second")
        ceiling_all = f.counter(f"BM_TextCipherEncryptManyThreads/16/real_time/threads:{cores}",
                                "items_per_second")
        add(f"text cipher batch on {cores} threads vs one, no input or output (the machine)",
            f"{cores} threads texts/s", ceiling_all, "one thread texts/s", ceiling_one, None)
        ceiling = ceiling_all / ceiling_one if ceiling_all and ceiling_one else None
        tool_ratio = (tool["jobs1_s"] / tool["jobsN_s"]
                      if tool.get("jobs1_s") and tool.get("jobsN_s") else None)
        add(f"tool --jobs {cores} ratio as a share of the machine's (line above)",
            "tool ratio", tool_ratio, "machine ratio", ceiling, None)
        # The same on the larger input, where the pipeline's start and end weigh less: there the
        # tool is held to the machine's own ratio of the same run too.
        if tool.get("lines_big"):
            many = f"{tool['lines_big']:,}"
            add(f"tool --jobs {cores} vs --jobs 1, {many} 16-byte lines",
                "tool --jobs 1 s", tool.get("jobs1_big_s"),
                f"tool --jobs {cores} s", tool.get("jobsN_big_s"), round(10.0 * cores / 15, 1))
            big_ratio = (tool["jobs1_big_s"] / tool["jobsN_big_s"]
                         if tool.get("jobs1_big_s") and tool.get("jobsN_big_s") else None)
            add(f"tool --jobs {cores} ratio on {many} lines as a share of the machine's",
                "tool ratio", big_ratio, "machine ratio", ceiling, 0.9)
    # The tool's start on an empty input against an older revision's, timed in turns.
    old_rev = tool.get("start_old_rev") or "old"
    add(f"tool start on an empty input, revision {old_rev} vs this tree",
        f"{old_rev} s per start", tool.get("start_old_s"), "this tree s per start",
        tool.get("start_s"), 1.3)
    # A re-key decrypts and encrypts each value: at most 1 / 0.45 times encrypt's time.
    add("tool rekey --jobs 1 vs encrypt --jobs 1, the texts of the 16-byte lines",
        "encrypt --jobs 1 s", tool.get("jobs1_s"),
        "rekey --jobs 1 s", tool.get("rekey_jobs1_s"), 0.45)
    add("text cipher batch (EncryptMany) vs one export call per text, 16-byte texts",
        "export us", _us(f.ns("BM_EnkripsiExport/16")), "batch us per text",
        _us(None if f.counter("BM_TextCipherEncryptMany/16", "per_text") is None
            else f.counter("BM_TextCipherEncryptMany/16", "per_text") * 1e9), None)
    add("Python encrypt_many vs one export call per line, 16-byte lines",
        "export per line s", tool.get("export_lines_s"),
        "encrypt_many s", tool.get("python_encrypt_many_s"), None)
    # The package's batch takes at most 1.3 times the tool's one job on the same lines.
    add("Python encrypt_many vs tool --jobs 1, 16-byte lines",
        "tool --jobs 1 s", tool.get("jobs1_s"),
        "encrypt_many s", tool.get("python_encrypt_many_s"), round(1 / 1.3, 2))
    # So does the npm package's, on the libuv thread pool, each run of it after one of the tool.
    add("Node encryptMany vs tool --jobs 1, 16-byte lines",
        "tool --jobs 1 s", tool.get("node_jobs1_s"),
        "encryptMany s", tool.get("node_encrypt_many_s"), round(1 / 1.3, 2))

    # The PostgreSQL extension (bench/postgresql.sh, 16-byte values): a row of
    # count(enkripsi_encrypt(v)) takes at most 1.3 times the text cipher's own encryption of one
    # text under a prepared key; 4 parallel workers make that scan at least 3 times faster;
    # pgcrypto's AES on the same rows is a yardstick beside it.
    one_text_s = f.counter("BM_TextCipherEncrypt/one-text/16", "per_text")
    pg_row_us = None
    if tool.get("pg_serial_s") and tool.get("lines"):
        pg_row_us = tool["pg_serial_s"] * 1e6 / tool["lines"]
    add("PostgreSQL count(enkripsi_encrypt(v)) per row vs the text cipher's one text, 16 bytes",
        "one text us", None if one_text_s is None else one_text_s * 1e6,
        "SQL us per row", pg_row_us, round(1 / 1.3, 2))
    add(f"PostgreSQL count(enkripsi_encrypt(v)), {tool.get('pg_workers') or 4} parallel workers "
        "vs none", "no worker s", tool.get("pg_serial_s"),
        "workers s", tool.get("pg_parallel_s"), 3.0)
    add("PostgreSQL pgcrypto encrypt(v, key, 'aes') vs enkripsi_encrypt(v), a yardstick",
        "pgcrypto s", tool.get("pg_pgcrypto_s"), "enkripsi_encrypt s", tool.get("pg_serial_s"), None)

    # One text's serial chain, against the plain C ICE2 of the published definition.
    ref_cfb8 = f.per_block("BM_ReferenceIce2CFB8bit/65536")
    export_64k = f.ns("BM_EnkripsiExport/65536")
    add("export on a 64 KiB text vs plain C ICE2 8-bit CFB of 64 KiB",
        "plain C us", None if ref_cfb8 is None else ref_cfb8 * 65536 / 1e3,
        "export us", None if export_64k is None else export_64k / 1e3, 1.4)
    best_cfb8, best_name = fastest(f, [f"BM_EncryptCFB8bit/{k}/1048576"
                                       for k in ("scalar", "gather", "mixed")])
    add("8-bit CFB encryption, one text (fastest kernel) vs plain C ICE2",
        "plain C ns/byte", ref_cfb8, "ours ns/byte", best_cfb8, 1.5)

    # Many texts side by side.
    one_text = f.per_block("BM_EncryptCFB8bitTexts/one-text/16")
    best_texts, _ = fastest(f, [f"BM_EncryptCFB8bitTexts/{k}/lanes:default/16"
                                for k in ("scalar", "gather", "mixed")])
    add("8-bit CFB of 16-byte texts, lanes (fastest kernel) vs one text at a time",
        "one-text ns/byte", one_text, "lanes ns/byte", best_texts, 3.0)
    if gfni:
        add("8-bit CFB of 16-byte texts, gfni lanes vs one text at a time",
            "one-text ns/byte", one_text, "gfni lanes ns/byte",
            f.per_block("BM_EncryptCFB8bitTexts/gfni/lanes:default/16"), 6.0)
    add("8-bit CFB of 16-byte texts, portable lanes vs one text at a time",
        "one-text ns/byte", one_text, "scalar lanes ns/byte",
        f.per_block("BM_EncryptCFB8bitTexts/scalar/lanes:default/16"), None)

    # Independent blocks.
    ref_ctr = f.per_block("BM_ReferenceIce2CTR/1048576")
    best_ctr, _ = fastest(f, [f"BM_EncryptCTR/{k}/1048576" for k in ("gather", "mixed", "scalar")])
    add("independent blocks (CTR), fastest kernel vs plain C ICE2",
        "plain C ns/block", ref_ctr, "ours ns/block", best_ctr, 3.5)
    add("independent blocks (CTR), portable kernel vs plain C ICE2",
        "plain C ns/block", ref_ctr, "scalar ns/block",
        f.per_block("BM_EncryptCTR/scalar/1048576"), 2.4)
    for mode in ("DecryptCBC", "DecryptCFBblock", "DecryptCFB8bit"):
        best, _ = fastest(f, [f"BM_{mode}/{k}/1048576" for k in ("gather", "mixed", "scalar")])
        add(f"{mode}, fastest kernel vs plain C ICE2 CTR",
            "plain C ns/block", ref_ctr, "ours ns/block", best, 3.5)
    # The GF(2^8) kernel against the fastest table kernel of the same run, mode by mode, and its
    # 256-bit form, for GFNI without AVX-512 (measured wherever GFNI and AVX2 are), as figures.
    for kernel, modes in (("gfni", (("EncryptCTR", 4.0), ("DecryptCBC", 4.0),
                                    ("DecryptCFBblock", None), ("DecryptCFB8bit", None))),
                          ("gfni256", (("EncryptCTR", None), ("DecryptCBC", None)))):
        if f.per_block(f"BM_EncryptCTR/{kernel}/1048576") is None:
            continue
        for mode, target in modes:
            best, best_name = fastest(f, [f"BM_{mode}/{k}/1048576"
                                          for k in ("gather", "mixed", "scalar")])
            add(f"{mode}, {kernel} kernel vs the fastest table kernel",
                f"{best_name.split('/')[1] if best_name else 'table'} ns/block", best,
                f"{kernel} ns/block", f.per_block(f"BM_{mode}/{kernel}/1048576"), target)

    # Key schedule and S-box table.
    add("key schedule: Init (checks, schedule, IV block) vs plain C schedule",
        "plain C ns", f.ns("BM_ReferenceIce2KeySchedule"), "Init ns",
        f.ns("BM_Ice2KeySchedule"), 6.0)
    add("first S-box build in a new process vs the definition's build (warm)",
        "plain build us", _us(f.ns("BM_IceSBoxBuildPlain")),
        "first build us", _us(f.ns("BM_IceSBoxFirstBuild")), 7.5)

    # SHA-512 and Base64, against their plain paths.
    add("SHA-512 at 8 KiB vs the plain compression",
        "Update MiB/s", _mib(f.rate("BM_Sha512Update/8192")),
        "plain MiB/s", _mib(f.rate("BM_Sha512CompressPlain/8192")), 1.6)
    plain_block = None
    if f.rate("BM_Sha512CompressPlain/8192"):
        plain_block = 128 / f.rate("BM_Sha512CompressPlain/8192") * 1e9
    add("SHA-512 of an 8-byte message vs one plain compression",
        "plain block ns", plain_block, "digest ns", f.ns("BM_Sha512ShortDigest"), 1.4)
    add("Base64 encoding at 1 MiB vs the plain encoder",
        "MiB/s", _mib(f.rate("BM_Base64Encode")), "plain MiB/s",
        _mib(f.rate("BM_Base64EncodePlain")), 1.6)
    add("Base64 decoding at 1 MiB vs the plain decoder",
        "MiB/s", _mib(f.rate("BM_Base64Decode")), "plain MiB/s",
        _mib(f.rate("BM_Base64DecodePlain")), 1.1)

    # The export.
    add("export on a 16-byte text vs the plain C cipher work of that call",
        "plain C us", _us(f.ns("BM_ReferenceIce2Call/16")), "export us",
        _us(f.ns("BM_EnkripsiExport/16")), 2.1)
    add("export's first call in a new process vs the definition's S-box build",
        "plain build us", _us(f.ns("BM_IceSBoxBuildPlain")), "first call us",
        _us(f.ns("BM_EnkripsiExportFirstCall")), 5.0)
    return out


def _us(ns):
    return None if ns is None else ns / 1e3


def _mib(rate):
    return None if rate is None else rate / (1 << 20)


def limits(f):
    """Figures with a fixed bound (counts and memory, which do not depend on the machine)."""
    tool = f.tool
    out = []
    for key, what in (("peak_lines_mb", "tool peak memory, 16-byte lines"),
                      ("peak_big_file_mb", "tool peak memory, large file of 16-byte lines"),
                      ("peak_long_line_mb", "tool peak memory, one long line")):
        out.append((what + tool.get(key + "_label", ""), tool.get(key), "<", 100, "MB"))
    worst_mode = None
    for name, run in f.b.items():
        if name.startswith("BM_Allocations/") and "allocs" in run:
            worst_mode = max(worst_mode or 0, run["allocs"])
    out.append(("allocations per mode, block and hash operation (worst)", worst_mode, "<=", 0, ""))
    out.append(("allocations per export call", f.counter("BM_EnkripsiExport/16", "allocs"),
                "<=", 3, ""))
    return out


def main():
    benchmarks = load_benchmarks(sys.argv[1])
    with open(sys.argv[2]) as handle:
        tool = json.load(handle)
    f = Figures(benchmarks, tool)
    met = missed = unmeasured = 0
    print(f"{'target':<74} {'measured':>10} {'target':>8}  result")
    for what, num_name, num, den_name, den, op, target in rows(f):
        if not num or not den:
            shown = "" if target is None else op + format(target, "g")
            print(f"{what:<74} {'-':>10} {shown:>8}  not measured")
            unmeasured += target is not None
            continue
        ratio = num / den
        detail = f"({num_name} {num:.4g} / {den_name} {den:.4g})"
        if target is None:
            print(f"{what:<74} {ratio:>9.2f}x {'':>8}  figure   {detail}")
            continue
        ok = ratio >= target if op == ">=" else ratio <= target
        met, missed = met + ok, missed + (not ok)
        print(f"{what:<74} {ratio:>9.2f}x {op + format(target, 'g'):>8}  "
              f"{'met' if ok else 'MISSED'}   {detail}")
    for what, value, op, bound, unit in limits(f):
        if value is None:
            print(f"{what:<74} {'-':>10} {op + format(bound, 'g'):>8}  not measured")
            unmeasured += 1
            continue
        ok = value < bound if op == "<" else value <= bound
        met, missed = met + ok, missed + (not ok)
        print(f"{what:<74} {value:>8.4g}{unit:>2} {op + format(bound, 'g'):>8}  "
              f"{'met' if ok else 'MISSED'}")
    print(f"targets: {met} met, {missed} missed, {unmeasured} not measured")
    return 0


if __name__ == "__main__":
    sys.exit(main())
