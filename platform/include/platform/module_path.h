// SPDX-License-Identifier: BSD-2-Clause
// Where the binary that this code is linked into lives. The platform library is static, so that
// binary is the shared library, the program or the extension module that links it, each finding
// its own file.
#pragma once

#include <filesystem>
#include <string_view>

namespace enk::platform {

// The folder of that binary's file, by the real path of the file (symbolic links resolved),
// whatever bytes it holds; empty if unknown. A host that loaded the library by a relative path
// and changed its working directory since still gets the library's own folder.
std::filesystem::path ModuleDirectory();

#if !defined(_WIN32)
// The file that a line of /proc/self/maps names, empty for a mapping of no file: with "\012"
// read as the line feed it stands for, unless the inode the line gives is that of the file
// named by the characters as they stand, and without the " (deleted)" of a removed file.
std::filesystem::path MapsLinePath(std::string_view line);
#endif

}  // namespace enk::platform
