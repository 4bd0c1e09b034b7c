// SPDX-License-Identifier: BSD-2-Clause
// The body of the enkripsi export for one text layout, apart from how its failure is raised, so
// that both layouts' rules can be tested on any machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"
#include "entry/failure.h"
#include "entry/host_text.h"
#include "platform/status.h"

namespace enk::entry {

// Where the key text comes from (keytext::ProcessKeyText, in the library): into key, with an
// answer that is kept for the life of the process, since its message may reach the host.
using KeyTextSource = const Status& (*)(std::string_view& key);

// The Base64 length of n bytes, when it fits in a text of layout L.
template <class L>
bool Base64Fits(typename L::Count n) noexcept {
  const auto groups = (static_cast<std::uint64_t>(n) + 2) / 3;  // n >= 0 and below 2^63
  return groups <= static_cast<std::uint64_t>(L::kMaxLength) / 4;
}

// Encrypts input into a new library text and stores it in *output. An empty input ends the call
// at once, output neither read nor written. On failure *output is as it was and nothing is
// left allocated.
template <class L>
Failure EncryptCall(TextStore<L>& store, KeyTextSource key_text, char** output,
                    const char* input) noexcept {
  const auto n = TextLength<L>(input);
  if (n == 0) return {};
  // Not an 8-bit text (a negative length, a UTF-16 record): malformed, nothing read or written.
  if (n < 0 || output == nullptr || TextElementSize<L>(input) != 1) return kInvalid;
  if (!Base64Fits<L>(n)) return kTooLong;
  char* text = nullptr;
  try {
    std::string_view key;
    const Status& configured = key_text(key);
    // The message names the file that could not be used and why, or how to configure one.
    if (!configured) {
      const std::string& why = configured.message();
      return {Fault::kNoKeyText, why.empty() ? nullptr : why.c_str()};
    }
    const auto size = static_cast<std::size_t>(n);
    text = store.Allocate(static_cast<typename L::Count>(Base64EncodedSize(size)));
    if (!text) return kNoMemory;
    // Encrypted straight into the text the host will get; the input is only read, and its
    // old holder, the output variable, is released only after this.
    TextCipher(key).Encrypt(std::string_view(input, size), text);
    store.Store(output, text);
    return {};
  } catch (...) {
    store.Discard(text);
    return CurrentFailure();
  }
}

}  // namespace enk::entry
