// SPDX-License-Identifier: BSD-2-Clause
// Every chaining mode with a random key, IV, data and cut into calls: decrypting with the same
// cuts restores the data and leaves the same chaining value; in-place equals separate buffers.
#include <cstring>
#include <vector>

#include "crypto/algorithms/ice/ice.h"
#include "fuzz/fuzz_input.h"

namespace {

// memcmp with a null pointer is undefined even for zero bytes, and an empty vector may hold one.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

using enk::BlockCipher;
using ModeOp = void (BlockCipher::*)(const std::uint8_t*, std::uint8_t*, std::uint32_t);

struct ModePair {
  ModeOp encrypt, decrypt;
};
const ModePair kModes[] = {
    {&BlockCipher::EncryptCBC, &BlockCipher::DecryptCBC},
    {&BlockCipher::EncryptCFB8bit, &BlockCipher::DecryptCFB8bit},
    {&BlockCipher::EncryptCFBblock, &BlockCipher::DecryptCFBblock},
    {&BlockCipher::EncryptOFB, &BlockCipher::DecryptOFB},
    {&BlockCipher::EncryptCTR, &BlockCipher::DecryptCTR},
};

void Run(BlockCipher& c, ModeOp op, const std::uint8_t* in, std::uint8_t* out,
         const std::vector<std::uint32_t>& cuts) {
  std::uint32_t pos = 0;
  for (std::uint32_t n : cuts) {
    (c.*op)(in + pos, out + pos, n);
    pos += n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace enk;
  fuzz::FuzzInput in(data, size);
  const ModePair& mode = kModes[in.Byte() % 5];
  const auto key = in.Bytes(16);
  const bool with_iv = in.Byte() & 1;
  const auto iv = in.Bytes(8);
  const std::uint8_t cut_count = in.Byte() % 8;
  const std::uint8_t misalign = in.Byte() % 8;
  std::vector<std::uint8_t> cut_sizes = in.Bytes(cut_count);
  const auto plain = in.Rest();

  // Cuts of the given sizes, the remainder going to one last call.
  std::vector<std::uint32_t> cuts;
  std::uint32_t used = 0;
  for (std::uint8_t c : cut_sizes) {
    const std::uint32_t n =
        std::min<std::uint32_t>(c, static_cast<std::uint32_t>(plain.size()) - used);
    cuts.push_back(n);
    used += n;
  }
  cuts.push_back(static_cast<std::uint32_t>(plain.size()) - used);

  Ice2 enc, dec, in_place;
  for (Ice2* c : {&enc, &dec, &in_place}) c->Init(key.data(), 128, with_iv ? iv.data() : nullptr);

  // Odd offsets check that no path assumes aligned buffers.
  std::vector<std::uint8_t> cipher(plain.size() + misalign), back(plain.size() + misalign);
  Run(enc, mode.encrypt, plain.data(), cipher.data() + misalign, cuts);
  Run(dec, mode.decrypt, cipher.data() + misalign, back.data() + misalign, cuts);
  fuzz::Check(SameBytes(back.data() + misalign, plain.data(), plain.size()),
              "decryption does not restore the data");
  std::uint8_t cv_enc[8], cv_dec[8];
  enc.GetIV(cv_enc);
  dec.GetIV(cv_dec);
  fuzz::Check(std::memcmp(cv_enc, cv_dec, 8) == 0, "chaining values differ after a round trip");

  std::vector<std::uint8_t> same(plain.begin(), plain.end());
  Run(in_place, mode.encrypt, same.data(), same.data(), cuts);
  fuzz::Check(SameBytes(same.data(), cipher.data() + misalign, plain.size()),
              "in-place encryption differs");
  return 0;
}
