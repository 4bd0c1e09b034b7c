#include "dialog/model/skin_message_dialog.h"

namespace enkripsi::dialog {

std::string SkinMessageDialog::ButtonCaption(std::int32_t k) const {
  return k >= 1 && k <= 3 ? button_captions_[k - 1] : std::string();
}

std::int32_t SkinMessageDialog::ButtonModalResult(std::int32_t k) const noexcept {
  return k >= 1 && k <= 3 ? button_results_[k - 1] : kNoResult;
}

}  // namespace enkripsi::dialog
