/*
 * Shows a status icon with tooltip and menu through D-Bus, and sends notices through libnotify.
 * add() stores the icon and text, export_item() puts the objects on the bus, and
 * register_with_watcher() announces them once the menu answers. From then on the desktop pulls: it
 * reads values through TrayGlue::get and reports clicks through TrayGlue::method, which turn into
 * the callbacks. modify() only stores new values and signals that they changed. The questions to
 * the bus are asynchronous, except one at the start, and carry a plain Tray pointer, so the
 * destructor cancels those still open.
 */
#include "app/linux/tray.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <libnotify/notify.h>
#include <unistd.h>

#include "app/linux/channel.h"
#include "app/linux/ui_files.h"

namespace tarvelle::linux_edge {

namespace {

constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
// Bounds both forms of the host question. follow_host() blocks for it, so this is also the longest
// that the first add() waits for a watcher that does not reply.
constexpr int HOST_QUESTION_MS = 2000;

// GDBus checks calls and property types against this text before our handlers see them.
// Tray::property answers names it has no branch for with an empty string, or an empty pixmap array
// if they end in "Pixmap"; a new property of another type needs its own branch there. All are
// read-only, so the vtable has no setter.
constexpr const char* ITEM_XML = R"XML(<node>
 <interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
 </interface>
</node>)XML";

// Parsed on first use and kept for the life of the process, as each later export needs the same
// description again.
GDBusNodeInfo* item_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(ITEM_XML, nullptr);
  return info;
}

// One pixmap: ARGB32 in network byte order, from straight BGRA.
GVariant* pixmap(const IconImage& icon) {
  std::vector<uint8_t> argb(icon.bgra.size());
  // One BGRA pixel 10 20 30 FF becomes FF 30 20 10. The bound i + 3 ignores an incomplete pixel at
  // the end, whose bytes stay zero.
  for (size_t i = 0; i + 3 < icon.bgra.size(); i += 4) {
    argb[i] = icon.bgra[i + 3];
    argb[i + 1] = icon.bgra[i + 2];
    argb[i + 2] = icon.bgra[i + 1];
    argb[i + 3] = icon.bgra[i];
  }
  // The array is copied into the variant, so argb may go out of scope. The result is floating:
  // whoever puts it into a container or a reply takes it over.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", icon.size, icon.size, bytes);
}

// A floating variant is consumed by the call it is passed to, so each question builds a new one.
GVariant* host_question() { return g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"); }

// The watcher's answer; no watcher, an error or another type: no host.
bool host_from_reply(GVariant* reply) {
  if (!reply) return false;
  GVariant* value = nullptr;
  // Takes the reply over: the inner value is a reference of its own and is released first, then
  // the reply. Callers must not use or release the reply afterwards.
  g_variant_get(reply, "(v)", &value);
  bool yes = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return yes;
}

// Travels with one asynchronous question. ask_host() allocates it and host_answered() deletes it,
// on cancellation too; the number tells whether a newer question has been asked since.
struct HostQuestion {
  Tray* tray;
  uint64_t asked;
};

}  // namespace

