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
//   nothing configured (kNotFound): how to configure it, and which ini file was looked for
//   (ini_path empty: none known);
Status NotConfigured(const std::filesystem::path& ini_path);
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
