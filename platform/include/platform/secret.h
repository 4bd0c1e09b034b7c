// SPDX-License-Identifier: BSD-2-Clause
// Containers for key material that wipe themselves: every block they free is overwritten first,
// so neither a grown buffer's old storage nor the last one outlives its contents in the heap.
// Use them for anything that holds a key text or bytes derived from it (the configured key
// text, a key file's content, digests), and ScopedWipe for fixed buffers on the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_wipe.h"

namespace enk {

// std::allocator that overwrites each block before it is returned to the heap.
template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators are

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    SecureWipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A text of key material. Short values live inside the object (the small-string buffer), which
// the destructor below wipes too, so no length of key text escapes.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
  using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

 public:
  using Base::Base;
  SecretString() noexcept = default;
  explicit SecretString(std::string_view s) : Base(s.data(), s.size()) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&& other) noexcept : Base(std::move(other)) { other.WipeInline(); }
  SecretString& operator=(const SecretString&) = default;
  SecretString& operator=(SecretString&& other) noexcept {
    Base::operator=(std::move(other));
    other.WipeInline();
    return *this;
  }
  ~SecretString() { WipeInline(); }

  operator std::string_view() const noexcept { return {data(), size()}; }  // NOLINT: a view of it

 private:
  // Overwrites the characters held in place (the small-string buffer) and empties the text; a
  // heap block is wiped by the allocator when the base frees it.
  void WipeInline() noexcept {
    SecureWipe(data(), capacity());
    clear();
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Wipes a fixed buffer (stack staging of key-derived bytes) when the scope ends, however it ends.
class ScopedWipe {
 public:
  ScopedWipe(void* p, std::size_t n) noexcept : p_(p), n_(n) {}
  template <class T>
  explicit ScopedWipe(T& object) noexcept : ScopedWipe(&object, sizeof(T)) {}
  ~ScopedWipe() { SecureWipe(p_, n_); }
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;

 private:
  void* p_;
  std::size_t n_;
};

}  // namespace enk
