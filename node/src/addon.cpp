// SPDX-License-Identifier: BSD-2-Clause
// enkripsi.node: the Node-API face of <enkripsi/text.h>. The one-text calls run on the calling
// thread. A batch call checks its arguments and copies every byte it needs (key texts, values,
// texts) on the calling thread, into memory of its own, then keys the cipher and does the work
// on the libuv thread pool (napi_async_work) and settles its promise on the calling thread again:
// no JavaScript buffer is touched while the event loop runs on, so nothing the program does
// meanwhile (changing, transferring or freeing a buffer) can reach the work. Key texts and the
// plain values of the copies live in memory that is overwritten before it is released.
//
// Only what <enkripsi/text.h> declares is used, and no state is kept between calls, so the
// addon is loaded into any number of worker threads alike.
#define NAPI_VERSION 8
#include <node_api.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "enkripsi/text.h"

namespace enk::node {
namespace {

// ---- Memory that wipes itself -------------------------------------------------------------

// Called through a volatile pointer, so the compiler cannot prove the bytes dead and drop it.
void* (*const volatile g_memset)(void*, int, std::size_t) = std::memset;

void Wipe(void* p, std::size_t n) noexcept {
  if (n != 0) g_memset(p, 0, n);
}

// An allocator that overwrites every block before it gives it back: a vector that grows leaves
// no copy of its old bytes behind in the heap.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: converting, as allocators do
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    Wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipingBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

// ---- Failures -----------------------------------------------------------------------------

// Thrown once a JavaScript exception is pending: unwinds to the function Node called, which
// returns to JavaScript, where the exception is raised.
struct Pending {};

// The message of the last failed Node-API call, raised as an Error unless one is pending.
[[noreturn]] void ThrowLastError(napi_env env) {
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) {
    const napi_extended_error_info* info = nullptr;
    napi_get_last_error_info(env, &info);
    const char* message = info && info->error_message ? info->error_message : "Node-API failed";
    napi_throw_error(env, "ENKRIPSI_FAILED", message);
  }
  throw Pending{};
}

void Check(napi_env env, napi_status status) {
  if (status != napi_ok) ThrowLastError(env);
}

// An error object of kind (napi_create_error or napi_create_type_error) with a code property,
// and an index property unless index is none.
napi_value MakeError(napi_env env,
                     napi_status (*kind)(napi_env, napi_value, napi_value, napi_value*),
                     const char* code, const std::string& message,
                     std::optional<std::size_t> index = std::nullopt) {
  napi_value code_value, message_value, error;
  Check(env, napi_create_string_utf8(env, code, NAPI_AUTO_LENGTH, &code_value));
  Check(env, napi_create_string_utf8(env, message.data(), message.size(), &message_value));
  Check(env, kind(env, code_value, message_value, &error));
  if (index) {
    napi_value at;
    Check(env, napi_create_double(env, static_cast<double>(*index), &at));
    Check(env, napi_set_named_property(env, error, "index", at));
  }
  return error;
}

[[noreturn]] void Throw(napi_env env, napi_value error) {
  napi_throw(env, error);
  throw Pending{};
}

[[noreturn]] void ThrowTypeError(napi_env env, const std::string& message) {
  Throw(env, MakeError(env, napi_create_type_error, "ERR_INVALID_ARG_TYPE", message));
}

// The code property of an error of the library, one per status.
const char* StatusCode(int status) {
  switch (status) {
    case ENKRIPSI_TEXT_INVALID_ARGUMENT:
      return "ENKRIPSI_INVALID_ARGUMENT";
    case ENKRIPSI_TEXT_NOT_BASE64:
      return "ENKRIPSI_NOT_BASE64";
    case ENKRIPSI_TEXT_KEY_MISMATCH:
      return "ENKRIPSI_KEY_MISMATCH";
    case ENKRIPSI_TEXT_BUFFER_TOO_SMALL:
      return "ENKRIPSI_BUFFER_TOO_SMALL";
    case ENKRIPSI_TEXT_NO_KEY_TEXT:
      return "ENKRIPSI_NO_KEY_TEXT";
    case ENKRIPSI_TEXT_KEY_UNUSABLE:
      return "ENKRIPSI_KEY_UNUSABLE";
    case ENKRIPSI_TEXT_NO_MEMORY:
      return "ENKRIPSI_NO_MEMORY";
    default:
      return "ENKRIPSI_FAILED";
  }
}

// What a failed call of the library says, as the error JavaScript sees: what names the item
// ("text", "items"), and a batch's error record names its index. Neither message of the
// library nor ours holds a key text, a value or a text.
napi_value LibraryError(napi_env env, const enkripsi_text_error& error, const char* what) {
  const bool batch = std::strcmp(what, "items") == 0;
  const std::optional<std::size_t> index =
      error.index == ENKRIPSI_TEXT_NO_INDEX ? std::nullopt : std::optional(error.index);
  std::string message;
  switch (error.status) {
    case ENKRIPSI_TEXT_NOT_BASE64:
      message = batch && index ? "items[" + std::to_string(*index) + "]" : std::string(what);
      message += ": not a Base64 text";
      break;
    case ENKRIPSI_TEXT_KEY_MISMATCH:
      message = "the old key text does not match the stored texts";
      if (index) {
        message += ": the value of verify[" + std::to_string(*index) +
                   "] does not encrypt to its stored text under it";
      }
      break;
    default:
      message = error.message[0] ? error.message : enkripsi_text_status_message(error.status);
  }
  return MakeError(env, napi_create_error, StatusCode(error.status), message, index);
}

// ---- Arguments ----------------------------------------------------------------------------

napi_valuetype TypeOf(napi_env env, napi_value value) {
  napi_valuetype type;
  Check(env, napi_typeof(env, value, &type));
  return type;
}

const char* Describe(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "undefined";
    case napi_null:
      return "null";
    case napi_boolean:
      return "a boolean";
    case napi_number:
      return "a number";
    case napi_string:
      return "a string";
    case napi_symbol:
      return "a symbol";
    case napi_function:
      return "a function";
    case napi_bigint:
      return "a bigint";
    default:
      return "an object";
  }
}

