#include "python/src/texts.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "crypto/algorithms/ice.h"
#include "crypto/algorithms/sha512.h"
#include "crypto/base64.h"
#include "entry/encrypt.h"

namespace enkripsi::python {
namespace {

// Texts go to the cipher's batch operation a chunk at a time: enough texts for its lanes,
// few enough bytes to stay in the cache between the cipher and the Base64 step.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
// Base64 is decoded in pieces of whole quads, so that any length fits the codec's counts.
constexpr std::size_t kPieceChars = std::size_t{4} << 20;

bool IsBase64Char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::size_t Pads(std::string_view text) noexcept {
  std::size_t pads = 0;
  while (pads < 2 && pads < text.size() && text[text.size() - 1 - pads] == '=') ++pads;
  return pads;
}

// ICE2 keyed as the export keys it; its destructor wipes the key schedule, IV and chaining value
// however the call ends.
class KeyedIce2 {
 public:
  explicit KeyedIce2(std::string_view key_text) {
    cipher_.InitFromText(key_text, HashClass::Of<Sha512>());
  }
  Ice2* operator->() noexcept { return &cipher_; }

 private:
  Ice2 cipher_;
};

}  // namespace

bool IsBase64Text(std::string_view text) noexcept {
  if (text.size() % 4 != 0) return false;
  return std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(Pads(text)),
                     IsBase64Char);
}

std::size_t DecodedSize(std::string_view text) noexcept { return text.size() / 4 * 3 - Pads(text); }

void EncryptTexts(std::string_view key_text, std::span<const PlainText> texts) {
  KeyedIce2 cipher(key_text);
  // Texts longer than a chunk are streamed, piece by piece, by a cipher of their own.
  std::optional<entry::Base64Encryption> stream;
  std::vector<std::uint8_t> staging(kChunkBytes);
  std::vector<BlockCipher64::Cfb8Text> batch;
  std::vector<char*> outs;
  std::size_t used = 0;
  auto flush = [&] {
    cipher->EncryptCFB8bitTexts(batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      EncodeBase64Buffer(batch[i].out, outs[i], static_cast<std::int32_t>(batch[i].size));
    }
    batch.clear();
    outs.clear();
    used = 0;
  };
  for (const PlainText& t : texts) {
    if (t.size > kChunkBytes) {
      if (!stream) stream.emplace(key_text);
      stream->Reset();
      stream->Next(std::string_view(reinterpret_cast<const char*>(t.in), t.size), t.out);
      continue;
    }
    if (used + t.size > kChunkBytes) flush();
    batch.push_back({t.in, staging.data() + used, t.size});
    outs.push_back(t.out);
    used += t.size;
  }
  flush();
}

void DecryptTexts(std::string_view key_text, std::span<const Base64Text> texts) {
  KeyedIce2 cipher(key_text);
  std::vector<BlockCipher64::Cfb8Text> batch;
  std::size_t used = 0;
  for (const Base64Text& t : texts) {
    // Decoded straight into the result and decrypted there in place. The codec wants room for
    // three bytes of every quad, so the last quad, which may carry padding, goes through a
    // buffer of its own.
    const std::size_t size = DecodedSize(t.text);
    const std::string_view body = t.text.substr(0, t.text.empty() ? 0 : t.text.size() - 4);
    for (std::size_t done = 0; done < body.size(); done += kPieceChars) {
      const std::size_t n = std::min(kPieceChars, body.size() - done);
      DecodeBase64Buffer(body.data() + done, t.out + done / 4 * 3, static_cast<std::int32_t>(n));
    }
    if (!t.text.empty()) {
      std::uint8_t last[3];
      DecodeBase64Buffer(t.text.data() + body.size(), last, 4);
      std::memcpy(t.out + body.size() / 4 * 3, last, size - body.size() / 4 * 3);
    }
    batch.push_back({t.out, t.out, size});
    used += size;
    if (used >= kChunkBytes) {
      cipher->DecryptCFB8bitTexts(batch);
      batch.clear();
      used = 0;
    }
  }
  cipher->DecryptCFB8bitTexts(batch);
}

}  // namespace enkripsi::python
