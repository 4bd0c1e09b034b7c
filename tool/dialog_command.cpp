// SPDX-License-Identifier: BSD-2-Clause
#include "tool/dialog_command.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/status.h"
#include "tool/messages.h"

#if defined(ENKRIPSI_WITH_DIALOG)
#include "dialog/msg_all.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>

#if defined(ENKRIPSI_WITH_DIALOG)
#include <filesystem>
#include <vector>

#include "dialog/module_loader.h"
#include "platform/module_path.h"
#endif
#endif

namespace enk::tool {
namespace {

// What msgAll takes as it is; other values are passed on too (msgAll maps them), with a word.
void WarnAboutValues(const Options& o) {
  if (o.style < 0 || o.style > 4) {
    std::fprintf(stderr,
                 "enkripsi: warning: --style %d is none of 0 to 4: the box keeps its DeepBlue "
                 "look\n",
                 static_cast<int>(o.style));
  }
  if (o.icon != 0 && o.icon != 1 && o.icon != 3 && o.icon != 4) {
    std::fprintf(stderr,
                 "enkripsi: warning: --icon %d is none of 0, 1, 3, 4: the box shows no icon\n",
                 static_cast<int>(o.icon));
  }
  if (o.buttons < 0 || o.buttons > 3) {
    const unsigned count = static_cast<std::uint32_t>(o.buttons) & 0xFFu;
    std::fprintf(stderr,
                 "enkripsi: warning: --buttons %d is none of 0 to 3: msgAll takes its low 8 bits "
                 "(%u buttons; those past the third have no caption and leave the box open)\n",
                 static_cast<int>(o.buttons), count);
  }
}

#if defined(ENKRIPSI_WITH_DIALOG) && !defined(_WIN32)
// Code page 1252 byte for a character, '?' where it has none.
char Cp1252Of(char32_t c) { return dialog::Cp1252ByteOf(c).value_or('?'); }
#endif

#if defined(ENKRIPSI_WITH_DIALOG) && !defined(_WIN32)
// Where the tool looks for the dialog module, in this order: beside itself (a build tree links
// it there); the library folder of the installed tree the tool is in, found from the tool's own
// place (bin/../lib/<multiarch>/enkripsi for the packages), so a tree installed elsewhere or
// moved keeps its module; then the folder the build was configured to install it in.
std::vector<std::filesystem::path> ToolModuleFolders() {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path here = platform::ModuleDirectory();
  if (!here.empty()) {
    folders.push_back(here);
    folders.push_back((here / ENKRIPSI_MODULE_FROM_TOOL).lexically_normal());
  }
  const std::filesystem::path configured = ENKRIPSI_MODULE_DIR;
  if (folders.size() < 2 || folders[1] != configured) folders.push_back(configured);
  return folders;
}

// The box through the module, loaded now: the tool loads no X11 library for its other commands.
Status ShowMsgAll(std::string_view text, std::string_view caption, std::int32_t icon,
                  std::int32_t style, std::int32_t buttons, std::int32_t& result) {
  const dialog::DialogModule* module = nullptr;
  if (const Status loaded = dialog::ProcessModule(&ToolModuleFolders, &module); !loaded) {
    if (loaded.code() == StatusCode::kNoMemory) return loaded;
    return {StatusCode::kNoDisplay,
            loaded.message() + "; install the package " + dialog::kModulePackage + " to show it"};
  }
  return module->Show(text, caption, icon, style, buttons, result);
}
#elif defined(ENKRIPSI_WITH_DIALOG)
using dialog::ShowMsgAll;
#endif

}  // namespace

std::string LocaleToCp1252(std::string_view text) {
#if !defined(ENKRIPSI_WITH_DIALOG)
  return std::string(text);
#elif defined(_WIN32)
  // The arguments come in the ANSI code page; through UTF-16 to 1252, '?' where it has no form.
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), n, w.data(), wide);
  const int bytes = WideCharToMultiByte(1252, 0, w.data(), wide, nullptr, 0, "?", nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(1252, 0, w.data(), wide, out.data(), bytes, "?", nullptr);
  return out;
#else
  // The plain C locale knows ASCII only, of which UTF-8 is the superset every terminal sends.
  locale_t utf8 = static_cast<locale_t>(nullptr);
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
    utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  }
  const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(nullptr);
  std::string out;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < text.size();) {
    wchar_t c = 0;
    const std::size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      out += '?';  // no character: one byte at a time, as a replacement
      state = std::mbstate_t{};
      ++i;
      continue;
    }
    out += c == 0 ? '\0' : Cp1252Of(static_cast<char32_t>(c));
    i += n == 0 ? 1 : n;
  }
  if (utf8) {
    uselocale(previous);
    freelocale(utf8);
  }
  return out;
#endif
}

namespace {

// Shows the box; on success result is its modal result, 1 or 2.
Status ShowDialog(const Options& o, std::int32_t& result) {
  // --text and --caption, or the same as up to two arguments; the text may be empty.
  std::optional<std::string> text = o.text, caption = o.caption;
  std::size_t next = 0;
  if (!text && next < o.args.size()) text = o.args[next++];
  if (!caption && next < o.args.size()) caption = o.args[next++];
  if (!text || next != o.args.size()) {
    return {StatusCode::kWrongUse,
            "dialog wants --text T [--caption C] (see enkripsi dialog --help)"};
  }
  WarnAboutValues(o);
#if defined(ENKRIPSI_WITH_DIALOG)
  std::setlocale(LC_CTYPE, "");
  const std::string shown_text = o.raw ? *text : LocaleToCp1252(*text);
  const std::string shown_caption =
      o.raw ? caption.value_or("") : LocaleToCp1252(caption.value_or(""));
  const Status shown = ShowMsgAll(shown_text, shown_caption, o.icon, o.style, o.buttons, result);
  if (shown.code() == StatusCode::kNoDisplay) {
    return {StatusCode::kNoDisplay, "cannot show the dialog: " + shown.message()};
  }
  if (!shown) return {shown.code(), "the dialog failed: " + shown.message()};
  // The printed result is the answer a script reads: one that did not reach it is a failure,
  // not a "Ya" or a "Tidak".
  if (std::printf("%d\n", static_cast<int>(result)) < 0 || std::fflush(stdout) != 0) {
    return WriteError("", errno);
  }
  return {};
#else
  result = 0;
  return {StatusCode::kFailed,
          "cannot show the dialog: this build has none (ENKRIPSI_WITH_DIALOG=OFF)"};
#endif
}

}  // namespace

int RunDialog(const Options& o) {
  std::int32_t result = 0;
  const Status status = ShowDialog(o, result);
  if (status) return result == 1 ? 0 : 1;
  Fail(status.message());
  switch (status.code()) {
    case StatusCode::kWrongUse:
      return kWrongUse;
    case StatusCode::kNoDisplay:
      return kDialogNoDisplay;
    default:
      return kDialogFailed;
  }
}

}  // namespace enk::tool