// How an argument is named in a message: "data", "items[3]", "verify[0][1]". Made into a string
// only for a message, never for an argument that passes.
struct Name {
  Name(const char* what) : what_(what) {}  // NOLINT: a plain name converts
  Name(const char* what, std::size_t index, std::size_t part = kNone)
      : what_(what), index_(index), part_(part) {}

  std::string str() const {
    std::string name = what_;
    for (const std::size_t i : {index_.value_or(kNone), part_}) {
      if (i == kNone) continue;
      name += '[';
      name += std::to_string(i);
      name += ']';
    }
    return name;
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const char* what_;
  std::optional<std::size_t> index_;
  std::size_t part_ = kNone;
};

// The bytes of a Uint8Array (a Buffer is one), or nothing for any other value.
std::optional<std::string_view> Uint8ArrayBytes(napi_env env, napi_value value) {
  bool is_typed = false;
  Check(env, napi_is_typedarray(env, value, &is_typed));
  if (!is_typed) return std::nullopt;
  napi_typedarray_type type;
  std::size_t length = 0;
  void* data = nullptr;
  Check(env, napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr));
  if (type != napi_uint8_array) return std::nullopt;
  return std::string_view(static_cast<const char*>(data), length);
}

// Data (a value to encrypt, a key text): the bytes of a Buffer or Uint8Array, for as long as no
// JavaScript runs. A string is refused with what to do instead: the cipher works on bytes, and
// which code page a text was written in is for the caller to say.
std::string_view BytesArg(napi_env env, napi_value value, const Name& what,
                          const char* or_else = "") {
  if (auto bytes = Uint8ArrayBytes(env, value)) return *bytes;
  const std::string name = what.str();
  const napi_valuetype type = TypeOf(env, value);
  if (type == napi_string) {
    ThrowTypeError(env, name + " must be a Buffer or Uint8Array" + or_else +
                            ", not a string: encode it first, e.g. Buffer.from(" + name +
                            ", 'utf8'), or Buffer.from(" + name +
                            ", 'latin1') for a Windows host's code page 1252 text");
  }
  ThrowTypeError(env,
                 name + " must be a Buffer or Uint8Array" + or_else + ", not " + Describe(type));
}

// A key text argument: its bytes copied into wiping memory, or nothing for null, which stands
// for the library's setting.
std::optional<WipingBytes> KeyTextArg(napi_env env, napi_value value, const char* name) {
  if (TypeOf(env, value) == napi_null) return std::nullopt;
  const std::string_view bytes = BytesArg(env, value, name, ", or null for the library's setting");
  return WipingBytes(bytes.begin(), bytes.end());
}

// A Base64 text given as a string or as the bytes of a Buffer or Uint8Array, appended to out.
// A string is taken as UTF-8, so any character beyond ASCII gives bytes that no Base64 text
// holds, and the text is refused as not Base64, never read as some other ASCII text.
void AppendTextArg(napi_env env, napi_value value, const Name& name, std::string& out) {
  if (auto bytes = Uint8ArrayBytes(env, value)) {
    out.append(*bytes);
    return;
  }
  const napi_valuetype type = TypeOf(env, value);
  if (type != napi_string) {
    ThrowTypeError(
        env, name.str() + " must be a string, a Buffer or a Uint8Array, not " + Describe(type));
  }
  std::size_t length = 0;
  Check(env, napi_get_value_string_utf8(env, value, nullptr, 0, &length));
  const std::size_t at = out.size();
  out.resize(at + length + 1);  // room for the NUL that Node-API writes
  std::size_t copied = 0;
  Check(env, napi_get_value_string_utf8(env, value, out.data() + at, length + 1, &copied));
  out.resize(at + copied);
}

// The length of an array argument, or a TypeError naming it.
std::uint32_t ArrayLength(napi_env env, napi_value value, const std::string& name) {
  bool is_array = false;
  Check(env, napi_is_array(env, value, &is_array));
  if (!is_array)
    ThrowTypeError(env, name + " must be an array, not " + Describe(TypeOf(env, value)));
  std::uint32_t length = 0;
  Check(env, napi_get_array_length(env, value, &length));
  return length;
}

napi_value Element(napi_env env, napi_value array, std::uint32_t index) {
  napi_value element;
  Check(env, napi_get_element(env, array, index, &element));
  return element;
}

// A handle scope for as long as this lives: a loop over a large array lets the handles of each
// stretch of items go, so that the collector never scans a million of them.
class HandleScope {
 public:
  explicit HandleScope(napi_env env) : env_(env) {
    Check(env, napi_open_handle_scope(env, &scope_));
  }
  ~HandleScope() { napi_close_handle_scope(env_, scope_); }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

