// SPDX-License-Identifier: BSD-2-Clause
// enkripsi._enkripsi: the Python face of the library. It checks and gathers the arguments while
// holding the interpreter lock, makes the result objects at their final size, and lets go of the
// lock while the library's TextCipher (or TextRekey) fills them. Key texts, and the values of a
// re-key's guard, live only in wiping containers, for one call.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/rekey.h"
#include "crypto/text_cipher.h"
#include "keytext/key_text.h"
#include "platform/secret.h"

namespace py = pybind11;

namespace enk::python {
namespace {

// "data", "key_text", "items[3]": how an argument is named in a message. Made into a string
// only for a message, never for an argument that passes: a batch names each of its items.
class Name {
 public:
  Name(const char* what) : what_(what) {}         // NOLINT: a plain name converts
  Name(const std::string& what) : what_(what) {}  // NOLINT: so does one made for the message
  Name(const char* what, std::size_t index) : what_(what), index_(index) {}

  std::string str() const {
    std::string name(what_);
    if (index_) name += "[" + std::to_string(*index_) + "]";
    return name;
  }

 private:
  std::string_view what_;
  std::optional<std::size_t> index_;
};

Name ItemName(std::size_t index) { return Name("items", index); }

// The package's exceptions, ValueErrors that carry the place of what they name: made when the
// module is.
PyObject* g_not_base64_error = nullptr;
PyObject* g_key_mismatch_error = nullptr;

// Raises an exception of type with the message and its index (None for none), so that a caller
// can tell which of its rows it names without reading the message.
[[noreturn]] void RaiseIndexed(PyObject* type, const std::string& message,
                               std::optional<std::size_t> index) {
  const py::str text(message);
  py::object error = py::reinterpret_steal<py::object>(PyObject_CallOneArg(type, text.ptr()));
  if (!error) throw py::error_already_set();
  const py::object at = index ? py::object(py::int_(*index)) : py::object(py::none());
  if (PyObject_SetAttrString(error.ptr(), "index", at.ptr()) != 0) throw py::error_already_set();
  PyErr_SetObject(type, error.ptr());
  throw py::error_already_set();
}

[[noreturn]] void RefuseType(PyObject* obj, const Name& what, const char* wanted) {
  const std::string name = what.str();
  if (PyUnicode_Check(obj)) {
    // The cipher works on bytes, and which code page a text was written in is the caller's
    // choice, so a str is never encoded here.
    throw py::type_error(name + " must be " + wanted + ", not str: encode it first, e.g. " + name +
                         ".encode('cp1252') or .encode('utf-8')");
  }
  throw py::type_error(name + " must be " + wanted + " (bytes, bytearray or memoryview), not " +
                       Py_TYPE(obj)->tp_name);
}

// The bytes of a bytes-like object, held for as long as this lives: the buffer is exported, so
// its owner cannot resize or free it meanwhile.
class BytesArg {
 public:
  BytesArg(PyObject* obj, const Name& name, const char* wanted = "bytes-like") {
    if (PyBytes_Check(obj)) {  // the common case, without a buffer export
      data_ = PyBytes_AS_STRING(obj);
      size_ = static_cast<std::size_t>(PyBytes_GET_SIZE(obj));
      return;
    }
    if (PyUnicode_Check(obj) || !PyObject_CheckBuffer(obj)) RefuseType(obj, name, wanted);
    if (PyObject_GetBuffer(obj, &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    held_ = true;
    data_ = static_cast<const char*>(view_.buf);
    size_ = static_cast<std::size_t>(view_.len);
  }
  ~BytesArg() {
    if (held_) PyBuffer_Release(&view_);
  }
  BytesArg(const BytesArg&) = delete;
  BytesArg& operator=(const BytesArg&) = delete;

  std::string_view view() const noexcept { return {data_, size_}; }

 private:
  Py_buffer view_{};
  bool held_ = false;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A stored text given as str or as bytes-like, appended to out: its characters, or "!" for a str
// with other than ASCII characters, which is no Base64 text either.
void AppendStoredArg(PyObject* obj, const Name& name, std::string& out) {
  if (PyUnicode_Check(obj)) {
    if (!PyUnicode_IS_ASCII(obj)) {
      out.push_back('!');
      return;
    }
    out.append(static_cast<const char*>(PyUnicode_DATA(obj)),
               static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj)));
    return;
  }
  if (!PyObject_CheckBuffer(obj)) {
    throw py::type_error(name.str() + " must be str or bytes-like, not " + Py_TYPE(obj)->tp_name);
  }
  out.append(BytesArg(obj, name).view());
}

// A Base64 text given as str (ASCII only can be Base64) or as bytes-like, appended to out.
// Raises NotBase64Error, with index, unless it is a Base64 text.
void AppendBase64Arg(PyObject* obj, const Name& name, std::string& out,
                     std::optional<std::size_t> index = std::nullopt) {
  const std::size_t before = out.size();
  AppendStoredArg(obj, name, out);
  if (!IsBase64Text(std::string_view(out).substr(before))) {
    out.resize(before);
    RaiseIndexed(g_not_base64_error, name.str() + ": " + messages::kNotBase64Text, index);
  }
}

// The key text of one call: the argument's bytes, or the library's setting for None.
SecretString KeyTextArg(PyObject* key_text) {
  if (key_text == Py_None) {
    // Without a value, the message names the file this package looked for and why it failed.
    std::string_view configured;
    const Status& setting = keytext::ProcessKeyText(configured);
    if (!setting) throw std::runtime_error(setting.message());
    return SecretString(configured);
  }
  return SecretString(BytesArg(key_text, "key_text", "bytes-like or None").view());
}

// New references owned until they are handed over as a list.
class Objects {
 public:
  ~Objects() {
    for (PyObject* o : objects_) Py_DECREF(o);
  }
  void Reserve(std::size_t n) { objects_.reserve(n); }
  PyObject* Add(PyObject* o) {
    if (!o) throw py::error_already_set();
    objects_.push_back(o);
    return o;
  }
  py::list TakeList() {
    py::list list(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) PyList_SET_ITEM(list.ptr(), i, objects_[i]);
    objects_.clear();
    return list;
  }

