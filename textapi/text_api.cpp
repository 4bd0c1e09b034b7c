// SPDX-License-Identifier: BSD-2-Clause
// The C interface of <enkripsi/text.h> over the text cipher, the re-key and the key-text setting.
// Every function is one guarded body: its arguments are checked before anything is touched, the
// work is done in C++, and whatever it raises becomes a status and a message in the caller's
// error record; no exception leaves the library. Results are built in allocations that wipe and
// free themselves until the call succeeds, so a failure hands nothing out and leaks nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "crypto/base64.h"
#include "crypto/rekey.h"
#include "crypto/text_cipher.h"
#include "enkripsi/text.h"
#include "keytext/key_text.h"
#include "platform/secret.h"
#include "platform/secure_wipe.h"
#include "platform/status.h"

// A handle keeps its key text beside the keyed cipher: a re-key keys a cipher pair of its own
// from the two handles' key texts, and both are wiped when the handle is freed.
struct enkripsi_text_cipher {
  // The cipher is keyed from key_, not from the parameter, so key_ has to be constructed first.
  // C++ initializes members in the order they are declared, whatever this list says.
  explicit enkripsi_text_cipher(std::string_view key_text) : key_(key_text), cipher_(key_) {}

  // Must stay declared before cipher_, whose construction reads it.
  // enkripsi_text_rekey_many_ciphers also reads it from a const handle, so it has to stay as given
  // for the handle's whole life.
  enk::SecretString key_;
  enk::TextCipher cipher_;
};

