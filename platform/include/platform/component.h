// SPDX-License-Identifier: BSD-2-Clause
// The component base of the form library the framework was designed on: an object with an
// optional owner. An owner releases the components it still owns when it is released itself,
// and a component released earlier leaves its owner's list. Only that much is provided.
#pragma once

#include <cstddef>
#include <memory>

namespace enk::platform {

class Component {
 public:
  explicit Component(Component* owner = nullptr) noexcept : owner_(owner) {}
  virtual ~Component();

  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Component* Owner() const noexcept { return owner_; }
  std::size_t ComponentCount() const noexcept;

  // Takes over a component that was constructed with this one as its owner; it lives until it
  // is released through ReleaseComponent or until this component is destroyed.
  template <class T>
  T& InsertComponent(std::unique_ptr<T> child) {
    T& ref = *child;
    Adopt(std::unique_ptr<Component>(std::move(child)));
    return ref;
  }

  // Releases an owned component ahead of its owner; it leaves this component's list.
  void ReleaseComponent(Component& child) noexcept;

 private:
  void Adopt(std::unique_ptr<Component> child);

  Component* owner_;
  // The components this one owns, newest first, linked through their own next_owned_, so that
  // taking one over allocates nothing.
  std::unique_ptr<Component> first_owned_;
  std::unique_ptr<Component> next_owned_;
};

}  // namespace enk::platform
