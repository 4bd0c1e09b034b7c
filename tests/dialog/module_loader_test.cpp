// SPDX-License-Identifier: BSD-2-Clause
// The dialog module's loader: which file it takes from its folders, the modules it refuses and
// why, and what crosses the module's C boundary both ways (stand-in modules, fake_module.c);
// then the real module, as msgAll reaches it, without a display.
#include "dialog/module_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog/module/module_abi.h"

namespace enk::dialog {
namespace {

namespace fs = std::filesystem;

// Folders made by tests/dialog/CMakeLists.txt, each with one enkripsi-dialog-x11.so.
const fs::path kReal = ENKRIPSI_REAL_MODULE_DIR;
const fs::path kScripted = ENKRIPSI_FAKE_MODULE_DIR "/scripted";
const fs::path kOtherAbi = ENKRIPSI_FAKE_MODULE_DIR "/other_abi";
const fs::path kNoEntry = ENKRIPSI_FAKE_MODULE_DIR "/no_entry";
const fs::path kNotAModule = ENKRIPSI_FAKE_MODULE_DIR "/not_a_module";
const fs::path kEmpty = ENKRIPSI_FAKE_MODULE_DIR "/empty";
const fs::path kMissing = ENKRIPSI_FAKE_MODULE_DIR "/missing";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DialogModule, TakesTheFirstModuleItsFoldersHoldAndRefusesOneThatCannotServe) {
  struct Case {
    const char* what;
    std::vector<fs::path> folders;
    StatusCode code;
    std::vector<std::string> message_parts;
  };
  const Case cases[] = {
      {"no folder", {}, StatusCode::kNotFound, {kModuleFileName}},
      {"folders without it",
       {kMissing, "", kEmpty},
       StatusCode::kNotFound,
       {kModuleFileName, kMissing.string(), kEmpty.string()}},
      {"beside, then below", {kEmpty, kScripted, kNotAModule}, StatusCode::kOk, {}},
      {"the first found counts",
       {kNotAModule, kScripted},
       StatusCode::kUnusable,
       {"dialog module", kNotAModule.string()}},
      {"no ELF file", {kNotAModule}, StatusCode::kUnusable, {kNotAModule.string()}},
      {"no entry",
       {kNoEntry},
       StatusCode::kUnusable,
       {kNoEntry.string(), ENKRIPSI_DIALOG_MODULE_ENTRY}},
      {"another ABI", {kOtherAbi}, StatusCode::kUnusable, {kOtherAbi.string(), "ABI", "99"}},
      {"the real one", {kMissing, kReal}, StatusCode::kOk, {}},
  };
  for (const Case& c : cases) {
    DialogModule module;
    const Status loaded = DialogModule::Load(c.folders, module);
    EXPECT_EQ(loaded.code(), c.code) << c.what << ": " << loaded.message();
    EXPECT_EQ(module.loaded(), c.code == StatusCode::kOk) << c.what;
    for (const std::string& part : c.message_parts) {
      EXPECT_TRUE(Contains(loaded.message(), part)) << c.what << ": " << loaded.message();
    }
  }
}

// What the scripted module's layout callback was given.
void RecordLayout(void* context, const char* lines, std::size_t size) {
  *static_cast<std::optional<std::string>*>(context) = std::string(lines, size);
}

TEST(DialogModule, ArgumentsAndAnswersCrossTheBoundaryIntact) {
  DialogModule module;
  const std::vector<fs::path> folders = {kScripted};
  ASSERT_TRUE(DialogModule::Load(folders, module));
  const std::string text("Simpan\0?\xE9", 9);  // any byte, a zero byte too
  const std::string long_reason(5000, 'r');    // more than the caller's buffer holds
  struct Case {
    const char* what;
    std::int32_t module_status;  // what the scripted module answers (its icon argument)
    std::string reason;          // and why (its caption argument)
    std::int32_t buttons;        // and its result
    StatusCode code;
    std::int32_t result;
    std::string message;
  };
  const Case cases[] = {
      {"Ya", kEnkDialogOk, "", 1, StatusCode::kOk, 1, ""},
      {"Tidak", kEnkDialogOk, "", 2, StatusCode::kOk, 2, ""},
      {"no display", kEnkDialogNoDisplay, "no display: DISPLAY is not set", 7,
       StatusCode::kNoDisplay, 0, "no display: DISPLAY is not set"},
      {"no display, no reason", kEnkDialogNoDisplay, "", 7, StatusCode::kNoDisplay, 0,
       "no display"},
      {"no memory", kEnkDialogNoMemory, "", 7, StatusCode::kNoMemory, 0, "out of memory"},
      {"failed", kEnkDialogFailed, "no usable font", 7, StatusCode::kFailed, 0, "no usable font"},
      {"another ABI", kEnkDialogWrongAbi, "other", 7, StatusCode::kFailed, 0, "other"},
      {"an unknown status", 12345, "", 7, StatusCode::kFailed, 0,
       "the dialog ended without an answer"},
      {"a reason longer than the buffer", kEnkDialogFailed, long_reason, 7, StatusCode::kFailed, 0,
       long_reason.substr(0, 1023)},
  };
  for (const Case& c : cases) {
    std::optional<std::string> layout;
    ShowExtras extras;
    extras.layout = &RecordLayout;
    extras.layout_context = &layout;
    std::int32_t result = 99;
    const Status shown = module.Show(text, c.reason, c.module_status, 3, c.buttons, result, extras);
    EXPECT_EQ(shown.code(), c.code) << c.what << ": " << shown.message();
    EXPECT_EQ(result, c.result) << c.what;
    if (c.code != StatusCode::kOk) {
      EXPECT_EQ(shown.message(), c.message) << c.what;
    }
    EXPECT_EQ(layout, text) << c.what;
  }
  // The help icon's flag, and no layout asked for.
  ShowExtras help;
  help.help_icon = true;
  std::int32_t result = 0;
  ASSERT_TRUE(module.Show("", "", kEnkDialogOk, 0, 1, result, help));
  EXPECT_EQ(result, 101);
  // A module never loaded shows nothing.
  EXPECT_EQ(DialogModule().Show("t", "c", 0, 0, 1, result).code(), StatusCode::kNoDisplay);
  EXPECT_EQ(result, 0);
}

// Restores DISPLAY when the test ends.
class DisplayEnv {
 public:
  DisplayEnv() {
    if (const char* d = std::getenv("DISPLAY")) saved_ = d;
  }
  ~DisplayEnv() {
    if (saved_) {
      setenv("DISPLAY", saved_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }
  DisplayEnv(const DisplayEnv&) = delete;
  DisplayEnv& operator=(const DisplayEnv&) = delete;

 private:
  std::optional<std::string> saved_;
};

std::vector<fs::path> RealFolders() { return {kMissing, kReal}; }

TEST(ShowMsgAllThroughModule, WithoutADisplayAnswersNoDisplayAndSaysWhy) {
  const DisplayEnv restore;
  // No DISPLAY at all, then a display that cannot be reached: a socket that does not exist.
  for (const char* display : {static_cast<const char*>(nullptr), ":65531"}) {
    if (display == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display, 1);
    }
    std::optional<std::string> layout;
    ShowExtras extras;
    extras.layout = &RecordLayout;
    extras.layout_context = &layout;
    std::int32_t result = 99;
    const Status shown =
        ShowMsgAllThroughModule(&RealFolders, "text", "caption", 1, 0, 2, result, extras);
    EXPECT_EQ(shown.code(), StatusCode::kNoDisplay) << shown.message();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Contains(shown.message(), display != nullptr ? display : "DISPLAY"))
        << shown.message();
    EXPECT_FALSE(layout.has_value()) << "a layout without a display";
  }
}

// The real module's entry, called as its loader would not: a request of another ABI number, and
// a reason buffer too small for the reason.
TEST(RealDialogModule, AnswersItsAbiAndRefusesARequestOfAnotherWithoutShowing) {
  void* handle = dlopen((kReal / kModuleFileName).c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto entry =
      reinterpret_cast<enkripsi_dialog_entry>(dlsym(handle, ENKRIPSI_DIALOG_MODULE_ENTRY));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(nullptr, nullptr), ENKRIPSI_DIALOG_MODULE_ABI);

  const DisplayEnv restore;
  setenv("DISPLAY", ":65531", 1);
  enkripsi_dialog_request request{};
  request.abi = ENKRIPSI_DIALOG_MODULE_ABI + 1;
  char reason[8];
  enkripsi_dialog_reply reply{};
  reply.result = 99;
  reply.reason = reason;
  reply.reason_capacity = sizeof reason;
  EXPECT_EQ(entry(&request, &reply), ENKRIPSI_DIALOG_MODULE_ABI);
  EXPECT_EQ(reply.status, kEnkDialogWrongAbi);
  EXPECT_EQ(reply.result, 0);
  EXPECT_EQ(std::string(reason), "the dia");  // cut to fit, with its terminating zero

  // Its own number, a null text of size 0 and no reason buffer: an answer all the same.
  request.abi = ENKRIPSI_DIALOG_MODULE_ABI;
  reply = enkripsi_dialog_reply{};
  EXPECT_EQ(entry(&request, &reply), ENKRIPSI_DIALOG_MODULE_ABI);
  EXPECT_EQ(reply.status, kEnkDialogNoDisplay);
  EXPECT_EQ(reply.result, 0);
}

}  // namespace
}  // namespace enk::dialog