namespace {

using enk::SecretString;
using enk::Status;
using enk::StatusCode;

constexpr std::size_t kNoIndex = ENKRIPSI_TEXT_NO_INDEX;

// A failure on its way to the caller's error record.
struct Failure {
  int status;
  std::string message;
  // Throw sites that list only a status and a message, such as RequireRoom and KeyFailure, get
  // this default, which tells the caller that no single item is to blame.
  std::size_t index = kNoIndex;
};

// Runs inside Guarded's handlers, which must not throw, so it takes a view and copies into the
// fixed array without allocating. A long message is cut to fit rather than refused.
void Fill(enkripsi_text_error* error, int status, std::string_view message,
          std::size_t index) noexcept {
  if (!error) return;
  error->status = status;
  error->index = index;
  // One of the 256 bytes is kept for the NUL, so at most 255 bytes of text are copied. In the loop
  // below, message[n] is the first byte left out: if a three-byte character fills bytes 254 to
  // 256, message[255] is a continuation byte, n drops to 254, where the lead byte ends the loop,
  // and the whole character is left out.
  std::size_t n = std::min(message.size(), sizeof error->message - 1);
  // A cut never splits a UTF-8 sequence: back up over its continuation bytes.
  if (n < message.size()) {
    while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(error->message, message.data(), n);
  error->message[n] = '\0';
}

// Runs body, which returns ENKRIPSI_TEXT_OK or throws; the answer is its status, in *error too.
template <class Body>
int Guarded(enkripsi_text_error* error, Body&& body) noexcept {
  // Handlers are tried from top to bottom, so the specific ones stand before std::exception.
  // std::bad_alloc derives from it and would otherwise be answered as ENKRIPSI_TEXT_FAILED. As the
  // function is noexcept, anything that got past these handlers would end the program.
  try {
    body();
    // The record is written on success too, so one that is reused between calls does not keep an
    // earlier failure. A body that returns early also arrives here and counts as a success.
    Fill(error, ENKRIPSI_TEXT_OK, "", kNoIndex);
    return ENKRIPSI_TEXT_OK;
  } catch (const Failure& failure) {
    // Failure is a plain struct outside the std::exception family. Without this handler it would
    // fall through to the last one and lose its status, message and index.
    Fill(error, failure.status, failure.message, failure.index);
    return failure.status;
  } catch (const enk::KeyMismatchError& mismatch) {
    Fill(error, ENKRIPSI_TEXT_KEY_MISMATCH, mismatch.what(), mismatch.Index());
    return ENKRIPSI_TEXT_KEY_MISMATCH;
  } catch (const enk::NotBase64Error& not_base64) {
    Fill(error, ENKRIPSI_TEXT_NOT_BASE64, not_base64.what(), not_base64.Index());
    return ENKRIPSI_TEXT_NOT_BASE64;
  } catch (const std::bad_alloc&) {
    // The text is a literal, so reporting that memory ran out needs no further memory.
    Fill(error, ENKRIPSI_TEXT_NO_MEMORY, "out of memory", kNoIndex);
    return ENKRIPSI_TEXT_NO_MEMORY;
  } catch (const std::exception& other) {
    Fill(error, ENKRIPSI_TEXT_FAILED, other.what(), kNoIndex);
    return ENKRIPSI_TEXT_FAILED;
  } catch (...) {
    Fill(error, ENKRIPSI_TEXT_FAILED, "unexpected failure", kNoIndex);
    return ENKRIPSI_TEXT_FAILED;
  }
}

// Leaves the guarded body by an exception, so callers need no return after it. Nothing that
// follows the call in the body is run.
[[noreturn]] void Invalid(std::string message, std::size_t index = kNoIndex) {
  throw Failure{ENKRIPSI_TEXT_INVALID_ARGUMENT, std::move(message), index};
}

void Require(const void* pointer, const char* name) {
  if (!pointer) Invalid(std::string(name) + " is NULL");
}

// size bytes at data as a view; NULL stands for the empty input only.
std::string_view Bytes(const void* data, std::size_t size, const char* name,
                       std::size_t index = kNoIndex) {
  if (!data) {
    // The index travels with the message, so a bad span in a batch is reported by its position,
    // while a single argument keeps kNoIndex.
    if (size != 0) Invalid(std::string(name) + " is NULL with a size above 0", index);
    return {};
  }
  return {static_cast<const char*>(data), size};
}

// Reads items[i] directly, so the array itself must have been checked with Require first. Only the
// span's own pointer is checked here.
std::string_view Item(const enkripsi_text_span* items, std::size_t i, const char* name) {
  return Bytes(items[i].data, items[i].size, name, i);
}

// Base64EncodedSize where it can be represented, else 0.
std::size_t EncodedSize(std::size_t n) noexcept {
  // Rounds up without adding to n first, since n + 2 could wrap for sizes near the maximum. For 15
  // bytes this gives 5 quads and 20 characters; for 16 bytes it gives 5 + 1 quads and 24
  // characters.
  const std::size_t quads = n / 3 + (n % 3 != 0);
  // Dividing the limit instead of multiplying quads finds the overflow before it happens. Past
  // this check 4 * quads fits in size_t.
  if (quads > std::numeric_limits<std::size_t>::max() / 4) return 0;
  return 4 * quads;
}

std::size_t RequireEncodedSize(std::size_t n, std::size_t index = kNoIndex) {
  const std::size_t size = EncodedSize(n);
  // A size of 0 has two meanings in EncodedSize: an empty input or one too large. Only n tells
  // them apart, so an empty input passes and the other is refused.
  if (size == 0 && n != 0) Invalid("the input is too large for its Base64 text", index);
  return size;
}

void RequireBase64(std::string_view text, std::size_t index = kNoIndex) {
  if (!enk::IsBase64Text(text)) throw Failure{ENKRIPSI_TEXT_NOT_BASE64, "not a Base64 text", index};
}

// The callers store the needed size in *out_size before they come here, so it is already there
// when this throws. It also guards a NULL out: that is accepted only with capacity 0, where any
// result of at least one byte stops here and out is never written through.
void RequireRoom(std::size_t needed, std::size_t capacity) {
  if (needed > capacity) {
    throw Failure{ENKRIPSI_TEXT_BUFFER_TOO_SMALL, "the result needs " + std::to_string(needed) +
                                                      " bytes, the buffer holds " +
                                                      std::to_string(capacity)};
  }
}

// One result under construction: size bytes and a NUL, wiped and freed unless handed out.
class Allocation {
 public:
  explicit Allocation(std::size_t size) : size_(size) {
    // size + 1 would wrap to 0 here, malloc would be asked for nothing, and the NUL would be
    // written outside the block.
    if (size == std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    // The block must come from malloc because, once handed out, it is released with std::free in
    // enkripsi_text_buffer_free.
    data_ = static_cast<char*>(std::malloc(size + 1));
    if (!data_) throw std::bad_alloc();
    data_[size] = '\0';
  }
  ~Allocation() {
    // NULL means that the block was moved to another Allocation or handed to the caller. Releasing
    // it here as well would free it twice.
    if (data_) {
      enk::SecureWipe(data_, size_);
      std::free(data_);
    }
  }
  // Lets a std::vector hold these objects. The source is set to NULL so that exactly one object
  // releases the block. The block itself does not move, so a pointer taken from data() stays good
  // after the object has been moved.
  Allocation(Allocation&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
  }
  Allocation(const Allocation&) = delete;
  Allocation& operator=(const Allocation&) = delete;
  Allocation& operator=(Allocation&&) = delete;

  char* data() const noexcept { return data_; }
  // From here on the caller owns the block. Clearing data_ is what keeps the destructor from
  // wiping and freeing bytes the caller now holds.
  void HandTo(enkripsi_text_buffer& out) noexcept {
    out.data = data_;
    out.size = size_;
    data_ = nullptr;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_;
};

// Overwrites the buffers without releasing them, as the caller's array may hold uninitialized
// values. Buffers still in use must therefore be freed before the array is passed in again.
void Empty(enkripsi_text_buffer* outs, std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) outs[i] = {nullptr, 0};
}

// Meant as the last step of a batch. It cannot throw, so either every result changes owner or, if
// an earlier step failed, none does. outs needs room for results.size() elements.
void HandOut(std::vector<Allocation>& results, enkripsi_text_buffer* outs) noexcept {
  for (std::size_t i = 0; i < results.size(); ++i) results[i].HandTo(outs[i]);
}

enkripsi_text_cipher& Handle(enkripsi_text_cipher* cipher) {
  Require(cipher, "the cipher");
  return *cipher;
}

// A batch into one buffer of the caller's: the items as views, each checked by size_of, which
// gives its result's size (or throws, naming item i); the sizes summed without overflow and the
// room checked; only then are ends written and run called on the results' places.
template <class SizeOf, class Run>
void ManyInto(const enkripsi_text_span* items, std::size_t count, char* out,
              std::size_t out_capacity, std::size_t* ends, std::size_t* out_size, SizeOf size_of,
              Run run) {
  Require(out_size, "out_size");
  if (count != 0) {
    Require(items, "items");
    Require(ends, "ends");
  }
  // Refused before any item is looked at. NULL with capacity 0 stays allowed, as that is how a
  // caller asks for the size.
  if (!out && out_capacity != 0) Invalid("out is NULL with a capacity above 0");
  std::vector<std::string_view> views(count);
  std::vector<std::size_t> sizes(count);
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    views[i] = Item(items, i, "an item");
    // Every item is checked and measured before *out_size is set, so a bad item leaves *out_size
    // as it was.
    sizes[i] = size_of(views[i], i);
    // Compares with the room left below the maximum instead of adding first, so total cannot wrap
    // to a small number that would pass the capacity check. The item that tips the sum over is the
    // one named.
    if (sizes[i] > std::numeric_limits<std::size_t>::max() - total) {
      Invalid("the results together are too large for one buffer", i);
    }
    total += sizes[i];
  }
  *out_size = total;
  // Must come before the places are worked out and ends is filled, so that a call that only asks
  // for the size leaves the caller's array alone.
  RequireRoom(total, out_capacity);
  std::vector<char*> places(count);
  // at is the running offset into out. Results of 20, 0 and 4 bytes start at 0, 20 and 20, and
  // ends becomes 20, 20, 24. An empty result shows as two equal neighbours.
  for (std::size_t i = 0, at = 0; i < count; ++i) {
    places[i] = out + at;
    at += sizes[i];
    ends[i] = at;
  }
  // With a total of 0 there is nothing to write and out may be NULL, so the cipher is not called.
  if (total != 0) run(views, places);
}

// The handle for key, into *out.
void Make(std::string_view key, enkripsi_text_cipher** out) {
  *out = std::make_unique<enkripsi_text_cipher>(key).release();
}

// A key text that could not be had, as its status.
[[noreturn]] void KeyFailure(const Status& status) {
  // Sorts the key reader's codes into the interface's statuses and keeps the reader's message. Any
  // code without a case of its own becomes ENKRIPSI_TEXT_FAILED.
  switch (status.code()) {
    // Right for the settings, where not found means that no source is set.
    // enkripsi_text_cipher_from_file deals with this code itself before it calls here.
    case StatusCode::kNotFound:
      throw Failure{ENKRIPSI_TEXT_NO_KEY_TEXT, status.message()};
    case StatusCode::kNoMemory:
      // Thrown as the standard exception so that Guarded answers it just like a failed allocation
      // in this library.
      throw std::bad_alloc();
    case StatusCode::kUnusable:
    case StatusCode::kIo:
      throw Failure{ENKRIPSI_TEXT_KEY_UNUSABLE, status.message()};
    default:
      throw Failure{ENKRIPSI_TEXT_FAILED, status.message()};
  }
}

std::string SystemReason(int code) {
  // The generic category reads the number as an errno value, which is what the callers pass: errno
  // itself or EISDIR.
  return std::error_code(code, std::generic_category()).message();
}

// A key file that only its owner may reach, read through the descriptor whose mode was checked,
// so that what is read is the file that passed. The messages are the key file's:
// "cannot read the key file PATH: REASON".
Status ReadPrivateKeyFile(const std::string& path, SecretString& key) {
  const std::string shown = "the key file " + path;
  // With O_NONBLOCK, opening a FIFO that has no writer returns at once instead of waiting, so the
  // type check below gets its turn. O_NOCTTY keeps a terminal from becoming the controlling one,
  // and O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {StatusCode::kIo, "cannot read " + shown + ": " + SystemReason(errno)};
  // Closes the descriptor on each return below and also when building a message throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return {StatusCode::kIo, "cannot read " + shown + ": " + SystemReason(errno)};
  }
  // Opening a folder read-only succeeds on POSIX systems, so it has to be caught here. EISDIR
  // supplies the system's own wording for the reason.
  if (S_ISDIR(st.st_mode)) {
    return {StatusCode::kUnusable, "cannot read " + shown + ": " + SystemReason(EISDIR)};
  }
  // Refuses what is neither a folder nor a regular file, such as a FIFO, socket or device, before
  // anything is read from it.
  if (!S_ISREG(st.st_mode)) {
    return {StatusCode::kUnusable, "cannot read " + shown + ": not a regular file"};
  }
  // 077 covers the read, write and execute bits of group and others. Mode 0640 leaves 040 and is
  // refused, while 0600 and 0400 leave 0 and pass. The owner's own bits are not looked at.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    // The mask 07777 drops the file type and keeps at most four octal digits, which fit in mode
    // with their NUL. A file with mode 0640 is shown as "0640".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return {StatusCode::kUnusable, "cannot read " + shown +
                                       ": other accounts have access to it (mode " + mode +
                                       "); allow its owner alone (chmod 600)"};
  }
  return enk::keytext::ReadKeyDescriptor(fd, shown, key);
}