 private:
  napi_env env_;
  napi_handle_scope scope_ = nullptr;
};

// Calls each(i) for i in 0..n, a handle scope around every stretch of items.
template <class Each>
void ForEachIndex(napi_env env, std::size_t n, Each each) {
  constexpr std::size_t kStretch = 4096;
  for (std::size_t start = 0; start < n; start += kStretch) {
    const HandleScope scope(env);
    const std::size_t end = std::min(n, start + kStretch);
    for (std::size_t i = start; i < end; ++i) each(i);
  }
}

// Many byte strings one after the other in one buffer, and where each ends. The spans into it
// are made once it stops growing.
template <class Buffer>
struct Packed {
  Buffer bytes;
  std::vector<std::size_t> ends;

  std::vector<enkripsi_text_span> Spans() const {
    std::vector<enkripsi_text_span> spans;
    spans.reserve(ends.size());
    std::size_t at = 0;
    for (const std::size_t end : ends) {
      spans.push_back({bytes.data() + at, end - at});
      at = end;
    }
    return spans;
  }
};

// ---- Keyed ciphers ------------------------------------------------------------------------

struct CipherFree {
  void operator()(enkripsi_text_cipher* c) const noexcept { enkripsi_text_cipher_free(c); }
};
using Cipher = std::unique_ptr<enkripsi_text_cipher, CipherFree>;

// A handle keyed from key (the library's setting when there is none); null on failure, with
// the reason in error.
Cipher MakeCipher(const std::optional<std::string_view>& key, enkripsi_text_error& error) {
  enkripsi_text_cipher* c = nullptr;
  if (key) {
    enkripsi_text_cipher_new(key->data(), key->size(), &c, &error);
  } else {
    enkripsi_text_cipher_from_settings(&c, &error);
  }
  return Cipher(c);
}

std::optional<std::string_view> View(const std::optional<WipingBytes>& key) {
  if (!key) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(key->data()), key->size());
}

// The key text argument of a one-text call, keyed at once: the bytes are read while no
// JavaScript can run, and the handle holds its own wiped copy.
Cipher KeyedArg(napi_env env, napi_value value) {
  std::optional<std::string_view> key;
  if (TypeOf(env, value) != napi_null) {
    key = BytesArg(env, value, "keyText", ", or null for the library's setting");
  }
  enkripsi_text_error error{};
  Cipher cipher = MakeCipher(key, error);
  if (!cipher) Throw(env, LibraryError(env, error, "keyText"));
  return cipher;
}

// ---- Calls --------------------------------------------------------------------------------

// The arguments of a call, exactly n of them (missing ones are undefined).
template <std::size_t n>
std::array<napi_value, n> Args(napi_env env, napi_callback_info info) {
  std::array<napi_value, n> args;
  std::size_t count = n;
  Check(env, napi_get_cb_info(env, info, &count, args.data(), nullptr, nullptr));
  return args;
}

// Runs body for a function that Node calls: a pending exception, or memory running out,
// becomes the exception JavaScript sees.
template <class Body>
napi_value Entry(napi_env env, Body&& body) noexcept {
  try {
    return body();
  } catch (const Pending&) {
  } catch (const std::bad_alloc&) {
    napi_throw_error(env, "ENKRIPSI_NO_MEMORY", "out of memory");
  } catch (...) {
    napi_throw_error(env, "ENKRIPSI_FAILED", "enkripsi: unexpected failure");
  }
  return nullptr;
}

napi_value Encrypt(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [data, key_text] = Args<2>(env, info);
    const std::string_view bytes = BytesArg(env, data, "data");
    const Cipher cipher = KeyedArg(env, key_text);
    std::string text(enkripsi_text_encrypted_size(bytes.size()), '\0');
    std::size_t size = 0;
    enkripsi_text_error error;
    if (enkripsi_text_encrypt(cipher.get(), bytes.data(), bytes.size(), text.data(), text.size(),
                              &size, &error) != ENKRIPSI_TEXT_OK) {
      Throw(env, LibraryError(env, error, "data"));
    }
    napi_value result;
    Check(env, napi_create_string_latin1(env, text.data(), size, &result));
    return result;
  });
}

napi_value Decrypt(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [text_arg, key_text] = Args<2>(env, info);
    // A copy: the bytes of a Buffer are then read once, where they were checked.
    std::string text;
    AppendTextArg(env, text_arg, "text", text);
    const Cipher cipher = KeyedArg(env, key_text);
    const std::size_t capacity = enkripsi_text_decrypted_size(text.data(), text.size());
    void* place = nullptr;
    napi_value result;
    Check(env, napi_create_buffer(env, capacity, &place, &result));
    std::size_t size = 0;
    enkripsi_text_error error;
    if (enkripsi_text_decrypt(cipher.get(), text.data(), text.size(), place, capacity, &size,
                              &error) != ENKRIPSI_TEXT_OK) {
      Throw(env, LibraryError(env, error, "text"));
    }
    return result;
  });
}

