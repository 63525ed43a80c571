#pragma once
// The one application object. Only the main thread touches it.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/away.h"
#include "app/clock.h"
#include "app/command_line.h"
#include "data/config.h"
#include "app/desktop.h"
#include "app/shell.h"
#include "data/settings.h"
#include "data/store.h"
#include "data/timer.h"
#include "discord/presence.h"
#include "update/update.h"

namespace tarvelle {

inline constexpr int TIMER_TICK = 1;
inline constexpr int TIMER_HOURLY = 2;
inline constexpr int TIMER_FIRST_UPDATE = 3;
inline constexpr int TIMER_SHOT_EVAL = 4;
inline constexpr int TIMER_SHOT = 5;

// What the platform tells the host about where it runs.
struct HostEnvironment {
  std::filesystem::path roaming_base;  // $XDG_DATA_HOME
  std::filesystem::path local_base;    // $XDG_STATE_HOME
  std::string program_file;            // full path of the running program, "" when unknown
  std::string ui_folder;               // the interface's folder; "" means "ui" beside the program
  ShellFolders shell;
  UpdateOptions update;  // temporary folder and body limit for the update workers
  // Off: no check ever runs and nothing is installed, so neither the tray nor the page offers one.
  bool self_update = SelfUpdate;
  // The system's language ("es" or "en"): the host's texts use it while app.json names none.
  std::string system_lang = "en";
  // Pause between a second instance's attempts to wake the first (tests shorten it).
  uint32_t instance_retry_ms = 100;
  // The log goes to a file in the data folder too, where the platform keeps one (Windows).
  bool log_in_data_folder = false;
};

// What runs once the web view confirms a start-up script registration.
enum class ScriptContinuation { Navigate, Reload };

struct PendingScript {
  uint32_t generation = 0;
  ScriptContinuation then = ScriptContinuation::Navigate;
};

// A damaged document set aside in this run; previous_ms is set when the page opened its
// sound backup instead (the backup's time, 0 when the system could not tell it).
struct DamagedDocument {
  std::filesystem::path kept;
  std::optional<int64_t> previous_ms;
};

struct MissedNotice {
  std::string title;
  std::string text;
  int64_t at = 0;  // wall-clock ms
};

// When the background checks last succeeded and failed (wall-clock ms), and the last failure's reason.
struct UpdateCheckState {
  std::optional<int64_t> last_ok;
  std::optional<int64_t> last_failed;
  std::string error;
};

struct AppState {
  AppState(Desktop& desktop, Clock& clock, UpdateEvents& update_events, PresenceOptions presence_options = {})
      : desktop(desktop), clock(clock), update_events(update_events), presence(std::move(presence_options)) {}

  Desktop& desktop;
  Clock& clock;
  UpdateEvents& update_events;

  // Start-up settings.
  StartupOptions options;
  HostEnvironment env;
  std::string instance_name;

  // Store paths.
  StorePaths paths;

  // Window.
  Size min_track_size;
  bool restore_maximized = false;
  bool quit_requested = false;
  bool window_destroyed = false;  // quit_app ran: no event changes anything any more
  uint32_t hourly_ticks = 0;

  // Theme and settings.
  ThemeColors theme_colors;
  std::string lang = "en";  // the language of the host's texts, "es" or "en"
  bool keep_in_tray = true;
  std::optional<std::string> current_profile;

  // Documents: those checked for damage in this run, and where damaged ones were set aside
  // ("app", or a profile id), for the page to name.
  std::set<std::string> documents_checked;
  std::map<std::string, DamagedDocument> damaged_documents;
  bool host_save_failing = false;  // the host's last change of a document could not be stored

  // Running timer.
  std::optional<RunningTimer> running_timer;
  int64_t last_beat = 0;
  // The two clocks as last read while the run went on, to see the wall clock being set.
  int64_t clock_wall_seen = 0;
  int64_t clock_steady_seen = 0;
  bool clocks_seen = false;
  // A run resumed at start-up was last seen running then: it never ends before that.
  std::optional<int64_t> run_seen_until;

  // Tray.
  IconImage large_icon;  // 64 x 64
  IconImage small_icon;  // 32 x 32
  int64_t tooltip_refreshed_at = 0;
  std::string last_reminder_date;
  bool tray_added = false;  // modify and notices wait for the first add
  std::optional<std::vector<MenuItem>> served_menu;  // what the desktop was last given
  // Notices nothing on the desktop could show, oldest first: the tooltip's first line names the
  // latest until a page has been handed them all.
  std::vector<MissedNotice> missed_notices;

  // Web view.
  bool webview_ready = false;  // set up: the controller and web view are held
  std::string startup_script_id;
  bool webview_active = false;
  uint32_t webview_generation = 0;
  std::deque<PendingScript> pending_scripts;  // registrations not yet confirmed, oldest first

  // Updates.
  std::optional<UpdateInfo> pending_update;
  bool update_in_progress = false;
  UpdateCheckState update_check;

  // Presence.
  Presence presence;

  // Away time during a run.
  AwayState away;
};

// The folder holding the program file, or "" when unknown.
std::string program_folder(const AppState& state);

// The one host-to-page channel: compact JSON when a web view exists; false otherwise.
bool post_to_ui(AppState& state, const Json& message);

}  // namespace tarvelle
