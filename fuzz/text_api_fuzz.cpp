// SPDX-License-Identifier: BSD-2-Clause
// The C interface of <enkripsi/text.h> on any key text and any items: each text's Base64 form
// decrypts back to it, an item that decrypts is canonical (encrypting the result gives it
// back), a buffer too small is refused without a byte written past it, and the batches and
// the re-key give exactly what one call per text gives, all or nothing.
#include <cstring>
#include <string>
#include <vector>

#include "enkripsi/text.h"
#include "fuzz/fuzz_input.h"

namespace {

using enk::fuzz::Check;

constexpr unsigned char kGuard = 0xA5;

std::string Encrypt(enkripsi_text_cipher* c, const std::string& bytes) {
  enkripsi_text_buffer out{};
  Check(
      enkripsi_text_encrypt_alloc(c, bytes.data(), bytes.size(), &out, nullptr) == ENKRIPSI_TEXT_OK,
      "encrypt_alloc failed");
  std::string text(static_cast<const char*>(out.data), out.size);
  enkripsi_text_buffer_free(&out);
  return text;
}

// One text into a buffer of capacity bytes: the status and the bytes, nothing past them.
int DecryptInto(enkripsi_text_cipher* c, const std::string& text, std::size_t capacity,
                std::string& plain) {
  std::vector<unsigned char> room(capacity + 8, kGuard);
  std::size_t size = 0;
  const int rc =
      enkripsi_text_decrypt(c, text.data(), text.size(), room.data(), capacity, &size, nullptr);
  for (std::size_t i = rc == ENKRIPSI_TEXT_OK ? size : 0; i < room.size(); ++i) {
    Check(room[i] == kGuard, "decrypt wrote past its result");
  }
  if (rc == ENKRIPSI_TEXT_OK) plain.assign(reinterpret_cast<const char*>(room.data()), size);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enk::fuzz::FuzzInput in(data, size);
  const auto key = in.Bytes(in.Byte() % 24);
  const unsigned char separator = in.Byte();
  const std::uint8_t capacity_byte = in.Byte();
  const auto rest = in.Rest();
  std::vector<std::string> items(1);
  for (const std::uint8_t b : rest) {
    if (b == separator && items.size() < 64) {
      items.emplace_back();
    } else {
      items.back().push_back(static_cast<char>(b));
    }
  }

  enkripsi_text_cipher *c = nullptr, *other = nullptr;
  Check(enkripsi_text_cipher_new(key.data(), key.size(), &c, nullptr) == ENKRIPSI_TEXT_OK,
        "cipher_new failed");
  const std::string other_key(key.begin(), key.end());
  Check(enkripsi_text_cipher_new((other_key + "2").data(), other_key.size() + 1, &other, nullptr) ==
            ENKRIPSI_TEXT_OK,
        "cipher_new failed");

  std::vector<enkripsi_text_span> spans;
  std::vector<std::string> texts, plains(items.size());
  std::size_t first_bad = ENKRIPSI_TEXT_NO_INDEX;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    spans.push_back({item.data(), item.size()});
    // Any bytes: their text has the counted size and decrypts back to them.
    const std::string text = Encrypt(c, item);
    Check(text.size() == enkripsi_text_encrypted_size(item.size()), "encrypted_size");
    texts.push_back(text);
    std::string back;
    Check(DecryptInto(c, text, item.size(), back) == ENKRIPSI_TEXT_OK && back == item,
          "a text does not decrypt to its bytes");
    int matches = 0;
    Check(enkripsi_text_key_matches(c, text.data(), text.size(), item.data(), item.size(), &matches,
                                    nullptr) == ENKRIPSI_TEXT_OK &&
              matches == 1,
          "key_matches refuses a text and its bytes");
    // The item as a text: canonical Base64 or refused; a capacity too small is refused whole.
    const std::size_t needed = enkripsi_text_decrypted_size(item.data(), item.size());
    const std::size_t capacity = capacity_byte % (needed + 2);
    std::string plain;
    const int rc = DecryptInto(c, item, capacity, plain);
    if (rc == ENKRIPSI_TEXT_NOT_BASE64) {
      if (first_bad == ENKRIPSI_TEXT_NO_INDEX) first_bad = i;
      continue;
    }
    Check(rc == (capacity < needed ? ENKRIPSI_TEXT_BUFFER_TOO_SMALL : ENKRIPSI_TEXT_OK),
          "decrypt's status for its capacity");
    Check(DecryptInto(c, item, needed, plains[i]) == ENKRIPSI_TEXT_OK && plains[i].size() == needed,
          "decrypt with room enough failed");
    // Encrypting the result gives the item back, but for the bits a padded last quad leaves
    // over, which decoding never reads (RFC 4648 section 3.5): the character before "=".
    const std::string again = Encrypt(c, plains[i]);
    const std::size_t pads = item.empty() ? 0 : item.size() - 1 - item.find_last_not_of('=');
    const std::size_t same = item.size() - (pads == 0 ? 0 : pads + 1);
    Check(again.size() == item.size() && again.compare(0, same, item, 0, same) == 0 &&
              again.compare(item.size() - pads, pads, item, item.size() - pads, pads) == 0,
          "a text that decrypts is not the text of its result");
  }

