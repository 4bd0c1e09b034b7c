// SPDX-License-Identifier: BSD-2-Clause
#include "tests/reliability/tracking_allocator.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

// The real functions behind -Wl,--wrap=malloc,--wrap=free,...
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t n, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void __real_free(void* p);
}

namespace enk::test::allocator {
namespace {

// Fixed arrays: the allocator cannot allocate for its own bookkeeping.
constexpr std::size_t kMaxTracked = 1 << 14;

struct State {
  bool armed = false;
  long fail_at = -1;
  long attempts = 0;
};
thread_local State t_state;

// Only one thread arms at a time; these belong to it.
const void* g_live[kMaxTracked];
std::size_t g_live_count = 0;
FreedBlock g_quarantine[kMaxTracked];
std::size_t g_quarantine_count = 0;

// True when this allocation is to fail.
bool CountAttempt() noexcept {
  if (!t_state.armed) return false;
  return t_state.attempts++ == t_state.fail_at;
}

void TrackAllocated(const void* p) noexcept {
  if (!t_state.armed || !p) return;
  if (g_live_count < kMaxTracked) g_live[g_live_count++] = p;
}

// Forgets a block freed in the window; true when it was made in the window.
void TrackFreed(const void* p) noexcept {
  for (std::size_t i = g_live_count; i-- > 0;) {
    if (g_live[i] == p) {
      g_live[i] = g_live[--g_live_count];
      return;
    }
  }
}

// Keeps a block freed in the window; false when it is to be released at once.
bool Quarantine(void* p) noexcept {
  if (!t_state.armed || !p) return false;
  TrackFreed(p);
  if (g_quarantine_count == kMaxTracked) return false;
  g_quarantine[g_quarantine_count++] = {static_cast<const unsigned char*>(p),
                                        malloc_usable_size(p)};
  return true;
}

}  // namespace

void Arm(long fail_at) noexcept {
  t_state = {true, fail_at, 0};
  g_live_count = 0;
}
void Disarm() noexcept { t_state.armed = false; }
long Attempts() noexcept { return t_state.attempts; }
long Live() noexcept { return static_cast<long>(g_live_count); }
std::span<const FreedBlock> Quarantined() noexcept { return {g_quarantine, g_quarantine_count}; }

void ReleaseQuarantine() noexcept {
  for (std::size_t i = 0; i < g_quarantine_count; ++i) {
    __real_free(const_cast<unsigned char*>(g_quarantine[i].data));
  }
  g_quarantine_count = 0;
}

}  // namespace enk::test::allocator

namespace alloc = enk::test::allocator;

extern "C" {

void* __wrap_malloc(std::size_t size) {
  if (alloc::CountAttempt()) return nullptr;
  void* p = __real_malloc(size);
  alloc::TrackAllocated(p);
  return p;
}

void* __wrap_calloc(std::size_t n, std::size_t size) {
  if (alloc::CountAttempt()) return nullptr;
  void* p = __real_calloc(n, size);
  alloc::TrackAllocated(p);
  return p;
}

void* __wrap_realloc(void* old, std::size_t size) {
  if (alloc::CountAttempt()) return nullptr;
  // A moved block is freed by realloc itself; a new one is made and the old one kept instead,
  // so that its contents stay for inspection too.
  void* p = __real_malloc(size == 0 ? 1 : size);
  if (!p) return nullptr;
  if (old) {
    const std::size_t n = malloc_usable_size(old);
    __builtin_memcpy(p, old, n < size ? n : size);
    if (!alloc::Quarantine(old)) __real_free(old);
  }
  alloc::TrackAllocated(p);
  return p;
}

void __wrap_free(void* p) {
  if (!alloc::Quarantine(p)) __real_free(p);
}

}  // extern "C"

// Every form of operator new and delete reaches the wrapped functions above.
namespace {

void* NewBlock(std::size_t size, std::size_t align) {
  void* p = nullptr;
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size == 0 ? 1 : size);
  } else if (!alloc::CountAttempt()) {
    const std::size_t rounded = (size + align - 1) / align * align;
    p = std::aligned_alloc(align, rounded == 0 ? align : rounded);
    alloc::TrackAllocated(p);
  }
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = NewBlock(size, 0)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = NewBlock(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewBlock(size, 0); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return NewBlock(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return NewBlock(size, static_cast<std::size_t>(align));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