 private:
  std::vector<PyObject*> objects_;
};

// A str of n ASCII characters to be written, or bytes of n bytes. The empty ones are shared
// objects: nothing is written into those.
PyObject* NewAscii(std::size_t n) {
  if (n > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw py::value_error("text too long");
  return PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
}
char* AsciiData(PyObject* s) { return static_cast<char*>(PyUnicode_DATA(s)); }
PyObject* NewBytes(std::size_t n) {
  return PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(n));
}
char* BytesData(PyObject* b) { return PyBytes_AS_STRING(b); }

// Calls take(item, index) for each item of an iterable, in order; what names the iterable
// in the message when it is none.
template <class Take>
std::size_t ForEachItem(PyObject* items, Take take, const char* what = "items") {
  py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(items));
  if (!iterator) {
    PyErr_Clear();
    throw py::type_error(std::string(what) + " must be an iterable, not " +
                         Py_TYPE(items)->tp_name);
  }
  std::size_t index = 0;
  while (PyObject* raw = PyIter_Next(iterator.ptr())) {
    py::object item = py::reinterpret_steal<py::object>(raw);
    take(item.ptr(), index++);
  }
  if (PyErr_Occurred()) throw py::error_already_set();
  return index;
}

std::size_t LengthHint(PyObject* items) {
  const Py_ssize_t n = PyObject_LengthHint(items, 0);
  if (n < 0) {
    PyErr_Clear();
    return 0;
  }
  return static_cast<std::size_t>(n);
}

// The bytes of the bytes objects of a list or tuple, which a batch's buffer then holds without
// growing (and so copying) as it fills. A hint: items of other types are not counted.
std::size_t BytesHint(PyObject* items) {
  if (!PyList_CheckExact(items) && !PyTuple_CheckExact(items)) return 0;
  PyObject** const first = PySequence_Fast_ITEMS(items);
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items);
  std::size_t total = 0;
  for (Py_ssize_t i = 0; i < n; ++i) {
    if (PyBytes_CheckExact(first[i])) total += static_cast<std::size_t>(PyBytes_GET_SIZE(first[i]));
  }
  return total;
}

py::object Encrypt(py::handle data, py::handle key_text) {
  const SecretString key = KeyTextArg(key_text.ptr());
  const BytesArg bytes(data.ptr(), "data");
  const std::string_view in = bytes.view();
  Objects out;
  PyObject* text = out.Add(NewAscii(Base64EncodedSize(in.size())));
  if (!in.empty()) {
    py::gil_scoped_release unlocked;
    TextCipher(key).Encrypt(in, AsciiData(text));
  }
  return py::reinterpret_borrow<py::object>(text);
}

py::object Decrypt(py::handle text, py::handle key_text) {
  const SecretString key = KeyTextArg(key_text.ptr());
  // A copy, so that no other thread can change the text between its check and its decoding.
  std::string base64;
  AppendBase64Arg(text.ptr(), "text", base64);
  Objects out;
  PyObject* bytes = out.Add(NewBytes(Base64DecodedSize(base64)));
  if (!base64.empty()) {
    const std::string_view in = base64;
    char* const place = BytesData(bytes);
    py::gil_scoped_release unlocked;
    TextCipher(key).DecryptMany({&in, 1}, {&place, 1});
  }
  return py::reinterpret_borrow<py::object>(bytes);
}

// The items of a batch call: their bytes one after the other in one buffer, then the result
// objects and where each result is to be written.
template <class Buffer>
class Batch {
 public:
  // append(item, index, buffer) adds an item's bytes to buffer, or raises.
  template <class Append>
  Batch(PyObject* items, Append append) {
    sizes_.reserve(LengthHint(items));
    buffer_.reserve(BytesHint(items));
    ForEachItem(items, [&](PyObject* item, std::size_t index) {
      const std::size_t before = buffer_.size();
      append(item, index, buffer_);
      sizes_.push_back(buffer_.size() - before);
    });
  }

