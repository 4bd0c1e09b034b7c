// SPDX-License-Identifier: BSD-2-Clause
#include "platform/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace enk::platform {
namespace {

// Records its own destruction so the tests can see who released it and when.
class Probe : public Component {
 public:
  // The log is borrowed, not owned: it must outlive the probe, whose destructor writes to it. So
  // each test declares its log before any owner.
  Probe(Component* owner, std::vector<int>* log, int id) : Component(owner), log_(log), id_(id) {}
  ~Probe() override { log_->push_back(id_); }

 private:
  std::vector<int>* log_;
  int id_;
};

TEST(Component, OwnerReleasesWhatItStillOwns) {
  std::vector<int> log;
  {
    auto owner = std::make_unique<Probe>(nullptr, &log, 0);
    owner->InsertComponent(std::make_unique<Probe>(owner.get(), &log, 1));
    // The returned reference has the inserted object's own type and points at the object the owner
    // now holds, so it is good only while the owner keeps it.
    Probe& second = owner->InsertComponent(std::make_unique<Probe>(owner.get(), &log, 2));
    EXPECT_EQ(second.Owner(), owner.get());
    EXPECT_EQ(owner->ComponentCount(), 2u);
  }
  // The owner's own destructor body runs first, then it releases its components.
  EXPECT_EQ(log, (std::vector<int>{0, 2, 1}));
}

TEST(Component, ReleasedEarlyLeavesItsOwnersList) {
  std::vector<int> log;
  Component owner;
  Probe& child = owner.InsertComponent(std::make_unique<Probe>(&owner, &log, 7));
  // This destroys the child at once, so the reference dangles from here on; the checks below read
  // only the log and the owner.
  owner.ReleaseComponent(child);
  EXPECT_EQ(log, std::vector<int>{7});
  EXPECT_EQ(owner.ComponentCount(), 0u);
}

TEST(Component, ReleasingOneKeepsTheOthers) {
  std::vector<int> log;
  {
    Component owner;
    owner.InsertComponent(std::make_unique<Probe>(&owner, &log, 1));
    Probe& middle = owner.InsertComponent(std::make_unique<Probe>(&owner, &log, 2));
    owner.InsertComponent(std::make_unique<Probe>(&owner, &log, 3));
    owner.ReleaseComponent(middle);
    EXPECT_EQ(owner.ComponentCount(), 2u);
    Probe stranger(nullptr, &log, 9);
    owner.ReleaseComponent(stranger);  // not owned: nothing happens
    EXPECT_EQ(owner.ComponentCount(), 2u);
  }
  // 2 is logged at its early release. At the end of the block stranger, declared after owner, goes
  // first and logs 9; then owner releases what is left, newest first: 3, 1.
  EXPECT_EQ(log, (std::vector<int>{2, 9, 3, 1}));
}

TEST(Component, RefusesAComponentMadeForAnotherOwner) {
  Component owner, other;
  // The component names other as its owner, so inserting it into owner throws, and the count below
  // shows that nothing was added.
  EXPECT_THROW(owner.InsertComponent(std::make_unique<Component>(&other)), std::invalid_argument);
  EXPECT_EQ(owner.ComponentCount(), 0u);
}

}  // namespace
}  // namespace enk::platform
