// The work behind the two exported entry points, as the file that defines them (exports.cpp)
// sees it. That file includes the public header whole, and the header declares the export
// enkripsi at global scope, where no namespace of that name can then exist; the library's C++
// lives in such a namespace. So this header names nothing of it, and exports.cpp includes
// nothing that does: everything else of the library is reached through the two calls below.
#pragma once

#include <cstdint>

namespace entry_points {

// What went wrong, as the library classifies it. The code and standard message a host gets for
// each kind are the public header's, given to it where the exports are defined.
enum class Fault { kNone, kNoKeyText, kNoMemory, kTooLong, kInvalid, kInternal };

struct Failure {
  Fault fault = Fault::kNone;
  // A message of this failure's own, in place of its kind's standard one: the key derivation's,
  // or which key-text file could not be used and why. Static or kept for the life of the
  // process; null for the standard message.
  const char* message = nullptr;

  explicit operator bool() const noexcept { return fault != Fault::kNone; }
};

// The whole work of each entry point. They throw nothing: every failure is their result, with
// *output (enkripsi) as it was, and result (msgAll) 0.
Failure Encrypt(char** output, const char* input) noexcept;
Failure MsgAll(const char* text, const char* caption, std::int32_t icon, std::int32_t style,
               std::int32_t buttons, std::int32_t& result) noexcept;

}  // namespace entry_points
