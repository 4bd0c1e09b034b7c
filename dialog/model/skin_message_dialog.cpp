// SPDX-License-Identifier: BSD-2-Clause
#include "dialog/model/skin_message_dialog.h"

#include "dialog/model/dialog_model.h"

namespace enk::dialog {

// Looks up captions and results by button number from 1, checking the range before indexing the
// three-entry arrays, and supplies the null Measure that a shell may override.
ModalHost::~ModalHost() = default;

std::unique_ptr<DialogModel> ModalHost::Measure(const SkinMessageDialog&) { return nullptr; }

std::string SkinMessageDialog::ButtonCaption(std::int32_t k) const {
  return k >= 1 && k <= 3 ? button_captions_[k - 1] : std::string();
}

std::int32_t SkinMessageDialog::ButtonModalResult(std::int32_t k) const noexcept {
  return k >= 1 && k <= 3 ? button_results_[k - 1] : kNoResult;
}

}  // namespace enk::dialog
