// The one encryption that both the export and the command-line tool perform: KeyText hashed with
// SHA-512 keys ICE2 (first 128 digest bits, IV = ICE2 of the zero block), the bytes are encrypted
// in 8-bit cipher feedback and written out as Base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace enkripsi {
class Ice2;
}

namespace enkripsi::entry {

// One text encrypted piece by piece: the feedback register carries on from piece to piece, so
// the pieces' Base64 texts, one after the other, are the Base64 text of the whole. Every piece
// but the last must be a whole number of 3-byte groups (only the last may carry "=").
class Base64Encryption {
 public:
  explicit Base64Encryption(std::string_view key_text);  // throws CipherError, std::bad_alloc
  ~Base64Encryption();
  Base64Encryption(const Base64Encryption&) = delete;
  Base64Encryption& operator=(const Base64Encryption&) = delete;

  // Writes the Base64 text of the next bytes to out, which has room for
  // Base64EncodedSize(bytes.size()) characters; returns how many it wrote.
  std::size_t Next(std::string_view bytes, char* out);

  // Starts the next text under the same key: the feedback register goes back to the IV. The
  // bytes are those of a fresh Base64Encryption; only the key derivation is saved.
  void Reset();

 private:
  std::unique_ptr<Ice2> cipher_;
};

// The inverse, piece by piece: every piece but the last is a whole number of 4-character quads.
class Base64Decryption {
 public:
  explicit Base64Decryption(std::string_view key_text);
  ~Base64Decryption();
  Base64Decryption(const Base64Decryption&) = delete;
  Base64Decryption& operator=(const Base64Decryption&) = delete;

  // Appends the bytes of the next Base64 piece to out.
  void Next(std::string_view base64, std::string& out);

  // Starts the next text under the same key, as Base64Encryption::Reset does.
  void Reset();

 private:
  std::unique_ptr<Ice2> cipher_;
};

// The whole text at once: writes Base64EncodedSize(data.size()) characters to out. No copy of
// the whole ciphertext is made. Throws CipherError or std::bad_alloc.
void EncryptToBase64(std::string_view key_text, std::string_view data, char* out);
std::string EncryptToBase64(std::string_view key_text, std::string_view data);
std::string DecryptFromBase64(std::string_view key_text, std::string_view base64);

}  // namespace enkripsi::entry
