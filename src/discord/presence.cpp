#include "discord/presence.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "discord/ipc.h"

namespace tarvelle {

// The one slot between the main thread and the worker. The lock is held only to copy or
// replace members, never during I/O.
struct PresenceState {
  std::mutex mutex;
  std::condition_variable wake;
  std::string app_id;
  std::optional<std::string> activity;
  bool pending = false;  // the worker has not yet taken the current contents
  uint64_t calls = 0;
  uint64_t passes = 0;
};

namespace {

struct Wish {
  std::string app_id;
  std::optional<std::string> activity;
};

class PresenceWorker {
 public:
  PresenceWorker(std::shared_ptr<PresenceState> state, PresenceOptions options)
      : state_(std::move(state)), options_(std::move(options)) {
    if (options_.endpoint_folders.empty()) options_.endpoint_folders = discord_endpoint_folders();
  }

  [[noreturn]] void run() {
    for (;;) {
      pass(take());
      std::lock_guard lock(state_->mutex);
      ++state_->passes;
    }
  }

 private:
  Wish take() {
    std::unique_lock lock(state_->mutex);
    state_->wake.wait(lock, [&] { return state_->pending; });
    state_->pending = false;
    return Wish{state_->app_id, state_->activity};
  }

  void pass(const Wish& wish) {
    if (!is_valid_discord_app_id(wish.app_id)) {
      connection_.reset();
      return;
    }
    if (connection_ && connection_->application_id != wish.app_id) connection_.reset();
    if (!connection_) {
      // A clear needs no connection: without one, Discord shows nothing of ours anyway.
      if (!wish.activity) return;
      auto opened = connect_discord(wish.app_id, options_.endpoint_folders, options_.io_timeout);
      if (opened) connection_ = std::move(*opened);
    }
    if (connection_) {
      if (send_activity(*connection_, wish.activity)) return;
      connection_.reset();
    }
    back_off(wish);
  }

  // Retries later only while an activity is wanted; a new set_presence ends the wait at once.
  void back_off(const Wish& wish) {
    if (!wish.activity) return;
    std::unique_lock lock(state_->mutex);
    state_->wake.wait_for(lock, options_.backoff, [&] { return state_->pending; });
    state_->pending = true;
  }

  std::shared_ptr<PresenceState> state_;
  PresenceOptions options_;
  std::optional<DiscordConnection> connection_;
};

}  // namespace

Presence::Presence(PresenceOptions options) : state_(std::make_shared<PresenceState>()), options_(std::move(options)) {}
Presence::~Presence() = default;

std::string Presence::wanted_app_id() const {
  std::lock_guard lock(state_->mutex);
  return state_->app_id;
}
std::optional<std::string> Presence::wanted_activity() const {
  std::lock_guard lock(state_->mutex);
  return state_->activity;
}
uint64_t Presence::calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}
uint64_t Presence::passes() const {
  std::lock_guard lock(state_->mutex);
  return state_->passes;
}

void set_presence(Presence& presence, std::optional<std::string> app_id, std::optional<std::string> activity) {
  {
    std::lock_guard lock(presence.state_->mutex);
    if (app_id) presence.state_->app_id = std::move(*app_id);
    presence.state_->activity = std::move(activity);
    presence.state_->pending = true;
    ++presence.state_->calls;
  }
  if (!presence.options_.start_worker) return;
  std::call_once(presence.started_, [&] {
    // The worker outlives the Presence: it owns its copy of the options and shares the state.
    try {
      std::thread(
          [worker = PresenceWorker(presence.state_, presence.options_)]() mutable { worker.run(); })
          .detach();
    } catch (const std::system_error&) {
      // No thread could be made: the start is attempted once, and presence stays off.
    }
  });
  presence.state_->wake.notify_one();
}

}  // namespace tarvelle
