// SPDX-License-Identifier: BSD-2-Clause
// What every cipher with 8-byte blocks shares: the IV, the chaining value, the order of key and
// IV set-up, and the five chaining modes, written once in terms of EncryptBlock/DecryptBlock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/cipher_base.h"

namespace enk {

class BlockCipher64 : public BlockCipher {
 public:
  static constexpr std::uint32_t kBlockBytes = 8;
  using Block = std::array<std::uint8_t, kBlockBytes>;

  explicit BlockCipher64(platform::Component* owner = nullptr) noexcept : BlockCipher(owner) {}
  ~BlockCipher64() override;

  static std::int32_t GetBlockSize() noexcept { return 64; }
  std::int32_t BlockSize() const noexcept override { return GetBlockSize(); }

  // Without an IV (iv == nullptr) the IV is the encryption of the zero block under the key.
  void Init(const std::uint8_t* key, std::uint32_t size_bits, const std::uint8_t* iv) override;
  void Wipe() noexcept override;
  void Reset() override;
  void SetIV(const std::uint8_t* value) override;
  // Gives the current chaining value, which equals the IV only right after Init/Reset/SetIV.
  void GetIV(std::uint8_t* value) override;

  // Block modes handle whole blocks first, then a tail of size % 8 bytes as one stream step
  // that uses up a whole keystream block E(cv_). 8-bit CFB costs one block per byte.
  void EncryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void DecryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void EncryptCFB8bit(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void DecryptCFB8bit(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void EncryptCFBblock(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void DecryptCFBblock(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void EncryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void DecryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void EncryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;
  void DecryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) override;

  // One text of a batch for the 8-bit CFB of many texts at once: size bytes from in to out (the
  // same buffer allowed).
  struct Cfb8Text {
    const std::uint8_t* in;
    std::uint8_t* out;
    std::size_t size;
  };
  // Each text in 8-bit CFB from the IV, independently: the same bytes as Reset followed by
  // EncryptCFB8bit / DecryptCFB8bit for each text in turn. Texts may be of any lengths (empty
  // ones included); the chaining value is left at the IV. Independent chains let an algorithm
  // interleave them; the default runs them one after the other.
  virtual void EncryptCFB8bitTexts(std::span<const Cfb8Text> texts);
  virtual void DecryptCFB8bitTexts(std::span<const Cfb8Text> texts);

 protected:
  // Raises BlockCipherError unless initialised; every operation on iv_/cv_ starts with it.
  void RequireInitialized() const;

  // Bulk hooks for the work whose blocks do not depend on each other (CTR, CBC decryption,
  // block-CFB decryption, 8-bit CFB decryption) and for the byte chain of 8-bit CFB encryption.
  // The modes call them only once the object is known to be initialised. The defaults are the
  // plain paths, one virtual EncryptBlock/DecryptBlock per block; an algorithm class may replace
  // them with faster kernels that give the same bytes.
  //
  // count blocks of 8 bytes each, transformed independently; in and out may be the same buffer.
  virtual void BulkEncrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  virtual void BulkDecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
  // 8-bit CFB encryption of size bytes with the feedback register in cv_, left in cv_ after.
  virtual void Cfb8Chain(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size);

  // Both hold eight 0xFF bytes whenever the object is not initialised.
  Block iv_ = FilledBlock(0xFF);
  Block cv_ = FilledBlock(0xFF);

 private:
  template <class Step>
  void EachTextFromIV(std::span<const Cfb8Text> texts, Step step);
  static constexpr Block FilledBlock(std::uint8_t v) noexcept {
    Block b{};
    b.fill(v);
    return b;
  }
  // E(cv_) into cv_, then out := in XOR the first n bytes of it: the stream step of a tail.
  void TailStep(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n);
  // cv_ + 1 as a big-endian 64-bit counter, the carry out of byte 0 dropped.
  void IncrementCounter() noexcept;
};

}  // namespace enk
