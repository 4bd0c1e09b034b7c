// SPDX-License-Identifier: BSD-2-Clause
// Every message of the key-text setting, in one place: hosts, the tool's users, the tests and the
// documents read these texts, so they change only on purpose. None holds a key text.
#pragma once

#include <filesystem>
#include <string>

#include "platform/secret_file.h"
#include "platform/status.h"

namespace enk::keytext::messages {

// The ini file's path as messages show it; a name the narrow encoding cannot hold is shown by
// the ini file's name.
std::string IniShown(const std::filesystem::path& ini_path);

// A setting that is missing or unusable: "KeyText is not configured: " and why.
//   nothing configured (kNotFound): how to configure it, every source in order, with the ini
//   files that were looked for (module_ini empty: none known; system_ini empty: none);
Status NotConfigured(const std::filesystem::path& module_ini,
                     const std::filesystem::path& system_ini);
//   ENKRIPSI_KEY_FILE set but empty;
Status KeyFileVariableEmpty();
//   the file ENKRIPSI_KEY_FILE names could not be read: read is ReadKeyFile's answer about it;
Status KeyFileVariableUnusable(const Status& read);
//   the ini file could not be read: read is ReadSecretFile's answer about it, kind what it found;
Status IniUnusable(const std::filesystem::path& ini_path, const Status& read,
                   platform::FileKind kind);
//   the ini file holds no KeyText line.
Status NoKeyTextLine(const std::filesystem::path& ini_path);

// The file's name as ReadSecretFile's messages about the key file at path show it.
std::string KeyFileShown(const std::string& path);
// A key file that could not be read: "cannot read the key file PATH: REASON".
Status KeyFileUnusable(const std::string& path, const Status& read, platform::FileKind kind);

}  // namespace enk::keytext::messages