  // make(results, text) adds the result object for one text and returns where it is written.
  template <class Make>
  void MakeResults(Make make) {
    results.Reserve(sizes_.size());
    texts.reserve(sizes_.size());
    places.reserve(sizes_.size());
    const char* at = reinterpret_cast<const char*>(buffer_.data());
    for (const std::size_t n : sizes_) {
      texts.emplace_back(at, n);
      places.push_back(make(results, texts.back()));
      at += n;
    }
  }

  std::vector<std::string_view> texts;
  std::vector<char*> places;
  Objects results;

 private:
  Buffer buffer_;
  std::vector<std::size_t> sizes_;
};

py::list EncryptMany(py::handle items, py::handle key_text) {
  const SecretString key = KeyTextArg(key_text.ptr());
  // The plain bytes are no key material, but they leave no copy behind in the heap either.
  Batch<SecretBytes> batch(items.ptr(), [](PyObject* item, std::size_t index, SecretBytes& all) {
    const BytesArg bytes(item, ItemName(index));
    const std::string_view in = bytes.view();
    all.insert(all.end(), in.begin(), in.end());
  });
  batch.MakeResults([](Objects& results, std::string_view text) {
    return AsciiData(results.Add(NewAscii(Base64EncodedSize(text.size()))));
  });
  {
    py::gil_scoped_release unlocked;
    TextCipher(key).EncryptMany(batch.texts, batch.places);
  }
  return batch.results.TakeList();
}

py::list DecryptMany(py::handle items, py::handle key_text) {
  const SecretString key = KeyTextArg(key_text.ptr());
  Batch<std::string> batch(items.ptr(), [](PyObject* item, std::size_t index, std::string& all) {
    AppendBase64Arg(item, ItemName(index), all, index);
  });
  batch.MakeResults([](Objects& results, std::string_view text) {
    return BytesData(results.Add(NewBytes(Base64DecodedSize(text))));
  });
  {
    py::gil_scoped_release unlocked;
    TextCipher(key).DecryptMany(batch.texts, batch.places);
  }
  return batch.results.TakeList();
}

// A key text argument of a re-key, named in the message when it has the wrong type.
SecretString NamedKeyTextArg(PyObject* key_text, const char* name) {
  if (key_text != Py_None && (PyUnicode_Check(key_text) || !PyObject_CheckBuffer(key_text))) {
    RefuseType(key_text, name, "bytes-like or None");
  }
  return KeyTextArg(key_text);
}

// The guard's pairs (stored, value), copied: the stored texts as they are (one that is not Base64
// fails the guard like any other mismatch), the values into wiping storage.
class KnownTextsArg {
 public:
  explicit KnownTextsArg(PyObject* verify) {
    ForEachItem(
        verify,
        [this](PyObject* pair, std::size_t index) {
          const std::string name = "verify[" + std::to_string(index) + "]";
          if (PyUnicode_Check(pair) || PyObject_CheckBuffer(pair) || !PySequence_Check(pair) ||
              PySequence_Size(pair) != 2) {
            PyErr_Clear();
            throw py::type_error(name + " must be a pair (stored, value), not " +
                                 Py_TYPE(pair)->tp_name);
          }
          const py::object stored = py::reinterpret_steal<py::object>(PySequence_GetItem(pair, 0));
          const py::object value = py::reinterpret_steal<py::object>(PySequence_GetItem(pair, 1));
          if (!stored || !value) throw py::error_already_set();
          const std::size_t stored_at = stored_.size(), value_at = values_.size();
          AppendStoredArg(stored.ptr(), name + "[0]", stored_);
          const BytesArg bytes(value.ptr(), name + "[1]");
          const std::string_view in = bytes.view();
          values_.insert(values_.end(), in.begin(), in.end());
          spans_.push_back({stored_at, stored_.size() - stored_at, value_at, in.size()});
        },
        "verify");
    const char* values = reinterpret_cast<const char*>(values_.data());
    for (const Spans& s : spans_) {
      texts.push_back(
          {{stored_.data() + s.stored_at, s.stored_size}, {values + s.value_at, s.value_size}});
    }
  }

