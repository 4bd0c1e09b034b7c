// SPDX-License-Identifier: BSD-2-Clause
#include "tool/text_workers.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"
#include "platform/secret.h"

namespace enk::tool {
namespace {

// Room in out for every line's output, size_of(line) characters each with an LF after it; outs
// gets where each output starts.
template <class SizeOf>
void LayOutLines(std::span<const std::string_view> lines, SizeOf size_of, std::string& out,
                 std::vector<char*>& outs) {
  const std::size_t at = out.size();
  std::size_t total = 0;
  for (const std::string_view line : lines) total += size_of(line) + 1;
  out.resize(at + total);
  outs.clear();
  char* p = out.data() + at;
  for (const std::string_view line : lines) {
    outs.push_back(p);
    p += size_of(line);
    *p++ = '\n';
  }
}

// batch(lines, outs) over every line. A batch that finds a line not Base64 writes nothing, so
// the lines before that one run again alone and out ends after them; the count of lines done.
template <class Batch>
std::size_t RunUpToBadLine(std::span<const std::string_view> lines, std::string& out,
                           std::span<char* const> outs, std::string& error, Batch batch) {
  try {
    batch(lines, outs);
    return lines.size();
  } catch (const NotBase64Error& e) {
    const std::size_t good = e.Index();
    out.resize(static_cast<std::size_t>(outs[good] - out.data()));
    batch(lines.first(good), outs.first(good));
    error = e.what();
    return good;
  }
}

class TextLines final : public LineWorker {
 public:
  TextLines(std::string_view key_text, bool encrypt)
      : cipher_(key_text),
        encrypt_(encrypt),
        encryption_(cipher_.Cipher()),
        decryption_(cipher_.Cipher()) {}

  std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                    std::string& error) override {
    // Every line's output in place, LF after each, the lot made in one batch.
    LayOutLines(
        lines, [this](std::string_view line) { return OutputSize(line); }, out, outs_);
    if (encrypt_) {
      cipher_.EncryptMany(lines, outs_);
      return lines.size();
    }
    return RunUpToBadLine(lines, out, outs_, error,
                          [this](auto texts, auto places) { cipher_.DecryptMany(texts, places); });
  }

  bool Part(std::string_view part, bool last, std::string& out, std::string& error) override {
    if (!in_text_) {
      cipher_.Restart();
      encryption_.Restart();
      decryption_.Restart();
      in_text_ = true;
    }
    in_text_ = !last;
    const std::size_t at = out.size();
    try {
      if (encrypt_) {
        out.resize(at + TextEncryption::MaxOutput(part.size()) + 4);
        std::size_t n = encryption_.Update(part, out.data() + at);
        if (last) n += encryption_.Final(out.data() + at + n);
        out.resize(at + n);
      } else {
        out.resize(at + TextDecryption::MaxOutput(part.size()));
        out.resize(at + decryption_.Update(part, out.data() + at));
        if (last) decryption_.Final();
      }
    } catch (const NotBase64Error& e) {
      out.resize(at);
      in_text_ = false;
      error = e.what();
      return false;
    }
    return true;
  }

 private:
  std::size_t OutputSize(std::string_view line) const noexcept {
    return encrypt_ ? Base64EncodedSize(line.size()) : Base64DecodedSize(line);
  }

  TextCipher cipher_;
  bool encrypt_;
  TextEncryption encryption_;
  TextDecryption decryption_;
  bool in_text_ = false;
  std::vector<char*> outs_;
};

// Lines in batches through TextRekey; a text too long to hold, part by part, decrypted under the
// old key text into a wiping buffer and encrypted from there under the new one.
class RekeyLines final : public LineWorker {
 public:
  RekeyLines(std::string_view old_key_text, std::string_view new_key_text,
             std::span<const KnownText> verify)
      : rekey_(old_key_text, new_key_text, verify),
        old_key_text_(old_key_text),
        new_key_text_(new_key_text) {}

  std::size_t Lines(std::span<const std::string_view> lines, std::string& out,
                    std::string& error) override {
    // A stored text's new text has its length: every output in place, LF after each.
    LayOutLines(
        lines, [](std::string_view line) { return line.size(); }, out, outs_);
    return RunUpToBadLine(lines, out, outs_, error,
                          [this](auto texts, auto places) { rekey_.RekeyMany(texts, places); });
  }

  bool Part(std::string_view part, bool last, std::string& out, std::string& error) override {
    if (!stream_) stream_.emplace(old_key_text_, new_key_text_);
    Stream& s = *stream_;
    if (!in_text_) {
      s.old_cipher.Restart();
      s.new_cipher.Restart();
      s.decryption.Restart();
      s.encryption.Restart();
      in_text_ = true;
    }
    in_text_ = !last;
    const std::size_t at = out.size();
    try {
      // Sized once for the largest part so far: a grown block is wiped as it is freed, but the
      // value is better never spread over several.
      const std::size_t room = TextDecryption::MaxOutput(part.size());
      if (plain_.size() < room) {
        plain_.clear();
        plain_.shrink_to_fit();
        plain_.resize(room);
      }
      std::size_t n = s.decryption.Update(part, plain_.data());
      if (last) s.decryption.Final();
      out.resize(at + TextEncryption::MaxOutput(n) + 4);
      std::size_t m = s.encryption.Update(std::string_view(plain_.data(), n), out.data() + at);
      if (last) m += s.encryption.Final(out.data() + at + m);
      out.resize(at + m);
    } catch (const NotBase64Error& e) {
      out.resize(at);
      in_text_ = false;
      error = e.what();
      return false;
    }
    return true;
  }

 private:
  // Both ciphers of a streamed text, keyed only when a text needs them.
  struct Stream {
    Stream(std::string_view old_key_text, std::string_view new_key_text)
        : old_cipher(old_key_text),
          new_cipher(new_key_text),
          decryption(old_cipher.Cipher()),
          encryption(new_cipher.Cipher()) {}
    TextCipher old_cipher, new_cipher;
    TextDecryption decryption;
    TextEncryption encryption;
  };

  TextRekey rekey_;
  SecretString old_key_text_, new_key_text_;
  std::optional<Stream> stream_;
  SecretString plain_;  // a streamed part's value
  bool in_text_ = false;
  std::vector<char*> outs_;
};

}  // namespace

std::unique_ptr<LineWorker> MakeRekeyWorker(std::string_view old_key_text,
                                            std::string_view new_key_text,
                                            std::span<const KnownText> verify) {
  return std::make_unique<RekeyLines>(old_key_text, new_key_text, verify);
}

std::unique_ptr<LineWorker> MakeTextWorker(std::string_view key_text, bool encrypt) {
  return std::make_unique<TextLines>(key_text, encrypt);
}

}  // namespace enk::tool
