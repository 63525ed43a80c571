/*
 * Reports idle time, the user's return, screen locks and sleep, using Mutter, the screensaver
 * service and logind over D-Bus, with the X11 screensaver extension as a further source of idle
 * time. start() watches the three bus names, and each change of owner passes through
 * owner_changed, which resets what belonged to the old owner and renews the signal subscriptions.
 * Signals reach on_signal and become callbacks only while listen(true) is in force. Method replies
 * arrive later through AwayGlue, which discards those whose watcher is gone, so a GLib main loop
 * has to be running.
 */
#include "app/linux/away_linux.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tarvelle::linux_edge {

namespace {

constexpr const char* MUTTER_NAME = "org.gnome.Mutter.IdleMonitor";
constexpr const char* MUTTER_PATH = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* MUTTER_IFACE = "org.gnome.Mutter.IdleMonitor";
constexpr const char* SCREENSAVER_NAME = "org.freedesktop.ScreenSaver";
constexpr const char* SCREENSAVER_PATH = "/org/freedesktop/ScreenSaver";
constexpr const char* SCREENSAVER_IFACE = "org.freedesktop.ScreenSaver";
constexpr const char* LOGIND_NAME = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIND_SESSION = "org.freedesktop.login1.Session";
constexpr const char* LOGIND_USER = "org.freedesktop.login1.User";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";
// Applies to each method call made here; a service that stays silent this long is handled like one
// that returned an error.
constexpr int CALL_TIMEOUT_MS = 5000;

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0];
}

// The screensaver extension's idle time counts X11 input only: on Wayland it would miss the
// native clients, so it is used in an X11 session alone.
bool x11_screensaver_present() {
  if (!env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")) return false;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool present = false;
  // xcb_connect returns an object even when it could not connect, so the error check decides, and
  // the object still has to be released with xcb_disconnect.
  if (c && !xcb_connection_has_error(c)) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_screensaver_id);
    present = ext && ext->present;
  }
  if (c) xcb_disconnect(c);
  return present;
}

}  // namespace

// A reply's way back to the watcher: dropped when the watcher is gone, or when the owner the
// call went to has changed since (generation 0: any owner).
struct AwayGlue {
  AwayWatch* self;
  std::weak_ptr<bool> alive;
  const uint64_t* current;
  uint64_t generation;

  static AwayGlue* make(AwayWatch* self, const uint64_t* current = nullptr) {
    // Copies the counter as it stands when the call goes out; take compares that copy with the
    // live counter when the reply comes.
    return new AwayGlue{self, self->alive_, current, current ? *current : 0};
  }
  // Frees the glue, so a reply handler must call it exactly once, also when the call failed or the
  // reply is of no use.
  static AwayWatch* take(void* data) {
    std::unique_ptr<AwayGlue> glue(static_cast<AwayGlue*>(data));
    // This test has to come first: current points at a counter inside the watcher, which may be
    // read only while the watcher exists.
    if (glue->alive.expired()) return nullptr;
    if (glue->current && *glue->current != glue->generation) return nullptr;
    return glue->self;
  }
  // The reply of a plain call (owned by the caller), or null on failure.
  static GVariant* finish(GObject* source, GAsyncResult* result) {
    return g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  }
  static void signal(GDBusConnection* bus, const char* sender, const char* path, const char*, const char* member,
                     GVariant* params, void* data) {
    // data is the bare watcher with no alive check, which is why the destructor must unsubscribe
    // and stop watching the names.
    static_cast<AwayWatch*>(data)->on_signal(bus, sender, path, member, params);
  }
  // GLib takes plain function pointers, so the service is fixed as a template argument, giving one
  // handler for each.
  template <AwayWatch::Peer peer>
  static void appeared(GDBusConnection*, const char*, const char* owner, void* self) {
    static_cast<AwayWatch*>(self)->owner_changed(peer, owner);
  }
  template <AwayWatch::Peer peer>
  static void vanished(GDBusConnection*, const char*, void* self) {
    static_cast<AwayWatch*>(self)->owner_changed(peer, nullptr);
  }
};

AwayWatch::AwayWatch(AwayCallbacks callbacks)
    : callbacks_(std::move(callbacks)), alive_(std::make_shared<bool>(true)) {}

