// SPDX-License-Identifier: BSD-2-Clause
#include "crypto/text_stream.h"

#include <algorithm>
#include <cstring>

#include "crypto/base64.h"
#include "platform/secure_wipe.h"

namespace enk {
namespace {

// The modes count in unsigned 32 bits: longer runs are decrypted in slices, which give the same
// bytes as one call would.
constexpr std::size_t kDecryptSlice = std::size_t{3} << 26;

const std::uint8_t* Bytes(std::string_view s) noexcept {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

}  // namespace

TextEncryption::~TextEncryption() { SecureWipe(staging_.data(), staging_.size()); }

std::size_t TextEncryption::Update(std::string_view bytes, char* out) {
  const std::uint8_t* in = Bytes(bytes);
  std::size_t left = bytes.size(), written = 0;
  // At least one call, so that a cipher that is not initialised says so even for no bytes.
  do {
    const std::size_t n = std::min(kStagingBytes - pending_, left);
    // 8-bit CFB whatever CipherMode says, as EncryptText always works.
    cipher_.EncryptCFB8bit(in, staging_.data() + pending_, static_cast<std::uint32_t>(n));
    in += n;
    left -= n;
    const std::size_t have = pending_ + n, whole = have / 3 * 3;
    written += static_cast<std::size_t>(
        EncodeBase64Buffer(staging_.data(), out + written, static_cast<std::int32_t>(whole)));
    pending_ = have - whole;
    std::memmove(staging_.data(), staging_.data() + whole, pending_);
  } while (left > 0);
  return written;
}

std::size_t TextEncryption::Final(char* out) noexcept {
  const auto n = static_cast<std::size_t>(
      EncodeBase64Buffer(staging_.data(), out, static_cast<std::int32_t>(pending_)));
  Restart();
  return n;
}

TextDecryption::~TextDecryption() { SecureWipe(quad_.data(), quad_.size()); }

std::size_t TextDecryption::DecodeAndDecrypt(const char* chars, std::size_t size, char* out) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(out);
  const std::size_t n = DecodeBase64Quads(chars, bytes, size);
  // At least one call, as above.
  std::size_t done = 0;
  do {
    const std::size_t m = std::min(kDecryptSlice, n - done);
    cipher_.DecryptCFB8bit(bytes + done, bytes + done, static_cast<std::uint32_t>(m));
    done += m;
  } while (done < n);
  return n;
}

std::size_t TextDecryption::Update(std::string_view chars, char* out) {
  if (input_ == Base64Input::kStrict && !checker_.Feed(chars)) throw NotBase64Error();
  std::size_t pos = 0, written = 0;
  if (held_ > 0) {  // finish the quad that the last piece began
    pos = std::min(quad_.size() - held_, chars.size());
    std::memcpy(quad_.data() + held_, chars.data(), pos);
    held_ += pos;
    if (held_ < quad_.size()) return 0;
    written = DecodeAndDecrypt(quad_.data(), quad_.size(), out);
    held_ = 0;
  }
  const std::size_t whole = (chars.size() - pos) / 4 * 4;
  written += DecodeAndDecrypt(chars.data() + pos, whole, out + written);
  pos += whole;
  held_ = chars.size() - pos;
  std::memcpy(quad_.data(), chars.data() + pos, held_);
  return written;
}

void TextDecryption::Final() {
  const bool complete = checker_.Complete();
  Restart();  // a partial quad decodes to nothing
  if (input_ == Base64Input::kStrict && !complete) throw NotBase64Error();
}

void TextDecryption::Restart() noexcept {
  checker_.Restart();
  held_ = 0;
}

}  // namespace enk