// The re-key of both forms, from the two key texts; the caller has emptied outs.
void Rekey(std::string_view old_key, std::string_view new_key,
           const enkripsi_text_span* verify_stored, const enkripsi_text_span* verify_values,
           std::size_t verify_count, const enkripsi_text_span* texts, std::size_t count,
           enkripsi_text_buffer* outs) {
  // This is where a NULL outs is reported: the two callers empty outs only when it is given, and
  // leave the refusal to this check.
  if (count != 0) {
    Require(texts, "texts");
    Require(outs, "outs");
  }
  // Stays empty when verify_count is 0, and the guard then has no pair to compare.
  std::vector<enk::KnownText> verify;
  if (verify_count != 0) {
    Require(verify_stored, "verify_stored");
    Require(verify_values, "verify_values");
    verify.reserve(verify_count);
    for (std::size_t k = 0; k < verify_count; ++k) {
      // A NULL span in either array is reported with the pair's index k, and the message tells
      // which of the two arrays it came from.
      verify.push_back({Item(verify_stored, k, "a stored text of verify_stored"),
                        Item(verify_values, k, "a value of verify_values")});
    }
  }
  std::vector<std::string_view> views(count);
  // Looks only at pointers and sizes. A NULL text is thus an invalid argument even when the old
  // key would also fail the guard, while the Base64 check waits until the guard has passed.
  for (std::size_t i = 0; i < count; ++i) views[i] = Item(texts, i, "a text");
  // The guard first: a key that fails it has nothing re-keyed, whatever the texts are.
  enk::TextRekey rekey(old_key, new_key, verify);
  for (std::size_t i = 0; i < count; ++i) RequireBase64(views[i], i);
  std::vector<Allocation> results;
  std::vector<char*> places(count);
  results.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The input's own length is enough: a re-keyed text holds as many bytes as before, and the
    // length of a Base64 text depends on that count alone. A text of 20 characters gives one of
    // 20.
    places[i] = results.emplace_back(views[i].size()).data();
  }
  rekey.RekeyMany(views, places);
  HandOut(results, outs);
}

}  // namespace

