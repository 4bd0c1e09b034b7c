/*
 * Carries calls across a C boundary: arguments go in as plain pointers and integers, and the
 * outcome comes back as an EntryFailure by value. EntryRaise takes such a struct in a separate
 * step and passes it to Raise.
 */
#include "entry/bridge.h"

#include <string>

#include "entry/enkripsi_call.h"
#include "entry/failure.h"
#include "entry/host_text.h"
#include "entry/key_text.h"

#if defined(ENKRIPSI_WITH_DIALOG)
#include "dialog/msg_all.h"
#endif

namespace {

// Copies the message pointer, not its text, so the text has to outlive the call that failed.
EntryFailure ToC(const enkripsi::entry::Failure& f) { return {f.code, f.message}; }

}  // namespace

extern "C" EntryFailure EntryEncrypt(char** output, const char* input) {
  using namespace enkripsi::entry;
  return ToC(EncryptCall(LibraryTexts(), &ProcessKeyText, output, input));
}

extern "C" EntryFailure EntryMsgAll(const char* text, const char* caption, std::int32_t icon,
                                    std::int32_t style, std::int32_t buttons,
                                    std::int32_t* result) {
  using namespace enkripsi::entry;
  *result = 0;
#if defined(ENKRIPSI_WITH_DIALOG)
  // If MsgAll throws, the assignment is skipped and *result keeps its 0. Only the low byte of
  // buttons is passed: 0x104 arrives as 0x04.
  try {
    *result = enkripsi::dialog::MsgAll(
        TextView<NativeLayout>(text), TextView<NativeLayout>(caption), icon, style, buttons & 0xFF);
    return {};
  } catch (...) {
    return ToC(CurrentFailure());
  }
#else
  // Built without the dialog: the same answer as where no display opens, 0 and no failure.
  (void)text, (void)caption, (void)icon, (void)style, (void)buttons;
  return {};
#endif
}

extern "C" void EntryRaise(EntryFailure failure) {
  enkripsi::entry::Raise({failure.code, failure.message});
}
