#include "crypto/text_cipher.h"

#include <algorithm>
#include <cstring>

#include "crypto/algorithms/ice/ice.h"
#include "crypto/algorithms/sha512/sha512.h"
#include "crypto/base64.h"
#include "crypto/secure_wipe.h"

namespace enkripsi {
namespace {

// The codec counts in signed and the modes in unsigned 32 bits; longer runs go through in slices
// of whole quads (and so whole groups), which give the same bytes as one call would.
constexpr std::size_t kSliceChars = std::size_t{1} << 28;

constexpr bool InAlphabet(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// Decodes size characters (whole quads) into out; returns the number of bytes written.
std::size_t DecodeQuads(const char* chars, std::size_t size, std::uint8_t* out) noexcept {
  std::size_t written = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(kSliceChars, size - done);
    written += static_cast<std::size_t>(
        DecodeBase64Buffer(chars + done, out + written, static_cast<std::int32_t>(n)));
    done += n;
  }
  return written;
}

const std::uint8_t* Bytes(std::string_view s) noexcept {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

void RequireOutputs(std::size_t texts, std::size_t outs) {
  if (outs != texts) throw std::invalid_argument("one output is needed for each text");
}

}  // namespace

// ---- Canonical Base64 ----

bool Base64Checker::Feed(std::string_view chars) noexcept {
  for (const char c : chars) {
    if (!ok_) return false;
    if (closed_) {
      ok_ = false;
    } else if (c == '=') {
      ok_ = position_ >= 2;  // a quad carries at least one whole byte
      ++pads_;
    } else {
      ok_ = InAlphabet(c) && pads_ == 0;  // after a pad character only pads end the quad
    }
    if (++position_ == 4) {
      closed_ = pads_ > 0;
      position_ = 0;
      pads_ = 0;
    }
  }
  return ok_;
}

bool IsBase64Text(std::string_view text) noexcept {
  Base64Checker checker;
  return checker.Feed(text) && checker.Complete();
}

std::size_t Base64DecodedSize(std::string_view text) noexcept {
  const std::size_t n = text.size();
  std::size_t size = 3 * (n / 4);
  if (size > 0 && text[n - 1] == '=') --size;
  if (size > 0 && text[n - 2] == '=') --size;
  return size;
}

// ---- One text, piece by piece ----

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
  const std::size_t n = DecodeQuads(chars, size, bytes);
  // Slices of whole quads decode to fewer than 2^32 bytes each. At least one call, as above.
  std::size_t done = 0;
  do {
    const std::size_t m = std::min(3 * (kSliceChars / 4), n - done);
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

// ---- The export's cipher, for many texts ----

TextCipher::TextCipher(std::string_view key_text) : cipher_(std::make_unique<Ice2>()) {
  cipher_->InitFromText(key_text, HashClass::Of<Sha512>());
}

TextCipher::~TextCipher() { cipher_->Wipe(); }

void TextCipher::Encrypt(std::string_view bytes, char* out) {
  Restart();
  TextEncryption encryption(*cipher_);
  const std::size_t n = encryption.Update(bytes, out);
  encryption.Final(out + n);
}

std::string TextCipher::Encrypt(std::string_view bytes) {
  std::string out(Base64EncodedSize(bytes.size()), '\0');
  Encrypt(bytes, out.data());
  return out;
}

std::string TextCipher::Decrypt(std::string_view base64) {
  if (!IsBase64Text(base64)) throw NotBase64Error();
  std::string out(Base64DecodedSize(base64), '\0');
  Restart();
  // Checked whole above, so the pieces need no second look.
  TextDecryption decryption(*cipher_, Base64Input::kLenient);
  decryption.Update(base64, out.data());
  decryption.Final();
  return out;
}

void TextCipher::EncryptMany(std::span<const std::string_view> texts, std::span<char* const> outs) {
  RequireOutputs(texts.size(), outs.size());
  for (std::size_t i = 0; i < texts.size();) {
    if (texts[i].size() > kGroupBytes) {
      Encrypt(texts[i], outs[i]);
      ++i;
      continue;
    }
    if (staging_.empty()) {
      staging_.resize(kGroupBytes);
      group_.reserve(kGroupTexts);
    }
    // As many texts as the staging buffer holds, their chains run side by side.
    group_.clear();
    std::size_t used = 0;
    const std::size_t first = i;
    for (; i < texts.size() && group_.size() < kGroupTexts && texts[i].size() <= kGroupBytes - used;
         ++i) {
      group_.push_back({Bytes(texts[i]), staging_.data() + used, texts[i].size()});
      used += texts[i].size();
    }
    cipher_->EncryptCFB8bitTexts(group_);
    for (std::size_t k = 0; k < group_.size(); ++k) {
      EncodeBase64Buffer(group_[k].out, outs[first + k], static_cast<std::int32_t>(group_[k].size));
    }
  }
}

std::vector<std::string> TextCipher::EncryptMany(std::span<const std::string_view> texts) {
  std::vector<std::string> results(texts.size());
  std::vector<char*> outs(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    results[i].resize(Base64EncodedSize(texts[i].size()));
    outs[i] = results[i].data();
  }
  EncryptMany(texts, outs);
  return results;
}

void TextCipher::DecryptMany(std::span<const std::string_view> texts, std::span<char* const> outs) {
  RequireOutputs(texts.size(), outs.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!IsBase64Text(texts[i])) throw NotBase64Error(i);
  }
  if (group_.capacity() < kGroupTexts) group_.reserve(kGroupTexts);
  // Each text decoded where its plaintext goes, then decrypted there in place.
  for (std::size_t i = 0; i < texts.size();) {
    group_.clear();
    for (; i < texts.size() && group_.size() < kGroupTexts; ++i) {
      auto* bytes = reinterpret_cast<std::uint8_t*>(outs[i]);
      group_.push_back({bytes, bytes, DecodeQuads(texts[i].data(), texts[i].size(), bytes)});
    }
    cipher_->DecryptCFB8bitTexts(group_);
  }
}

std::vector<std::string> TextCipher::DecryptMany(std::span<const std::string_view> texts) {
  std::vector<std::string> results(texts.size());
  std::vector<char*> outs(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    results[i].resize(Base64DecodedSize(texts[i]));
    outs[i] = results[i].data();
  }
  DecryptMany(texts, outs);
  return results;
}

}  // namespace enkripsi