extern "C" {

int enkripsi_text_cipher_new(const void* key_text, std::size_t key_text_size,
                             enkripsi_text_cipher** out, enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    // out is checked before it is cleared, and cleared before the key text is looked at, so a
    // refused key text still leaves the caller with a NULL handle.
    Require(out, "out");
    *out = nullptr;
    Make(Bytes(key_text, key_text_size, "key_text"), out);
  });
}

int enkripsi_text_cipher_from_settings(enkripsi_text_cipher** out,
                                       enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    Require(out, "out");
    *out = nullptr;
    SecretString key;
    const Status status = enk::keytext::ResolveKeyText(enk::keytext::ProcessSources(), key);
    // KeyFailure always throws, so Make is reached only with a key text that was found.
    if (!status) KeyFailure(status);
    Make(key, out);
  });
}

int enkripsi_text_cipher_from_file(const char* path, unsigned flags, enkripsi_text_cipher** out,
                                   enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    Require(out, "out");
    *out = nullptr;
    Require(path, "path");
    // Refusing unknown bits keeps a caller from believing that a restriction applies when it is
    // not known here. With flags 3, the bit of value 2 remains after the mask and the call fails.
    if ((flags & ~ENKRIPSI_TEXT_PRIVATE_FILE) != 0) Invalid("flags holds an unknown flag");
    SecretString key;
    const Status status = (flags & ENKRIPSI_TEXT_PRIVATE_FILE) != 0
                              ? ReadPrivateKeyFile(path, key)
                              : enk::keytext::ReadKeyFile(path, key);
    if (!status) {
      // The file was named: even a missing one is unusable, never "nothing configured".
      if (status.code() == StatusCode::kNotFound) {
        // KeyFailure would turn this code into ENKRIPSI_TEXT_NO_KEY_TEXT, so it is translated
        // before that call.
        throw Failure{ENKRIPSI_TEXT_KEY_UNUSABLE, status.message()};
      }
      KeyFailure(status);
    }
    Make(key, out);
  });
}

