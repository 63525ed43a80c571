/*
 * Runs the main process's GLib loop and turns calls about the window and its web view into JSON
 * messages for a child process at the other end of a socket pair. What the core asks for is also
 * stored here, so getters answer without a round trip and ensure_child can give a new process the
 * whole state in one init message. Replies come in through on_child_message, which updates the
 * mirror and calls the core's events; on_child_closed handles a process that died unasked. The
 * process is started on demand, and end_child_if_idle ends it once no visible window, web view or
 * message box needs it.
 */
#include "app/linux/linux_desktop.h"

#include <glib-unix.h>
#include <glib.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/shell.h"

extern char** environ;

namespace tarvelle::linux_edge {

namespace {


// Raw pixel bytes are not valid JSON text, so they travel as base64. The Json object holds its own
// copy of the string, which is why the GLib buffer can be freed before returning.
Json icon_json(const IconImage& icon) {
  gchar* b64 = g_base64_encode(icon.bgra.data(), icon.bgra.size());
  Json j = {{"size", icon.size}, {"bgra", b64}};
  g_free(b64);
  return j;
}


using SharedReaper = std::shared_ptr<Reaper>;

// GLib calls this when a source goes away. It deletes one heap-held shared_ptr, so the Reaper
// lives until the Child, the child watch and the kill timer have all let go.
void drop_reaper(void* data) { delete static_cast<SharedReaper*>(data); }

}  // namespace

// The callbacks capture this and ask for the event receiver at each call instead of storing it, so
// after set_events(nullptr) a late callback finds no receiver and does nothing.
LinuxDesktop::LinuxDesktop(std::string window_program)
    : window_program_(std::move(window_program)),
      tray_(TrayCallbacks{
          [this](TrayMouse what) {
            if (DesktopEvents* e = events()) e->on_tray(what);
          },
          [this](int command) {
            if (DesktopEvents* e = events()) e->on_tray_menu_command(command);
          },
          [this] {
            if (DesktopEvents* e = events()) e->on_tray_host_restarted();
          },
          [this] {
            if (DesktopEvents* e = live_events()) e->on_tray_available_changed();
          }}),
      away_(AwayCallbacks{
          [this](std::optional<uint64_t> idle_ms) {
            if (DesktopEvents* e = live_events()) e->on_idle_time(idle_ms);
          },
          [this] {
            if (DesktopEvents* e = live_events()) e->on_user_active();
          },
          [this](bool locked) {
            if (DesktopEvents* e = live_events()) e->on_session_locked(locked);
          },
          [this](bool sleeping) {
            if (DesktopEvents* e = live_events()) e->on_sleep(sleeping);
          },
          [this] {
            if (DesktopEvents* e = live_events()) e->on_away_support_changed();
          }}),
      instance_([this] {
        if (DesktopEvents* e = events()) e->on_show_requested();
      }) {
  away_.start();
  // The session manager ends programs with these; they become the session's end.
  const int signals[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    // GLib runs this handler from the main loop, not in signal context, so it may call into the
    // core. It does not quit the loop itself, and it stays installed, so a repeated signal is
    // reported again.
    signal_sources_[i] = g_unix_signal_add(
        signals[i],
        [](void* self) -> gboolean {
          auto* desktop = static_cast<LinuxDesktop*>(self);
          if (DesktopEvents* e = desktop->events()) e->on_session_ending();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

// Every source removed here holds a raw pointer to this object and must be gone before the members
// are. The receiver is cleared first, so nothing set off by the teardown reaches the core.
LinuxDesktop::~LinuxDesktop() {
  set_events(nullptr);  // the core may already be gone
  for (unsigned id : signal_sources_)
    if (id) g_source_remove(id);
  for (auto& [id, source] : timers_) g_source_remove(source);
  timers_.clear();
  end_child();
  end_posting();
  if (loop_) g_main_loop_unref(loop_);
}

// A prestarted process that was never sent init is ended first. If the window was destroyed before
// this call, window_destroy_impl had no loop to quit, so starting one now would never return; the
// check on destroyed() skips it.
int LinuxDesktop::run() {
  if (child_ && !child_->initialized) end_child();
  if (!destroyed()) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
  }
  end_posting();
  return 0;
}

// ---- posting from any thread: the idle source runs the tasks on the main loop

bool LinuxDesktop::wake_impl() {
  post_source_ = g_idle_add(
      [](void* self) -> gboolean {
        auto* desktop = static_cast<LinuxDesktop*>(self);
        // Cleared before the tasks run: a wake requested from then on stores its own id here, and
        // clearing afterwards would wipe that id and leave cancel_wake_impl unable to remove the
        // source.
        desktop->post_source_ = 0;  // no other thread writes it while this wake is pending
        desktop->run_posted();
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

void LinuxDesktop::cancel_wake_impl() {
  // Zero means no wake is pending. GLib complains about removing an id that no longer exists, so
  // the id is reset whenever its source ends.
  if (post_source_) g_source_remove(post_source_);
  post_source_ = 0;
}

// ---- timers

void LinuxDesktop::timer_set(int id, uint32_t interval_ms) {
  // Setting an id that is already running replaces its timer and restarts the interval; for an
  // unknown id the kill does nothing.
  timer_kill(id);
  struct Data {
    LinuxDesktop* self;
    int id;
  };
  // The source owns the Data block and frees it through the destroy callback on removal, so
  // timer_kill and the destructor need only the source id. The timer repeats until then. If the
  // core kills it from within on_timer, the returned G_SOURCE_CONTINUE does not bring it back.
  timers_[id] = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval_ms,
      [](void* data) -> gboolean {
        auto [self, id] = *static_cast<Data*>(data);
        if (DesktopEvents* events = self->events()) events->on_timer(id);
        return G_SOURCE_CONTINUE;
      },
      new Data{this, id}, [](void* data) { delete static_cast<Data*>(data); });
}

void LinuxDesktop::timer_kill(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_remove(it->second);
  timers_.erase(it);
}

// ---- the window process

Result<void> LinuxDesktop::spawn_child() {
  // Leaves a process that is connected but has not been sent init; that is left to ensure_child,
  // so a process can also be started before the window's details are known. A child that is still
  // held is ended first.
  if (destroyed()) return fail_with(ErrorKind::Closed, "start the window", "the program is ending");
  if (child_) end_child();
  int sv[2];
  // Both ends are close-on-exec, so other programs started from here do not inherit them and hold
  // the link open.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    return fail_with("start the window", std::strerror(errno), errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto fd 3 clears close-on-exec for the child's copy only.
  int child_end = sv[1];
  // By the POSIX rule, dup2 of a descriptor onto itself changes nothing and would leave
  // close-on-exec set. If the child's end happens to be 3, it is first copied to a free number
  // from 10 up, say 10, and the child then gets 10 duplicated onto 3.
  if (child_end == 3) {
    child_end = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
  }
  posix_spawn_file_actions_adddup2(&actions, child_end, 3);
  std::string fd_arg = "3";
  char* argv[] = {const_cast<char*>(window_program_.c_str()), const_cast<char*>("--ipc-fd"), fd_arg.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself and does not report through errno, so rc is what
  // gets tested and turned into text below.
  int rc = posix_spawn(&pid, window_program_.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copies of the child's end, the extra duplicate included. While one
  // stayed open here, the death of the child would not show as end of file on sv[0].
  if (child_end != sv[1]) close(child_end);
  close(sv[1]);
  if (rc != 0) {
    close(sv[0]);
    return fail_with(rc == ENOENT ? ErrorKind::Missing : ErrorKind::Other, "start the window",
                     window_program_ + ": " + std::strerror(rc), rc);
  }
  auto reaper = std::make_shared<Reaper>(Reaper{pid});
  // The watch collects the exit status, after which the system may give the pid to another
  // process. The reaped flag records this for the kill timer in end_child. Both run on the main
  // loop, so the flag needs no lock.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid, [](GPid, int, void* data) { (*static_cast<SharedReaper*>(data))->reaped = true; },
      new SharedReaper(reaper), drop_reaper);
  child_ = std::make_unique<Child>();
  child_->pid = pid;
  child_->reaper = reaper;
  child_->channel = std::make_unique<Channel>(
      sv[0], [this](Json& message) { on_child_message(message); }, [this] { on_child_closed(); });
  return {};
}

// Three cases meet here: no usable process, so one is spawned; a prestarted one that still needs
// init; and one already set up, which returns at once. Init is built from the stored state, so
// settings made while no process was there, whose messages send dropped, still take effect.
Result<void> LinuxDesktop::ensure_child() {
  bool running = child_ && child_->channel && child_->channel->is_open() && !child_->ending;
  if (!running) {
    if (auto spawned = spawn_child(); !spawned) return spawned;
  }
  if (child_->initialized) return {};
  child_->initialized = true;
  Json init = {{"t", "init"}};
  if (spec_) {
    init["title"] = spec_->title;
    init["app_id"] = spec_->instance_name;
    // The last known normal rectangle wins over the one in the spec, so a window whose process was
    // ended comes back where it was last reported.
    init["rect"] = rect_json(mirror_.normal.value_or(spec_->rect));
    init["min"] = Json::array({spec_->min_size.width, spec_->min_size.height});
    init["background"] = spec_->background;
  }
  init["maximized"] = mirror_.maximized;
  if (!large_icon_.empty() && !small_icon_.empty())
    init["icons"] = {{"large", icon_json(large_icon_)}, {"small", icon_json(small_icon_)}};
  if (theme_set_) init["titlebar"] = {{"dark", dark_}, {"caption", caption_}};
  send(init);
  return {};
}

// Without a process the message is dropped silently. The setters rely on this: they store their
// value first and call send whether or not a window exists.
void LinuxDesktop::send(const Json& message) {
  if (!child_ || !child_->channel || child_->ending) return;
  // A closed link ends in on_child_closed; a message that cannot be framed is only logged.
  if (auto sent = child_->channel->send(message); !sent && sent.error().kind != ErrorKind::Closed)
    log_error(sent.error());
}

void LinuxDesktop::end_child_if_idle() {
  if (child_ && !mirror_.visible && !webview_active_ && boxes_open_ == 0) end_child();
}

void LinuxDesktop::end_child() {
  if (!child_) return;
  // Taking the child out of child_ first means that code reached from here on sees no child: send
  // drops its messages and on_child_closed returns early instead of reporting a loss.
  std::unique_ptr<Child> child = std::move(child_);
  child->ending = true;
  if (child->channel && child->channel->is_open()) {
    // The window is going either way: a link that fails here has nothing left to tell.
    (void)child->channel->send(Json{{"t", "quit"}});
    // The queued quit has to leave before the channel is destroyed below.
    child->channel->flush_blocking();
  }
  // After five seconds the process is killed unless the watch has seen it end; without that check
  // the signal could hit an unrelated process that got the same pid. The timer carries its own
  // reference to the Reaper and does not touch this object.
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, 5,
      [](void* data) -> gboolean {
        auto& r = *static_cast<SharedReaper*>(data);
        if (!r->reaped) kill(r->pid, SIGKILL);
        return G_SOURCE_REMOVE;
      },
      new SharedReaper(child->reaper), drop_reaper);
  // Closing our end is the other half of the request: the child ends at end of file.
  child.reset();
}

void LinuxDesktop::on_child_closed() {
  if (!child_) return;
  // Not asked to end: the window process died. Destroy the link outside its own callback.
  Child* dead = child_.release();
  run_later([dead] { delete dead; });
  // Read before the flags are cleared, because the loss is reported only if there was something to
  // lose. A prestarted process that dies unused is not reported.
  bool had_window = mirror_.visible || webview_active_;
  mirror_.visible = false;
  mirror_.minimized = false;
  webview_active_ = false;
  boxes_open_ = 0;
  // No box_closed can come any more, so each nested loop is told to quit; otherwise message_box
  // would not return.
  for (GMainLoop* loop : box_loops_) g_main_loop_quit(loop);
  if (DesktopEvents* e = had_window ? live_events() : nullptr) e->on_webview_lost(webview_generation_);
  // A capture in flight died with the process: its answer is a failure (shot mode ends on it).
  if (DesktopEvents* e = std::exchange(capture_pending_, false) ? live_events() : nullptr) e->on_capture_finished(false);
}

void LinuxDesktop::on_child_message(Json& message) {
  std::string type = json_text(message, "t");
  if (type == "drained") {
    // Taking the maximum keeps the value from going backwards, and webview_drain compares its own
    // id with it.
    drained_id_ = std::max<uint64_t>(drained_id_, static_cast<uint64_t>(json_int(message, "id")));
    return;
  }
  // Held messages keep their order of arrival and are replayed after the drain. Page messages are
  // what the drain is for, and state only matters to the mirror, so both go through at once.
  if (draining_ && type != "page" && type != "state") {
    held_.push_back(message);
    return;
  }
  if (type == "state") {
    auto seq = static_cast<uint64_t>(json_int(message, "seq"));
    // Visibility from before the latest show or hide is ignored. If a show was number 4 and a hide
    // number 5, a late state with seq 4 saying visible fails 4 >= 5 and cannot undo the hide. The
    // other fields are taken regardless.
    if (seq >= show_seq_) {
      mirror_.visible = flag(message, "visible");
    }
    mirror_.minimized = flag(message, "minimized");
    mirror_.maximized = flag(message, "maximized");
    if (auto r = rect_from(json_member(message, "rect"))) mirror_.rect = r;
    if (auto r = rect_from(json_member(message, "normal"))) mirror_.normal = r;
    if (DesktopEvents* e = flag(message, "moved") ? events() : nullptr) e->on_window_moved_or_resized();
    return;
  }
  // State was handled above this check so that the mirror stays current even with no receiver; the
  // messages below are dropped without one.
  DesktopEvents* core = events();
  if (!core) return;
  if (type == "close") {
    core->on_close_requested();
  } else if (type == "focused") {
    core->on_window_focused();
  } else if (type == "started") {
    auto gen = static_cast<uint32_t>(json_int(message, "gen"));
    Result<void> started;
    if (!flag(message, "ok")) {
      // A failure of an older view must not switch off its successor: with generation 3 current, a
      // failed start of 2 is passed to the core but leaves the flag alone. The lost message
      // follows the same rule.
      if (gen == webview_generation_) webview_active_ = false;
      started = fail_with("start the web view", json_text(message, "error"));
    }
    core->on_webview_started(gen, started);
  } else if (type == "script_added") {
    core->on_startup_script_added(static_cast<uint32_t>(json_int(message, "gen")), flag(message, "ok"),
                                     json_text(message, "id"));
  } else if (type == "page") {
    PageMessage page{json_text(message, "json"), json_text(message, "source"), flag(message, "main"), std::nullopt};
    // The document is moved out of the message instead of copied, which is why handlers take the
    // Json by non-const reference; the body is spent afterwards.
    if (auto body = message.find("body"); body != message.end() && body->is_string())
      page.document = std::move(body->get_ref<std::string&>());
    core->on_page_message(page);
  } else if (type == "captured") {
    capture_pending_ = false;
    core->on_capture_finished(flag(message, "ok"));
  } else if (type == "box_closed") {
    if (boxes_open_ > 0) --boxes_open_;
    // Nested loops can only return from the inside out, so the one opened last is quit.
    if (!box_loops_.empty()) g_main_loop_quit(box_loops_.back());
  } else if (type == "lost") {
    auto gen = static_cast<uint32_t>(json_int(message, "gen"));
    if (gen == webview_generation_) webview_active_ = false;
    core->on_webview_lost(gen);
  } else if (type == "download") {
    std::string path = json_text(message, "path");
    if (flag(message, "ok")) {
      auto name = std::filesystem::path(path).filename().string();
      // The file is there either way; a notice nobody could show is only logged.
      if (auto shown = tray_.notify(name, path, small_icon_.empty() ? tray_icon_ : small_icon_); !shown)
        log_error(shown.error());
    }
  }
}

// ---- window

Result<void> LinuxDesktop::window_create(const WindowSpec& spec) {
  // Only stores the spec; the process starts when something calls ensure_child.
  spec_ = spec;
  return {};
}

void LinuxDesktop::window_show(ShowMode mode) {
  if (auto child = ensure_child(); !child) {
    log_error(child.error());
    return;
  }
  // Raised before sending, so that states the window sent earlier count as outdated.
  ++show_seq_;
  // Indexed by the numeric value of ShowMode, so the order here must follow the enum, and a new
  // mode needs an entry.
  const char* names[] = {"show", "restore", "maximize", "minimize"};
  send({{"t", "show"}, {"mode", names[static_cast<int>(mode)]}, {"seq", show_seq_}});
  // Set without waiting for the window, so window_visible is right immediately after the call;
  // later state messages correct it.
  mirror_.visible = true;
  if (mode == ShowMode::Restore) mirror_.minimized = false;
  if (mode == ShowMode::Maximize) mirror_.maximized = true;
  if (mode == ShowMode::Minimize) mirror_.minimized = true;
}

void LinuxDesktop::window_hide() {
  ++show_seq_;
  send({{"t", "hide"}, {"seq", show_seq_}});
  mirror_.visible = false;
  mirror_.minimized = false;
  end_child_if_idle();
}

void LinuxDesktop::window_to_front() { send({{"t", "front"}}); }

std::optional<Rect> LinuxDesktop::window_rect() const {
  if (mirror_.rect) return mirror_.rect;
  if (spec_) return spec_->rect;
  return std::nullopt;
}

std::optional<Rect> LinuxDesktop::window_normal_rect() const {
  if (mirror_.normal) return mirror_.normal;
  if (spec_) return spec_->rect;
  return std::nullopt;
}

void LinuxDesktop::window_set_icons(const IconImage& large, const IconImage& small) {
  large_icon_ = large;
  small_icon_ = small;
  tray_.set_large_icon(large);
  if (!large.empty() && !small.empty())
    send({{"t", "icons"}, {"large", icon_json(large)}, {"small", icon_json(small)}});
}

void LinuxDesktop::window_set_title_bar_theme(bool dark, uint32_t caption_rgb) {
  dark_ = dark;
  caption_ = caption_rgb;
  theme_set_ = true;
  send({{"t", "titlebar"}, {"dark", dark}, {"caption", caption_rgb}});
}

void LinuxDesktop::window_set_background(uint32_t rgb) {
  if (spec_) spec_->background = rgb;
  send({{"t", "background"}, {"rgb", rgb}});
}

// Also quits loops of open message boxes: they run inside the main loop, and run() cannot return
// until they have unwound.
void LinuxDesktop::window_destroy_impl() {
  webview_active_ = false;
  mirror_.visible = false;
  end_child();
  for (GMainLoop* loop : box_loops_) g_main_loop_quit(loop);
  if (loop_) g_main_loop_quit(loop_);
}

const ScreenInfo& LinuxDesktop::screen() const {
  // Read on first use and kept for the life of this object.
  if (!screen_) screen_ = read_screen();
  return *screen_;
}

WorkArea LinuxDesktop::primary_work_area() const { return screen().work_area; }

bool LinuxDesktop::rect_on_a_monitor(const Rect& r) const {
  const auto& monitors = screen().monitors;
  // With no monitor known there is nothing to judge by, so the rectangle is accepted. Otherwise an
  // overlap of one pixel is enough, while touching edges do not count: on a monitor from 0 to
  // 1920, a rectangle starting at 1920 is off it.
  if (monitors.empty()) return true;
  for (const auto& m : monitors) {
    if (r.left < m.left + m.width && m.left < r.left + r.width && r.top < m.top + m.height &&
        m.top < r.top + r.height)
      return true;
  }
  return false;
}

// Hands free heap memory back to the system, for this process only; the window process is not
// affected.
void LinuxDesktop::trim_memory() { malloc_trim(0); }

// ---- tray

void LinuxDesktop::tray_add(const IconImage& icon, const std::string& tooltip) {
  // Kept as the fallback icon for download notices when no small window icon is set.
  tray_icon_ = icon;
  tray_.add(icon, tooltip);
}

void LinuxDesktop::tray_modify(const IconImage& icon, const std::string& tooltip) {
  tray_icon_ = icon;
  tray_.modify(icon, tooltip);
}

Result<void> LinuxDesktop::tray_notice(const IconImage& icon, const std::string& tooltip, const std::string& title,
                                       const std::string& text) {
  tray_modify(icon, tooltip);
  return tray_.notify(title, text, icon);
}

void LinuxDesktop::tray_remove() { tray_.remove(); }

void LinuxDesktop::tray_show_menu(const std::vector<MenuItem>& items) { tray_.set_menu(items); }

// A host may read the layout without announcing it (AboutToShow is optional): it is kept current.
void LinuxDesktop::tray_menu_changed(const std::vector<MenuItem>& items) { tray_.set_menu(items); }

// ---- web view

Result<void> LinuxDesktop::webview_start_impl(const WebViewSpec& spec) {
  if (auto child = ensure_child(); !child) return child;
  // Set before any answer can arrive, because started and lost messages are judged against this
  // generation.
  webview_active_ = true;
  webview_generation_ = spec.generation;
  send({{"t", "webview_start"},
        {"gen", spec.generation},
        {"data", spec.user_data_folder},
        {"ui", spec.ui_folder},
        {"background", spec.background},
        {"shot", spec.shot_mode}});
  return {};
}

void LinuxDesktop::webview_discard(uint32_t generation) { send({{"t", "webview_discard"}, {"gen", generation}}); }

void LinuxDesktop::webview_close() {
  // Sent before the idle check, which may end the process if the window is hidden too.
  send({{"t", "webview_close"}});
  webview_active_ = false;
  end_child_if_idle();
}

Result<void> LinuxDesktop::webview_add_startup_script(uint32_t generation, const std::string& script) {
  if (!child_ || !webview_active_) return fail_with(ErrorKind::Missing, "add the start-up script", "no web view");
  // The id is made here, so the call need not wait for the window; the outcome comes later as
  // script_added. The counter is not reset for a new process, so ids run on as s1, s2, s3.
  std::string id = "s" + std::to_string(next_script_++);
  send({{"t", "script_add"}, {"gen", generation}, {"id", id}, {"script", script}});
  return {};
}

void LinuxDesktop::webview_remove_startup_script(const std::string& script_id) {
  send({{"t", "script_remove"}, {"id", script_id}});
}

// Success means that a view was expected to be there and the message was passed to send, not that
// the page has acted on it.
Result<void> LinuxDesktop::send_to_view(const Json& message) {
  if (!child_ || !webview_active_)
    return fail_with(ErrorKind::Missing, "reach the web view", "no web view is open");
  send(message);
  return {};
}

Result<void> LinuxDesktop::webview_navigate(const std::string& url) {
  return send_to_view({{"t", "navigate"}, {"url", url}});
}
Result<void> LinuxDesktop::webview_reload() { return send_to_view({{"t", "reload"}}); }
Result<void> LinuxDesktop::webview_post_json(const std::string& json) {
  return send_to_view({{"t", "post"}, {"json", json}});
}
Result<void> LinuxDesktop::webview_drain(uint32_t timeout_ms) {
  // Nothing to wait for: no view, or a drain already waiting further up the stack.
  if (draining_ || !child_ || !webview_active_ || !child_->channel || !child_->channel->is_open()) return {};
  const uint64_t id = ++drain_id_;
  send({{"t", "drain"}, {"id", id}});
  draining_ = true;
  Channel* channel = child_->channel.get();
  // The page's messages are handled as they come; the window's others wait for the end.
  Result<void> outcome =
      channel->pump_until([&] { return drained_id_ >= id || !child_ || child_->channel.get() != channel; },
                          static_cast<int>(timeout_ms));
  // Cleared before the replay is queued, or on_child_message would put the same messages back into
  // held_. They are replayed after a timeout as well.
  draining_ = false;
  if (!outcome && outcome.error().kind == ErrorKind::TimedOut)
    outcome = fail_with(ErrorKind::TimedOut, "wait for the page's last messages",
                        "the window did not answer within " + std::to_string(timeout_ms) + " ms");
  if (held_.empty()) return outcome;
  std::vector<Json> held;
  held.swap(held_);
  // Replayed only to the window that sent them; a window that went away meanwhile said its last.
  run_later([this, from = child_.get(), held = std::move(held)]() mutable {
    if (!child_ || child_.get() != from) return;
    for (Json& message : held) on_child_message(message);
  });
  return outcome;
}

Result<void> LinuxDesktop::webview_execute_script(const std::string& script) {
  return send_to_view({{"t", "eval"}, {"script", script}});
}
Result<void> LinuxDesktop::webview_capture_png(const std::string& path) {
  if (auto sent = send_to_view({{"t", "capture"}, {"path", path}}); !sent) return sent;
  // Set once the request is on its way; cleared by the captured message or, if the process dies
  // first, by on_child_closed, which reports failure.
  capture_pending_ = true;
  return {};
}

void LinuxDesktop::webview_set_background(uint32_t rgb) { send({{"t", "webview_background"}, {"rgb", rgb}}); }

void LinuxDesktop::webview_focus() { send({{"t", "focus"}}); }

// ---- message box: modal like the system's, the main loop keeps running inside it

void LinuxDesktop::message_box(const std::string& title, const std::string& text) {
  if (auto child = ensure_child(); !child) {
    // Nowhere to show it: the log is the last place a user may look.
    log_error(child.error());
    log_error_text(title + ": " + text);
    return;
  }
  // The count keeps end_child_if_idle from ending the process while the box is open, even if the
  // window is hidden meanwhile. Once the box is gone, the call at the end lets a process that was
  // needed just for it go.
  ++boxes_open_;
  send({{"t", "message_box"}, {"title", title}, {"text", text}});
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  box_loops_.push_back(loop);
  g_main_loop_run(loop);
  box_loops_.pop_back();
  g_main_loop_unref(loop);
  end_child_if_idle();
}

// ---- single instance, shell

InstanceRole LinuxDesktop::instance_claim(const std::string& name, const std::filesystem::path& data_folder) {
  InstanceRole role = instance_.claim(name, data_folder);
  // Only ahead of need: a failure here is met again, and shown, when the window is asked for.
  if (role != InstanceRole::Second && prestart_ && !child_) {
    // Calls spawn_child and not ensure_child, so no init is sent yet; that is how run() recognises
    // a process nobody has used.
    if (auto spawned = spawn_child(); !spawned) log_error(spawned.error());
  }
  return role;
}

Result<void> LinuxDesktop::instance_signal_show(const std::string& name, const std::filesystem::path& data_folder) {
  return signal_show(name, data_folder);
}

// The namespace must be spelled out: a bare open_in_shell would find this method and call itself
// without end.
Result<void> LinuxDesktop::open_in_shell(const std::string& target) { return tarvelle::open_in_shell(target); }

}  // namespace tarvelle::linux_edge