// The plain functions that GLib and dbusmenu call back. Each gets its context as an untyped
// pointer, which is the Tray itself except in host_answered, where it is a HostQuestion.
struct TrayGlue {
  static void method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant*, GDBusMethodInvocation* invocation, void* data) {
    auto* tray = static_cast<Tray*>(data);
    // Copied before the reply, because replying gives up the invocation that the name belongs to.
    std::string name = method;
    // Answered first, acted on from the loop: a menu command may remove the very item
    // that is being handled.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The click position is not passed on. Scroll is part of the interface and gets its empty
    // reply like the others, but leads to no callback.
    if (name == "Activate") {
      run_later([tray] { tray->callbacks_.on_mouse(TrayMouse::LeftClick); });
    } else if (name == "ContextMenu") {
      run_later([tray] { tray->callbacks_.on_mouse(TrayMouse::MenuRequest); });
    } else if (name == "SecondaryActivate") {
      run_later([tray] { tray->callbacks_.on_mouse(TrayMouse::Other); });
    }
  }

  static GVariant* get(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                       void* data) {
    return static_cast<Tray*>(data)->property(name);
  }

  static gboolean about_to_show(DbusmenuMenuitem*, void* data) {
    // Called directly and not through run_later, so that what the callback does to the menu is
    // done before this handler returns.
    static_cast<Tray*>(data)->callbacks_.on_mouse(TrayMouse::MenuRequest);
    return FALSE;
  }

  static void activated(DbusmenuMenuitem* item, unsigned, void* data) {
    auto* tray = static_cast<Tray*>(data);
    // The number is read out now: by the time the loop runs the command, set_menu() may have
    // released this item.
    int command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "tarvelle-command"));
    run_later([tray, command] { tray->callbacks_.on_command(command); });
  }

  static void watcher_appeared(GDBusConnection*, const char*, const char*, void* data) {
    auto* tray = static_cast<Tray*>(data);
    tray->ask_host();
    // Read before the flag is cleared below. It is true only when a watcher was seen, left and
    // came back, so the first appearance after start does not count as a restart. A new watcher
    // knows nothing of our item, hence the registration before the callback.
    bool again = tray->watcher_lost_;
    tray->watcher_seen_ = true;
    tray->watcher_lost_ = false;
    if (tray->added_) tray->register_with_watcher();
    if (again) tray->callbacks_.on_host_restarted();
  }

  static void menu_answered(GObject* source, GAsyncResult* result, void* data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) g_variant_unref(reply);
    // The destructor cancels this call, and the answer then arrives after the Tray is freed. The
    // pointer in data must not be touched until cancellation is ruled out.
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    if (cancelled) return;  // the tray is gone
    auto* tray = static_cast<Tray*>(data);
    tray->menu_asked_ = false;
    // After about two seconds the item is registered anyway: a menu read later still works.
    if (reply || ++tray->menu_tries_ >= 100) {
      tray->menu_ready_ = true;
      if (tray->added_) tray->register_with_watcher();
      return;
    }
    tray->menu_retry_ = g_timeout_add(20, menu_retry, tray);
  }

  static gboolean menu_retry(void* data) {
    auto* tray = static_cast<Tray*>(data);
    // Cleared first: register_with_watcher() returns at once while a retry is noted, and the
    // destructor would remove a source that has already ended. If the icon was removed meanwhile
    // the asking stops here, and the next add() starts it again.
    tray->menu_retry_ = 0;
    if (tray->added_) tray->register_with_watcher();
    return G_SOURCE_REMOVE;
  }

  static void watcher_vanished(GDBusConnection*, const char*, void* data) {
    auto* tray = static_cast<Tray*>(data);
    // GLib also reports "vanished" when the watch starts and nobody owns the name. Without this
    // check that would count as a loss, and the first watcher to appear would look like a restart.
    if (tray->watcher_seen_) tray->watcher_lost_ = true;
    ++tray->host_asked_;  // an answer still on its way is from the watcher that left
    tray->set_host(false);
  }

  // Any of the watcher's host signals makes us ask it: the signal itself is only a hint.
  static void host_signal(GDBusConnection*, const char*, const char*, const char*, const char* member, GVariant*,
                          void* data) {
    // The subscription is for the whole interface, so signals about other programs' items arrive
    // here too and are dropped.
    std::string_view name = member;
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered")
      static_cast<Tray*>(data)->ask_host();
  }

  static void host_answered(GObject* source, GAsyncResult* result, void* data) {
    auto* question = static_cast<HostQuestion*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error) g_error_free(error);
    Tray* tray = question->tray;
    // The cancelled test must come first: after a cancellation the tray is freed, and reading
    // host_asked_ would touch dead memory. With questions 4 and 5 under way, the answer to 4 is
    // ignored whichever arrives first.
    bool newest = !cancelled && question->asked == tray->host_asked_;
    delete question;
    // Called even for an outdated answer, since it also releases the reply.
    bool available = host_from_reply(reply);
    if (newest) tray->set_host(available);
  }
};