napi_value KeyMatches(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [stored_arg, value_arg, key_text] = Args<3>(env, info);
    std::string stored;
    AppendTextArg(env, stored_arg, "stored", stored);
    const std::string_view value = BytesArg(env, value_arg, "value");
    const Cipher cipher = KeyedArg(env, key_text);
    int matches = 0;
    enkripsi_text_error error;
    if (enkripsi_text_key_matches(cipher.get(), stored.data(), stored.size(), value.data(),
                                  value.size(), &matches, &error) != ENKRIPSI_TEXT_OK) {
      Throw(env, LibraryError(env, error, "stored"));
    }
    napi_value result;
    Check(env, napi_get_boolean(env, matches != 0, &result));
    return result;
  });
}

// ---- Batches on the thread pool -----------------------------------------------------------
//
// A batch is cut into chunks of items, and three things overlap: the calling thread copies the
// items chunk by chunk while the pool already works on the chunks copied; the pool thread works
// through the chunks in order, one call of the library each, with one keyed handle, its results
// end to end in one buffer; and the calling thread turns each finished chunk into its part of
// the result array, or hands its results to the package's JavaScript to cut apart (a
// threadsafe function hands the chunk over), while the pool works on the next. The promise
// settles once every chunk is in, or at the first failure; a failure leaves nothing behind but
// the rejection.

// The library's results of a re-key, one allocation each, wiped and released with it.
class Results {
 public:
  Results() = default;
  Results(Results&& other) noexcept : outs_(std::move(other.outs_)) { other.outs_.clear(); }
  Results& operator=(Results&&) = delete;
  ~Results() { Release(); }

  void Resize(std::size_t n) { outs_.assign(n, enkripsi_text_buffer{nullptr, 0}); }
  void Release() noexcept {
    enkripsi_text_buffers_free(outs_.data(), outs_.size());
    outs_.clear();
    outs_.shrink_to_fit();
  }
  enkripsi_text_buffer* data() noexcept { return outs_.data(); }
  const std::vector<enkripsi_text_buffer>& outs() const noexcept { return outs_; }

 private:
  std::vector<enkripsi_text_buffer> outs_;
};

// A stretch of a batch's items: their bytes (values in wiping memory, texts as they are), the
// index of the first, and once the pool is through with it, the library's results end to end
// (wiped too, since decrypted ones are plaintext).
struct Chunk {
  std::size_t first = 0;
  Packed<WipingBytes> values;
  Packed<std::string> texts;
  Packed<WipingBytes> out;

  std::string_view Result(std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : out.ends[i - 1];
    return {reinterpret_cast<const char*>(out.bytes.data()) + from, out.ends[i] - from};
  }
};

class Batch {
 public:
  // Items per chunk: large enough that a chunk's call of the library outweighs handing it over,
  // small enough that turning its results into strings holds up the event loop only briefly.
  static constexpr std::size_t kChunkItems = 16384;

  Batch() = default;
  virtual ~Batch() = default;
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Starts the batch over the array items; returns its promise. The key texts and any other
  // arguments are read (by the constructor of the kind) before, the items here, chunk by chunk,
  // with the work already under way. A TypeError for an item abandons the work.
  static napi_value Start(napi_env env, std::unique_ptr<Batch> owned, napi_value items,
                          const char* name) {
    return Start(env, std::move(owned), Source{items, ArrayLength(env, items, "items")}, name);
  }

  // The same over the array items, whose values the package's JavaScript packs a chunk at a
  // time: packer(first, count) gives [bytes, ends], the values of items first .. first + count - 1
  // one after the other in bytes (a Uint8Array), value i ending at ends[i - first] (a
  // Float64Array), or null for a chunk it cannot pack (an item that is no Uint8Array), which is
  // then read item by item. The bytes are copied at once, a chunk's call of the library already
  // under way while the next is packed, and they all are when this returns. The results go to
  // the function receiver instead of an array, a block at a time (see Hand), and the promise
  // resolves with undefined once the last is handed over.
  static napi_value StartPacking(napi_env env, std::unique_ptr<Batch> owned, napi_value items,
                                 napi_value packer, napi_value receiver, const char* name) {
    if (TypeOf(env, packer) != napi_function || TypeOf(env, receiver) != napi_function) {
      ThrowTypeError(env, "a packer and a receiver expected");
    }
    return Start(env, std::move(owned),
                 Source{items, ArrayLength(env, items, "items"), packer, receiver}, name);
  }

 private:
  // Where a batch's items come from: an array of them, their values packed by packer where
  // there is one; where its results go: receiver, or else an array.
  struct Source {
    napi_value items = nullptr;
    std::size_t count = 0;
    napi_value packer = nullptr;
    napi_value receiver = nullptr;
  };

