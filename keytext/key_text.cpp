// Where the key text comes from, and the one setting of the process.
#include "keytext/key_text.h"

#include <cstdlib>

#include "messages.h"
#include "platform/immortal.h"
#include "platform/module_path.h"
#include "platform/secret_file.h"

namespace enk::keytext {

Status ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path,
                      SecretString& key) {
  key.clear();
  if (env_value) {
    key.assign(env_value);
    return {};
  }
  if (ini_path.empty()) return messages::NotConfigured(ini_path);
  SecretString content;
  platform::FileKind kind = platform::FileKind::kUnknown;
  const Status read = platform::ReadSecretFile(ini_path, kMaxFileBytes, content,
                                               messages::IniShown(ini_path), &kind);
  if (read.code() == StatusCode::kNotFound) return messages::NotConfigured(ini_path);
  if (!read) return messages::IniUnusable(ini_path, read, kind);
  std::optional<SecretString> value = KeyTextFromIni(content);
  if (!value) return messages::NoKeyTextLine(ini_path);
  key = std::move(*value);
  return {};
}

namespace {

// The process's setting as it was resolved, kept for good.
struct Setting {
  Status status;
  SecretString key;
};

Setting ResolveForThisProcess() {
  Setting setting;
  if (const char* env = std::getenv(kVariable)) {
    setting.status = ResolveKeyText(env, {}, setting.key);
  } else {
    const auto dir = platform::ModuleDirectory();
    setting.status = ResolveKeyText(nullptr, dir.empty() ? dir : dir / kIniFileName, setting.key);
  }
  return setting;
}

}  // namespace

const Status& ProcessKeyText(std::string_view& key) {
  static platform::Immortal<Setting> setting(ResolveForThisProcess());
  key = setting->key;
  return setting->status;
}

}  // namespace enk::keytext
