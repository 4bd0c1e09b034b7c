// SPDX-License-Identifier: BSD-2-Clause
// Finding and loading the dialog module, and calling it through module_abi.h.
#include "dialog/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "dialog/module/module_abi.h"
#include "platform/immortal.h"

namespace enk::dialog {
namespace {

// Locates the dialog module among the given folders, checks its ABI number and forwards message
// box calls to its one entry. A call goes from ShowMsgAllThroughModule to ProcessModule, which
// runs Load on first use and keeps the outcome for the process, then on to Show, which packs the
// arguments into a request and turns the reply into a Status. Show needs a successful Load before
// it; without one it answers kNoDisplay.
Status NoMemory() noexcept { return Status(StatusCode::kNoMemory, "out of memory"); }

// A reason for a person from the module, which writes at most this much.
constexpr std::size_t kReasonCapacity = 1024;

}  // namespace

// Takes the first folder that has the file. Only an absent file moves the search on: one that is
// there but cannot be loaded, lacks the entry or has another ABI ends it with kUnusable, even when
// a later folder has a good copy. entry_ is set last, so a failure leaves it null.
Status DialogModule::Load(std::span<const std::filesystem::path> folders, DialogModule& module) {
  module.entry_ = nullptr;
  std::string looked;
  for (const std::filesystem::path& folder : folders) {
    // An empty folder would leave a bare file name, which stat looks up in the current directory
    // but dlopen on the library search path.
    if (folder.empty()) continue;
    const std::filesystem::path file = folder / kModuleFileName;
    looked += looked.empty() ? "" : ", ";
    looked += folder.string();
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return Status(StatusCode::kUnusable,
                    "cannot load the dialog module " + file.string() + ": " + std::strerror(errno));
    }
    // Its libraries bound now, so a missing one fails here and not in the middle of a box;
    // RTLD_LOCAL keeps them out of the host's own look-ups.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      // Kept in a variable because dlerror clears its message once read; a second call would give
      // null.
      const char* why = ::dlerror();
      return Status(StatusCode::kUnusable,
                    std::string("cannot load the dialog module: ") + (why ? why : file.c_str()));
    }
    void* entry = ::dlsym(handle, ENKRIPSI_DIALOG_MODULE_ENTRY);
    if (entry == nullptr) {
      ::dlclose(handle);
      return Status(StatusCode::kUnusable, "cannot load the dialog module " + file.string() +
                                               ": it has no entry " ENKRIPSI_DIALOG_MODULE_ENTRY);
    }
    const auto call = reinterpret_cast<enkripsi_dialog_entry>(entry);
    // With null pointers the entry only returns its ABI number, before it touches either
    // structure, so the layouts are known to match before a real request is sent.
    const std::uint32_t abi = call(nullptr, nullptr);
    if (abi != ENKRIPSI_DIALOG_MODULE_ABI) {
      ::dlclose(handle);
      return Status(StatusCode::kUnusable, "cannot load the dialog module " + file.string() +
                                               ": its ABI is number " + std::to_string(abi) +
                                               ", not " +
                                               std::to_string(ENKRIPSI_DIALOG_MODULE_ABI) +
                                               " (a module of another version of enkripsi)");
    }
    // The handle is dropped without dlclose, so the module stays loaded and this address holds for
    // the rest of the process.
    module.entry_ = entry;
    return Status::Ok();
  }
  return Status(StatusCode::kNotFound, std::string("the dialog module ") + kModuleFileName +
                                           " is not installed (looked in " +
                                           (looked.empty() ? std::string("no folder") : looked) +
                                           ")");
}

// result is set only for kEnkDialogOk and is 0 otherwise. The request points at the caller's text
// and caption without copying them, so both must stay alive until the entry returns.
Status DialogModule::Show(std::string_view text, std::string_view caption, std::int32_t icon_kind,
                          std::int32_t style, std::int32_t buttons, std::int32_t& result,
                          const ShowExtras& extras) const noexcept {
  result = 0;
  if (entry_ == nullptr) return Status(StatusCode::kNoDisplay, "the dialog module is not loaded");
  enkripsi_dialog_request request{};
  request.abi = ENKRIPSI_DIALOG_MODULE_ABI;
  request.flags = extras.help_icon ? ENKRIPSI_DIALOG_HELP_ICON : 0u;
  request.text = text.data();
  request.text_size = text.size();
  request.caption = caption.data();
  request.caption_size = caption.size();
  request.icon = icon_kind;
  request.style = style;
  request.buttons = buttons;
  request.layout = extras.layout;
  request.layout_context = extras.layout_context;
  char reason[kReasonCapacity] = {};
  enkripsi_dialog_reply reply{};
  reply.reason = reason;
  reply.reason_capacity = sizeof reason;
  // Preset so that an entry that returns without filling the reply counts as a failure; reason
  // starts zeroed, which then selects the fallback text.
  reply.status = kEnkDialogFailed;
  reinterpret_cast<enkripsi_dialog_entry>(entry_)(&request, &reply);
  try {
    switch (reply.status) {
      case kEnkDialogOk:
        result = reply.result;
        return Status::Ok();
      case kEnkDialogNoDisplay:
        return Status(StatusCode::kNoDisplay, reason[0] != '\0' ? reason : "no display");
      case kEnkDialogNoMemory:
        return NoMemory();
      default:
        return Status(StatusCode::kFailed,
                      reason[0] != '\0' ? reason : "the dialog ended without an answer");
    }
  } catch (...) {
    return NoMemory();
  }
}

// folders is called only while no outcome is stored; later callers get the first one, whatever
// they pass. A failed Load is stored as well, so a module installed afterwards is not noticed
// until the process restarts. An exception during the set-up stores nothing, and the next call
// starts over.
Status ProcessModule(ModuleFolders folders, const DialogModule** module) noexcept {
  *module = nullptr;
  struct Loaded {
    DialogModule module;
    Status status;
  };
  try {
    // Initialised once, by the first caller, while any others wait; what it holds is never
    // destroyed (the library runs nothing of its own at unload), and neither is the module.
    static const platform::Immortal<Loaded> loaded([folders] {
      Loaded l;
      const std::vector<std::filesystem::path> where = folders();
      l.status = DialogModule::Load(where, l.module);
      return l;
    }());
    if (!loaded->status) return loaded->status;
    *module = &loaded->module;
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return NoMemory();  // tried again at the next call
  } catch (...) {
    return Status(StatusCode::kFailed, "the dialog module could not be looked for");
  }
}

Status ShowMsgAllThroughModule(ModuleFolders folders, std::string_view text,
                               std::string_view caption, std::int32_t icon_kind, std::int32_t style,
                               std::int32_t buttons, std::int32_t& result,
                               const ShowExtras& extras) noexcept {
  result = 0;
  const DialogModule* module = nullptr;
  const Status loaded = ProcessModule(folders, &module);
  if (!loaded) {
    // Lack of memory keeps its own code; other load failures, such as kNotFound and kUnusable,
    // reach the caller as kNoDisplay with their message kept.
    if (loaded.code() == StatusCode::kNoMemory) return loaded;
    try {
      return Status(StatusCode::kNoDisplay, loaded.message());
    } catch (...) {
      return NoMemory();
    }
  }
  return module->Show(text, caption, icon_kind, style, buttons, result, extras);
}

}  // namespace enk::dialog
