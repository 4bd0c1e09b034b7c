// The one encryption that both the export and the command-line tool perform: KeyText hashed with
// SHA-512 keys ICE2 (first 128 digest bits, IV = ICE2 of the zero block), the bytes are encrypted
// in 8-bit cipher feedback and written out as Base64 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace enkripsi::entry {

// Writes the Base64 text of data encrypted under key_text to out, which has room for
// Base64EncodedSize(data.size()) characters. Works in pieces, so that no copy of the whole
// ciphertext is made and any length is handled. Throws CipherError or std::bad_alloc.
void EncryptToBase64(std::string_view key_text, std::string_view data, char* out);

std::string EncryptToBase64(std::string_view key_text, std::string_view data);

// The inverse, for the tool: raw bytes of a Base64 text made by EncryptToBase64.
std::string DecryptFromBase64(std::string_view key_text, std::string_view base64);

}  // namespace enkripsi::entry