// remove() goes first, while the bus connection is still held. The cancellations, the
// unsubscribing and the end of the name watch then stop GLib from calling back with this pointer,
// and the references are dropped last.
Tray::~Tray() {
  remove();
  if (host_cancel_) {
    g_cancellable_cancel(host_cancel_);
    g_object_unref(host_cancel_);
  }
  if (host_signals_ != 0 && bus_) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
  if (menu_retry_ != 0) g_source_remove(menu_retry_);
  if (menu_cancel_) {
    g_cancellable_cancel(menu_cancel_);
    g_object_unref(menu_cancel_);
  }
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
  if (menu_root_) g_object_unref(menu_root_);
  if (menu_server_) g_object_unref(menu_server_);
  if (bus_) g_object_unref(bus_);
  if (notify_ready_) notify_uninit();
}

GVariant* Tray::pixmaps() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (!icon_.empty()) g_variant_builder_add_value(&builder, pixmap(icon_));
  // A large icon of the same size would only repeat the first entry. Sizes 16 and 32 give two
  // entries, 32 and 32 give one, and no icon at all gives an empty but valid array.
  if (!large_.empty() && large_.size != icon_.size) g_variant_builder_add_value(&builder, pixmap(large_));
  return g_variant_builder_end(&builder);
}

GVariant* Tray::property(const char* name_text) {
  std::string name = name_text;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string("tarvelle");
  if (name == "Title") return g_variant_new_string("Tarvelle");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmaps();
  if (name == "ToolTip") {
    // A host reads the tooltip when the pointer rests on the icon: the Linux mouse-over.
    callbacks_.on_mouse(TrayMouse::Move);
    GVariantBuilder empty;
    g_variant_builder_init(&empty, G_VARIANT_TYPE("a(iiay)"));
    // A second line (away time waiting for an answer) is the tooltip's text under its title.
    size_t line = tooltip_.find('\n');
    // "Away\n5 min" gives the title "Away" and the text "5 min". Without a line break, line is
    // npos and the title is the whole tooltip.
    std::string title = tooltip_.substr(0, line);
    std::string text = line == std::string::npos ? std::string() : tooltip_.substr(line + 1);
    return g_variant_new("(sa(iiay)ss)", "", &empty, title.c_str(), text.c_str());
  }
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(MENU_PATH);
  if (name.ends_with("Pixmap")) {
    GVariantBuilder empty;
    g_variant_builder_init(&empty, G_VARIANT_TYPE("a(iiay)"));
    return g_variant_builder_end(&empty);
  }
  return g_variant_new_string("");
}

Result<void> Tray::export_item() {
  // Makes a repeated add() cheap. remove() resets only the object and the name, so after it the
  // steps below run again for those two, while the menu, the host subscription and the name watch
  // are kept from the first time.
  if (object_id_ != 0) return {};
  if (!bus_) {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) {
      std::string why = error ? error->message : "no session bus";
      if (error) g_error_free(error);
      return fail_with(ErrorKind::Missing, "show the tray icon", why);
    }
  }
  static const GDBusInterfaceVTable vtable{TrayGlue::method, TrayGlue::get, nullptr, {}};
  GError* error = nullptr;
  object_id_ = g_dbus_connection_register_object(bus_, ITEM_PATH, item_info()->interfaces[0], &vtable, this,
                                                 nullptr, &error);
  if (object_id_ == 0) {
    std::string why = error ? error->message : "the bus refused the item";
    if (error) g_error_free(error);
    return fail_with("show the tray icon", why);
  }
  if (!menu_server_) {
    menu_server_ = dbusmenu_server_new(MENU_PATH);
    menu_root_ = dbusmenu_menuitem_new();
    g_signal_connect(menu_root_, DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW, G_CALLBACK(TrayGlue::about_to_show), this);
    dbusmenu_server_set_root(menu_server_, menu_root_);
  }
  // Made of the process id, so two running copies do not claim the same name. This is the name the
  // watcher is given.
  service_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  name_id_ = g_bus_own_name_on_connection(bus_, service_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                          nullptr, nullptr, nullptr);
  // Comes before the name watch, so that host_ already holds the blocking answer when
  // export_item() returns.
  follow_host();
  if (watch_id_ == 0) {
    watch_id_ = g_bus_watch_name_on_connection(bus_, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               TrayGlue::watcher_appeared, TrayGlue::watcher_vanished, this,
                                               nullptr);
  }
  return {};
}

