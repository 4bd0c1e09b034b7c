#include "entry/failure.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "crypto/cipher_base.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace enkripsi::entry {

#if !defined(_WIN32)
static_assert(ENKRIPSI_ERR_NO_KEY_TEXT == ENOKEY && ENKRIPSI_ERR_NO_MEMORY == ENOMEM &&
              ENKRIPSI_ERR_TOO_LONG == EOVERFLOW && ENKRIPSI_ERR_INVALID == EINVAL &&
              ENKRIPSI_ERR_INTERNAL == EIO);
#endif

Failure CurrentFailure() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  } catch (const std::length_error&) {
    return kNoMemory;
  } catch (const CipherError& e) {
    // Key derivation reports every failure as its digest-memory message; keep that text.
    if (std::strcmp(e.what(), messages::kNoMemoryForDigest) == 0) {
      return {ENKRIPSI_ERR_NO_MEMORY, messages::kNoMemoryForDigest};
    }
    return kInternal;
  } catch (...) {
    return kInternal;
  }
}

void Raise(const Failure& failure) noexcept {
#if defined(_WIN32)
  const ULONG_PTR arguments[3] = {static_cast<ULONG_PTR>(failure.code),
                                  reinterpret_cast<ULONG_PTR>(failure.message),
                                  static_cast<ULONG_PTR>(std::strlen(failure.message))};
  RaiseException(ENKRIPSI_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 3, arguments);
#else
  errno = failure.code;
#endif
}

}  // namespace enkripsi::entry
