// SPDX-License-Identifier: BSD-2-Clause
// The export as a host calls it: the built shared library loaded at run time, and the host's
// counted texts laid out as the host's runtime lays them out. Linux only.
#pragma once

#if defined(__linux__)
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "entry/host_text.h"

namespace enk::bench {

using EnkripsiFunction = void (*)(char** output, char* input);

// The export of the built library, loaded once (dlopen keeps it for the life of the process);
// null, with dlerror() telling why, when it cannot be loaded.
inline EnkripsiFunction LoadExport() {
  void* library = dlopen(ENKRIPSI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<EnkripsiFunction>(dlsym(library, "enkripsi"));
}

// A host's text with its counted-text record (reference count 1: the host's own, which the
// library only reads), refilled in place for each new text of at most its capacity.
class HostInput {
 public:
  explicit HostInput(std::size_t capacity) : block_(L::kHeadBytes + capacity + 1, '\0') {
    const std::uint16_t element_size = 1;
    const L::Count refs = 1;
    std::memcpy(Chars() + L::kElementSizeAt, &element_size, sizeof element_size);
    std::memcpy(Chars() + L::kRefCountAt, &refs, sizeof refs);
  }
  // n printable bytes, the same for every run.
  static HostInput Printable(std::size_t n) {
    HostInput input(n);
    std::vector<char> text(n);
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i * 7 % 26);
    input.Set({text.data(), n});
    return input;
  }
  // The text's characters; at most the capacity.
  void Set(std::string_view text) {
    const auto length = static_cast<L::Count>(text.size());
    std::memcpy(Chars() + L::kLengthAt, &length, sizeof length);
    std::memcpy(Chars(), text.data(), text.size());
    Chars()[text.size()] = '\0';
  }
  char* Chars() { return block_.data() + L::kHeadBytes; }

  // The characters of a text the library stored into a host variable (null is the empty text).
  static std::string_view View(const char* text) {
    if (text == nullptr) return {};
    L::Count length;
    std::memcpy(&length, text + L::kLengthAt, sizeof length);
    return {text, static_cast<std::size_t>(length)};
  }

 private:
  using L = entry::NativeLayout;
  std::vector<char> block_;
};

}  // namespace enk::bench
#endif