void Tray::follow_host() {
  if (host_signals_ != 0) return;
  host_signals_ = g_dbus_connection_signal_subscribe(bus_, nullptr, WATCHER_NAME, nullptr, WATCHER_PATH, nullptr,
                                                     G_DBUS_SIGNAL_FLAGS_NONE, TrayGlue::host_signal, this, nullptr);
  // Waited for once, at the start: whether the window may start hidden depends on it.
  GVariant* reply = g_dbus_connection_call_sync(bus_, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
                                                "Get", host_question(), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, HOST_QUESTION_MS, nullptr, nullptr);
  host_ = host_from_reply(reply);
}

void Tray::ask_host() {
  if (!bus_) return;
  if (!host_cancel_) host_cancel_ = g_cancellable_new();
  g_dbus_connection_call(bus_, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get", host_question(),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, HOST_QUESTION_MS, host_cancel_,
                         TrayGlue::host_answered, new HostQuestion{this, ++host_asked_});
}

void Tray::set_host(bool available) {
  // Several signals may lead to the same answer; the callback runs only for a real change.
  if (available == host_) return;
  host_ = available;
  if (callbacks_.on_host_changed) callbacks_.on_host_changed();
}

void Tray::register_with_watcher() {
  if (!bus_ || object_id_ == 0) return;
  // The menu library puts its object on the bus from the main loop, and a host may read the
  // menu the moment the item is registered: register once the menu answers us.
  if (!menu_ready_) {
    // One question or one pause at a time. Further calls may simply return, because the running
    // chain ends by calling this method again.
    if (menu_asked_ || menu_retry_ != 0) return;
    menu_asked_ = true;
    if (!menu_cancel_) menu_cancel_ = g_cancellable_new();
    // The question goes to our own connection. It has to be asynchronous: the main loop that
    // serves the menu could not answer while it was blocked waiting.
    g_dbus_connection_call(bus_, g_dbus_connection_get_unique_name(bus_), MENU_PATH,
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "com.canonical.dbusmenu", "Version"), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, 1000, menu_cancel_, TrayGlue::menu_answered, this);
    return;
  }
  g_dbus_connection_call(bus_, WATCHER_NAME, "/StatusNotifierWatcher", WATCHER_NAME, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void Tray::emit(const char* signal) {
  // Before the first export and after remove() there is nobody to tell. The stored values are kept
  // all the same and are read once the item is on the bus.
  if (!bus_ || object_id_ == 0) return;
  g_dbus_connection_emit_signal(bus_, nullptr, ITEM_PATH, ITEM_INTERFACE, signal, nullptr, nullptr);
}

void Tray::add(const IconImage& icon, const std::string& tooltip) {
  icon_ = icon;
  tooltip_ = tooltip;
  added_ = true;
  // Taken before export_item(), which sets the id. The values are stored even earlier, because a
  // host may read them as soon as the object is exported.
  bool fresh = object_id_ == 0;
  if (auto exported = export_item(); !exported) {
    log_error(exported.error());
    return;
  }
  if (fresh && !watcher_seen_) return;  // the name watch registers us when a watcher shows up
  register_with_watcher();
  emit("NewIcon");
  emit("NewToolTip");
}

void Tray::modify(const IconImage& icon, const std::string& tooltip) {
  // Compared before the members are overwritten. The signals carry no data and only make a host
  // read the property again, so an unchanged value is not announced.
  bool icon_changed = !(icon == icon_);
  bool tip_changed = tooltip != tooltip_;
  icon_ = icon;
  tooltip_ = tooltip;
  if (icon_changed) emit("NewIcon");
  if (tip_changed) emit("NewToolTip");
}

void Tray::remove() {
  added_ = false;
  if (name_id_ != 0) g_bus_unown_name(name_id_);
  name_id_ = 0;
  if (object_id_ != 0 && bus_) g_dbus_connection_unregister_object(bus_, object_id_);
  object_id_ = 0;
  // Writes out what is still queued, so that the removal reaches the bus even if the process ends
  // right afterwards.
  if (bus_) g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void Tray::set_menu(const std::vector<MenuItem>& items) {
  // The root exists only after the first successful export_item(). A menu set before that is not
  // remembered, so add() has to come first.
  if (!menu_root_) return;
  // Hands over the list and the reference to each child, so both are freed here.
  GList* old = dbusmenu_menuitem_take_children(menu_root_);
  g_list_free_full(old, g_object_unref);
  for (const auto& item : items) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    if (item.kind == MenuItem::Kind::Separator) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(item.text).c_str());
      if (item.grayed) dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, FALSE);
      // dbusmenu has no bold item, and a radio bullet would read as a choice: the default
      // item is a plain one, and activating the icon does what it does.
      g_object_set_data(G_OBJECT(entry), "tarvelle-command", GINT_TO_POINTER(item.command));
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(TrayGlue::activated), this);
    }
    dbusmenu_menuitem_child_append(menu_root_, entry);
    // The root holds its own reference after the append, so ours is given up and the next
    // set_menu() can free the entry.
    g_object_unref(entry);
  }
}

