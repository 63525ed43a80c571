#pragma once
// What every desktop does the same way, around the calls its edge implements: the tasks other
// threads post to the main thread, the guard once the window is destroyed, and a web view start
// that fails at once answered from the loop like one that fails later. An edge derives from it
// and implements the *_impl calls; the public calls of Desktop it leaves to this class.
#include <deque>
#include <functional>
#include <mutex>

#include "app/desktop.h"

namespace tarvelle {

class DesktopBase : public Desktop {
 public:
  void set_events(DesktopEvents* events) final { events_ = events; }
  void post(std::move_only_function<void()> task) final;
  // A failure of the start itself reaches on_webview_started from the loop, never inside
  // this call: the core meets its message box only once it has left its own code.
  [[nodiscard]] Result<void> webview_start(const WebViewSpec& spec) final;
  void window_destroy() final;

 protected:
  DesktopEvents* events() const { return events_; }
  // The core's events for what only matters while the program runs: none once the window
  // was destroyed.
  DesktopEvents* live_events() const { return destroyed_ ? nullptr : events_; }
  bool destroyed() const { return destroyed_; }

  // On the main thread: runs every task posted so far (the edge calls it once woken).
  void run_posted();
  // The main loop has ended, or the edge goes: tasks posted now or still waiting are
  // destroyed unrun. An edge calls it in its own destructor, before it releases its loop.
  void end_posting();
  // The edge can wake its loop now (its window exists): tasks that waited are scheduled.
  void wake_posted();

  // Called with the tasks' lock held: have run_posted called on the main thread soon; false
  // when the edge cannot yet (the tasks wait for wake_posted).
  virtual bool wake_impl() = 0;
  // Called with the tasks' lock held when posting ends: a wake on its way is cancelled.
  virtual void cancel_wake_impl() {}
  [[nodiscard]] virtual Result<void> webview_start_impl(const WebViewSpec& spec) = 0;
  virtual void window_destroy_impl() = 0;

 private:
  DesktopEvents* events_ = nullptr;
  bool destroyed_ = false;
  std::mutex post_mutex_;
  std::deque<std::move_only_function<void()>> posted_;
  bool wake_pending_ = false;
  bool posting_ended_ = false;
};

}  // namespace tarvelle
