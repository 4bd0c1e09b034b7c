// SPDX-License-Identifier: BSD-2-Clause
// Process-lifetime objects that are never destroyed. The library runs none of its own code at
// unload, so its few function-local singletons (the boundary's settings and text store, the
// dialog's skins) live in storage that has no destructor; what they hold goes with the process
// (or with the library's memory when it is unloaded).
#pragma once

#include <new>
#include <utility>

namespace enk::platform {

template <class T>
class Immortal {
 public:
  template <class... Args>
  explicit Immortal(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& operator*() const noexcept {
    return *std::launder(reinterpret_cast<const T*>(storage_));
  }
  T* operator->() noexcept { return &**this; }
  const T* operator->() const noexcept { return &**this; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace enk::platform