Result<void> Tray::notify(const std::string& title, const std::string& text, const IconImage& icon) {
  // Needs neither the bus connection nor an exported icon, so notices work without a tray. A
  // failed start is not remembered and is tried again with the next notice.
  if (!notify_ready_) notify_ready_ = notify_init("Tarvelle");
  if (!notify_ready_) return fail_with(ErrorKind::Missing, "show a notice", "the notification library did not start");
  // Asked each time: the server may have been replaced by one that reads markup, or not.
  bool markup = false;
  GList* caps = notify_get_server_caps();
  for (GList* c = caps; c; c = c->next)
    if (c->data && std::string_view(static_cast<const char*>(c->data)) == "body-markup") markup = true;
  g_list_free_full(caps, g_free);
  const std::string body = notice_body(text, markup);
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  // The launcher's name (tarvelle.desktop without its suffix): the desktop files the notice
  // under the application and applies the user's notification settings for it.
  notify_notification_set_hint(n, "desktop-entry", g_variant_new_string("tarvelle"));
  // The hint wants RGBA, unlike the tray's ARGB: 10 20 30 FF becomes 30 20 10 FF.
  if (!icon.empty()) {
    std::vector<uint8_t> rgba(icon.bgra.size());
    for (size_t i = 0; i + 3 < icon.bgra.size(); i += 4) {
      rgba[i] = icon.bgra[i + 2];
      rgba[i + 1] = icon.bgra[i + 1];
      rgba[i + 2] = icon.bgra[i];
      rgba[i + 3] = icon.bgra[i + 3];
    }
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, rgba.data(), rgba.size(), 1);
    // Width, height, bytes per row, alpha, bits per channel, channels, then the pixels. An icon of
    // size 32 has rows of 128 bytes and 4096 bytes in all.
    notify_notification_set_hint(n, "image-data",
                                 g_variant_new("(iiibii@ay)", icon.size, icon.size, icon.size * 4, TRUE, 8, 4, data));
  }
  GError* error = nullptr;
  const bool ok = notify_notification_show(n, &error);
  g_object_unref(n);
  if (ok) return {};
  std::string why = error != nullptr ? error->message : "no notification server answered";
  g_clear_error(&error);
  return fail_with(ErrorKind::Missing, "show a notice", why);
}

}  // namespace tarvelle::linux_edge