  // The values of items first .. end - 1 into chunk through the packer; false when it gave
  // null. What it gives is checked: it is JavaScript, even if the package's own.
  static bool Pack(napi_env env, napi_value packer, std::size_t first, std::size_t end,
                   Chunk& chunk) {
    std::array<napi_value, 2> args;
    Check(env, napi_create_double(env, static_cast<double>(first), &args[0]));
    Check(env, napi_create_double(env, static_cast<double>(end - first), &args[1]));
    napi_value undefined, packed;
    Check(env, napi_get_undefined(env, &undefined));
    Check(env, napi_call_function(env, undefined, packer, args.size(), args.data(), &packed));
    if (TypeOf(env, packed) == napi_null) return false;
    bool is_array = false;
    Check(env, napi_is_array(env, packed, &is_array));
    const std::optional<std::string_view> bytes =
        is_array ? Uint8ArrayBytes(env, Element(env, packed, 0)) : std::nullopt;
    napi_value ends_value = is_array ? Element(env, packed, 1) : nullptr;
    bool is_typed = false;
    if (ends_value) Check(env, napi_is_typedarray(env, ends_value, &is_typed));
    napi_typedarray_type type = napi_uint8_array;
    std::size_t count = 0;
    void* data = nullptr;
    if (is_typed) {
      Check(env, napi_get_typedarray_info(env, ends_value, &type, &count, &data, nullptr, nullptr));
    }
    if (!bytes || type != napi_float64_array || count != end - first) {
      ThrowTypeError(env, "packed values expected");
    }
    const double* ends = static_cast<const double*>(data);
    chunk.values.ends.resize(count);
    for (std::size_t i = 0, at = 0; i < count; ++i) {
      if (!(ends[i] >= static_cast<double>(at) && ends[i] <= static_cast<double>(bytes->size()))) {
        ThrowTypeError(env, "packed values expected");
      }
      at = chunk.values.ends[i] = static_cast<std::size_t>(ends[i]);
    }
    const std::string_view used = bytes->substr(0, count == 0 ? 0 : chunk.values.ends.back());
    chunk.values.bytes.assign(used.begin(), used.end());
    return true;
  }