void enkripsi_text_cipher_free(enkripsi_text_cipher* cipher) noexcept {
  // The members wipe themselves: the key text's container and the cipher's key schedule.
  delete cipher;
}

std::size_t enkripsi_text_encrypted_size(std::size_t data_size) noexcept {
  return EncodedSize(data_size);
}

std::size_t enkripsi_text_decrypted_size(const char* text, std::size_t text_size) noexcept {
  // A NULL text goes straight to the bound below, whatever its size, and is never read.
  if (text && enk::IsBase64Text({text, text_size})) {
    return enk::Base64DecodedSize({text, text_size});
  }
  // Divides before multiplying, so the result cannot overflow. For 20 characters the bound is 15
  // bytes; padding can only make the real count smaller.
  return 3 * (text_size / 4);
}

int enkripsi_text_encrypt(enkripsi_text_cipher* cipher, const void* data, std::size_t size,
                          char* out, std::size_t out_capacity, std::size_t* out_size,
                          enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    enkripsi_text_cipher& handle = Handle(cipher);
    const std::string_view bytes = Bytes(data, size, "data");
    Require(out_size, "out_size");
    if (!out && out_capacity != 0) Invalid("out is NULL with a capacity above 0");
    // Comes before the write to *out_size, so an input too large to encode leaves that variable
    // untouched.
    const std::size_t needed = RequireEncodedSize(size);
    *out_size = needed;
    RequireRoom(needed, out_capacity);
    // An empty input has an empty text, and out may be NULL in that case, so the cipher is
    // skipped.
    if (needed != 0) handle.cipher_.Encrypt(bytes, out);
  });
}

