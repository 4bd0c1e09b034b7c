// SPDX-License-Identifier: BSD-2-Clause
// The enkripsi export with arbitrary bytes, through every way a host can hand over its output
// variable: the result equals the framework's own encryption, every library text is well formed,
// and the input may be the very text that the output variable holds. Then the same bytes in a
// record whose fields the input chooses (element size, code page, reference count, length): a
// record that is not an 8-bit text is refused with the output as it was.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/text_cipher.h"
#include "enkripsi.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr char kKeyText[] = "fuzz-key";

std::string Contents(const char* text) {
  return text ? std::string(text, enkripsi_text_length(text)) : std::string();
}

void CheckLibraryText(const char* text, std::size_t length) {
  using enk::fuzz::Check;
  Check(text != nullptr, "no text stored");
  const enkripsi_text_record* r = enkripsi_record_of(text);
  Check(r->ref_count == 1 && r->element_size == 1 && r->code_page == 0, "record of a library text");
  Check(static_cast<std::size_t>(r->length) == length && text[length] == '\0', "length");
}

// The output variable carries over from input to input, as a host's variable does.
char* g_output = nullptr;

// The input's first bytes choose the fields of a host record over the rest.
void CheckRecordFields(const std::uint8_t* data, std::size_t size) {
  using enk::fuzz::Check;
  enk::fuzz::FuzzInput in(data, size);
  const std::uint8_t kind = in.Byte(), code_page_low = in.Byte(), code_page_high = in.Byte(),
                     counts = in.Byte();
  const auto rest = in.Rest();
  const std::uint16_t element_size = kind < 0x80 ? 1 : kind & 3;
  const enkripsi_count refs[] = {-1, 1, 2, 0x7FFF0000};
  const auto n = static_cast<enkripsi_count>(rest.size());
  const enkripsi_count lengths[] = {n, n > 0 ? n - 1 : 0, -1, -n - 1};
  const enkripsi_count length = lengths[(counts >> 2) & 3];

  std::vector<std::uint64_t> storage(ENKRIPSI_TEXT_STORAGE(rest.size()) / 8 + 1);
  char* input = enkripsi_const_text(storage.data(), rest.data(), rest.size());
  if (!input) return;
  enkripsi_text_record* r = enkripsi_record_of(input);
  r->element_size = element_size;
  r->code_page = static_cast<std::uint16_t>(code_page_low | code_page_high << 8);
  r->ref_count = refs[counts & 3];
  r->length = length;

  char* const previous = g_output;
  const std::string before = Contents(g_output);
  errno = 0;
  ::enkripsi(&g_output, input);
  if (length != 0 && (element_size != 1 || length < 0)) {
    Check(errno == EINVAL, "a record that is not an 8-bit text was not refused");
    Check(g_output == previous && Contents(g_output) == before,
          "a refused call changed the output");
  } else if (length == 0) {
    Check(errno == 0 && g_output == previous, "an empty record changed the output");
  } else {
    Check(errno == 0, "the export failed on an 8-bit record");
    const std::string want = enk::TextCipher(kKeyText).Encrypt(
        std::string(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(length)));
    CheckLibraryText(g_output, want.size());
    Check(Contents(g_output) == want, "an 8-bit record of any code page and count");
  }
  Check(r->ref_count == refs[counts & 3] && r->length == length, "the input record was changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("ENKRIPSI_KEY_TEXT", kKeyText, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using enk::fuzz::Check;
  static const int initialised = LLVMFuzzerInitialize(nullptr, nullptr);
  (void)initialised;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string expected = enk::TextCipher(kKeyText).Encrypt(bytes);

  std::vector<std::uint64_t> storage(ENKRIPSI_TEXT_STORAGE(size) / 8 + 1);
  char* input = enkripsi_const_text(storage.data(), bytes.data(), size);
  const std::string before = Contents(g_output);
  errno = 0;
  ::enkripsi(&g_output, input);
  Check(errno == 0, "the export failed");
  if (size == 0) {
    Check(Contents(g_output) == before, "an empty input changed the output");
    return 0;
  }
  CheckLibraryText(g_output, expected.size());
  Check(Contents(g_output) == expected, "export differs from the framework");
  Check(Contents(input) == bytes, "the constant input was changed");

  // The output variable as the input: the result is the encryption of the previous result.
  const std::string again = enk::TextCipher(kKeyText).Encrypt(expected);
  ::enkripsi(&g_output, g_output);
  Check(errno == 0, "the export failed on its own result");
  CheckLibraryText(g_output, again.size());
  Check(Contents(g_output) == again, "output passed as input");
  CheckRecordFields(data, size);
  return 0;
}