  static napi_value Start(napi_env env, std::unique_ptr<Batch> owned, const Source& source,
                          const char* name) {
    const napi_value items = source.items;
    const std::size_t n = source.count;
    Batch* batch = owned.get();
    batch->chunks_.resize((n + kChunkItems - 1) / kChunkItems);
    for (std::size_t k = 0; k < batch->chunks_.size(); ++k) {
      batch->chunks_[k].first = k * kChunkItems;
    }
    napi_value promise, resource_name, target = source.receiver;
    Check(env, napi_create_promise(env, &batch->deferred_, &promise));
    Check(env, napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &resource_name));
    if (target == nullptr) Check(env, napi_create_array_with_length(env, n, &target));
    Check(env, napi_create_reference(env, target, 1, &batch->target_));
    batch->to_receiver_ = source.receiver != nullptr;
    Check(env, napi_create_async_work(env, nullptr, resource_name, &Batch::Execute,
                                      &Batch::Complete, batch, &batch->work_));
    if (napi_create_threadsafe_function(env, nullptr, nullptr, resource_name, 0, 1, batch,
                                        &Batch::Finalize, batch, &Batch::Deliver,
                                        &batch->deliver_) != napi_ok) {
      napi_delete_async_work(env, batch->work_);
      napi_delete_reference(env, batch->target_);
      ThrowLastError(env);
    }
    if (napi_queue_async_work(env, batch->work_) != napi_ok) {
      napi_delete_async_work(env, batch->work_);
      napi_delete_reference(env, batch->target_);
      batch->work_ = nullptr;
      // The threadsafe function's finalizer now releases the batch.
      napi_release_threadsafe_function(batch->deliver_, napi_tsfn_abort);
      owned.release();
      --batch->owners_;
      ThrowLastError(env);
    }
    // From here the work and the threadsafe function own the batch; until every chunk is
    // copied, the pool thread may wait for them.
    owned.release();
    struct Abandon {
      Batch* batch;
      ~Abandon() {
        if (batch) batch->Publish(std::numeric_limits<std::size_t>::max(), true);
      }
    } abandon{batch};
    for (std::size_t k = 0; k < batch->chunks_.size(); ++k) {
      Chunk& chunk = batch->chunks_[k];
      const std::size_t end = std::min(n, chunk.first + kChunkItems);
      const HandleScope scope(env);
      if (!source.packer || !Pack(env, source.packer, chunk.first, end, chunk)) {
        for (std::size_t i = chunk.first; i < end; ++i) {
          batch->Gather(env, Element(env, items, static_cast<std::uint32_t>(i)), i, chunk);
        }
      }
      batch->Publish(k + 1, false);
    }
    abandon.batch = nullptr;
    return promise;
  }

 protected:
  // On the calling thread: copies item i into chunk, or throws a TypeError naming it.
  virtual void Gather(napi_env env, napi_value item, std::size_t i, Chunk& chunk) = 0;
  // On the pool: keys the handles the chunks need; false with the reason in error.
  virtual bool Key(enkripsi_text_error& error) = 0;
  // On the pool: one chunk's call of the library, its results in chunk.out.
  virtual int Run(Chunk& chunk, enkripsi_text_error& error) = 0;
  // On the calling thread: result i of the array from one result of the library, a Base64
  // text as a string (ASCII: one byte a character) unless the kind says otherwise.
  virtual napi_value Convert(napi_env env, std::string_view result) {
    napi_value text;
    Check(env, napi_create_string_latin1(env, result.data(), result.size(), &text));
    return text;
  }

  // Appends item i's bytes to one of the chunk's packs.
  template <class Buffer>
  static void AppendValue(napi_env env, napi_value item, std::size_t i, Packed<Buffer>& pack) {
    const std::string_view bytes = BytesArg(env, item, Name("items", i));
    pack.bytes.insert(pack.bytes.end(), bytes.begin(), bytes.end());
    pack.ends.push_back(pack.bytes.size());
  }
  static void AppendText(napi_env env, napi_value item, std::size_t i, Packed<std::string>& pack) {
    AppendTextArg(env, item, Name("items", i), pack.bytes);
    pack.ends.push_back(pack.bytes.size());
  }

 private:
  // Chunks copied so far, or the copying abandoned: wakes the pool thread.
  void Publish(std::size_t copied, bool abandoned) {
    {
      const std::lock_guard lock(mutex_);
      if (abandoned) {
        abandoned_ = true;
      } else {
        copied_ = copied;
      }
    }
    copied_changed_.notify_one();
  }

  static void Execute(napi_env, void* data) {
    Batch* batch = static_cast<Batch*>(data);
    try {
      batch->Work();
    } catch (const std::bad_alloc&) {
      batch->status_ = ENKRIPSI_TEXT_NO_MEMORY;
      batch->error_ = {ENKRIPSI_TEXT_NO_MEMORY, ENKRIPSI_TEXT_NO_INDEX, "out of memory"};
    }
  }

  void Work() {
    if (!Key(error_)) {
      status_ = error_.status;
      return;
    }
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
      {
        std::unique_lock lock(mutex_);
        copied_changed_.wait(lock, [&] { return copied_ > k || abandoned_; });
        if (abandoned_) return;
      }
      Chunk& chunk = chunks_[k];
      status_ = Run(chunk, error_);
      // The copies are of no more use, and the values among them are wiped now.
      chunk.values = {};
      chunk.texts = {};
      if (status_ != ENKRIPSI_TEXT_OK) {
        if (error_.index != ENKRIPSI_TEXT_NO_INDEX && error_.status != ENKRIPSI_TEXT_KEY_MISMATCH) {
          error_.index += chunk.first;
        }
        return;
      }
      napi_call_threadsafe_function(deliver_, &chunk, napi_tsfn_blocking);
    }
  }

  // On the calling thread: one finished chunk into the array (nothing once the batch failed or
  // the environment is going away).
  static void Deliver(napi_env env, napi_value, void* context, void* data) {
    Batch* batch = static_cast<Batch*>(context);
    Chunk& chunk = *static_cast<Chunk*>(data);
    if (env != nullptr && !batch->settled_ && !batch->abandoned_) {
      try {
        napi_value target;
        Check(env, napi_get_reference_value(env, batch->target_, &target));
        if (batch->to_receiver_) {
          Hand(env, target, chunk);
        } else {
          ForEachIndex(env, chunk.out.ends.size(), [&](std::size_t i) {
            Check(env, napi_set_element(env, target, static_cast<std::uint32_t>(chunk.first + i),
                                        batch->Convert(env, chunk.Result(i))));
          });
        }
        ++batch->delivered_;
        batch->MaybeResolve(env);
      } catch (const Pending&) {
        batch->RejectWithPending(env);
      } catch (const std::bad_alloc&) {
        batch->RejectWithPending(env);
      }
    }
    chunk.out = {};
  }

  // A chunk's results to the receiver, in order: receiver(text, ends) for each block of
  // kBlockItems of them, text the block's results end to end in one string, result i ending at
  // ends[i] (a Float64Array). The package's JavaScript cuts the string apart, at a fraction of
  // the cost of a Node-API call for every result. A cut-out result keeps the string of its block
  // alive, so blocks are small: a result kept alone holds on to a few tens of KiB at most.
  static void Hand(napi_env env, napi_value receiver, const Chunk& chunk) {
    constexpr std::size_t kBlockItems = 1024;
    const std::size_t count = chunk.out.ends.size();
    napi_value undefined;
    Check(env, napi_get_undefined(env, &undefined));
    for (std::size_t at = 0; at < count; at += kBlockItems) {
      const HandleScope scope(env);
      const std::size_t end = std::min(count, at + kBlockItems);
      const std::size_t from = at == 0 ? 0 : chunk.out.ends[at - 1];
      std::array<napi_value, 2> args;
      Check(env, napi_create_string_latin1(
                     env, reinterpret_cast<const char*>(chunk.out.bytes.data()) + from,
                     chunk.out.ends[end - 1] - from, &args[0]));
      void* data = nullptr;
      napi_value buffer;
      Check(env, napi_create_arraybuffer(env, (end - at) * sizeof(double), &data, &buffer));
      double* ends = static_cast<double*>(data);
      for (std::size_t i = at; i < end; ++i) {
        ends[i - at] = static_cast<double>(chunk.out.ends[i] - from);
      }
      Check(env, napi_create_typedarray(env, napi_float64_array, end - at, buffer, 0, &args[1]));
      Check(env, napi_call_function(env, undefined, receiver, args.size(), args.data(), nullptr));
    }
  }

  // Settles the promise once the work is done and every chunk delivered: with the array, or
  // undefined when the results went to a receiver.
  void MaybeResolve(napi_env env) {
    if (settled_ || !completed_ || status_ != ENKRIPSI_TEXT_OK || delivered_ < chunks_.size()) {
      return;
    }
    settled_ = true;
    napi_value value;
    const napi_status got = to_receiver_ ? napi_get_undefined(env, &value)
                                         : napi_get_reference_value(env, target_, &value);
    if (got == napi_ok) napi_resolve_deferred(env, deferred_, value);
  }

  // Rejects with the exception pending (one made if none is: memory ran out).
  void RejectWithPending(napi_env env) {
    if (settled_) return;
    settled_ = true;
    napi_value error = nullptr;
    if (napi_get_and_clear_last_exception(env, &error) != napi_ok || !error) {
      napi_value message;
      napi_create_string_utf8(env, "out of memory", NAPI_AUTO_LENGTH, &message);
      napi_create_error(env, nullptr, message, &error);
    }
    napi_reject_deferred(env, deferred_, error);
  }

  static void Complete(napi_env env, napi_status status, void* data) {
    Batch* batch = static_cast<Batch*>(data);
    napi_delete_async_work(env, batch->work_);
    batch->completed_ = true;
    // Nobody waits when the copying was abandoned (the call threw) or the environment goes.
    if (status != napi_cancelled && !batch->abandoned_) {
      if (batch->status_ != ENKRIPSI_TEXT_OK) {
        batch->settled_ = true;
        napi_value error = nullptr;
        try {
          error = LibraryError(env, batch->error_, "items");
        } catch (const Pending&) {
        } catch (const std::bad_alloc&) {
        }
        if (error) {
          napi_reject_deferred(env, batch->deferred_, error);
        } else {
          batch->settled_ = false;
          batch->RejectWithPending(env);
        }
      } else {
        batch->MaybeResolve(env);
      }
    }
    // The deliveries still queued run, then the finalizer.
    napi_release_threadsafe_function(batch->deliver_, napi_tsfn_release);
    Release(env, batch);
  }

  static void Finalize(napi_env env, void* data, void*) {
    Batch* batch = static_cast<Batch*>(data);
    Release(env, batch);
  }

  // The work's completion and the threadsafe function's finalizer each hold the batch.
  static void Release(napi_env env, Batch* batch) {
    if (--batch->owners_ > 0) return;
    if (env != nullptr && batch->target_) napi_delete_reference(env, batch->target_);
    delete batch;
  }

  std::vector<Chunk> chunks_;
  // Between the calling thread and the pool: how far the copying is.
  std::mutex mutex_;
  std::condition_variable copied_changed_;
  std::size_t copied_ = 0;
  bool abandoned_ = false;
  // Written by the pool, read on the calling thread once the work is complete.
  int status_ = ENKRIPSI_TEXT_OK;
  enkripsi_text_error error_{};
  // The calling thread's alone.
  napi_deferred deferred_ = nullptr;
  napi_async_work work_ = nullptr;
  napi_threadsafe_function deliver_ = nullptr;
  // The result array, or the function the results are handed to (to_receiver_).
  napi_ref target_ = nullptr;
  bool to_receiver_ = false;
  std::size_t delivered_ = 0;
  bool completed_ = false;
  bool settled_ = false;
  int owners_ = 2;
};

