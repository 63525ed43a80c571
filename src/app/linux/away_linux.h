#pragma once
// What the Linux desktop tells about the user being away, in the main process (GLib/GIO only):
//   idle time    org.gnome.Mutter.IdleMonitor, else org.freedesktop.ScreenSaver, else the X11
//                screensaver extension when the session is X11;
//   lock         logind's session Lock/Unlock and LockedHint, org.freedesktop.ScreenSaver's
//                ActiveChanged;
//   sleep        logind's PrepareForSleep, with a delay lock so the start of a sleep is seen.
// The services' names are watched from the start (no polling); signals are subscribed, and the
// delay lock held, only while listening. Signals count only from the current owner of the name.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/desktop.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace tarvelle::linux_edge {

struct AwayCallbacks {
  std::function<void(std::optional<uint64_t>)> on_idle_time;
  std::function<void()> on_user_active;
  std::function<void(bool)> on_locked;
  std::function<void(bool)> on_sleep;
  std::function<void()> on_support_changed;
};

class AwayWatch {
 public:
  explicit AwayWatch(AwayCallbacks callbacks);
  ~AwayWatch();
  AwayWatch(const AwayWatch&) = delete;
  AwayWatch& operator=(const AwayWatch&) = delete;

  // Connects to the buses and watches the services' names; replies arrive in the main loop.
  void start();
  AwaySupport support() const;
  void listen(bool on);
  void query_idle();  // answers through on_idle_time, at once when nothing is there to ask
  void watch_return();

 private:
  friend struct AwayGlue;
  enum class Peer { Mutter, ScreenSaver, Logind };
  void owner_changed(Peer peer, const char* owner);
  void on_system_bus(GDBusConnection* bus);
  void find_session();
  void session_found(const char* path);
  void resubscribe();
  void subscribe();
  void unsubscribe();
  void take_sleep_lock();
  void drop_sleep_lock();
  void answer(std::optional<uint64_t> idle_ms);
  std::optional<uint64_t> x11_idle() const;
  void idle_from_screensaver();
  void on_signal(GDBusConnection* bus, const char* sender, const char* path, const char* member, GVariant* params);

  AwayCallbacks callbacks_;
  GDBusConnection* session_ = nullptr;
  GDBusConnection* system_ = nullptr;
  bool started_ = false;
  bool listening_ = false;
  bool x11_ = false;                      // an X11 session whose server has the screensaver extension
  bool screensaver_idle_failed_ = false;  // its owner does not tell the idle time
  unsigned mutter_watch_ = 0, screensaver_watch_ = 0, logind_watch_ = 0;
  std::string mutter_owner_, screensaver_owner_, logind_owner_;  // unique names; "" when absent
  // Bumped when that owner changes: a reply meant for an earlier owner is dropped.
  uint64_t mutter_generation_ = 0, logind_generation_ = 0;
  std::string session_path_;  // our logind session's object
  unsigned subscriptions_[6] = {0, 0, 0, 0, 0, 0};
  int sleep_lock_fd_ = -1;
  bool sleep_lock_pending_ = false;
  uint32_t return_watch_id_ = 0;  // Mutter's user-active watch; 0: none
  std::shared_ptr<bool> alive_;   // replies that arrive after destruction are dropped
};

}  // namespace tarvelle::linux_edge
