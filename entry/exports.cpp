// SPDX-License-Identifier: BSD-2-Clause
// The library's exported entry points and its start-up, defined as the public header declares
// them. Nothing unwinds into the host: each export's body (EncryptCall, MsgAllBody) catches every
// exception and classifies it once (CurrentFailure), and a failure is raised only after the body
// has returned, with no C++ object of the call still alive.

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "enkripsi.h"
#include "entry/enkripsi_call.h"
#include "entry/failure.h"
#include "entry/host_text.h"
#include "keytext/key_text.h"

#if defined(ENKRIPSI_WITH_DIALOG) && defined(_WIN32)
#include "dialog/msg_all.h"
#elif defined(ENKRIPSI_WITH_DIALOG)
#include <filesystem>
#include <vector>

#include "dialog/module_loader.h"
#include "platform/module_path.h"
#endif

// Last: its macros would otherwise reach the library's headers.
#if defined(_WIN32)
#include <windows.h>
#endif

namespace enk::entry {
namespace {

#if !defined(_WIN32)
// The error codes are the errno values a POSIX host tests.
static_assert(ENKRIPSI_ERR_NO_KEY_TEXT == ENOKEY && ENKRIPSI_ERR_NO_MEMORY == ENOMEM &&
              ENKRIPSI_ERR_TOO_LONG == EOVERFLOW && ENKRIPSI_ERR_INVALID == EINVAL &&
              ENKRIPSI_ERR_INTERNAL == EIO);
#endif

#if defined(ENKRIPSI_WITH_DIALOG) && !defined(_WIN32)
// Where msgAll looks for the dialog module: beside the library's own file (a build tree, or a
// copy kept together with its module), then in the enkripsi folder below it, the library's
// private folder of an installed tree (/usr/lib/<multiarch>/enkripsi).
std::vector<std::filesystem::path> DialogModuleFolders() {
  const std::filesystem::path here = platform::ModuleDirectory();
  if (here.empty()) return {};
  return {here, here / "enkripsi"};
}

// The box from the module, loaded at the first call; without it, as without a display.
Status ShowMsgAll(std::string_view text, std::string_view caption, std::int32_t icon,
                  std::int32_t style, std::int32_t buttons, std::int32_t& result) noexcept {
  return dialog::ShowMsgAllThroughModule(&DialogModuleFolders, text, caption, icon, style, buttons,
                                         result);
}
#elif defined(ENKRIPSI_WITH_DIALOG)
using dialog::ShowMsgAll;
#endif

// msgAll's work; result is 0 unless a box was shown and closed.
Failure MsgAllBody(const char* text, const char* caption, std::int32_t icon, std::int32_t style,
                   std::int32_t buttons, std::int32_t& result) noexcept {
  result = 0;
#if defined(ENKRIPSI_WITH_DIALOG)
  try {
    const Status shown = ShowMsgAll(TextView<NativeLayout>(text), TextView<NativeLayout>(caption),
                                    icon, style, buttons & 0xFF, result);
    // No display, no usable dialog module, or a box that could not be shown: 0, the answer of
    // a box that never opened.
    return shown.code() == StatusCode::kNoMemory ? kNoMemory : Failure{};
  } catch (...) {
    return CurrentFailure();
  }
#else
  (void)text, (void)caption, (void)icon, (void)style, (void)buttons;
  return kInternal;
#endif
}

// Hands a failure to the host: on Windows as a structured exception carrying code and
// message (it does not return there), elsewhere through errno.
void Raise(const Failure& failure) noexcept {
#if defined(_WIN32)
  const char* message = failure.Message();
  const ULONG_PTR arguments[3] = {static_cast<ULONG_PTR>(failure.Code()),
                                  reinterpret_cast<ULONG_PTR>(message),
                                  static_cast<ULONG_PTR>(std::strlen(message))};
  RaiseException(ENKRIPSI_EXCEPTION_CODE, EXCEPTION_NONCONTINUABLE, 3, arguments);
#else
  errno = failure.Code();
#endif
}

}  // namespace
}  // namespace enk::entry

extern "C" {

ENKRIPSI_API void ENKRIPSI_CALL enkripsi(char** output, char* input) {
  using namespace enk::entry;
  const int saved_errno = errno;
  if (const Failure failure =
          EncryptCall(LibraryTexts(), &enk::keytext::ProcessKeyText, output, input)) {
    Raise(failure);
    return;
  }
  errno = saved_errno;  // a success leaves errno as the host had it
}

ENKRIPSI_API int32_t ENKRIPSI_CALL msgAll(char* text, char* caption, int32_t icon, int32_t style,
                                          int32_t buttons) {
  using namespace enk::entry;
  const int saved_errno = errno;
  int32_t result = 0;
  if (const Failure failure = MsgAllBody(text, caption, icon, style, buttons, result)) {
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
