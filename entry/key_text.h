// The key-text setting is the keytext module's (keytext/key_text.h). These are its former names
// in the boundary, each a thin call of the module, for the code that has not moved over yet.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "keytext/key_text.h"
#include "platform/immortal.h"
#include "platform/secret.h"
#include "platform/status.h"

namespace enk::entry {

using keytext::KeyTextFromIni;
inline constexpr const char* kKeyTextVariable = keytext::kVariable;
inline constexpr const char* kIniFileName = keytext::kIniFileName;
inline constexpr std::size_t kMaxIniBytes = keytext::kMaxFileBytes;

// A key text, or why there is none (problem); unusable when a file was there but could not be
// used, as against nothing configured.
struct KeyTextSetting {
  std::optional<SecretString> value;
  std::string problem;
  bool unusable = false;
};

inline KeyTextSetting SettingOf(const Status& status, SecretString key) {
  KeyTextSetting setting;
  if (status) {
    setting.value.emplace(std::move(key));
  } else {
    setting.problem = status.message();
    setting.unusable = status.code() != StatusCode::kNotFound;
  }
  return setting;
}

inline KeyTextSetting ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path) {
  SecretString key;
  const Status status = keytext::ResolveKeyText(env_value, ini_path, key);
  return SettingOf(status, std::move(key));
}

inline const KeyTextSetting& ProcessKeyText() {
  static platform::Immortal<KeyTextSetting> setting([] {
    std::string_view key;
    const Status& status = keytext::ProcessKeyText(key);
    return SettingOf(status, SecretString(key));
  }());
  return *setting;
}

}  // namespace enk::entry
