// The library's exported entry points and its start-up, defined as the public header declares
// them. This file never sees the library's namespace, which shares its name with the enkripsi
// export (entry/entry_points.h says more); the work is done behind the two calls it makes.
// Nothing unwinds into the host: those calls catch everything, and a failure is raised only
// after they have returned, with no C++ object of the call still alive.

#include <cerrno>
#include <cstring>

#include "enkripsi.h"
#include "entry/entry_points.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using entry_points::Failure;
using entry_points::Fault;

#if !defined(_WIN32)
static_assert(ENKRIPSI_ERR_NO_KEY_TEXT == ENOKEY && ENKRIPSI_ERR_NO_MEMORY == ENOMEM &&
              ENKRIPSI_ERR_TOO_LONG == EOVERFLOW && ENKRIPSI_ERR_INVALID == EINVAL &&
              ENKRIPSI_ERR_INTERNAL == EIO);
#endif

int CodeOf(Fault fault) noexcept {
  switch (fault) {
    case Fault::kNone:
      return 0;
    case Fault::kNoKeyText:
      return ENKRIPSI_ERR_NO_KEY_TEXT;
    case Fault::kNoMemory:
      return ENKRIPSI_ERR_NO_MEMORY;
    case Fault::kTooLong:
      return ENKRIPSI_ERR_TOO_LONG;
    case Fault::kInvalid:
      return ENKRIPSI_ERR_INVALID;
    case Fault::kInternal:
      break;
  }
  return ENKRIPSI_ERR_INTERNAL;
}

// Hands a failure to the host: on 32-bit Windows as a structured exception carrying code and
// message (it does not return there), elsewhere through errno.
void Raise(const Failure& failure) noexcept {
  const int code = CodeOf(failure.fault);
#if defined(_WIN32)
  const char* message = failure.message ? failure.message : enkripsi_error_message(code);
  const ULONG_PTR arguments[3] = {static_cast<ULONG_PTR>(code),
                                  reinterpret_cast<ULONG_PTR>(message),
                                  static_cast<ULONG_PTR>(std::strlen(message))};
  RaiseException(ENKRIPSI_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 3, arguments);
#else
  errno = code;
#endif
}

}  // namespace

extern "C" {

ENKRIPSI_API void ENKRIPSI_CALL enkripsi(char** output, char* input) {
  const int saved_errno = errno;
  if (const Failure failure = entry_points::Encrypt(output, input)) {
    Raise(failure);
    return;
  }
  errno = saved_errno;  // a success leaves errno as the host had it
}

ENKRIPSI_API int32_t ENKRIPSI_CALL msgAll(char* text, char* caption, int32_t icon, int32_t style,
                                          int32_t buttons) {
  const int saved_errno = errno;
  int32_t result = 0;
  if (const Failure failure = entry_points::MsgAll(text, caption, icon, style, buttons, result)) {
    Raise(failure);
    return 0;
  }
  errno = saved_errno;
  return result;
}

#if defined(_WIN32)
// The runtime's own start-up (static initialisers, thread bookkeeping of the statically linked
// runtime) runs around this; the library itself has nothing to do at any of the four events.
// Thread notifications stay enabled because that runtime relies on them.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"
