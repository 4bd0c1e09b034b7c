// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/block_cipher64.h"

#include <algorithm>
#include <cstring>

#include "common/endian.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

constexpr std::uint32_t kBlock = BlockCipher64::kBlockBytes;

// The bulk hooks get this many blocks at a time, staged in a buffer on the stack, so that no
// mode allocates and in-place calls never overwrite a ciphertext block still needed.
constexpr std::uint32_t kRunBlocks = 128;

// The run loop of the modes whose blocks do not depend on each other (CBC and block-CFB
// decryption, CTR, 8-bit CFB decryption): units of unit_bytes input bytes each (8 for the block
// modes, 1 for 8-bit CFB), at most kRunBlocks at a time, each run given to
// step(in, out, n, staging) with a staging buffer of kRunBlocks blocks for its keystream or
// decrypted blocks. The staging is key-derived, so it is wiped when the loop ends, however it
// ends (only the part that a run can have touched). Leaves in and out past the units.
template <class Step>
void InRuns(const std::uint8_t*& in, std::uint8_t*& out, std::uint32_t units,
            std::uint32_t unit_bytes, Step&& step) {
  std::uint8_t staging[kRunBlocks * kBlock];
  const ScopedWipe wipe(staging, std::min(units, kRunBlocks) * kBlock);
  while (units > 0) {
    const std::uint32_t n = std::min(units, kRunBlocks);
    step(in, out, n, staging);
    units -= n;
    in += n * unit_bytes;
    out += n * unit_bytes;
  }
}

// out may be a or b (the modes run in place); eight bytes at a time, each read before written.
inline void XorInto(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                    std::uint32_t n) noexcept {
  std::uint32_t j = 0;
  for (; j + 8 <= n; j += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + j, 8);
    std::memcpy(&y, b + j, 8);
    x ^= y;
    std::memcpy(out + j, &x, 8);
  }
  for (; j < n; ++j) out[j] = static_cast<std::uint8_t>(a[j] ^ b[j]);
}

}  // namespace

BlockCipher64::~BlockCipher64() {
  if (initialized_) Wipe();
}

void BlockCipher64::RequireInitialized() const {
  if (!initialized_) throw BlockCipherError(messages::kCipherNotInitialized);
}

void BlockCipher64::Init(const std::uint8_t* key, std::uint32_t size_bits, const std::uint8_t* iv) {
  BlockCipher::Init(key, size_bits, iv);
  SetupKey(key, size_bits);
  if (iv != nullptr) {
    std::memcpy(iv_.data(), iv, kBlock);
  } else {
    // No IV: a function of the key alone, so equal keys give equal output.
    iv_.fill(0);
    EncryptBlock(iv_.data(), iv_.data());
  }
  Reset();
}

void BlockCipher64::Wipe() noexcept {
  SecureFill(iv_.data(), kBlock, 0xFF);
  SecureFill(cv_.data(), kBlock, 0xFF);
  BlockCipher::Wipe();
}

void BlockCipher64::Reset() {
  RequireInitialized();
  cv_ = iv_;
}

void BlockCipher64::SetIV(const std::uint8_t* value) {
  RequireInitialized();
  std::memcpy(iv_.data(), value, kBlock);
  Reset();
}

void BlockCipher64::GetIV(std::uint8_t* value) {
  RequireInitialized();
  std::memcpy(value, cv_.data(), kBlock);
}

void BlockCipher64::TailStep(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
  EncryptBlock(cv_.data(), cv_.data());
  XorInto(out, in, cv_.data(), n);
}

void BlockCipher64::IncrementCounter() noexcept {
  for (int i = kBlock - 1; i >= 0; --i) {
    if (++cv_[i] != 0) break;
  }
}

// Every mode below copies what it needs of an input block before it writes the matching output,
// so in and out may be the same buffer.

void BlockCipher64::EncryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  Block x;  // plaintext XOR chaining value, the input of each block encryption
  const ScopedWipe wipe(x);
  for (std::uint32_t blocks = size / kBlock; blocks > 0; --blocks, in += kBlock, out += kBlock) {
    XorInto(x.data(), in, cv_.data(), kBlock);
    EncryptBlock(x.data(), cv_.data());
    std::memcpy(out, cv_.data(), kBlock);
  }
  if (size % kBlock != 0) TailStep(in, out, size % kBlock);
}

void BlockCipher64::DecryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  InRuns(in, out, size / kBlock, kBlock,
         [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n, std::uint8_t* plain) {
           BulkDecrypt(in, plain, n);
           // Backwards, so that with in == out each ciphertext block is still there when the
           // block after it needs it; the last one becomes the chaining value before it is
           // overwritten.
           Block last;
           std::memcpy(last.data(), in + (n - 1) * kBlock, kBlock);
           for (std::uint32_t j = n - 1; j > 0; --j) {
             XorInto(out + j * kBlock, plain + j * kBlock, in + (j - 1) * kBlock, kBlock);
           }
           XorInto(out, plain, cv_.data(), kBlock);
           cv_ = last;
         });
  // A CBC tail is a stream step in both directions; it never goes through DecryptBlock.
  if (size % kBlock != 0) TailStep(in, out, size % kBlock);
}

