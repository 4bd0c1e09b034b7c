/*
 * Turns a cipher that handles one block into CBC, CFB, OFB and CTR streams whose output is as long
 * as the input, without padding. Init sets up the key and iv_, Reset copies iv_ into cv_, and the
 * mode methods advance cv_, so successive calls continue one stream until Reset or SetIV restarts
 * it. Apart from 8-bit CFB, which goes byte by byte, a call ending in a partial block uses up a
 * whole cipher step, so a stream split over several calls matches a single call only if the
 * earlier pieces are multiples of kB.
 */
#include "crypto/block_cipher64.h"

#include <cstring>

#include "crypto/secure_wipe.h"

namespace enkripsi {
namespace {

constexpr std::uint32_t kB = BlockCipher64::kBlockBytes;

inline void XorInto(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                    std::uint32_t n) noexcept {
  for (std::uint32_t j = 0; j < n; ++j) out[j] = static_cast<std::uint8_t>(a[j] ^ b[j]);
}

}  // namespace

// During destruction a virtual call does not reach overrides in derived classes, so state held
// there is not cleared from here.
BlockCipher64::~BlockCipher64() {
  if (initialized_) Wipe();
}

void BlockCipher64::RequireInitialized() const {
  if (!initialized_) throw BlockCipherError(messages::kCipherNotInitialized);
}

void BlockCipher64::Init(const std::uint8_t* key, std::uint32_t size_bits,
                         const std::uint8_t* iv) {
  BlockCipher::Init(key, size_bits, iv);
  // The key must be set up before the null-IV branch, which already encrypts with it.
  SetupKey(key, size_bits);
  if (iv != nullptr) {
    std::memcpy(iv_.data(), iv, kB);
  } else {
    // No IV: a function of the key alone, so equal keys give equal output.
    iv_.fill(0);
    // Input and output are the same buffer here, as in several modes below, so EncryptBlock has to
    // support that.
    EncryptBlock(iv_.data(), iv_.data());
  }
  Reset();
}

void BlockCipher64::Wipe() noexcept {
  SecureFill(iv_.data(), kB, 0xFF);
  SecureFill(cv_.data(), kB, 0xFF);
  BlockCipher::Wipe();
}

void BlockCipher64::Reset() {
  RequireInitialized();
  cv_ = iv_;
}

void BlockCipher64::SetIV(const std::uint8_t* value) {
  RequireInitialized();
  std::memcpy(iv_.data(), value, kB);
  Reset();
}

// Gives the current chaining value, which equals the IV only until a mode method has advanced it.
void BlockCipher64::GetIV(std::uint8_t* value) {
  RequireInitialized();
  std::memcpy(value, cv_.data(), kB);
}

// XORs the last n bytes (n < kB) with the start of the encrypted cv_ and drops the rest of that
// block. XOR undoes itself, so both directions share this step.
void BlockCipher64::TailStep(const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
  EncryptBlock(cv_.data(), cv_.data());
  XorInto(out, in, cv_.data(), n);
}

// Counts big-endian with carry: a value ending in 01 FF becomes 02 00, and all FF wraps to zero.
void BlockCipher64::IncrementCounter() noexcept {
  for (int i = kB - 1; i >= 0; --i) {
    if (++cv_[i] != 0) break;
  }
}

// Every mode below copies what it needs of an input block before it writes the matching output,
// so in and out may be the same buffer.

void BlockCipher64::EncryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    Block x;
    XorInto(x.data(), in, cv_.data(), kB);
    EncryptBlock(x.data(), cv_.data());
    std::memcpy(out, cv_.data(), kB);
  }
  if (size % kB != 0) TailStep(in, out, size % kB);
}

void BlockCipher64::DecryptCBC(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    Block c, p;
    std::memcpy(c.data(), in, kB);
    DecryptBlock(c.data(), p.data());
    XorInto(out, p.data(), cv_.data(), kB);
    // Only now may cv_ change, because the XOR above needs the previous ciphertext block.
    cv_ = c;
  }
  // A CBC tail is a stream step in both directions; it never goes through DecryptBlock.
  if (size % kB != 0) TailStep(in, out, size % kB);
}

void BlockCipher64::EncryptCFB8bit(const std::uint8_t* in, std::uint8_t* out,
                                   std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t i = 0; i < size; ++i) {
    Block k;
    EncryptBlock(cv_.data(), k.data());
    const auto c = static_cast<std::uint8_t>(in[i] ^ k[0]);
    out[i] = c;
    // The register drops its first byte and takes the ciphertext byte at its end, at the cost of
    // one block encryption per data byte.
    std::memmove(cv_.data(), cv_.data() + 1, kB - 1);
    cv_[kB - 1] = c;
  }
}

void BlockCipher64::DecryptCFB8bit(const std::uint8_t* in, std::uint8_t* out,
                                   std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t i = 0; i < size; ++i) {
    Block k;
    EncryptBlock(cv_.data(), k.data());
    const std::uint8_t c = in[i];
    out[i] = static_cast<std::uint8_t>(c ^ k[0]);
    std::memmove(cv_.data(), cv_.data() + 1, kB - 1);
    cv_[kB - 1] = c;
  }
}

void BlockCipher64::EncryptCFBblock(const std::uint8_t* in, std::uint8_t* out,
                                    std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    EncryptBlock(cv_.data(), cv_.data());
    // Leaves the ciphertext in cv_, ready to be encrypted for the next block.
    XorInto(cv_.data(), in, cv_.data(), kB);
    std::memcpy(out, cv_.data(), kB);
  }
  if (size % kB != 0) TailStep(in, out, size % kB);
}

void BlockCipher64::DecryptCFBblock(const std::uint8_t* in, std::uint8_t* out,
                                    std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    Block c;
    std::memcpy(c.data(), in, kB);
    // CFB decryption also runs the cipher forwards, since it needs the same keystream as
    // encryption.
    EncryptBlock(cv_.data(), cv_.data());
    XorInto(out, c.data(), cv_.data(), kB);
    cv_ = c;
  }
  if (size % kB != 0) TailStep(in, out, size % kB);
}

// The data never enters cv_, so the keystream depends on key and IV alone and decryption is the
// same operation.
void BlockCipher64::EncryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    EncryptBlock(cv_.data(), cv_.data());
    XorInto(out, in, cv_.data(), kB);
  }
  if (size % kB != 0) TailStep(in, out, size % kB);
}

void BlockCipher64::DecryptOFB(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  EncryptOFB(in, out, size);
}

void BlockCipher64::EncryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  RequireInitialized();
  Block k;
  for (std::uint32_t blocks = size / kB; blocks > 0; --blocks, in += kB, out += kB) {
    EncryptBlock(cv_.data(), k.data());
    IncrementCounter();
    XorInto(out, in, k.data(), kB);
  }
  // TailStep would overwrite the counter in cv_ with keystream, so the tail goes through k
  // instead.
  if (size % kB != 0) {
    EncryptBlock(cv_.data(), k.data());
    IncrementCounter();
    XorInto(out, in, k.data(), size % kB);
  }
}

void BlockCipher64::DecryptCTR(const std::uint8_t* in, std::uint8_t* out, std::uint32_t size) {
  EncryptCTR(in, out, size);
}

}  // namespace enkripsi
