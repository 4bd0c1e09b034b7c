// SPDX-License-Identifier: BSD-2-Clause
// The X11 dialog as assistive technologies (screen readers) see it, over AT-SPI. The shell
// knows only this interface; the implementation (accessible.cpp, ATK and its AT-SPI bridge) is
// part of the dialog module alone and registers itself when the module loads, so that a build
// of the shell without it (the unit tests) runs with no bridge and links no ATK.
#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/model/geometry.h"

namespace enk::dialog {

// What a reader is told of one dialog, as display text (UTF-8).
struct AccessibleContent {
  std::string caption;
  std::string message;
  std::vector<std::string> buttons;  // captions, left to right
  int default_button = -1;
  int focused_button = -1;
  Rect window;                     // on the screen
  std::vector<Rect> button_rects;  // window-relative
  Rect message_rect;               // window-relative
  // The display names an AT-SPI bus (the AT_SPI_BUS property of its root window).
  bool display_names_bus = false;
};

// What a reader asked for, to be applied by the shell after the bridge's callbacks are done.
struct AccessibleRequest {
  enum class Kind { Press, Focus } kind = Kind::Press;
  int button = -1;
};

class AccessibleDialog {
 public:
  virtual ~AccessibleDialog() = default;
  // The descriptors to poll besides the display's, appended to fds, and how long a poll may
  // wait at most for the bridge's timers (milliseconds, -1 for as long as it likes).
  virtual void AddPollFds(std::vector<pollfd>& fds, int& timeout_ms) = 0;
  // After the poll: the bridge's work for what is ready (fds[first...] are those it added).
  virtual void Dispatch(std::vector<pollfd>& fds, std::size_t first) = 0;
  // The next request of a reader, if any.
  virtual std::optional<AccessibleRequest> TakeRequest() = 0;
  virtual void FocusMoved(int button) = 0;
  virtual void WindowActive(bool active) = 0;
};

using AccessibleFactory = std::unique_ptr<AccessibleDialog> (*)(const AccessibleContent&);
// Set once by the implementation as the module loads; none means no bridge.
void SetAccessibleFactory(AccessibleFactory factory) noexcept;

}  // namespace enk::dialog
