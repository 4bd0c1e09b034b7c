// SPDX-License-Identifier: BSD-2-Clause
// DecryptText of any text, under any key: no failure, and encrypting the result from the same
// starting point gives back the canonical form of what was decoded.
#include <string>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/base64.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace enk;
  fuzz::FuzzInput in(data, size);
  const auto key = in.Bytes(16);
  const auto rest = in.Rest();
  const std::string text(rest.begin(), rest.end());

  Ice2 decrypting, encrypting;
  decrypting.Init(key.data(), 128, nullptr);
  encrypting.Init(key.data(), 128, nullptr);
  const std::string plain = decrypting.DecryptText(text);
  fuzz::Check(encrypting.EncryptText(plain) == EncodeBase64Text(DecodeBase64Text(text)),
              "EncryptText does not invert DecryptText");
  return 0;
}
