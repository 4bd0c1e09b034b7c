// SPDX-License-Identifier: BSD-2-Clause
// The dialog over AT-SPI: ATK objects for the application, the dialog window, its message and
// its buttons, published by ATK's AT-SPI bridge, which runs on GLib's default main context
// iterated by the shell's own loop (no thread). Part of the dialog module only.
//
// The bridge starts only where a bus can be reached without starting one (D-Bus would
// otherwise launch a session bus that outlives the process), only when no other toolkit of the
// process has ATK already, and only while a dialog is open: it is cleaned up as the dialog
// closes, so the process is not left registered with nobody to answer. Its warnings about a
// bus without AT-SPI go nowhere while the dialog runs.
#include "dialog/x11/accessible.h"

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib-object.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace enk::dialog {
namespace {

class AtkDialog;

// Every object of the tree is one of these, with a role; the subtypes below add the
// interfaces of their kind.
struct EnkAtkNode {
  AtkObject parent;
  AtkDialog* owner;  // null once the dialog has gone
  int index;         // the button's index, or the child's place under its parent
};
struct EnkAtkNodeClass {
  AtkObjectClass parent_class;
};

GType NodeType();
GType RootType();
GType WindowType();
GType LabelType();
GType ButtonType();

EnkAtkNode* Node(gpointer object) { return reinterpret_cast<EnkAtkNode*>(object); }

// The one application object: the root ATK hands the bridge.
AtkObject* root_object = nullptr;
AtkDialog* current = nullptr;  // the open dialog, if any

class AtkDialog final : public AccessibleDialog {
 public:
  explicit AtkDialog(const AccessibleContent& content);
  ~AtkDialog() override;
  AtkDialog(const AtkDialog&) = delete;
  AtkDialog& operator=(const AtkDialog&) = delete;

  bool Started() const noexcept { return started_; }

  void AddPollFds(std::vector<pollfd>& fds, int& timeout_ms) override;
  void Dispatch(std::vector<pollfd>& fds, std::size_t first) override;
  std::optional<AccessibleRequest> TakeRequest() override;
  void FocusMoved(int button) override;
  void WindowActive(bool active) override;

  // For the objects' callbacks.
  const AccessibleContent& Content() const noexcept { return content_; }
  bool Active() const noexcept { return active_; }
  int Focus() const noexcept { return content_.focused_button; }
  AtkObject* Window() const noexcept { return window_; }
  AtkObject* Child(int i) const noexcept;
  int ChildCount() const noexcept { return 1 + static_cast<int>(buttons_.size()); }
  void Request(AccessibleRequest::Kind kind, int button) { requests_.push_back({kind, button}); }
  // A reader began listening: what it missed is said again at the next dispatch.
  void Listening() noexcept { announce_ = true; }

 private:
  void Announce();

  AccessibleContent content_;
  AtkObject* window_ = nullptr;
  AtkObject* label_ = nullptr;
  std::vector<AtkObject*> buttons_;
  std::deque<AccessibleRequest> requests_;
  std::vector<GPollFD> gfds_;
  gint max_priority_ = 0;
  bool started_ = false;
  bool acquired_ = false;
  bool active_ = false;
  bool announce_ = false;
  std::vector<guint> log_handlers_;
};

// ---- the node type and its subtypes -----------------------------------------------------------

G_DEFINE_TYPE(EnkAtkNode, enk_atk_node, ATK_TYPE_OBJECT)

gint NodeChildCount(AtkObject* object) {
  AtkDialog* owner = Node(object)->owner;
  if (object == root_object) return current != nullptr ? 1 : 0;
  if (owner != nullptr && object == owner->Window()) return owner->ChildCount();
  return 0;
}

AtkObject* NodeRefChild(AtkObject* object, gint i) {
  AtkObject* child = nullptr;
  if (object == root_object) {
    if (current != nullptr && i == 0) child = current->Window();
  } else if (AtkDialog* owner = Node(object)->owner;
             owner != nullptr && object == owner->Window()) {
    child = owner->Child(i);
  }
  return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint NodeIndexInParent(AtkObject* object) {
  if (object == root_object) return -1;
  return Node(object)->index;
}

AtkStateSet* NodeRefStateSet(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(enk_atk_node_parent_class)->ref_state_set(object);
  AtkDialog* owner = Node(object)->owner;
  if (object == root_object || owner == nullptr) return set;
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  atk_state_set_add_state(set, ATK_STATE_VISIBLE);
  atk_state_set_add_state(set, ATK_STATE_SHOWING);
  if (object == owner->Window()) {
    atk_state_set_add_state(set, ATK_STATE_MODAL);
    if (owner->Active()) atk_state_set_add_state(set, ATK_STATE_ACTIVE);
  } else if (G_TYPE_CHECK_INSTANCE_TYPE(object, ButtonType())) {
    const int button = Node(object)->index - 1;
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (button == owner->Focus()) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    if (button == owner->Content().default_button) {
      atk_state_set_add_state(set, ATK_STATE_DEFAULT);
    }
  } else {
    atk_state_set_add_state(set, ATK_STATE_MULTI_LINE);
  }
  return set;
}

void enk_atk_node_class_init(EnkAtkNodeClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = NodeChildCount;
  atk->ref_child = NodeRefChild;
  atk->get_index_in_parent = NodeIndexInParent;
  atk->ref_state_set = NodeRefStateSet;
}

void enk_atk_node_init(EnkAtkNode* node) {
  node->owner = nullptr;
  node->index = 0;
}

// Where an object is, in the coordinates asked for; the window's own place for it.
void ComponentExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                      AtkCoordType coords) {
  *x = *y = *width = *height = 0;
  AtkDialog* owner = Node(component)->owner;
  if (owner == nullptr) return;
  const AccessibleContent& c = owner->Content();
  Rect r = c.window;
  const bool is_window = ATK_OBJECT(component) == owner->Window();
  if (!is_window) {
    const int button = Node(component)->index - 1;
    const Rect local = button >= 0 && button < static_cast<int>(c.button_rects.size())
                           ? c.button_rects[static_cast<std::size_t>(button)]
                           : c.message_rect;
    r = Rect{c.window.x + local.x, c.window.y + local.y, local.w, local.h};
  }
  if (coords == ATK_XY_WINDOW && !is_window) {
    r.x -= c.window.x;
    r.y -= c.window.y;
  } else if (coords == ATK_XY_WINDOW) {
    r.x = r.y = 0;
  }
  *x = r.x;
  *y = r.y;
  *width = r.w;
  *height = r.h;
}

gboolean ComponentGrabFocus(AtkComponent* component) {
  AtkDialog* owner = Node(component)->owner;
  if (owner == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(component, ButtonType())) return FALSE;
  owner->Request(AccessibleRequest::Kind::Focus, Node(component)->index - 1);
  return TRUE;
}

void ComponentInit(gpointer g_iface, gpointer) {
  auto* iface = static_cast<AtkComponentIface*>(g_iface);
  iface->get_extents = ComponentExtents;
  iface->grab_focus = ComponentGrabFocus;
}

void WindowInit(gpointer, gpointer) {}

// The message, as AtkText.
const std::string& LabelText(AtkText* text) {
  static const std::string empty;
  AtkDialog* owner = Node(text)->owner;
  return owner != nullptr ? owner->Content().message : empty;
}

gchar* TextGet(AtkText* text, gint start, gint end) {
  const std::string& s = LabelText(text);
  const glong count = g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size()));
  if (end < 0 || end > count) end = static_cast<gint>(count);
  if (start < 0) start = 0;
  if (start > end) start = end;
  return g_utf8_substring(s.c_str(), start, end);
}