// alive_ goes first so that replies still under way find no watcher. Unsubscribing needs the
// connections, so they are released last.
AwayWatch::~AwayWatch() {
  alive_.reset();
  unsubscribe();
  drop_sleep_lock();
  for (unsigned id : {mutter_watch_, screensaver_watch_, logind_watch_})
    if (id) g_bus_unwatch_name(id);
  if (session_) g_object_unref(session_);
  if (system_) g_object_unref(system_);
}

void AwayWatch::start() {
  if (started_) return;
  started_ = true;
  x11_ = x11_screensaver_present();
  // Waits for the connection. Without a session bus session_ stays null, and Mutter and the
  // screensaver are never watched.
  session_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (session_) {
    mutter_watch_ = g_bus_watch_name_on_connection(session_, MUTTER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   AwayGlue::appeared<Peer::Mutter>, AwayGlue::vanished<Peer::Mutter>,
                                                   this, nullptr);
    screensaver_watch_ = g_bus_watch_name_on_connection(
        session_, SCREENSAVER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE, AwayGlue::appeared<Peer::ScreenSaver>,
        AwayGlue::vanished<Peer::ScreenSaver>, this, nullptr);
  }
  // logind lives on the system bus; without one (a container, a bare X server) the screensaver
  // may still tell of a lock.
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      [](GObject*, GAsyncResult* result, void* data) {
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        // Called even when bus is null, because take also frees the glue.
        AwayWatch* self = AwayGlue::take(data);
        if (self && bus)
          self->on_system_bus(bus);
        else if (bus)
          g_object_unref(bus);
      },
      AwayGlue::make(this));
}

// Takes over the caller's reference to bus, which the destructor releases.
void AwayWatch::on_system_bus(GDBusConnection* bus) {
  system_ = bus;
  logind_watch_ = g_bus_watch_name_on_connection(system_, LOGIND_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 AwayGlue::appeared<Peer::Logind>, AwayGlue::vanished<Peer::Logind>,
                                                 this, nullptr);
}

void AwayWatch::owner_changed(Peer peer, const char* owner) {
  // A vanished name arrives as null and is stored as an empty string, which the other methods read
  // as "service absent".
  std::string name = owner ? owner : "";
  switch (peer) {
    case Peer::Mutter:
      mutter_owner_ = name;
      // Watch ids belong to one Mutter process. Raising the counter makes take drop an
      // AddUserActiveWatch reply from the former owner, whose id could match one of the new
      // owner's.
      ++mutter_generation_;
      return_watch_id_ = 0;
      break;
    case Peer::ScreenSaver:
      screensaver_owner_ = name;
      // A new owner may be able to tell the idle time, so it is asked again.
      screensaver_idle_failed_ = false;
      break;
    case Peer::Logind:
      logind_owner_ = name;
      ++logind_generation_;
      session_path_.clear();
      drop_sleep_lock();
      // A reply to the old owner's Inhibit call is now dropped by take before it can clear this
      // flag; left set, it would stop take_sleep_lock from asking the new logind.
      sleep_lock_pending_ = false;
      if (!name.empty()) find_session();
      break;
  }
  // Subscriptions carry the owner's unique name, so those made for the old owner would match
  // nothing from the new one.
  resubscribe();
  take_sleep_lock();
  if (callbacks_.on_support_changed) callbacks_.on_support_changed();
}

