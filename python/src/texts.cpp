/*
 * Turns records of pointers and sizes into the form the cipher's batch calls take. Each batch
 * function splits its records into two parallel vectors, inputs and output pointers, matched by
 * index, and passes both to a TextCipher that lives for that one statement.
 */
#include "python/src/texts.h"

#include <vector>

#include "crypto/text_cipher.h"

namespace enkripsi::python {

// The qualifier is needed: unqualified, the name would find this function and recurse without end.
bool IsBase64Text(std::string_view text) noexcept { return enkripsi::IsBase64Text(text); }

std::size_t DecodedSize(std::string_view text) noexcept { return Base64DecodedSize(text); }

void EncryptTexts(std::string_view key_text, std::span<const PlainText> texts) {
  std::vector<std::string_view> in;
  std::vector<char*> outs;
  in.reserve(texts.size());
  outs.reserve(texts.size());
  for (const PlainText& t : texts) {
    in.emplace_back(reinterpret_cast<const char*>(t.in), t.size);
    outs.push_back(t.out);
  }
  TextCipher(key_text).EncryptMany(in, outs);
}

void DecryptTexts(std::string_view key_text, std::span<const Base64Text> texts) {
  std::vector<std::string_view> in;
  std::vector<char*> outs;
  in.reserve(texts.size());
  outs.reserve(texts.size());
  for (const Base64Text& t : texts) {
    in.push_back(t.text);
    outs.push_back(reinterpret_cast<char*>(t.out));
  }
  TextCipher(key_text).DecryptMany(in, outs);
}

}  // namespace enkripsi::python