gint TextCharacterCount(AtkText* text) {
  const std::string& s = LabelText(text);
  return static_cast<gint>(g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())));
}

gunichar TextCharacterAt(AtkText* text, gint offset) {
  const std::string& s = LabelText(text);
  if (offset < 0 || offset >= TextCharacterCount(text)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

gint TextCaretOffset(AtkText*) { return -1; }

void TextInit(gpointer g_iface, gpointer) {
  auto* iface = static_cast<AtkTextIface*>(g_iface);
  iface->get_text = TextGet;
  iface->get_character_count = TextCharacterCount;
  iface->get_character_at_offset = TextCharacterAt;
  iface->get_caret_offset = TextCaretOffset;
}

// A button's one action: pressing it.
gint ActionCount(AtkAction*) { return 1; }

gboolean ActionDo(AtkAction* action, gint i) {
  AtkDialog* owner = Node(action)->owner;
  if (owner == nullptr || i != 0) return FALSE;
  // Applied by the shell once the bridge's callback has returned.
  owner->Request(AccessibleRequest::Kind::Press, Node(action)->index - 1);
  return TRUE;
}

const gchar* ActionName(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }

void ActionInit(gpointer g_iface, gpointer) {
  auto* iface = static_cast<AtkActionIface*>(g_iface);
  iface->get_n_actions = ActionCount;
  iface->do_action = ActionDo;
  iface->get_name = ActionName;
}

GType DefineType(const char* name, const GInterfaceInfo* first, GType first_type,
                 const GInterfaceInfo* second, GType second_type) {
  static const GTypeInfo info = {
      sizeof(EnkAtkNodeClass), nullptr, nullptr, nullptr, nullptr, nullptr,
      sizeof(EnkAtkNode),      0,       nullptr, nullptr};
  const GType type = g_type_register_static(NodeType(), name, &info, static_cast<GTypeFlags>(0));
  if (first != nullptr) g_type_add_interface_static(type, first_type, first);
  if (second != nullptr) g_type_add_interface_static(type, second_type, second);
  return type;
}

const GInterfaceInfo kComponent = {ComponentInit, nullptr, nullptr};
const GInterfaceInfo kWindow = {WindowInit, nullptr, nullptr};
const GInterfaceInfo kText = {TextInit, nullptr, nullptr};
const GInterfaceInfo kAction = {ActionInit, nullptr, nullptr};

GType NodeType() { return enk_atk_node_get_type(); }
GType RootType() {
  static const GType type = DefineType("EnkAtkRoot", nullptr, 0, nullptr, 0);
  return type;
}
GType WindowType() {
  static const GType type =
      DefineType("EnkAtkWindow", &kComponent, ATK_TYPE_COMPONENT, &kWindow, ATK_TYPE_WINDOW);
  return type;
}
GType LabelType() {
  static const GType type =
      DefineType("EnkAtkLabel", &kComponent, ATK_TYPE_COMPONENT, &kText, ATK_TYPE_TEXT);
  return type;
}
GType ButtonType() {
  static const GType type =
      DefineType("EnkAtkButton", &kComponent, ATK_TYPE_COMPONENT, &kAction, ATK_TYPE_ACTION);
  return type;
}

AtkObject* MakeNode(GType type, AtkRole role, const std::string& name, AtkObject* parent,
                    AtkDialog* owner, int index) {
  AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
  Node(object)->owner = owner;
  Node(object)->index = index;
  atk_object_initialize(object, nullptr);
  atk_object_set_role(object, role);
  atk_object_set_name(object, name.c_str());
  if (parent != nullptr) atk_object_set_parent(object, parent);
  return object;
}

// ---- ATK's utility class: the root, the toolkit, the listeners --------------------------------

AtkObject* UtilRoot() { return root_object; }
const gchar* UtilToolkitName() { return "enkripsi"; }
const gchar* UtilToolkitVersion() { return "1"; }

guint (*real_add_listener)(GSignalEmissionHook, const gchar*) = nullptr;

guint UtilAddListener(GSignalEmissionHook listener, const gchar* event_type) {
  // The bridge hooks the objects' signals only once a reader listens; what was said before
  // that went unheard.
  const guint id = real_add_listener != nullptr ? real_add_listener(listener, event_type) : 0;
  if (current != nullptr) current->Listening();
  return id;
}

// Takes over ATK's utility class once; false when another toolkit in the process has it.
bool OwnAtk() {
  static bool owned = false;
  if (owned) return true;
  auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
  if (util->get_root != nullptr && util->get_root != UtilRoot) return false;
  real_add_listener = util->add_global_event_listener;
  util->get_root = UtilRoot;
  util->get_toolkit_name = UtilToolkitName;
  util->get_toolkit_version = UtilToolkitVersion;
  util->add_global_event_listener = UtilAddListener;
  const char* program = g_get_prgname();
  root_object = MakeNode(RootType(), ATK_ROLE_APPLICATION,
                         program != nullptr ? program : "enkripsi", nullptr, nullptr, -1);
  owned = true;
  return true;
}

// Whether the bus at address answers in a short time. The bridge's calls wait as long as D-Bus
// lets them, and D-Bus waits for a bus's greeting without end: on a bus that takes connections
// but does not answer, the box would take no input. So the greeting is tried first, bounded: the
// first line of D-Bus's authentication (a NUL byte, then AUTH EXTERNAL with the user's id in
// hex of its decimal digits) must get a reply within half a second. Only Unix socket addresses
// are tried; any other kind is left to the bridge.
bool BusAnswers(const std::string& addresses) {
  // The first of the addresses, "transport:key=value,...".
  const std::string address = addresses.substr(0, addresses.find(';'));
  if (address.rfind("unix:", 0) != 0) return true;
  std::string path;
  bool abstract = false;
  for (std::size_t at = 5; at < address.size();) {
    const std::size_t end = std::min(address.find(',', at), address.size());
    const std::string pair = address.substr(at, end - at);
    if (pair.rfind("path=", 0) == 0) path = pair.substr(5);
    if (pair.rfind("abstract=", 0) == 0) {
      path = pair.substr(9);
      abstract = true;
    }
    at = end + 1;
  }
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // Escaped bytes (%xx) are not undone: such paths are left to the bridge.
  if (path.empty() || path.find('%') != std::string::npos ||
      path.size() + 1 >= sizeof where.sun_path) {
    return true;
  }
  std::memcpy(where.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  const auto length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0) {
    std::string uid;
    for (const char digit : std::to_string(getuid())) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(digit));
      uid += hex;
    }
    const std::string greeting = std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    pollfd reply{fd, POLLIN, 0};
    char line[64];
    answers = send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(greeting.size()) &&
              poll(&reply, 1, 500) == 1 && (reply.revents & POLLIN) != 0 &&
              recv(fd, line, sizeof line, 0) > 0;
  }
  close(fd);
  return answers;
}

