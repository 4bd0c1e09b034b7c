// SPDX-License-Identifier: BSD-2-Clause
// Timing something that happens once per process (the first S-box build, the export's first
// call): each benchmark iteration runs this program again (fork and exec of /proc/self/exe) with
// an environment variable naming a pipe; before main, the child sees the variable, times the one
// thing, writes the nanoseconds to the pipe and exits. Only that figure is counted, not the
// process start. Linux only.
#pragma once

#if defined(__linux__)
#include <benchmark/benchmark.h>

namespace enk::bench {

// In the child (call it from a static initialiser): when `variable` is set, runs `measure`,
// which returns nanoseconds or a negative value on failure, reports it and exits.
// Returns false when this is not such a child.
bool ReportFromFreshProcess(const char* variable, double (*measure)());

// The benchmark body: one fresh child per iteration, its figure as the iteration's manual time.
void RunInFreshProcesses(benchmark::State& state, const char* variable);

}  // namespace enk::bench
#endif
