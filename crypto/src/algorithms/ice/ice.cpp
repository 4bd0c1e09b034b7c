// The ICE cipher object: construction, wiping, the block transform both ways, the kernel that
// runs the modes' bulk work, and the levels' known-answer test.
#include "crypto/algorithms/ice/ice.h"

#include "crypto/cpu/endian.h"
#include "crypto/secure_wipe.h"

namespace enkripsi {

CustomIce::CustomIce(platform::Component* owner)
    : BlockCipher64(owner), sboxes_(&ice::SBoxTable()), kernel_(ice::kKernels.Best()) {
  // Every object holds the complete table before its first block (the constructor builds it if
  // no object did before), which keeps the block transform free of any check.
}

CustomIce::~CustomIce() {
  // The bases' destructors cannot reach this class's Wipe, so the schedule is cleared here.
  if (initialized_) Wipe();
}

void CustomIce::Wipe() noexcept {
  SecureWipe(key_schedule_.data(), sizeof(key_schedule_));
  SecureWipe(encrypt_keys_.data(), sizeof(encrypt_keys_));
  DropDecryptKeys();
  rounds_ = 0;
  BlockCipher64::Wipe();
}

bool CustomIce::SetKernel(Kernel kernel) noexcept {
  if (!ice::kKernels.Supported(kernel)) return false;
  kernel_ = kernel;
  return true;
}

std::uint32_t CustomIce::RoundFunction(std::uint32_t half, std::uint32_t subkey) const noexcept {
  const Subkey& sk = key_schedule_[subkey];
  const ice::SBoxes& sbox = *sboxes_;

  // Two 20-bit expansions; their four 10-bit halves are the cyclic runs of half that start at
  // bits 24, 16 (left) and 8, 0 (right).
  const std::uint32_t rotated = (half >> 14) | (half << 18);
  std::uint32_t left = ((half >> 16) & 0x3FF) | (rotated & 0xFFC00);
  std::uint32_t right = (half & 0x3FF) | ((half << 2) & 0xFFC00);

  // The salt swaps the bits of the two expansions where it has a one.
  const std::uint32_t swap = sk.k2 & (left ^ right);
  left ^= swap ^ sk.k0;
  right ^= swap ^ sk.k1;

  return sbox[0][left >> 10] | sbox[1][left & 0x3FF] | sbox[2][right >> 10] |
         sbox[3][right & 0x3FF];
}

void CustomIce::PlainEncrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  // Two rounds per pass, each half updated in place, so the halves never change places.
  for (std::uint32_t i = 0; i < rounds_; i += 2) {
    l ^= RoundFunction(r, i);
    r ^= RoundFunction(l, i + 1);
  }
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

void CustomIce::PlainDecrypt(const std::uint8_t* in, std::uint8_t* out) const noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  // The same walk with the subkeys in reverse order.
  for (std::uint32_t i = rounds_; i > 0; i -= 2) {
    l ^= RoundFunction(r, i - 1);
    r ^= RoundFunction(l, i - 2);
  }
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

namespace {

// All rounds on the block held as l and r, with the round count known at compile time for the
// ICE2 case so that the loop unrolls.
inline void FastRounds(std::uint32_t& l, std::uint32_t& r, const ice::RoundKeys& keys,
                       std::uint32_t rounds, const ice::SBoxes& s) noexcept {
  if (rounds == 32) {
    ice::Rounds(l, r, keys.data(), 32, s);
  } else {
    ice::Rounds(l, r, keys.data(), rounds, s);
  }
}

// One block through the kernels' round function.
void FastBlock(const ice::RoundKeys& keys, std::uint32_t rounds, const ice::SBoxes& s,
               const std::uint8_t* in, std::uint8_t* out) noexcept {
  std::uint32_t l = LoadBigEndian32(in);
  std::uint32_t r = LoadBigEndian32(in + 4);
  FastRounds(l, r, keys, rounds, s);
  StoreBigEndian32(r, out);
  StoreBigEndian32(l, out + 4);
}

}  // namespace

void CustomIce::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_ == Kernel::kPlain) {
    PlainEncrypt(in, out);
  } else {
    FastBlock(encrypt_keys_, rounds_, *sboxes_, in, out);
  }
}

void CustomIce::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  RequireInitialized();
  if (kernel_ == Kernel::kPlain) {
    PlainDecrypt(in, out);
  } else {
    FastBlock(DecryptKeys(), rounds_, *sboxes_, in, out);
  }
}

void CustomIce::RunKernel(const ice::RoundKeys& keys, const std::uint8_t* in, std::uint8_t* out,
                          std::size_t count) const noexcept {
  // kPlain never comes here: its callers take the bases' plain loops instead. SetKernel admits
  // the AVX2 kernels only where they were built and the processor has AVX2.
  switch (kernel_) {
#if ENKRIPSI_X86_AVX2
    case Kernel::kGather:
      ice::GatherBlocks(keys.data(), rounds_, *sboxes_, in, out, count);
      break;
    case Kernel::kMixed:
      ice::MixedBlocks(keys.data(), rounds_, *sboxes_, in, out, count);
      break;
#endif
    default:
      ice::ScalarBlocks(keys.data(), rounds_, *sboxes_, in, out, count);
      break;
  }
  // The kernels hold the blocks' halves and S-box inputs in registers, which the compiler spills
  // to the kernel's frame where it runs short of them (the gather kernel does on x86-64, and the
  // scalar one on 32-bit x86); those frames lie below this one, and are overwritten here.
  WipeStackBelow<kKernelStackBytes>();
}

void CustomIce::BulkEncrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_ == Kernel::kPlain) return BlockCipher64::BulkEncrypt(in, out, count);
  RunKernel(encrypt_keys_, in, out, count);
}

void CustomIce::BulkDecrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (kernel_ == Kernel::kPlain) return BlockCipher64::BulkDecrypt(in, out, count);
  RunKernel(DecryptKeys(), in, out, count);
}

void CustomIce::Cfb8Chain(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  if (kernel_ == Kernel::kPlain) return BlockCipher64::Cfb8Chain(in, out, size);
  if (!chain_keys_ready_) {
    ice::MakeCfb8ChainKeys(encrypt_keys_.data(), rounds_, chain_keys_);
    chain_keys_ready_ = true;
  }
  ice::Cfb8Serial(chain_keys_, rounds_, *sboxes_, cv_, in, out, size);
}

bool CustomIce::PassesKnownAnswer(const ice::Level& level) {
  Init(level.key.data(), level.key_bits, nullptr);
  Block block{};
  EncryptBlock(level.plain.data(), block.data());
  const bool encrypted = block == level.cipher;
  Reset();
  DecryptBlock(block.data(), block.data());
  const bool decrypted = block == level.plain;
  Wipe();
  return encrypted && decrypted;
}

}  // namespace enkripsi