// A bus that can be reached without starting one, and that answers.
bool BusReachable(const AccessibleContent& content) {
  const auto set = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  const std::string at_spi = set("AT_SPI_BUS_ADDRESS");
  if (!at_spi.empty()) return BusAnswers(at_spi);
  std::string session = set("DBUS_SESSION_BUS_ADDRESS");
  // An address that asks D-Bus to start a bus counts as none.
  if (session.find("autolaunch:") != std::string::npos) return false;
  if (session.empty()) {
    if (const std::string runtime = set("XDG_RUNTIME_DIR"); !runtime.empty()) {
      struct stat st {};
      if (stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        session = "unix:path=" + runtime + "/bus";
      }
    }
  }
  if (!session.empty()) return BusAnswers(session);
  return content.display_names_bus;
}

void DropBridgeMessage(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
  // The bridge's and the bus library's complaints about a bus without AT-SPI or without its
  // registry; anything else goes where it would have gone.
  const bool bridge = (domain != nullptr && std::strcmp(domain, "dbind") == 0) ||
                      (message != nullptr && (std::strncmp(message, "AT-SPI:", 7) == 0 ||
                                              std::strncmp(message, "atk-bridge:", 11) == 0));
  if (!bridge) g_log_default_handler(domain, level, message, nullptr);
}