// Our session: the one this process belongs to, else the user's graphical session (a program
// started by the user's service manager belongs to none).
void AwayWatch::find_session() {
  // Up to three calls in a chain: GetSessionByPID, then on failure GetUser, then that user's
  // Display property. Each carries the logind counter, so a logind restart ends the chain and
  // owner_changed begins a new one. If no step gives a session, session_path_ stays empty.
  g_dbus_connection_call(
      system_, logind_owner_.c_str(), LOGIND_PATH, LOGIND_MANAGER, "GetSessionByPID",
      g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        GVariant* reply = AwayGlue::finish(source, result);
        if (AwayWatch* self = AwayGlue::take(data)) {
          if (reply) {
            const char* path = nullptr;
            // "&o" borrows the string from reply, so session_found has to copy it before reply is
            // released below.
            g_variant_get(reply, "(&o)", &path);
            self->session_found(path);
          } else {
            g_dbus_connection_call(
                self->system_, self->logind_owner_.c_str(), LOGIND_PATH, LOGIND_MANAGER, "GetUser",
                g_variant_new("(u)", static_cast<guint32>(getuid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                CALL_TIMEOUT_MS, nullptr,
                [](GObject* source, GAsyncResult* result, void* data) {
                  GVariant* reply = AwayGlue::finish(source, result);
                  AwayWatch* self = AwayGlue::take(data);
                  if (self && reply) {
                    const char* user = nullptr;
                    g_variant_get(reply, "(&o)", &user);
                    g_dbus_connection_call(
                        self->system_, self->logind_owner_.c_str(), user, PROPERTIES, "Get",
                        g_variant_new("(ss)", LOGIND_USER, "Display"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
                        CALL_TIMEOUT_MS, nullptr,
                        [](GObject* source, GAsyncResult* result, void* data) {
                          GVariant* reply = AwayGlue::finish(source, result);
                          AwayWatch* self = AwayGlue::take(data);
                          if (self && reply) {
                            GVariant* value = nullptr;
                            g_variant_get(reply, "(v)", &value);
                            // The property arrives inside a variant that may hold another type, so
                            // it is checked before being unpacked.
                            if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) {
                              const char* path = nullptr;
                              g_variant_get(value, "(&s&o)", nullptr, &path);
                              // The path "/" stands for no session, so it is not taken as one.
                              if (path && std::strcmp(path, "/") != 0) self->session_found(path);
                            }
                            g_variant_unref(value);
                          }
                          if (reply) g_variant_unref(reply);
                        },
                        AwayGlue::make(self, &self->logind_generation_));
                  }
                  if (reply) g_variant_unref(reply);
                },
                AwayGlue::make(self, &self->logind_generation_));
          }
        }
        if (reply) g_variant_unref(reply);
      },
      AwayGlue::make(this, &logind_generation_));
}

void AwayWatch::session_found(const char* path) {
  session_path_ = path ? path : "";
  // The Lock, Unlock and PropertiesChanged subscriptions need the session path, so they can be
  // made only from here on.
  resubscribe();
  if (callbacks_.on_support_changed) callbacks_.on_support_changed();
}

// Worked out afresh from the present owners. With logind there but no session found and no
// screensaver, sleep is true and lock is false; in a plain X11 session without Mutter, idle can be
// true while idle_return is false.
AwaySupport AwayWatch::support() const {
  AwaySupport s;
  s.idle_return = !mutter_owner_.empty();
  s.idle = s.idle_return || (!screensaver_owner_.empty() && !screensaver_idle_failed_) || x11_;
  s.lock = (!logind_owner_.empty() && !session_path_.empty()) || !screensaver_owner_.empty();
  s.sleep = !logind_owner_.empty();
  return s;
}

void AwayWatch::listen(bool on) {
  if (on == listening_) return;
  // Has to be set before the calls below, since resubscribe and take_sleep_lock both read it.
  listening_ = on;
  resubscribe();
  if (on) {
    take_sleep_lock();
  } else {
    drop_sleep_lock();
    return_watch_id_ = 0;
  }
}

void AwayWatch::resubscribe() {
  // Clears the slots first; subscribe overwrites the ids, and an old subscription whose id was
  // lost could not be ended.
  unsubscribe();
  if (listening_) subscribe();
}

void AwayWatch::subscribe() {
  // Each subscription names the owner's unique name, and on_signal checks it once more: a
  // signal sent straight to us by another peer is not the service's.
  auto add = [this](int slot, GDBusConnection* bus, const std::string& sender, const char* iface, const char* member,
                    const char* path, const char* arg0) {
    // A null path matches signals from any object, while an empty one means the session is not
    // known yet, so that slot is left unused.
    if (!bus || sender.empty() || (path && !path[0])) return;
    subscriptions_[slot] = g_dbus_connection_signal_subscribe(bus, sender.c_str(), iface, member, path, arg0,
                                                              G_DBUS_SIGNAL_FLAGS_NONE, AwayGlue::signal, this, nullptr);
  };
  // Slots 0 and 1 are on the session bus and 2 to 5 on the system bus; unsubscribe picks the
  // connection by that split, so a new slot has to keep to it.
  add(0, session_, mutter_owner_, MUTTER_IFACE, "WatchFired", MUTTER_PATH, nullptr);
  add(1, session_, screensaver_owner_, SCREENSAVER_IFACE, "ActiveChanged", nullptr, nullptr);
  add(2, system_, logind_owner_, LOGIND_MANAGER, "PrepareForSleep", LOGIND_PATH, nullptr);
  add(3, system_, logind_owner_, LOGIND_SESSION, "Lock", session_path_.c_str(), nullptr);
  add(4, system_, logind_owner_, LOGIND_SESSION, "Unlock", session_path_.c_str(), nullptr);
  // The last argument filters on the signal's first string, the interface whose properties
  // changed, so changes to other interfaces of the session object do not arrive.
  add(5, system_, logind_owner_, PROPERTIES, "PropertiesChanged", session_path_.c_str(), LOGIND_SESSION);
}

void AwayWatch::unsubscribe() {
  for (int slot = 0; slot < 6; ++slot) {
    if (!subscriptions_[slot]) continue;
    GDBusConnection* bus = slot < 2 ? session_ : system_;
    if (bus) g_dbus_connection_signal_unsubscribe(bus, subscriptions_[slot]);
    subscriptions_[slot] = 0;
  }
}

void AwayWatch::on_signal(GDBusConnection* bus, const char* sender, const char* path, const char* member,
                          GVariant* params) {
  if (!listening_ || !sender || !member) return;
  const std::string name = member;
  const bool session_signal = name == "WatchFired" || name == "ActiveChanged";
  const std::string& owner =
      name == "WatchFired" ? mutter_owner_ : name == "ActiveChanged" ? screensaver_owner_ : logind_owner_;
  // A signal counts only on the bus its service lives on and from that service's current unique
  // name.
  if (bus != (session_signal ? session_ : system_) || owner.empty() || owner != sender) return;

  if (name == "WatchFired") {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(u)"))) return;
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    // Mutter's ids start above zero here: 0 marks that no watch is pending, and an id other than
    // ours is ignored.
    if (id == 0 || id != return_watch_id_) return;
    return_watch_id_ = 0;  // a user-active watch fires once
    if (callbacks_.on_user_active) callbacks_.on_user_active();
  } else if (name == "ActiveChanged") {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(params, "(b)", &active);
    if (callbacks_.on_locked) callbacks_.on_locked(active);
  } else if (name == "PrepareForSleep") {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean sleeping = FALSE;
    g_variant_get(params, "(b)", &sleeping);
    // Runs before the lock is dropped, so work the callback finishes before returning is done
    // while the sleep is still held back.
    if (callbacks_.on_sleep) callbacks_.on_sleep(sleeping);
    // The start of the sleep is written down: the computer may go now. Awake, hold it again.
    if (sleeping)
      drop_sleep_lock();
    else
      take_sleep_lock();
  } else if (name == "Lock" || name == "Unlock") {
    // One lock can be reported by this signal, by LockedHint and by ActiveChanged, so on_locked
    // may be called more than once with the same value.
    if (path && session_path_ == path && callbacks_.on_locked) callbacks_.on_locked(name == "Lock");
  } else if (name == "PropertiesChanged") {
    if (!path || session_path_ != path || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    GVariant* changed = g_variant_get_child_value(params, 1);
    gboolean locked = FALSE;
    // The lookup fails when LockedHint is not among the changed properties, so other changes call
    // nothing.
    if (g_variant_lookup(changed, "LockedHint", "b", &locked) && callbacks_.on_locked) callbacks_.on_locked(locked);
    g_variant_unref(changed);
  }
}

// Asks for a "delay" lock, which holds sleep back for a short while but cannot forbid it. The open
// descriptor is the lock. The pending flag covers the time until the reply, so repeated calls do
// not ask twice.
void AwayWatch::take_sleep_lock() {
  if (!listening_ || !system_ || logind_owner_.empty() || sleep_lock_fd_ >= 0 || sleep_lock_pending_) return;
  sleep_lock_pending_ = true;
  g_dbus_connection_call_with_unix_fd_list(
      system_, logind_owner_.c_str(), LOGIND_PATH, LOGIND_MANAGER, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Tarvelle", "Notes when sleep interrupts a timed run", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        GUnixFDList* fds = nullptr;
        GVariant* reply =
            g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, nullptr);
        int fd = -1;
        if (reply && fds) {
          gint32 index = -1;
          g_variant_get(reply, "(h)", &index);
          // Gives a duplicate that is ours to close. The list closes its own copy when released,
          // so afterwards this descriptor alone holds the lock.
          fd = g_unix_fd_list_get(fds, index, nullptr);
        }
        if (reply) g_variant_unref(reply);
        if (fds) g_object_unref(fds);
        AwayWatch* self = AwayGlue::take(data);
        if (self) self->sleep_lock_pending_ = false;
        // A lock that came after listening ended, or twice, is let go at once.
        if (!self || !self->listening_ || self->sleep_lock_fd_ >= 0) {
          if (fd >= 0) close(fd);
          return;
        }
        // After a failed call fd is -1, which means no lock, so a later take_sleep_lock may ask
        // again.
        self->sleep_lock_fd_ = fd;
      },
      AwayGlue::make(this, &logind_generation_));
}

