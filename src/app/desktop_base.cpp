#include "app/desktop_base.h"

#include <utility>

namespace tarvelle {

void DesktopBase::post(std::move_only_function<void()> task) {
  std::unique_lock lock(post_mutex_);
  if (posting_ended_) {
    lock.unlock();
    return;  // the task (and what it owns) is destroyed here, unrun
  }
  posted_.push_back(std::move(task));
  // One wake carries every task queued until it is handled.
  if (!wake_pending_) wake_pending_ = wake_impl();
}

void DesktopBase::wake_posted() {
  std::lock_guard lock(post_mutex_);
  if (!posting_ended_ && !wake_pending_ && !posted_.empty()) wake_pending_ = wake_impl();
}

void DesktopBase::run_posted() {
  std::deque<std::move_only_function<void()>> tasks;
  {
    std::lock_guard lock(post_mutex_);
    tasks.swap(posted_);
    wake_pending_ = false;
  }
  for (auto& task : tasks) task();
}

void DesktopBase::end_posting() {
  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(post_mutex_);
    posting_ended_ = true;
    dropped.swap(posted_);
    if (wake_pending_) cancel_wake_impl();
    wake_pending_ = false;
  }
  // Destroyed here, outside the lock: a task's captures may post in their destructors.
}

Result<void> DesktopBase::webview_start(const WebViewSpec& spec) {
  auto started = webview_start_impl(spec);
  if (started) return started;
  post([this, generation = spec.generation, started = std::move(started)] {
    if (DesktopEvents* events = live_events()) events->on_webview_started(generation, started);
  });
  return {};
}

void DesktopBase::window_destroy() {
  destroyed_ = true;
  window_destroy_impl();
}

}  // namespace tarvelle
