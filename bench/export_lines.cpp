// SPDX-License-Identifier: BSD-2-Clause
// A host that makes one enkripsi export call per line: reads lines from standard input (LF or
// CRLF ended), writes each line's Base64 ciphertext followed by LF, as the command-line tool's
// encrypt does. scripts/benchmark.sh times it beside the tool on the same input and compares
// the two outputs, so the tool's batch reads as a ratio to the per-call export.
#if defined(__linux__)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/host_input.h"

int main() {
  using enk::bench::HostInput;
  const enk::bench::EnkripsiFunction enkripsi = enk::bench::LoadExport();
  if (enkripsi == nullptr) {
    std::fprintf(stderr, "enkripsi_export_lines: %s\n", dlerror());
    return 2;
  }
  std::ios::sync_with_stdio(false);
  HostInput input(1 << 16);
  // The host's variable: each call releases the text the call before stored there.
  char* output = nullptr;
  std::string line, out;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > (1 << 16)) input = HostInput(line.size());
    out.clear();
    if (!line.empty()) {
      input.Set(line);
      enkripsi(&output, input.Chars());
      out = HostInput::View(output);
    }
    out += '\n';
    std::cout << out;
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
#else
int main() { return 2; }
#endif