void AwayWatch::drop_sleep_lock() {
  if (sleep_lock_fd_ >= 0) close(sleep_lock_fd_);
  // Setting -1 keeps a second call from closing a number that may by then belong to another file.
  sleep_lock_fd_ = -1;
}

// An empty value means that the idle time could not be found out.
void AwayWatch::answer(std::optional<uint64_t> idle_ms) {
  if (callbacks_.on_idle_time) callbacks_.on_idle_time(idle_ms);
}

// Opens a connection for each query and waits for the reply. The extension is asked about a root
// window, so the loop steps to the default screen that xcb_connect reported.
std::optional<uint64_t> AwayWatch::x11_idle() const {
  if (!x11_) return std::nullopt;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  std::optional<uint64_t> idle;
  if (c && !xcb_connection_has_error(c)) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) {
      xcb_screensaver_query_info_reply_t* info =
          xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, it.data->root), nullptr);
      if (info) idle = info->ms_since_user_input;
      std::free(info);
    }
  }
  if (c) xcb_disconnect(c);
  return idle;
}

void AwayWatch::idle_from_screensaver() {
  // The implementations that answer count in milliseconds.
  g_dbus_connection_call(
      session_, screensaver_owner_.c_str(), SCREENSAVER_PATH, SCREENSAVER_IFACE, "GetSessionIdleTime", nullptr,
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        GVariant* reply = AwayGlue::finish(source, result);
        // Every query gets its answer, whoever owns the name by now.
        if (AwayWatch* self = AwayGlue::take(data)) {
          if (reply) {
            guint32 ms = 0;
            g_variant_get(reply, "(u)", &ms);
            self->answer(ms);
          } else {
            // A screensaver that cannot tell (one refuses on Wayland): the X server may.
            self->screensaver_idle_failed_ = true;
            self->answer(self->x11_idle());
          }
        }
        if (reply) g_variant_unref(reply);
      },
      AwayGlue::make(this));
}

