// SPDX-License-Identifier: BSD-2-Clause
#include "entry/failure.h"

#include <new>
#include <stdexcept>

#include "crypto/cipher_base.h"

namespace enk::entry {

Failure CurrentFailure() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  } catch (const DigestMemoryError&) {
    // Key derivation reports every failure so; the host gets its message.
    return {Fault::kNoMemory, messages::kNoMemoryForDigest};
  } catch (...) {
    return kInternal;
  }
}

}  // namespace enk::entry