void BlockCipher64::EncryptCFB8bit(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  Cfb8Chain(in, out, size);
}

void BlockCipher64::Cfb8Chain(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  Block k;  // the keystream block of each byte in turn
  const ScopedWipe wipe(k);
  for (std::uint32_t i = 0; i < size; ++i) {
    EncryptBlock(cv_.data(), k.data());
    const auto c = static_cast<std::uint8_t>(in[i] ^ k[0]);
    out[i] = c;
    std::memmove(cv_.data(), cv_.data() + 1, kBlock - 1);
    cv_[kBlock - 1] = c;
  }
}

// Each text from the IV through step, in counts the 32-bit buffer operations take; the chaining
// value is left at the IV.
template <class Step>
void BlockCipher64::EachTextFromIV(std::span<const Cfb8Text> texts, Step step) {
  RequireInitialized();
  for (const Cfb8Text& t : texts) {
    cv_ = iv_;
    for (std::size_t done = 0; done < t.size;) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(t.size - done, 1u << 30));
      step(t.in + done, t.out + done, n);
      done += n;
    }
  }
  cv_ = iv_;
}

void BlockCipher64::EncryptCFB8bitTexts(std::span<const Cfb8Text> texts) {
  EachTextFromIV(texts, [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
    Cfb8Chain(in, out, n);
  });
}

void BlockCipher64::DecryptCFB8bitTexts(std::span<const Cfb8Text> texts) {
  EachTextFromIV(texts, [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
    DecryptCFB8bit(in, out, n);
  });
}

void BlockCipher64::DecryptCFB8bit(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  // The register for each byte is the eight ciphertext bytes before it, all known from the
  // input, so the keystream blocks of a run are independent: the register followed by the
  // run's ciphertext is a window whose every 8-byte slice is one block to encrypt.
  InRuns(
      in, out, size, 1,
      [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n, std::uint8_t* keystream) {
        std::uint8_t window[kBlock + kRunBlocks];
        std::memcpy(window, cv_.data(), kBlock);
        std::memcpy(window + kBlock, in, n);
        for (std::uint32_t j = 0; j < n; ++j) {
          std::memcpy(keystream + j * kBlock, window + j, kBlock);
        }
        std::memcpy(cv_.data(), window + n, kBlock);
        BulkEncrypt(keystream, keystream, n);
        for (std::uint32_t j = 0; j < n; ++j) {
          out[j] = static_cast<std::uint8_t>(window[kBlock + j] ^ keystream[j * kBlock]);
        }
      });
}

void BlockCipher64::EncryptCFBblock(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kBlock; blocks > 0; --blocks, in += kBlock, out += kBlock) {
    EncryptBlock(cv_.data(), cv_.data());
    XorInto(cv_.data(), in, cv_.data(), kBlock);
    std::memcpy(out, cv_.data(), kBlock);
  }
  if (size % kBlock != 0) TailStep(in, out, size % kBlock);
}

void BlockCipher64::DecryptCFBblock(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  // Each keystream block is E of the ciphertext block before it (E(cv_) for the first), all
  // known from the input.
  InRuns(
      in, out, size / kBlock, kBlock,
      [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n, std::uint8_t* keystream) {
        std::memcpy(keystream, cv_.data(), kBlock);
        std::memcpy(keystream + kBlock, in, (n - 1) * kBlock);
        std::memcpy(cv_.data(), in + (n - 1) * kBlock, kBlock);
        BulkEncrypt(keystream, keystream, n);
        XorInto(out, in, keystream, n * kBlock);
      });
  if (size % kBlock != 0) TailStep(in, out, size % kBlock);
}

void BlockCipher64::EncryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kBlock; blocks > 0; --blocks, in += kBlock, out += kBlock) {
    EncryptBlock(cv_.data(), cv_.data());
    XorInto(out, in, cv_.data(), kBlock);
  }
  if (size % kBlock != 0) TailStep(in, out, size % kBlock);
}

void BlockCipher64::DecryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  EncryptOFB(in, out, size);
}

void BlockCipher64::EncryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  InRuns(
      in, out, size / kBlock, kBlock,
      [this](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n, std::uint8_t* keystream) {
        // The counter as one big-endian 64-bit number; unsigned arithmetic drops the carry.
        std::uint64_t counter = LoadBigEndian64(cv_.data());
        for (std::uint32_t j = 0; j < n; ++j, ++counter) {
          StoreBigEndian64(counter, keystream + j * kBlock);
        }
        StoreBigEndian64(counter, cv_.data());
        BulkEncrypt(keystream, keystream, n);
        XorInto(out, in, keystream, n * kBlock);
      });
  if (size % kBlock != 0) {
    Block k;
    const ScopedWipe wipe(k);
    EncryptBlock(cv_.data(), k.data());
    IncrementCounter();
    XorInto(out, in, k.data(), size % kBlock);
  }
}

void BlockCipher64::BulkEncrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (; count > 0; --count, in += kBlock, out += kBlock) EncryptBlock(in, out);
}

void BlockCipher64::BulkDecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  for (; count > 0; --count, in += kBlock, out += kBlock) DecryptBlock(in, out);
}

void BlockCipher64::DecryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  EncryptCTR(in, out, size);
}

}  // namespace enk
