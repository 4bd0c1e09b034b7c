// The Base64 codec's fast steps, internal to the base64 module.
#pragma once

#include <cstdint>

#include "crypto/cpu/features.h"

namespace enkripsi::base64 {

#if ENKRIPSI_X86_AVX2
// 32 characters (eight quads, 24 bytes) at a time, classified by range comparisons, translated
// by adding the offset of their range, and packed with multiply-adds. Stops before the first
// step that holds a character outside the alphabet (a pad included), for the portable steps and
// the plain decoder to read. Returns the quads consumed.
std::int32_t DecodeStepsAvx2(const unsigned char* in, std::uint8_t* out,
                             std::int32_t quads) noexcept;
#endif

}  // namespace enkripsi::base64
