// The binding's one road into the library: many texts encrypted to Base64 or decrypted from it
// under one key text, each from the IV, as the enkripsi export does for one text. Pure C++ that
// runs without the interpreter lock; the Python glue in module.cpp only moves bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace enkripsi::python {

// size bytes at in; out has room for Base64EncodedSize(size) characters.
struct PlainText {
  const std::uint8_t* in;
  std::size_t size;
  char* out;
};

// A text that IsBase64Text accepts; out has room for DecodedSize(text) bytes.
struct Base64Text {
  std::string_view text;
  std::uint8_t* out;
};

// RFC 4648 §4 text as the library writes it and the tool accepts it: whole quads of the
// standard alphabet, "=" padding only at the very end.
bool IsBase64Text(std::string_view text) noexcept;
// The number of bytes a text that IsBase64Text accepts decodes to.
std::size_t DecodedSize(std::string_view text) noexcept;

// Both throw CipherError or std::bad_alloc, with every key-derived byte already wiped.
void EncryptTexts(std::string_view key_text, std::span<const PlainText> texts);
void DecryptTexts(std::string_view key_text, std::span<const Base64Text> texts);

}  // namespace enkripsi::python
