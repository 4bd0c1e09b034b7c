// The kernel names and every algorithm's kernel table under the include path that
// tests/reliability/memory_test.cpp uses, with the Base64 buffer forms by a kernel name that it
// calls. Reachable only where the crypto core's internal headers are (enkripsi_crypto_testing);
// other tests and the benchmarks include those headers themselves.
#pragma once

#include <cstdint>

#include "algorithms/ice/internal.h"
#include "algorithms/sha512/internal.h"
#include "base64/internal.h"
#include "cpu/kernel.h"

namespace enk {

// The buffer forms of crypto/base64.h by a kernel of base64::kKernels, as base64::EncodeBuffer and
// base64::DecodeBuffer: -1, and nothing written, for a kernel that the table refuses.
inline std::int32_t EncodeBase64Buffer(const void* input, char* output, std::int32_t size,
                                       Kernel kernel) noexcept {
  return base64::EncodeBuffer(input, output, size, kernel);
}
inline std::int32_t DecodeBase64Buffer(const char* input, void* output, std::int32_t size,
                                       Kernel kernel) noexcept {
  return base64::DecodeBuffer(input, output, size, kernel);
}

}  // namespace enk
