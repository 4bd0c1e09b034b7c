/*
 * Forwards encryption and message-box requests to the library and reduces each outcome to a
 * Failure value. Where the dialog is built in, running out of memory or an exception counts as a
 * failure of the box, while other unsuccessful statuses do not.
 */
#include "entry/entry_points.h"

#include "entry/enkripsi_call.h"
#include "entry/failure.h"
#include "entry/host_text.h"
#include "entry/key_text.h"

#if defined(ENKRIPSI_WITH_DIALOG)
#include "dialog/msg_all.h"
#endif

namespace entry_points {

using namespace enk::entry;

Failure Encrypt(char** output, const char* input) noexcept {
  return EncryptCall(LibraryTexts(), &ProcessKeyText, output, input);
}

Failure MsgAll(const char* text, const char* caption, std::int32_t icon, std::int32_t style,
               std::int32_t buttons, std::int32_t& result) noexcept {
  result = 0;
#if defined(ENKRIPSI_WITH_DIALOG)
  try {
    const enk::Status shown =
        enk::dialog::ShowMsgAll(TextView<NativeLayout>(text), TextView<NativeLayout>(caption), icon,
                                style, buttons & 0xFF, result);
    // No display, or a box that could not be shown: 0, the answer of a box that never opened.
    return shown.code() == enk::StatusCode::kNoMemory ? kNoMemory : Failure{};
  } catch (...) {
    return CurrentFailure();
  }
#else
  (void)text, (void)caption, (void)icon, (void)style, (void)buttons;
  // Unlike a box that could not open, a build without the dialog reports a failure, with result
  // still 0.
  return kInternal;
#endif
}

}  // namespace entry_points
