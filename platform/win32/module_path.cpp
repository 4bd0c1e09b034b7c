// SPDX-License-Identifier: BSD-2-Clause
// ModuleDirectory on Windows: the loader's full name of the module that holds this code's data.
#include "platform/module_path.h"

#include <windows.h>

#include <string>

namespace enk::platform {
namespace {

// Any object of this binary locates it; an object, unlike a function, converts to a pointer.
const char kModuleAnchor = 0;

}  // namespace

std::filesystem::path ModuleDirectory() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&kModuleAnchor), &module)) {
    return {};
  }
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(name.size() * 2);
  }
  return std::filesystem::path(name).parent_path();
}

}  // namespace enk::platform