// ---- the dialog -------------------------------------------------------------------------------

AtkDialog::AtkDialog(const AccessibleContent& content) : content_(content) {
  if (!BusReachable(content_)) return;
  // The loop runs GLib's default context; a host that runs it on another thread keeps it. Owned
  // by one thread at a time, it also keeps boxes on other threads out of the objects below.
  if (!g_main_context_acquire(nullptr)) return;
  acquired_ = true;
  if (current != nullptr || !OwnAtk()) return;
  const GLogLevelFlags levels = static_cast<GLogLevelFlags>(
      G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE | G_LOG_FLAG_FATAL);
  for (const char* domain : {static_cast<const char*>(nullptr), "dbind"}) {
    log_handlers_.push_back(g_log_set_handler(domain, levels, DropBridgeMessage, nullptr));
  }

  window_ = MakeNode(WindowType(), ATK_ROLE_DIALOG, content_.caption, root_object, this, 0);
  label_ = MakeNode(LabelType(), ATK_ROLE_LABEL, content_.message, window_, this, 0);
  for (std::size_t i = 0; i < content_.buttons.size(); ++i) {
    buttons_.push_back(MakeNode(ButtonType(), ATK_ROLE_PUSH_BUTTON, content_.buttons[i], window_,
                                this, static_cast<int>(i) + 1));
  }
  current = this;
  // NO_AT_BRIDGE=1 is honoured here: the bridge then stays off.
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) return;
  started_ = true;
  g_signal_emit_by_name(root_object, "children-changed::add", 0, window_);
  announce_ = true;
}

