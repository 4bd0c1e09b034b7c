#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# The GF(2^8) kernel's round loops are constant-time in their compiled form: every function
# named GfniRounds<...> (one per number of vector sets) or GfniRounds256 (the 256-bit form) in
# the library holds exactly one conditional branch (its loop's), no call, and no memory operand
# with an index register (each address it reads is a constant's, RIP-relative, or a base
# register plus a displacement: the state, the round key it steps through, its spills). It must
# also hold GF(2^8) instructions, so that it is the kernel's loop and not something else of
# that name that is read.
# The check is run on the library's disassembly, then on two copies with a fault put in (an
# indexed load, a second conditional branch) that it must reject.
# Usage: gfni_constant_time.sh OBJDUMP LIBRARY
set -u
objdump=$1
library=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# Reads a disassembly on standard input; prints what it finds wrong and exits 1, or exits 0.
check() {
  awk -F '\t' '
    function finish() {
      if (name == "") return
      if (gfni == 0) { print name ": no GF(2^8) instruction: not the kernel loop"; bad = 1 }
      if (branches != 1) {
        print name ": " branches " conditional branches, the loop has one"; bad = 1
      }
      name = ""
    }
    /^[0-9a-f]+ <.*GfniRounds(256)?[<(].*>:$/ { finish(); name = $0; found++; gfni = 0; branches = 0; next }
    /^$/ { finish(); next }
    # Padding between functions (nop forms with an address operand) never reads memory.
    name != "" && NF >= 2 && $2 !~ /(^|[ ])nop[a-z]*[ ]/ {
      split($2, word, " ")
      op = word[1]
      if (op ~ /^gf2p8|^vgf2p8/) gfni++
      if (op ~ /^j/ && op != "jmp") branches++
      if (op ~ /^call/) { print name ": a call: " $2; bad = 1 }
      if ($2 ~ /\((%[a-z0-9]+)?,%[a-z0-9]+/) {
        print name ": a memory operand with an index register: " $2; bad = 1
      }
    }
    END {
      finish()
      if (found == 0) { print "no GfniRounds function in the disassembly"; bad = 1 }
      exit bad
    }'
}

"$objdump" -d --no-show-raw-insn -C "$library" >"$work/all.txt" || exit 1
if ! check <"$work/all.txt"; then
  echo "FAIL: the GF(2^8) round loop of $library is not constant-time as compiled"
  exit 1
fi
echo "the GF(2^8) round loops of $library: one branch each, no indexed address, no call"

# The controls: one fault put into the first loop must be found.
inject() {
  awk -v line="$1" '
    { print }
    /^[0-9a-f]+ <.*GfniRounds(256)?[<(].*>:$/ && !done { print line; done = 1 }' "$work/all.txt"
}
for fault in '    ffff:	vpbroadcastd (%rax,%rcx,4),%zmm0' '    fffe:	jb     ffff <x>'; do
  if inject "$fault" | check >/dev/null; then
    echo "FAIL: the check passed a loop with the fault: $fault"
    exit 1
  fi
done
echo "the check rejects an indexed load and a second branch"
exit 0