int enkripsi_text_decrypt(enkripsi_text_cipher* cipher, const char* text, std::size_t size,
                          void* out, std::size_t out_capacity, std::size_t* out_size,
                          enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    enkripsi_text_cipher& handle = Handle(cipher);
    const std::string_view base64 = Bytes(text, size, "text");
    Require(out_size, "out_size");
    if (!out && out_capacity != 0) Invalid("out is NULL with a capacity above 0");
    // The decoded size is worked out from a checked text only. A text that fails here leaves
    // *out_size and out as they were.
    RequireBase64(base64);
    const std::size_t needed = enk::Base64DecodedSize(base64);
    *out_size = needed;
    RequireRoom(needed, out_capacity);
    // Straight into the caller's buffer: the plaintext is never held anywhere else.
    char* const place = static_cast<char*>(out);
    // A batch of one: both spans point at locals of this body, which outlive the call.
    if (needed != 0) handle.cipher_.DecryptMany({&base64, 1}, {&place, 1});
  });
}

int enkripsi_text_encrypt_alloc(enkripsi_text_cipher* cipher, const void* data, std::size_t size,
                                enkripsi_text_buffer* out, enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    Require(out, "out");
    *out = {nullptr, 0};
    enkripsi_text_cipher& handle = Handle(cipher);
    const std::string_view bytes = Bytes(data, size, "data");
    // Owns the block until HandTo. If the encryption throws, its destructor wipes and frees the
    // block, and *out keeps the empty value set above. An empty input still gets one byte for the
    // NUL, so the result's data is not NULL.
    Allocation result(RequireEncodedSize(size));
    if (size != 0) handle.cipher_.Encrypt(bytes, result.data());
    result.HandTo(*out);
  });
}

int enkripsi_text_decrypt_alloc(enkripsi_text_cipher* cipher, const char* text, std::size_t size,
                                enkripsi_text_buffer* out, enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    Require(out, "out");
    *out = {nullptr, 0};
    enkripsi_text_cipher& handle = Handle(cipher);
    const std::string_view base64 = Bytes(text, size, "text");
    RequireBase64(base64);
    // Holds plaintext once the decryption has run, so leaving by an exception before HandTo wipes
    // it as well.
    Allocation result(enk::Base64DecodedSize(base64));
    char* const place = result.data();
    if (size != 0) handle.cipher_.DecryptMany({&base64, 1}, {&place, 1});
    result.HandTo(*out);
  });
}

void enkripsi_text_buffer_free(enkripsi_text_buffer* buffer) noexcept {
  // The function sets the buffer to NULL when it is done, so a second call on the same structure
  // ends here.
  if (!buffer || !buffer->data) return;
  // The NUL after the bytes holds nothing to wipe.
  enk::SecureWipe(buffer->data, buffer->size);
  std::free(buffer->data);
  *buffer = {nullptr, 0};
}