// Room in chunk.out for the results of its n items, bytes of them together.
void SizeOut(Chunk& chunk, std::size_t bytes, std::size_t n) {
  chunk.out.bytes.resize(bytes);
  chunk.out.ends.resize(n);
}

class EncryptBatch final : public Batch {
 public:
  EncryptBatch(napi_env env, napi_value key_text) : key_(KeyTextArg(env, key_text, "keyText")) {}

 private:
  void Gather(napi_env env, napi_value item, std::size_t i, Chunk& chunk) override {
    AppendValue(env, item, i, chunk.values);
  }
  bool Key(enkripsi_text_error& error) override {
    cipher_ = MakeCipher(View(key_), error);
    key_.reset();  // the handle holds its own copy
    return cipher_ != nullptr;
  }
  int Run(Chunk& chunk, enkripsi_text_error& error) override {
    const std::vector<enkripsi_text_span> spans = chunk.values.Spans();
    std::size_t bytes = 0;
    for (const enkripsi_text_span& span : spans) bytes += enkripsi_text_encrypted_size(span.size);
    SizeOut(chunk, bytes, spans.size());
    return enkripsi_text_encrypt_many_into(cipher_.get(), spans.data(), spans.size(),
                                           reinterpret_cast<char*>(chunk.out.bytes.data()), bytes,
                                           chunk.out.ends.data(), &bytes, &error);
  }

  std::optional<WipingBytes> key_;
  Cipher cipher_;
};

class DecryptBatch final : public Batch {
 public:
  DecryptBatch(napi_env env, napi_value key_text) : key_(KeyTextArg(env, key_text, "keyText")) {}

 private:
  void Gather(napi_env env, napi_value item, std::size_t i, Chunk& chunk) override {
    AppendText(env, item, i, chunk.texts);
  }
  bool Key(enkripsi_text_error& error) override {
    cipher_ = MakeCipher(View(key_), error);
    key_.reset();
    return cipher_ != nullptr;
  }
  int Run(Chunk& chunk, enkripsi_text_error& error) override {
    const std::vector<enkripsi_text_span> spans = chunk.texts.Spans();
    // The texts' sizes bound their bytes; a text that is not Base64 fails the call anyway.
    std::size_t bytes = 0;
    for (const enkripsi_text_span& span : spans) {
      bytes += enkripsi_text_decrypted_size(nullptr, span.size);
    }
    SizeOut(chunk, bytes, spans.size());
    return enkripsi_text_decrypt_many_into(cipher_.get(), spans.data(), spans.size(),
                                           chunk.out.bytes.data(), bytes, chunk.out.ends.data(),
                                           &bytes, &error);
  }
  // Decrypted bytes in a Buffer of their own.
  napi_value Convert(napi_env env, std::string_view result) override {
    napi_value bytes;
    void* copy = nullptr;
    Check(env, napi_create_buffer_copy(env, result.size(), result.data(), &copy, &bytes));
    return bytes;
  }

