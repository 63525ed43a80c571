#pragma once
// The notification-area icon as a StatusNotifierItem on the session bus, its menu served
// with dbusmenu, and desktop notifications for the notices.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;
typedef struct _GVariant GVariant;
typedef struct _GCancellable GCancellable;

namespace tarvelle::linux_edge {

struct TrayCallbacks {
  std::function<void(TrayMouse)> on_mouse;  // Move is called synchronously (tooltip read)
  std::function<void(int)> on_command;
  std::function<void()> on_host_restarted;
  std::function<void()> on_host_changed;  // host_available() says something else now
};

class Tray {
 public:
  explicit Tray(TrayCallbacks callbacks) : callbacks_(std::move(callbacks)) {}
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  void add(const IconImage& icon, const std::string& tooltip);
  void modify(const IconImage& icon, const std::string& tooltip);
  void remove();
  void set_large_icon(const IconImage& icon) { large_ = icon; }
  void set_menu(const std::vector<MenuItem>& items);
  // A desktop notification with the program's icon; ErrorKind::Missing when no server took it.
  [[nodiscard]] Result<void> notify(const std::string& title, const std::string& text, const IconImage& icon);
  // A watcher owns its name and says a host is registered: our icon is shown somewhere.
  bool host_available() const { return host_; }

 private:
  friend struct TrayGlue;
  // Puts the item and its menu on the session bus (once); the bus's reason when it cannot.
  [[nodiscard]] Result<void> export_item();
  void register_with_watcher();
  void emit(const char* signal);
  GVariant* pixmaps() const;
  GVariant* property(const char* name);
  void follow_host();
  void ask_host();
  void set_host(bool available);

  TrayCallbacks callbacks_;
  GDBusConnection* bus_ = nullptr;
  unsigned object_id_ = 0;
  unsigned name_id_ = 0;
  unsigned watch_id_ = 0;
  bool watcher_seen_ = false;
  bool watcher_lost_ = false;
  bool added_ = false;
  std::string service_;
  IconImage icon_;
  IconImage large_;
  std::string tooltip_ = "Tarvelle";
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  bool menu_ready_ = false;  // the menu object answers on the bus
  bool menu_asked_ = false;
  int menu_tries_ = 0;
  unsigned menu_retry_ = 0;
  GCancellable* menu_cancel_ = nullptr;
  bool notify_ready_ = false;
  bool host_ = false;
  uint64_t host_asked_ = 0;  // only the newest question's answer counts
  unsigned host_signals_ = 0;
  GCancellable* host_cancel_ = nullptr;
};

}  // namespace tarvelle::linux_edge
