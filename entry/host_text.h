// SPDX-License-Identifier: BSD-2-Clause
// The host runtime's counted texts (Object Pascal long strings) as they cross the boundary, for
// the record layouts of 32- and 64-bit targets, and the bookkeeping of the texts the library
// hands out. Both layouts compile everywhere so that each can be tested on any build machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace enk::entry {

// Count is the runtime's SizeInt: int32_t on 32-bit targets, int64_t on 64-bit ones.
template <class CountT>
struct HostTextLayout {
  using Count = CountT;
  // The pointer-sized word before the record that holds the allocation's size (cmem's layout).
  using SizeWord = std::make_unsigned_t<Count>;

  // Code page and element size (16 bit each), padding to the count's alignment, then reference
  // count and length.
  static constexpr std::size_t kRecordBytes = 4 + (sizeof(Count) == 8 ? 4 : 0) + 2 * sizeof(Count);
  static constexpr std::ptrdiff_t kCodePageAt = -static_cast<std::ptrdiff_t>(kRecordBytes);
  static constexpr std::ptrdiff_t kElementSizeAt = kCodePageAt + 2;
  static constexpr std::ptrdiff_t kRefCountAt = -2 * static_cast<std::ptrdiff_t>(sizeof(Count));
  static constexpr std::ptrdiff_t kLengthAt = -static_cast<std::ptrdiff_t>(sizeof(Count));
  static constexpr std::size_t kHeadBytes = sizeof(SizeWord) + kRecordBytes;

  // The longest text whose whole allocation still has a size the SizeWord can hold.
  static constexpr Count kMaxLength =
      std::numeric_limits<Count>::max() - static_cast<Count>(kHeadBytes) - 1;
};

using Layout32 = HostTextLayout<std::int32_t>;
using Layout64 = HostTextLayout<std::int64_t>;
using NativeLayout = std::conditional_t<sizeof(void*) == 8, Layout64, Layout32>;

static_assert(Layout32::kRecordBytes == 12 && Layout32::kRefCountAt == -8);
static_assert(Layout64::kRecordBytes == 24 && Layout64::kRefCountAt == -16);

// Reads the length field; the empty text (null) has length 0. A host text never has a negative
// length; callers treat one as invalid.
template <class L>
typename L::Count TextLength(const char* text) noexcept;
template <class L>
typename L::Count TextRefCount(const char* text) noexcept;
// Bytes per character: 1 for the 8-bit texts the library takes (a UTF-16 record has 2); 1 for
// the empty text.
template <class L>
std::uint16_t TextElementSize(const char* text) noexcept;

template <class L>
std::string_view TextView(const char* text) noexcept {
  const auto n = TextLength<L>(text);
  return n > 0 ? std::string_view(text, static_cast<std::size_t>(n)) : std::string_view();
}

// Every text the library has handed to a host and not yet released itself, with the length it
// had. Only texts found here are ever released: a host's own text in an output variable belongs
// to an allocator the library cannot know, and a constant is never touched.
//
// A host that frees library texts itself (Free Pascal with cmem) leaves their addresses here,
// and its allocator may give such an address to a text of the host's own. So a recorded text is
// released only while it is still as the library made it: element size 1, code page 0, the
// length it was handed out with and the allocation size word the library wrote. Anything else
// at that address is the host's: left alone, and the stale record dropped. A host text that
// matches all of it cannot be told from the library's (the rule hosts are given: such a host
// clears a variable, to the empty text, before it holds a text of its own).
template <class L>
class TextStore {
 public:
  using Count = typename L::Count;

  // A fresh text of length characters (1..kMaxLength) with code page 0, element size 1,
  // reference count 1 and its terminator; the characters are for the caller to fill. Null when
  // the length is out of range or memory is short. Not yet handed out.
  char* Allocate(Count length) noexcept;
  // Frees a text from Allocate that was never stored.
  void Discard(char* text) noexcept;

  // Stores text into the host variable and releases the value it held before. Throws
  // std::bad_alloc, with nothing changed, when the text cannot be recorded.
  void Store(char** variable, char* text);

  // Drops one reference to a text found in a host variable, if it is one of ours.
  void Release(char* text) noexcept;

  bool Owns(const char* text) const;

  // Hold the store's lock across fork() in the thread that forks, so that no thread the child
  // does not have can leave it locked there. UnlockAfterFork follows in the parent and the child.
  void LockForFork() noexcept;
  void UnlockAfterFork() noexcept;

 private:
  using Records = std::unordered_map<const char*, Count>;

  void ReleaseLocked(char* text) noexcept;
  void Forget(typename Records::iterator record) noexcept;

  mutable std::mutex mutex_;
  Records handed_out_;
  // The record of the last text released, kept for the next Store: a host that passes its
  // variable back call after call makes the store allocate nothing.
  typename Records::node_type spare_;
};

// The store of the library's own texts: one per process, never destroyed, so that nothing runs
// at unload. On POSIX systems, making it also registers fork handlers that keep it, and the
// rest of a call, usable in a child that a thread forks while others call the library.
TextStore<NativeLayout>& LibraryTexts();

extern template class TextStore<Layout32>;
extern template class TextStore<Layout64>;

}  // namespace enk::entry