  // Batches: one call per text, all or nothing.
  std::vector<enkripsi_text_buffer> outs(items.size());
  Check(enkripsi_text_encrypt_many(c, spans.data(), spans.size(), outs.data(), nullptr) ==
            ENKRIPSI_TEXT_OK,
        "encrypt_many failed");
  for (std::size_t i = 0; i < items.size(); ++i) {
    Check(std::string(static_cast<const char*>(outs[i].data), outs[i].size) == texts[i],
          "encrypt_many differs from encrypt");
  }
  enkripsi_text_buffers_free(outs.data(), outs.size());
  enkripsi_text_error error;
  const int rc = enkripsi_text_decrypt_many(c, spans.data(), spans.size(), outs.data(), &error);
  if (first_bad != ENKRIPSI_TEXT_NO_INDEX) {
    Check(rc == ENKRIPSI_TEXT_NOT_BASE64 && error.index == first_bad,
          "decrypt_many does not name the first text that is not Base64");
    for (const auto& out : outs) Check(out.data == nullptr, "decrypt_many handed out a result");
  } else {
    Check(rc == ENKRIPSI_TEXT_OK, "decrypt_many failed");
    for (std::size_t i = 0; i < items.size(); ++i) {
      Check(std::string(static_cast<const char*>(outs[i].data), outs[i].size) == plains[i],
            "decrypt_many differs from decrypt");
    }
    enkripsi_text_buffers_free(outs.data(), outs.size());
  }

  // The same batches into one buffer: the texts end to end, each ending where ends says; a
  // buffer one byte short is refused with the size needed and nothing written.
  {
    std::string joined, plain_joined;
    for (const auto& t : texts) joined += t;
    for (const auto& p : plains) plain_joined += p;
    std::vector<std::size_t> ends(items.size());
    std::vector<char> room(joined.size() + 8, static_cast<char>(kGuard));
    std::size_t total = 0;
    if (!joined.empty()) {
      Check(enkripsi_text_encrypt_many_into(c, spans.data(), spans.size(), room.data(),
                                            joined.size() - 1, ends.data(), &total,
                                            nullptr) == ENKRIPSI_TEXT_BUFFER_TOO_SMALL &&
                total == joined.size(),
            "encrypt_many_into took a buffer too small");
      for (const char b : room) Check(b == static_cast<char>(kGuard), "a refused call wrote");
    }
    Check(enkripsi_text_encrypt_many_into(c, spans.data(), spans.size(), room.data(), room.size(),
                                          ends.data(), &total, nullptr) == ENKRIPSI_TEXT_OK &&
              total == joined.size() && std::string(room.data(), total) == joined,
          "encrypt_many_into differs from encrypt");
    for (std::size_t i = 0, at = 0; i < items.size(); ++i) {
      at += texts[i].size();
      Check(ends[i] == at, "encrypt_many_into's ends");
    }
    room.assign(plain_joined.size() + 8, static_cast<char>(kGuard));
    const int into = enkripsi_text_decrypt_many_into(c, spans.data(), spans.size(), room.data(),
                                                     room.size(), ends.data(), &total, &error);
    if (first_bad != ENKRIPSI_TEXT_NO_INDEX) {
      Check(into == ENKRIPSI_TEXT_NOT_BASE64 && error.index == first_bad,
            "decrypt_many_into does not name the first text that is not Base64");
    } else {
      Check(into == ENKRIPSI_TEXT_OK && std::string(room.data(), total) == plain_joined,
            "decrypt_many_into differs from decrypt");
    }
  }

  // The re-key of the texts, guarded by the first item, gives the other key's texts.
  std::vector<enkripsi_text_span> text_spans, stored{{texts[0].data(), texts[0].size()}};
  for (const auto& t : texts) text_spans.push_back({t.data(), t.size()});
  Check(
      enkripsi_text_rekey_many_ciphers(c, other, stored.data(), spans.data(), 1, text_spans.data(),
                                       text_spans.size(), outs.data(), nullptr) == ENKRIPSI_TEXT_OK,
      "rekey failed");
  for (std::size_t i = 0; i < items.size(); ++i) {
    Check(std::string(static_cast<const char*>(outs[i].data), outs[i].size) ==
              Encrypt(other, items[i]),
          "rekey differs from the other key's encryption");
  }
  enkripsi_text_buffers_free(outs.data(), outs.size());
  // The same guard under the other key fails at its pair, unless both keys give that text.
  const int guarded =
      enkripsi_text_rekey_many_ciphers(other, c, stored.data(), spans.data(), 1, text_spans.data(),
                                       text_spans.size(), outs.data(), &error);
  if (Encrypt(other, items[0]) != texts[0]) {
    Check(guarded == ENKRIPSI_TEXT_KEY_MISMATCH && error.index == 0, "the guard did not hold");
  } else {
    enkripsi_text_buffers_free(outs.data(), outs.size());
  }

  enkripsi_text_cipher_free(c);
  enkripsi_text_cipher_free(other);
  return 0;
}
