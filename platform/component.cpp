#include "platform/component.h"

#include <algorithm>
#include <stdexcept>

namespace enkripsi::platform {

Component::~Component() {
  // Newest first, as components are usually created in dependency order.
  while (!components_.empty()) {
    std::unique_ptr<Component> last = std::move(components_.back());
    components_.pop_back();
    last.reset();
  }
}

void Component::Adopt(std::unique_ptr<Component> child) {
  if (!child || child->owner_ != this) {
    throw std::invalid_argument("component was not created with this owner");
  }
  components_.push_back(std::move(child));
}

void Component::ReleaseComponent(Component& child) noexcept {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&](const std::unique_ptr<Component>& c) { return c.get() == &child; });
  if (it == components_.end()) return;
  std::unique_ptr<Component> released = std::move(*it);
  components_.erase(it);
  released.reset();
}

}  // namespace enkripsi::platform
