#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The concurrency tests under ThreadSanitizer (clang): the export from sixteen threads at once
# from a cold start, texts stored and released concurrently, and the tool's batch pipeline
# (reader, worker pool, writer) on many threads, alone and in the tool, and the C API's threads,
# each with handles of its own (text_api). Any data race fails the stage. ENKRIPSI_TSAN_BUILD
# overrides the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${ENKRIPSI_TSAN_BUILD:-build/tsan}

cmake --preset tsan -B "$build" >/dev/null
# Only what these tests need: the rest of the tree is tested by the other stages.
cmake --build "$build" -j "$(nproc)" --target reliability_threads_test tool_test batch_test \
  enkripsi_tool enkripsi_library text_api_test
# halt_on_error: the first report fails the test at once, in the tool's child processes too.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
  -R '^(Threads\.|RunBatch\.|TextWorkers\.|ToolTest\.StandardInputLinesGiveLinesInOrderOnAnyNumberOfJobs|text_api$)'
