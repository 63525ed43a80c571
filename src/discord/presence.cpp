// Stand-in until the presence worker lands: records what is wanted, sends nothing.
#include "discord/presence.h"

namespace tarvelle {

struct PresenceState {
  std::mutex mutex;
  std::string app_id;
  std::optional<std::string> activity;
  uint64_t calls = 0;
};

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

void set_presence(Presence& presence, std::optional<std::string> app_id, std::optional<std::string> activity) {
  std::lock_guard lock(presence.state_->mutex);
  if (app_id) presence.state_->app_id = std::move(*app_id);
  presence.state_->activity = std::move(activity);
  ++presence.state_->calls;
}

}  // namespace tarvelle
