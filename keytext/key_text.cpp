// SPDX-License-Identifier: BSD-2-Clause
// Where the key text comes from, and the one setting of the process.
#include "keytext/key_text.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <utility>

#include "messages.h"
#include "platform/module_path.h"
#include "platform/secret_file.h"

namespace enk::keytext {
namespace {

// The key text of the ini file at path, into key: kNotFound when no file is there, so that the
// next source counts.
Status FromIni(const std::filesystem::path& path, SecretString& key) {
  if (path.empty()) return {StatusCode::kNotFound, {}};
  SecretString content;
  platform::FileKind kind = platform::FileKind::kUnknown;
  const Status read =
      platform::ReadSecretFile(path, kMaxFileBytes, content, messages::IniShown(path), &kind);
  if (read.code() == StatusCode::kNotFound) return read;
  if (!read) return messages::IniUnusable(path, read, kind);
  std::optional<SecretString> value = KeyTextFromIni(content);
  if (!value) return messages::NoKeyTextLine(path);
  key = std::move(*value);
  return {};
}

}  // namespace

Status ResolveKeyText(const Sources& sources, SecretString& key) {
  key.clear();
  if (sources.key_text) {
    key.assign(sources.key_text);
    return {};
  }
  if (sources.key_file) {
    // A variable set on purpose names a file that must be there: no other source stands in.
    if (*sources.key_file == '\0') return messages::KeyFileVariableEmpty();
    const Status read = ReadKeyFile(sources.key_file, key);
    if (!read) {
      key.clear();
      return messages::KeyFileVariableUnusable(read);
    }
    return {};
  }
  for (const auto* ini : {&sources.module_ini, &sources.system_ini}) {
    const Status read = FromIni(*ini, key);
    if (read.code() != StatusCode::kNotFound) return read;
  }
  return messages::NotConfigured(sources.module_ini, sources.system_ini);
}

Status ResolveKeyText(const char* env_value, const std::filesystem::path& ini_path,
                      SecretString& key) {
  Sources sources;
  sources.key_text = env_value;
  sources.module_ini = ini_path;
  return ResolveKeyText(sources, key);
}

const char* SystemIniPath() noexcept {
#if defined(ENKRIPSI_SYSTEM_INI)
  return ENKRIPSI_SYSTEM_INI;
#else
  return "";
#endif
}

namespace {

// Everything below is constant-initialised and never destroyed: the library runs no code of its
// own at load or unload, and what it publishes here lives until the process ends. Nothing takes
// a lock, so a fork that cuts a look-up off leaves the child nothing held: at worst an
// unpublished look-up's memory.

// The module's ini file does not move while the process runs: it is found once.
std::atomic<const std::filesystem::path*> g_module_ini{nullptr};

// A found key text, published once (the first to be found wins) and never changed.
struct Found {
  Status status;
  SecretString key;
};
std::atomic<const Found*> g_found{nullptr};

// The failures answered so far, each message once: a host may hold a message's address for the
// life of the process. Their number is that of the distinct reasons met, which the sources'
// few paths bound in practice.
struct KeptFailure {
  Status status;
  const KeptFailure* next = nullptr;
};
std::atomic<const KeptFailure*> g_failures{nullptr};

template <class T>
const T& Publish(std::atomic<const T*>& slot, std::unique_ptr<T> candidate) {
  const T* expected = nullptr;
  if (slot.compare_exchange_strong(expected, candidate.get(), std::memory_order_acq_rel,
                                   std::memory_order_acquire)) {
    return *candidate.release();
  }
  return *expected;  // another thread was first: its answer is the one answer
}

const std::filesystem::path& ModuleIni() {
  if (const auto* known = g_module_ini.load(std::memory_order_acquire)) return *known;
  const auto dir = platform::ModuleDirectory();
  return Publish(g_module_ini,
                 std::make_unique<std::filesystem::path>(dir.empty() ? dir : dir / kIniFileName));
}

const Status& Keep(Status failure) {
  const KeptFailure* head = g_failures.load(std::memory_order_acquire);
  for (const KeptFailure* f = head; f; f = f->next) {
    if (f->status.code() == failure.code() && f->status.message() == failure.message()) {
      return f->status;
    }
  }
  // Two threads may keep the same message at once; each gets its own, both stay valid.
  auto kept = std::make_unique<KeptFailure>();
  kept->status = std::move(failure);
  kept->next = head;
  while (!g_failures.compare_exchange_weak(kept->next, kept.get(), std::memory_order_release,
                                           std::memory_order_acquire)) {
  }
  return kept.release()->status;
}

}  // namespace

Sources ProcessSources() {
  Sources sources;
  sources.key_text = std::getenv(kVariable);
  sources.key_file = std::getenv(kFileVariable);
  sources.module_ini = ModuleIni();
  sources.system_ini = SystemIniPath();
  return sources;
}

const Status& ProcessKeyText(std::string_view& key) {
  key = {};
  if (const Found* found = g_found.load(std::memory_order_acquire)) {
    key = found->key;
    return found->status;
  }
  auto candidate = std::make_unique<Found>();
  Status status = ResolveKeyText(ProcessSources(), candidate->key);
  if (!status) return Keep(std::move(status));
  const Found& found = Publish(g_found, std::move(candidate));
  key = found.key;
  return found.status;
}

}  // namespace enk::keytext