AtkDialog::~AtkDialog() {
  if (current == this) {
    if (started_) {
      // The bridge says the objects are defunct itself; the application loses its child first.
      g_signal_emit_by_name(root_object, "children-changed::remove", 0, window_);
      // What is ready goes out (the removal among it); a source that is always ready must not
      // keep the box from closing.
      for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
      }
      atk_bridge_adaptor_cleanup();
    }
    current = nullptr;
  }
  for (AtkObject* object : buttons_) {
    Node(object)->owner = nullptr;
    g_object_unref(object);
  }
  for (AtkObject* object : {label_, window_}) {
    if (object == nullptr) continue;
    Node(object)->owner = nullptr;
    g_object_unref(object);
  }
  for (std::size_t i = 0; i < log_handlers_.size(); ++i) {
    g_log_remove_handler(i == 0 ? nullptr : "dbind", log_handlers_[i]);
  }
  if (acquired_) g_main_context_release(nullptr);
}

AtkObject* AtkDialog::Child(int i) const noexcept {
  if (i == 0) return label_;
  if (i >= 1 && i <= static_cast<int>(buttons_.size())) {
    return buttons_[static_cast<std::size_t>(i - 1)];
  }
  return nullptr;
}

void AtkDialog::AddPollFds(std::vector<pollfd>& fds, int& timeout_ms) {
  if (!started_) return;
  if (announce_) timeout_ms = 0;
  GMainContext* context = g_main_context_default();
  g_main_context_prepare(context, &max_priority_);
  gint timeout = -1;
  gfds_.resize(8);
  for (;;) {
    const gint n = g_main_context_query(context, max_priority_, &timeout, gfds_.data(),
                                        static_cast<gint>(gfds_.size()));
    if (n <= static_cast<gint>(gfds_.size())) {
      gfds_.resize(static_cast<std::size_t>(n));
      break;
    }
    gfds_.resize(static_cast<std::size_t>(n));
  }
  for (const GPollFD& g : gfds_) {
    fds.push_back(pollfd{g.fd, static_cast<short>(g.events), 0});
  }
  if (timeout >= 0 && (timeout_ms < 0 || timeout < timeout_ms)) timeout_ms = timeout;
}

void AtkDialog::Dispatch(std::vector<pollfd>& fds, std::size_t first) {
  if (!started_) return;
  for (std::size_t i = 0; i < gfds_.size() && first + i < fds.size(); ++i) {
    gfds_[i].revents = static_cast<gushort>(fds[first + i].revents);
  }
  GMainContext* context = g_main_context_default();
  if (g_main_context_check(context, max_priority_, gfds_.data(), static_cast<gint>(gfds_.size()))) {
    g_main_context_dispatch(context);
  }
  if (announce_) Announce();
}

void AtkDialog::Announce() {
  announce_ = false;
  if (active_) {
    g_signal_emit_by_name(window_, "activate");
    atk_object_notify_state_change(window_, ATK_STATE_ACTIVE, TRUE);
  }
  if (content_.focused_button >= 0) {
    atk_object_notify_state_change(buttons_[static_cast<std::size_t>(content_.focused_button)],
                                   ATK_STATE_FOCUSED, TRUE);
  }
}

std::optional<AccessibleRequest> AtkDialog::TakeRequest() {
  if (requests_.empty()) return std::nullopt;
  const AccessibleRequest request = requests_.front();
  requests_.pop_front();
  return request;
}

void AtkDialog::FocusMoved(int button) {
  const int was = content_.focused_button;
  content_.focused_button = button;
  if (!started_) return;
  if (was >= 0 && was < static_cast<int>(buttons_.size())) {
    atk_object_notify_state_change(buttons_[static_cast<std::size_t>(was)], ATK_STATE_FOCUSED,
                                   FALSE);
  }
  if (button >= 0 && button < static_cast<int>(buttons_.size())) {
    atk_object_notify_state_change(buttons_[static_cast<std::size_t>(button)], ATK_STATE_FOCUSED,
                                   TRUE);
  }
}

void AtkDialog::WindowActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!started_) return;
  g_signal_emit_by_name(window_, active ? "activate" : "deactivate");
  atk_object_notify_state_change(window_, ATK_STATE_ACTIVE, active);
  if (active) announce_ = true;
}

std::unique_ptr<AccessibleDialog> MakeAccessible(const AccessibleContent& content) {
  auto dialog = std::make_unique<AtkDialog>(content);
  if (!dialog->Started()) return nullptr;
  return dialog;
}

// Registered as the module loads.
[[maybe_unused]] const bool registered = (SetAccessibleFactory(&MakeAccessible), true);

}  // namespace
}  // namespace enk::dialog