  std::optional<WipingBytes> key_;
  Cipher cipher_;
};

class RekeyBatch final : public Batch {
 public:
  RekeyBatch(napi_env env, napi_value old_key_text, napi_value new_key_text, napi_value verify)
      : old_key_(KeyTextArg(env, old_key_text, "oldKeyText")),
        new_key_(KeyTextArg(env, new_key_text, "newKeyText")) {
    PackVerify(env, verify);
  }

 private:
  // The guard's pairs [stored, value]: the stored texts as they are (one that is not Base64
  // fails the guard as any other mismatch does), the values into wiping memory.
  void PackVerify(napi_env env, napi_value verify) {
    const std::uint32_t n = ArrayLength(env, verify, "verify");
    stored_.ends.reserve(n);
    values_.ends.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const HandleScope scope(env);
      const napi_value pair = Element(env, verify, i);
      bool is_array = false;
      Check(env, napi_is_array(env, pair, &is_array));
      std::uint32_t length = 0;
      if (is_array) Check(env, napi_get_array_length(env, pair, &length));
      if (length != 2) {
        ThrowTypeError(env, Name("verify", i).str() + " must be a pair [stored, value], not " +
                                (is_array ? "an array of " + std::to_string(length)
                                          : std::string(Describe(TypeOf(env, pair)))));
      }
      AppendTextArg(env, Element(env, pair, 0), Name("verify", i, 0), stored_.bytes);
      stored_.ends.push_back(stored_.bytes.size());
      const std::string_view value = BytesArg(env, Element(env, pair, 1), Name("verify", i, 1));
      values_.bytes.insert(values_.bytes.end(), value.begin(), value.end());
      values_.ends.push_back(values_.bytes.size());
    }
  }

  void Gather(napi_env env, napi_value item, std::size_t i, Chunk& chunk) override {
    AppendText(env, item, i, chunk.texts);
  }
  bool Key(enkripsi_text_error& error) override {
    old_cipher_ = MakeCipher(View(old_key_), error);
    old_key_.reset();
    if (!old_cipher_) return false;
    new_cipher_ = MakeCipher(View(new_key_), error);
    new_key_.reset();
    return new_cipher_ != nullptr;
  }
  int Run(Chunk& chunk, enkripsi_text_error& error) override {
    // Every chunk's call checks the guard again: one encryption of each known value.
    const std::vector<enkripsi_text_span> texts = chunk.texts.Spans();
    const std::vector<enkripsi_text_span> stored = stored_.Spans();
    const std::vector<enkripsi_text_span> values = values_.Spans();
    Results results;
    results.Resize(texts.size());
    const int status = enkripsi_text_rekey_many_ciphers(
        old_cipher_.get(), new_cipher_.get(), stored.data(), values.data(), stored.size(),
        texts.data(), texts.size(), results.data(), &error);
    if (status != ENKRIPSI_TEXT_OK) return status;
    // Each re-keyed text has the size of the text it comes from.
    SizeOut(chunk, chunk.texts.bytes.size(), texts.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const enkripsi_text_buffer& out = results.outs()[i];
      std::memcpy(chunk.out.bytes.data() + at, out.data, out.size);
      at += out.size;
      chunk.out.ends[i] = at;
    }
    chunk.out.bytes.resize(at);
    return status;
  }

  std::optional<WipingBytes> old_key_, new_key_;
  Packed<std::string> stored_;
  Packed<WipingBytes> values_;
  Cipher old_cipher_, new_cipher_;
};

napi_value EncryptMany(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [items, key_text, packer, receiver] = Args<4>(env, info);
    return Batch::StartPacking(env, std::make_unique<EncryptBatch>(env, key_text), items, packer,
                               receiver, "enkripsi.encryptMany");
  });
}

napi_value DecryptMany(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [items, key_text] = Args<2>(env, info);
    return Batch::Start(env, std::make_unique<DecryptBatch>(env, key_text), items,
                        "enkripsi.decryptMany");
  });
}

napi_value RekeyMany(napi_env env, napi_callback_info info) {
  return Entry(env, [&] {
    auto [items, old_key_text, new_key_text, verify] = Args<4>(env, info);
    return Batch::Start(env, std::make_unique<RekeyBatch>(env, old_key_text, new_key_text, verify),
                        items, "enkripsi.rekeyMany");
  });
}

napi_value Init(napi_env env, napi_value exports) {
  return Entry(env, [&] {
    napi_value version;
    Check(env, napi_create_string_utf8(env, enkripsi_text_version(), NAPI_AUTO_LENGTH, &version));
    const napi_property_descriptor properties[] = {
        {"encrypt", nullptr, Encrypt, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"decrypt", nullptr, Decrypt, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"keyMatches", nullptr, KeyMatches, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"encryptMany", nullptr, EncryptMany, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"decryptMany", nullptr, DecryptMany, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"rekeyMany", nullptr, RekeyMany, nullptr, nullptr, nullptr, napi_enumerable, nullptr},
        {"version", nullptr, nullptr, nullptr, nullptr, version, napi_enumerable, nullptr},
    };
    Check(env, napi_define_properties(env, exports, std::size(properties), properties));
    return exports;
  });
}

}  // namespace
}  // namespace enk::node

NAPI_MODULE_INIT() { return enk::node::Init(env, exports); }