// Tries Mutter, then the screensaver, then the X server, and gives one answer per query while the
// watcher lives. The first two answer later from the main loop; the last calls on_idle_time before
// query_idle returns, so callers must be ready for both. A failed Mutter call answers with no
// value and does not try the others.
void AwayWatch::query_idle() {
  if (session_ && !mutter_owner_.empty()) {
    g_dbus_connection_call(
        session_, mutter_owner_.c_str(), MUTTER_PATH, MUTTER_IFACE, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
        G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
        [](GObject* source, GAsyncResult* result, void* data) {
          GVariant* reply = AwayGlue::finish(source, result);
          if (AwayWatch* self = AwayGlue::take(data)) {
            std::optional<uint64_t> idle;
            if (reply) {
              guint64 ms = 0;
              g_variant_get(reply, "(t)", &ms);
              idle = ms;
            }
            self->answer(idle);
          }
          if (reply) g_variant_unref(reply);
        },
        AwayGlue::make(this));
    return;
  }
  if (session_ && !screensaver_owner_.empty() && !screensaver_idle_failed_) {
    idle_from_screensaver();
    return;
  }
  answer(x11_idle());
}

// Does nothing without Mutter or while not listening. The watch fires once, so it has to be asked
// for again after each return.
void AwayWatch::watch_return() {
  if (!session_ || mutter_owner_.empty() || !listening_) return;
  g_dbus_connection_call(
      session_, mutter_owner_.c_str(), MUTTER_PATH, MUTTER_IFACE, "AddUserActiveWatch", nullptr, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        GVariant* reply = AwayGlue::finish(source, result);
        AwayWatch* self = AwayGlue::take(data);
        // listening_ is tested again because listen(false) may have come while the call was under
        // way. Only one id is kept, so a newer watch replaces the one before it.
        if (self && reply && self->listening_) g_variant_get(reply, "(u)", &self->return_watch_id_);
        if (reply) g_variant_unref(reply);
      },
      AwayGlue::make(this, &mutter_generation_));
}

}  // namespace tarvelle::linux_edge
