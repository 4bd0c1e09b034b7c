#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The npm package (node/): packed as scripts/dist.sh packs it, its addon built from the packed
# sources by the package's own build script; installed offline into a fresh project, loaded
# there through require and import, and its node:test suite (node/test) run in that project
# against the installed package, without a key text of the caller's; the types checked with
# tsc. Prints node's own closing summary and the stage's time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
# shellcheck source=scripts/lib/node_package.sh
source scripts/lib/node_package.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tgz=$(node_package "$root" "$work/pack" "${ENKRIPSI_JOBS:-$(nproc)}")
project=$work/project
mkdir -p "$project"
cd "$project"
npm init -y >/dev/null
# --offline: only what the tarball holds; a download would fail here.
npm install --offline --no-audit --no-fund --silent "$tgz"
node -e '
const e = require("enkripsi");
if (e.encrypt(Buffer.from("Hello, enkripsi"), Buffer.from("example")) !== "atVS0o5yFqUwjPRsPCEd")
  process.exit(1);'
node --input-type=module -e '
import { decrypt } from "enkripsi";
if (decrypt("Y2BP", Buffer.from("example")).toString() !== "ABC") process.exit(1);'

cp -r "$root/node/test" test
status=0
env -u ENKRIPSI_KEY_TEXT -u ENKRIPSI_KEY_FILE ENKRIPSI_TEST_DATA="$root/tests/data" \
  ENKRIPSI_REQUIRE_TSC=1 node --test --test-reporter=tap test/*.test.mjs >"$work/tap" 2>&1 ||
  status=$?
if ((status != 0)); then
  cat "$work/tap"
  echo "37-node: the tests failed (status $status)" >&2
  exit 1
fi
# node's closing summary: # tests, suites, pass, fail, cancelled, skipped, todo, duration_ms.
grep -E '^# (tests|suites|pass|fail|cancelled|skipped|todo|duration_ms) ' "$work/tap"
echo "37-node: passed (packed, installed offline, require and import, tests) in $((SECONDS - start)) s"