void enkripsi_text_buffers_free(enkripsi_text_buffer* buffers, std::size_t count) noexcept {
  if (!buffers) return;
  // Releases what the elements point to, not the array itself, which belongs to the caller.
  for (std::size_t i = 0; i < count; ++i) enkripsi_text_buffer_free(&buffers[i]);
}

int enkripsi_text_encrypt_many(enkripsi_text_cipher* cipher, const enkripsi_text_span* items,
                               std::size_t count, enkripsi_text_buffer* outs,
                               enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    // outs is emptied before items and the cipher are checked, so that those failures too leave
    // the caller with empty buffers that can be passed to enkripsi_text_buffers_free.
    if (count != 0) {
      Require(outs, "outs");
      Empty(outs, count);
      Require(items, "items");
    }
    enkripsi_text_cipher& handle = Handle(cipher);
    std::vector<std::string_view> views(count);
    std::vector<char*> places(count);
    std::vector<Allocation> results;
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      views[i] = Item(items, i, "an item");
      // The pointer kept in places leads to the malloc block, not into the vector. The same i
      // indexes items, places and results, which keeps the results in input order.
      places[i] = results.emplace_back(RequireEncodedSize(views[i].size(), i)).data();
    }
    handle.cipher_.EncryptMany(views, places);
    // Only reached when the whole batch has been encrypted. Until then the blocks belong to
    // results and are released with it on failure.
    HandOut(results, outs);
  });
}

int enkripsi_text_decrypt_many(enkripsi_text_cipher* cipher, const enkripsi_text_span* items,
                               std::size_t count, enkripsi_text_buffer* outs,
                               enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    if (count != 0) {
      Require(outs, "outs");
      Empty(outs, count);
      Require(items, "items");
    }
    enkripsi_text_cipher& handle = Handle(cipher);
    std::vector<std::string_view> views(count);
    // A loop of its own, ahead of any result's allocation, so a bad last item is found before
    // memory is taken for the first.
    for (std::size_t i = 0; i < count; ++i) {
      views[i] = Item(items, i, "an item");
      RequireBase64(views[i], i);
    }
    std::vector<char*> places(count);
    std::vector<Allocation> results;
    results.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      places[i] = results.emplace_back(enk::Base64DecodedSize(views[i])).data();
    }
    handle.cipher_.DecryptMany(views, places);
    HandOut(results, outs);
  });
}

int enkripsi_text_encrypt_many_into(enkripsi_text_cipher* cipher, const enkripsi_text_span* items,
                                    std::size_t count, char* out, std::size_t out_capacity,
                                    std::size_t* ends, std::size_t* out_size,
                                    enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    enkripsi_text_cipher& handle = Handle(cipher);
    // The first function measures an item and the second does the work. ManyInto calls the second
    // at most once, after every item has passed the first and the room has been checked.
    ManyInto(
        items, count, out, out_capacity, ends, out_size,
        [](std::string_view item, std::size_t i) { return RequireEncodedSize(item.size(), i); },
        [&](const auto& views, const auto& places) { handle.cipher_.EncryptMany(views, places); });
  });
}

int enkripsi_text_decrypt_many_into(enkripsi_text_cipher* cipher, const enkripsi_text_span* items,
                                    std::size_t count, void* out, std::size_t out_capacity,
                                    std::size_t* ends, std::size_t* out_size,
                                    enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    enkripsi_text_cipher& handle = Handle(cipher);
    ManyInto(
        items, count, static_cast<char*>(out), out_capacity, ends, out_size,
        [](std::string_view item, std::size_t i) {
          // Goes first because the size below is taken from a text that has passed this check.
          RequireBase64(item, i);
          return enk::Base64DecodedSize(item);
        },
        [&](const auto& views, const auto& places) {
          // Straight into the caller's buffer: the plaintext is never held anywhere else.
          handle.cipher_.DecryptMany(views, places);
        });
  });
}

