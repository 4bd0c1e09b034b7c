// SPDX-License-Identifier: BSD-2-Clause
// A test executable's own allocator: every operator new and (through the linker's --wrap) every
// malloc, calloc, realloc and free of the statically linked code goes through it. On the thread
// that arms it, it counts allocations, makes a chosen one fail, keeps track of which blocks are
// still live, and keeps the blocks freed meanwhile unreleased so that their last contents can be
// inspected.
#pragma once

#include <cstddef>
#include <span>

namespace enk::test::allocator {

struct FreedBlock {
  const unsigned char* data;
  std::size_t size;
};

// Starts a window on this thread: counting from 0, allocation number fail_at fails (never if
// negative), and blocks freed in the window are quarantined.
void Arm(long fail_at = -1) noexcept;
// Ends the window; quarantined blocks stay until ReleaseQuarantine.
void Disarm() noexcept;

// Allocations attempted in the last window (the failed one included).
long Attempts() noexcept;
// Blocks allocated in the last window and not freed in it.
long Live() noexcept;
// Blocks freed in the last window, as they were left.
std::span<const FreedBlock> Quarantined() noexcept;
void ReleaseQuarantine() noexcept;

// RAII form of Arm/Disarm.
class Window {
 public:
  explicit Window(long fail_at = -1) noexcept { Arm(fail_at); }
  ~Window() { Disarm(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

}  // namespace enk::test::allocator
