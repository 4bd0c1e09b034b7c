// The library's exported entry points and its start-up. Nothing unwinds into the host: the work
// happens in bridge functions that catch everything, and a failure is raised only after they
// have returned, with no C++ object of the call still alive.

#include <cerrno>

#include "enkripsi.h"
#include "entry/bridge.h"

#if defined(_WIN32)
#include <windows.h>
#endif

extern "C" {

ENKRIPSI_API void ENKRIPSI_CALL enkripsi(char** output, char* input) {
  const int saved_errno = errno;
  const EntryFailure failure = EntryEncrypt(output, input);
  if (failure.code != 0) {
    EntryRaise(failure);
    return;
  }
  errno = saved_errno;  // a success leaves errno as the host had it
}

ENKRIPSI_API int32_t ENKRIPSI_CALL msgAll(char* text, char* caption, int32_t icon, int32_t style,
                                          int32_t buttons) {
  const int saved_errno = errno;
  int32_t result = 0;
  const EntryFailure failure = EntryMsgAll(text, caption, icon, style, buttons, &result);
  if (failure.code != 0) {
    EntryRaise(failure);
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