  std::vector<KnownText> texts;

 private:
  struct Spans {
    std::size_t stored_at, stored_size, value_at, value_size;
  };
  std::string stored_;
  SecretBytes values_;
  std::vector<Spans> spans_;
};

constexpr const char* kVerifyNeeded =
    "rekey_many needs verify: pairs (stored, value) of texts known to hold those values under the "
    "old key text, e.g. verify=[(row_text, row_value)]; verify=() re-keys without that check";

py::list RekeyMany(py::handle items, py::handle old_key_text, py::handle new_key_text,
                   py::handle verify) {
  if (verify.is_none()) throw py::type_error(kVerifyNeeded);
  const SecretString old_key = NamedKeyTextArg(old_key_text.ptr(), "old_key_text");
  const SecretString new_key = NamedKeyTextArg(new_key_text.ptr(), "new_key_text");
  const KnownTextsArg known(verify.ptr());
  Batch<std::string> batch(items.ptr(), [](PyObject* item, std::size_t index, std::string& all) {
    AppendBase64Arg(item, ItemName(index), all, index);
  });
  // A value's new text is as long as its old one.
  batch.MakeResults([](Objects& results, std::string_view text) {
    return AsciiData(results.Add(NewAscii(text.size())));
  });
  std::optional<std::size_t> mismatch;
  {
    py::gil_scoped_release unlocked;
    try {
      TextRekey rekey(old_key, new_key, known.texts);
      rekey.RekeyMany(batch.texts, batch.places);
    } catch (const KeyMismatchError& e) {
      mismatch = e.Index();
    }
  }
  if (mismatch) {
    RaiseIndexed(g_key_mismatch_error,
                 std::string(messages::kOldKeyMismatch) + ": the value of verify[" +
                     std::to_string(*mismatch) + "] does not encrypt to its stored text under it",
                 mismatch);
  }
  return batch.results.TakeList();
}

bool KeyMatchesArgs(py::handle stored, py::handle value, py::handle key_text) {
  const SecretString key = KeyTextArg(key_text.ptr());
  std::string text;
  AppendStoredArg(stored.ptr(), "stored", text);
  const BytesArg bytes(value.ptr(), "value");
  const std::string_view in = bytes.view();
  py::gil_scoped_release unlocked;
  return KeyMatches(text, in, key);
}

}  // namespace
}  // namespace enk::python

PYBIND11_MODULE(_enkripsi, m) {
  namespace p = enk::python;
  m.doc() = "The compiled core of enkripsi; use the functions of the enkripsi package.";
  m.def("encrypt", &p::Encrypt, py::arg("data"), py::arg("key_text"));
  m.def("decrypt", &p::Decrypt, py::arg("text"), py::arg("key_text"));
  m.def("encrypt_many", &p::EncryptMany, py::arg("items"), py::arg("key_text"));
  m.def("decrypt_many", &p::DecryptMany, py::arg("items"), py::arg("key_text"));
  m.def("rekey_many", &p::RekeyMany, py::arg("items"), py::arg("old_key_text"),
        py::arg("new_key_text"), py::kw_only(), py::arg("verify") = py::none());
  m.def("key_matches", &p::KeyMatchesArgs, py::arg("stored"), py::arg("value"),
        py::arg("key_text"));
  // Both are ValueErrors, as the other failures of an argument's value, with the index of what
  // they name (None when it is no item of a batch).
  const auto exception = [&m](const char* name, const char* doc, PyObject*& type) {
    type = PyErr_NewExceptionWithDoc((std::string("enkripsi.") + name).c_str(), doc,
                                     PyExc_ValueError, nullptr);
    if (!type) throw py::error_already_set();
    if (PyObject_SetAttrString(type, "index", Py_None) != 0) throw py::error_already_set();
    m.add_object(name, py::reinterpret_borrow<py::object>(type));
  };
  exception("NotBase64Error",
            "A text is not in the canonical Base64 form; index is its place in items, or None.",
            p::g_not_base64_error);
  exception("KeyMismatchError",
            "The old key text of a re-key does not match the stored texts; index is the pair of "
            "verify whose value does not encrypt to its stored text under it.",
            p::g_key_mismatch_error);
}
