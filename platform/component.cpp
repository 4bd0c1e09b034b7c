// SPDX-License-Identifier: BSD-2-Clause
#include "platform/component.h"

#include <stdexcept>

namespace enk::platform {

// Ownership runs along one chain of unique_ptrs: Adopt pushes at its head, and both the destructor
// and ReleaseComponent unlink a child before destroying it, so the child's own destructor already
// sees its owner's list without it.
Component::~Component() {
  // Newest first, as components are usually created in dependency order.
  while (first_owned_) {
    std::unique_ptr<Component> child = std::move(first_owned_);
    // Otherwise destroying this child would destroy all older siblings recursively, through
    // next_owned_.
    first_owned_ = std::move(child->next_owned_);
    child.reset();
  }
}

std::size_t Component::ComponentCount() const noexcept {
  std::size_t n = 0;
  for (const Component* c = first_owned_.get(); c != nullptr; c = c->next_owned_.get()) ++n;
  return n;
}

void Component::Adopt(std::unique_ptr<Component> child) {
  if (!child || child->owner_ != this) {
    throw std::invalid_argument("component was not created with this owner");
  }
  child->next_owned_ = std::move(first_owned_);
  first_owned_ = std::move(child);
}

void Component::ReleaseComponent(Component& child) noexcept {
  // Points at the pointer that holds the child, so head and middle unlink alike: releasing B from
  // C, B, A leaves C holding A.
  std::unique_ptr<Component>* link = &first_owned_;
  while (*link && link->get() != &child) link = &(*link)->next_owned_;
  if (!*link) return;
  std::unique_ptr<Component> released = std::move(*link);
  *link = std::move(released->next_owned_);
  released.reset();
}

}  // namespace enk::platform