int enkripsi_text_rekey_many(const void* old_key_text, std::size_t old_key_text_size,
                             const void* new_key_text, std::size_t new_key_text_size,
                             const enkripsi_text_span* verify_stored,
                             const enkripsi_text_span* verify_values, std::size_t verify_count,
                             const enkripsi_text_span* texts, std::size_t count,
                             enkripsi_text_buffer* outs, enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    // Done before the key texts are looked at, so a refused key text still leaves empty results. A
    // NULL outs is passed over here and reported by Rekey.
    if (count != 0 && outs) Empty(outs, count);
    Rekey(Bytes(old_key_text, old_key_text_size, "old_key_text"),
          Bytes(new_key_text, new_key_text_size, "new_key_text"), verify_stored, verify_values,
          verify_count, texts, count, outs);
  });
}

int enkripsi_text_rekey_many_ciphers(const enkripsi_text_cipher* old_cipher,
                                     const enkripsi_text_cipher* new_cipher,
                                     const enkripsi_text_span* verify_stored,
                                     const enkripsi_text_span* verify_values,
                                     std::size_t verify_count, const enkripsi_text_span* texts,
                                     std::size_t count, enkripsi_text_buffer* outs,
                                     enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    // Precedes the handle checks for the same reason: a NULL handle must not leave old values in
    // outs.
    if (count != 0 && outs) Empty(outs, count);
    Require(old_cipher, "old_cipher");
    Require(new_cipher, "new_cipher");
    Rekey(old_cipher->key_, new_cipher->key_, verify_stored, verify_values, verify_count, texts,
          count, outs);
  });
}

int enkripsi_text_key_matches(enkripsi_text_cipher* cipher, const char* stored,
                              std::size_t stored_size, const void* value, std::size_t value_size,
                              int* matches, enkripsi_text_error* error) noexcept {
  return Guarded(error, [&] {
    // The early return further down relies on *matches already being 0. A 15-byte value, for
    // instance, can only match a stored text of 20 characters, and any other length is answered
    // without encrypting.
    Require(matches, "matches");
    *matches = 0;
    enkripsi_text_cipher& handle = Handle(cipher);
    const std::string_view text = Bytes(stored, stored_size, "stored");
    const std::string_view bytes = Bytes(value, value_size, "value");
    // Compared as texts: a stored text is no secret, and the value needs no copy of ours. A
    // value too large to have a text (EncodedSize 0) matches nothing, the empty text included.
    if (text.size() != EncodedSize(bytes.size()) || (text.empty() && !bytes.empty())) return;
    *matches = handle.cipher_.Encrypt(bytes) == text ? 1 : 0;
  });
}

const char* enkripsi_text_status_message(int status) noexcept {
  // Takes an int, as the calls return one, so values outside the enumeration can arrive and need
  // the default. A status added to the header needs its own case here, or it is reported as
  // unknown.
  switch (status) {
    case ENKRIPSI_TEXT_OK:
      return "success";
    case ENKRIPSI_TEXT_INVALID_ARGUMENT:
      return "invalid argument";
    case ENKRIPSI_TEXT_NOT_BASE64:
      return "not a Base64 text";
    case ENKRIPSI_TEXT_KEY_MISMATCH:
      return "the key does not match the stored texts";
    case ENKRIPSI_TEXT_BUFFER_TOO_SMALL:
      return "the buffer is too small";
    case ENKRIPSI_TEXT_NO_KEY_TEXT:
      return "KeyText is not configured";
    case ENKRIPSI_TEXT_KEY_UNUSABLE:
      return "the key text's source cannot be used";
    case ENKRIPSI_TEXT_NO_MEMORY:
      return "out of memory";
    case ENKRIPSI_TEXT_FAILED:
      return "failed";
    default:
      return "unknown status";
  }
}

const char* enkripsi_text_version(void) noexcept { return ENKRIPSI_TEXT_VERSION_STRING; }

}  // extern "C"
