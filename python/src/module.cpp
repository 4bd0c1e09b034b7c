// enkripsi._enkripsi: the Python face of the library. It checks and gathers the arguments while
// holding the interpreter lock, makes the result objects at their final size, and lets go of the
// lock while the library's TextCipher fills them. Key texts live only in wiping containers, for
// one call.
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto/text_cipher.h"
#include "keytext/key_text.h"
#include "platform/secret.h"

namespace py = pybind11;

namespace enk::python {
namespace {

// "data", "key_text", "items[3]": how an argument is named in a message.
std::string ItemName(std::size_t index) { return "items[" + std::to_string(index) + "]"; }

[[noreturn]] void RefuseType(PyObject* obj, const std::string& name, const char* wanted) {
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
  BytesArg(PyObject* obj, const std::string& name, const char* wanted = "bytes-like") {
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

// A Base64 text given as str (ASCII only can be Base64) or as bytes-like, appended to out.
// Raises ValueError unless it is a Base64 text.
void AppendBase64Arg(PyObject* obj, const std::string& name, std::string& out) {
  std::string_view text;
  std::optional<BytesArg> bytes;
  if (PyUnicode_Check(obj)) {
    if (!PyUnicode_IS_ASCII(obj)) throw py::value_error(name + ": " + messages::kNotBase64Text);
    text = {static_cast<const char*>(PyUnicode_DATA(obj)),
            static_cast<std::size_t>(PyUnicode_GET_LENGTH(obj))};
  } else {
    if (!PyObject_CheckBuffer(obj)) {
      throw py::type_error(name + " must be str or bytes-like, not " + Py_TYPE(obj)->tp_name);
    }
    text = bytes.emplace(obj, name).view();
  }
  if (!IsBase64Text(text)) throw py::value_error(name + ": " + messages::kNotBase64Text);
  out.append(text);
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

// Calls take(item, index) for each item of an iterable, in order.
template <class Take>
std::size_t ForEachItem(PyObject* items, Take take) {
  py::object iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(items));
  if (!iterator) {
    PyErr_Clear();
    throw py::type_error(std::string("items must be an iterable, not ") + Py_TYPE(items)->tp_name);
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
    AppendBase64Arg(item, ItemName(index), all);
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

}  // namespace
}  // namespace enk::python

PYBIND11_MODULE(_enkripsi, m) {
  namespace p = enk::python;
  m.doc() = "The compiled core of enkripsi; use the functions of the enkripsi package.";
  m.def("encrypt", &p::Encrypt, py::arg("data"), py::arg("key_text"));
  m.def("decrypt", &p::Decrypt, py::arg("text"), py::arg("key_text"));
  m.def("encrypt_many", &p::EncryptMany, py::arg("items"), py::arg("key_text"));
  m.def("decrypt_many", &p::DecryptMany, py::arg("items"), py::arg("key_text"));
}
