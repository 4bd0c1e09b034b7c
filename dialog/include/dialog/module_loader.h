// SPDX-License-Identifier: BSD-2-Clause
// The X11 message box as a module loaded on demand (enkripsi-dialog-x11.so): what links the
// library or the tool needs no X11 library until a box is to be shown. The module is found by
// the caller's rule (a list of folders), loaded with dlopen at the first request, once for the
// process, and never unloaded; its one entry is checked for the ABI number both sides were
// built with before it is used. Not on Windows, where the box is linked in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace enk::dialog {

inline constexpr char kModuleFileName[] = "enkripsi-dialog-x11.so";
// The Debian package that installs the module, for the messages of those that miss it.
inline constexpr char kModulePackage[] = "libenkripsi0-dialog";

// Beyond msgAll's arguments, for the real-window tests and the screenshots.
struct ShowExtras {
  bool help_icon = false;  // the help icon, which msgAll never picks
  // When not null: given the places of the dialog's parts before the window appears (the lines
  // of dialog/module/module_abi.h). Must not throw.
  void (*layout)(void* context, const char* lines, std::size_t size) = nullptr;
  void* layout_context = nullptr;
};

class DialogModule {
 public:
  // The first kModuleFileName found in folders, in their order (an empty path is skipped),
  // loaded and checked. kNotFound naming the folders when none holds it; kUnusable with the
  // loader's reason when one does but it cannot be used: a library it needs is missing or
  // broken, the file is no module, it has no entry or one of another ABI number. The loaded
  // file stays loaded for the life of the process, whatever becomes of this object.
  static Status Load(std::span<const std::filesystem::path> folders, DialogModule& module);

  // ShowMsgAll's answer (dialog/msg_all.h), from the module; result 0 unless a box was shown
  // and closed. Throws nothing.
  Status Show(std::string_view text, std::string_view caption, std::int32_t icon_kind,
              std::int32_t style, std::int32_t buttons, std::int32_t& result,
              const ShowExtras& extras = {}) const noexcept;

  bool loaded() const noexcept { return entry_ != nullptr; }

 private:
  void* entry_ = nullptr;  // the module's enkripsi_dialog_entry
};

// The folders to look in, worked out at the first request only.
using ModuleFolders = std::vector<std::filesystem::path> (*)();

// The process's module: loaded from folders() at the first call, once even when threads call
// at the same time; every later call gets the same module, or the same failure (a module
// installed after a failed first request counts from the next start). Throws nothing.
Status ProcessModule(ModuleFolders folders, const DialogModule** module) noexcept;

// ShowMsgAll through the process's module. Without a usable module the box has nowhere to
// appear: kNoDisplay, result 0, with the loader's reason.
Status ShowMsgAllThroughModule(ModuleFolders folders, std::string_view text,
                               std::string_view caption, std::int32_t icon_kind, std::int32_t style,
                               std::int32_t buttons, std::int32_t& result,
                               const ShowExtras& extras = {}) noexcept;

}  // namespace enk::dialog
