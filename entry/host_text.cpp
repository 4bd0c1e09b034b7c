// SPDX-License-Identifier: BSD-2-Clause
#include "entry/host_text.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/immortal.h"

#if !defined(_WIN32)
#include <pthread.h>

#include <new>
#include <string_view>

#include "crypto/text_cipher.h"
#include "keytext/key_text.h"
#endif

namespace enk::entry {
namespace {

// Host texts are only guaranteed to be byte-addressable here; the fields are read and written
// through memcpy, except the reference count, which the host's runtime changes atomically.
template <class T>
T Load(const char* at) noexcept {
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}
template <class T>
void Put(char* at, T v) noexcept {
  std::memcpy(at, &v, sizeof v);
}

template <class L>
std::atomic_ref<typename L::Count> RefCountOf(char* text) noexcept {
  return std::atomic_ref<typename L::Count>(
      *reinterpret_cast<typename L::Count*>(text + L::kRefCountAt));
}

template <class L>
char* BlockOf(char* text) noexcept {
  return text - L::kHeadBytes;
}

}  // namespace

template <class L>
typename L::Count TextLength(const char* text) noexcept {
  return text ? Load<typename L::Count>(text + L::kLengthAt) : 0;
}
template <class L>
typename L::Count TextRefCount(const char* text) noexcept {
  return text ? Load<typename L::Count>(text + L::kRefCountAt) : 0;
}

template <class L>
std::uint16_t TextElementSize(const char* text) noexcept {
  return text ? Load<std::uint16_t>(text + L::kElementSizeAt) : 1;
}

template std::int32_t TextLength<Layout32>(const char*) noexcept;
template std::int64_t TextLength<Layout64>(const char*) noexcept;
template std::int32_t TextRefCount<Layout32>(const char*) noexcept;
template std::int64_t TextRefCount<Layout64>(const char*) noexcept;
template std::uint16_t TextElementSize<Layout32>(const char*) noexcept;
template std::uint16_t TextElementSize<Layout64>(const char*) noexcept;

template <class L>
char* TextStore<L>::Allocate(Count length) noexcept {
  if (length < 1 || length > L::kMaxLength) return nullptr;
  const auto chars = static_cast<std::size_t>(length);
  if (chars > SIZE_MAX - L::kHeadBytes - 1) return nullptr;
  auto* block = static_cast<char*>(std::malloc(L::kHeadBytes + chars + 1));
  if (!block) return nullptr;
  char* text = block + L::kHeadBytes;
  Put(block, static_cast<typename L::SizeWord>(L::kRecordBytes + chars + 1));
  std::memset(block + sizeof(typename L::SizeWord), 0, L::kRecordBytes);
  Put(text + L::kCodePageAt, std::uint16_t{0});
  Put(text + L::kElementSizeAt, std::uint16_t{1});
  Put(text + L::kRefCountAt, Count{1});
  Put(text + L::kLengthAt, length);
  text[chars] = '\0';
  return text;
}

template <class L>
void TextStore<L>::Discard(char* text) noexcept {
  if (text) std::free(BlockOf<L>(text));
}

template <class L>
void TextStore<L>::Store(char** variable, char* text) {
  std::lock_guard lock(mutex_);
  // The only step that can fail, and it changes nothing if it does (the spare stays spare).
  const Count length = TextLength<L>(text);
  if (spare_) {
    spare_.key() = text;
    spare_.mapped() = length;
    // An address still recorded (a host freed our text itself) gives the record back.
    auto result = handed_out_.insert(std::move(spare_));
    if (!result.inserted) {
      result.position->second = length;
      spare_ = std::move(result.node);
    }
  } else {
    handed_out_.insert_or_assign(text, length);
  }
  char* previous = *variable;
  *variable = text;
  // The previous value is released only now: it may be the very text that was encrypted.
  if (previous && previous != text) ReleaseLocked(previous);
}

template <class L>
void TextStore<L>::Release(char* text) noexcept {
  if (!text) return;
  std::lock_guard lock(mutex_);
  ReleaseLocked(text);
}

template <class L>
void TextStore<L>::ReleaseLocked(char* text) noexcept {
  const auto found = handed_out_.find(text);
  if (found == handed_out_.end()) return;
  const Count length = found->second;
  const bool as_made = Load<std::uint16_t>(text + L::kElementSizeAt) == 1 &&
                       Load<std::uint16_t>(text + L::kCodePageAt) == 0 &&
                       TextLength<L>(text) == length &&
                       Load<typename L::SizeWord>(BlockOf<L>(text)) ==
                           L::kRecordBytes + static_cast<typename L::SizeWord>(length) + 1;
  if (!as_made) {  // a host's text where a library text was, released by the host itself
    Forget(found);
    return;
  }
  auto refs = RefCountOf<L>(text);
  Count seen = refs.load();
  // A count below 1 is not a live text of ours (a constant, or a host that cleared it).
  while (seen >= 1 && !refs.compare_exchange_weak(seen, seen - 1)) {
  }
  if (seen != 1) return;
  Forget(found);
  std::free(BlockOf<L>(text));
}

template <class L>
void TextStore<L>::Forget(typename Records::iterator record) noexcept {
  auto node = handed_out_.extract(record);
  if (!spare_) spare_ = std::move(node);
  // With nothing handed out, nothing of the store stays on the heap either.
  if (handed_out_.empty()) {
    Records().swap(handed_out_);
    spare_ = {};
  }
}

template <class L>
bool TextStore<L>::Owns(const char* text) const {
  std::lock_guard lock(mutex_);
  return handed_out_.count(text) != 0;
}

template <class L>
void TextStore<L>::LockForFork() noexcept {
  mutex_.lock();
}

template <class L>
void TextStore<L>::UnlockAfterFork() noexcept {
  mutex_.unlock();
}

template class TextStore<Layout32>;
template class TextStore<Layout64>;

#if defined(_WIN32)

TextStore<NativeLayout>& LibraryTexts() {
  static platform::Immortal<TextStore<NativeLayout>> store;
  return *store;
}

#else
namespace {

using NativeStore = TextStore<NativeLayout>;

// A child of fork() has only the thread that forked. Whatever another thread held at that
// moment stays held in the child for good: the store's lock, or a one-time initialisation
// marked as under way (of the store itself, the processor's features, a kernel's choice or
// table), on which the child's first call would wait without end. So the store is held across
// every fork, and before it everything that a call sets up once is finished. The key text's
// look-up takes no lock: one cut off by the fork leaves the child nothing held, and one that
// finds no key text before the fork is simply made again by the next call.
//
// Everything here is constant-initialised: no code of the library runs at load for it.

// The store lives in storage of its own, made by pthread_once instead of a function-local
// static: glibc's pthread_once starts over in a child whose fork cut it off from the thread that
// was running it, where a C++ static's guard would stay taken.
alignas(NativeStore) unsigned char g_store[sizeof(NativeStore)];
pthread_once_t g_store_once = PTHREAD_ONCE_INIT;

NativeStore& Store() noexcept { return *std::launder(reinterpret_cast<NativeStore*>(g_store)); }

std::atomic<bool> g_one_time_setup_done{false};

// One call's work, under a key text that matters to no one, runs what the first call sets up.
void CompleteOneTimeSetup() noexcept {
  if (g_one_time_setup_done.load(std::memory_order_acquire)) return;
  try {
    std::string_view key;
    (void)keytext::ProcessKeyText(key);
    TextCipher cipher{std::string_view()};
    char out[4];
    cipher.Encrypt(std::string_view("", 1), out);
  } catch (...) {
    return;  // short of memory: tried again at the next fork
  }
  g_one_time_setup_done.store(true, std::memory_order_release);
}

// The thread that holds the store across the fork under way. In a child that starts the
// store's making over, the handlers may be registered twice and then run twice in each fork:
// the second run finds the store already held by its own thread and leaves it so. Only a thread
// that holds the store writes these, and only a thread can have written its own id.
std::atomic<bool> g_held_for_fork{false};
std::atomic<pthread_t> g_fork_holder{};

bool HeldByThisThread() noexcept {
  return g_held_for_fork.load(std::memory_order_acquire) &&
         pthread_equal(g_fork_holder.load(std::memory_order_relaxed), pthread_self());
}

void BeforeFork() noexcept {
  if (HeldByThisThread()) return;
  CompleteOneTimeSetup();
  LibraryTexts().LockForFork();
  g_fork_holder.store(pthread_self(), std::memory_order_relaxed);
  g_held_for_fork.store(true, std::memory_order_release);
}

// In the parent and in the child: the thread that forked holds the store in both.
void AfterFork() noexcept {
  if (!HeldByThisThread()) return;
  g_held_for_fork.store(false, std::memory_order_relaxed);
  Store().UnlockAfterFork();
}

// The store first, then its handlers: a registered handler always finds a store. glibc drops a
// library's handlers when it is unloaded, so none is left to run in a fork after dlclose.
// Registration fails only when memory is short; forks are then as they were without it.
void MakeStore() noexcept {
  ::new (static_cast<void*>(g_store)) NativeStore();
  (void)pthread_atfork(BeforeFork, AfterFork, AfterFork);
}

}  // namespace

TextStore<NativeLayout>& LibraryTexts() {
  (void)pthread_once(&g_store_once, MakeStore);
  return Store();
}

#endif

}  // namespace enk::entry
