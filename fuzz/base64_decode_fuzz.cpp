// SPDX-License-Identifier: BSD-2-Clause
// The Base64 decoder takes any characters: it must never fail, never write past 3 bytes per quad,
// and give back exactly what the encoder was given.
#include <string>

#include "crypto/base64.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace enk;
  const std::string input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = DecodeBase64Text(input);
  fuzz::Check(decoded.size() <= 3 * (size / 4), "decoded more than 3 bytes per quad");
  // Pads end only their own quad: decoding quad by quad gives the same bytes.
  std::string by_quads;
  for (std::size_t i = 0; i + 4 <= size; i += 4) by_quads += DecodeBase64Text(input.substr(i, 4));
  fuzz::Check(by_quads == decoded, "quad-by-quad decoding differs");

  const std::string encoded = EncodeBase64Text(input);
  fuzz::Check(encoded.size() == Base64EncodedSize(size), "encoded length");
  fuzz::Check(
      encoded.find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") == std::string::npos,
      "encoder wrote a character outside the alphabet");
  fuzz::Check(DecodeBase64Text(encoded) == input, "round trip");
  return 0;
}
