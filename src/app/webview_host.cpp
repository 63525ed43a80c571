#include "app/webview_host.h"

#include "app/app_settings.h"
#include "data/config.h"
#include "app/startup_script.h"
#include "app/texts.h"
#include "app/ui_messages.h"
#include "app/window.h"
#include "data/error.h"
#include "data/settings.h"

namespace tarvelle {

namespace {

// How long a hide or quit waits for the page's last messages.
constexpr uint32_t PAGE_DRAIN_MS = 5000;

// The engine the user would have to install, named in the failure message.
#if defined(_WIN32)
constexpr std::string_view WEBVIEW_ENGINE = "Microsoft Edge WebView2";
// What the window says afterwards, on its background, with the runtime's download page.
constexpr Text WEBVIEW_MISSING = Text::WebviewRuntimeMissing;
constexpr std::string_view WEBVIEW_DOWNLOAD = "https://developer.microsoft.com/microsoft-edge/webview2/";
#else
constexpr std::string_view WEBVIEW_ENGINE = "WebKitGTK";
constexpr Text WEBVIEW_MISSING = Text::WebviewPackageMissing;
constexpr std::string_view WEBVIEW_DOWNLOAD = "";
#endif

}  // namespace

std::string program_folder(const AppState& state) {
  if (state.env.program_file.empty()) return "";
  return path_text(path_from_text(state.env.program_file).parent_path());
}

// A folder set in the environment wins over "ui" beside the program.
std::string ui_folder(const AppState& state) {
  if (!state.env.ui_folder.empty()) return state.env.ui_folder;
  return path_text(path_from_text(program_folder(state)) / "ui");
}

bool post_to_ui(AppState& state, const Json& message) {
  if (!state.webview_ready) return false;
  auto posted = state.desktop.webview_post_json(to_json_text(message));
  if (!posted) log_error(posted.error());
  return posted.has_value();
}

void drain_page_messages(AppState& state) {
  if (!state.webview_ready) return;
  if (!post_to_ui(state, Json{{"type", "flush"}})) return;
  // What the page had not sent by then is lost with it: logged, and the hide or quit goes on.
  if (auto drained = state.desktop.webview_drain(PAGE_DRAIN_MS); !drained) log_error(drained.error());
}

bool webview_is_current(const AppState& state, uint32_t generation) {
  return state.webview_active && state.webview_generation == generation;
}

void start_webview(AppState& state) {
  state.desktop.window_set_placeholder("", "");  // a failure's words go with a new try
  state.webview_active = true;
  const uint32_t generation = ++state.webview_generation;
  WebViewSpec spec;
  spec.generation = generation;
  spec.user_data_folder = path_text(state.options.webview_data_dir);
  spec.ui_folder = ui_folder(state);
  spec.background = state.theme_colors.background;
  spec.shot_mode = state.options.shot_mode();
  if (auto started = state.desktop.webview_start(spec); !started)
    report_webview_error(state, generation, started.error().message);
}

void close_webview(AppState& state) {
  // Clearing this flag is enough to make webview_is_current false for the present generation; the
  // number itself changes only at the next start.
  state.webview_active = false;
  state.webview_ready = false;
  state.startup_script_id.clear();
  state.pending_scripts.clear();
  state.desktop.webview_close();
}

void resize_webview(AppState& state) {
  if (!state.webview_ready || state.desktop.window_minimized()) return;
  state.desktop.webview_fit();
}

void focus_webview(AppState& state) {
  if (state.webview_ready) state.desktop.webview_focus();
}

void set_background(AppState& state, uint32_t rgb) {
  if (state.webview_ready) state.desktop.webview_set_background(rgb);
}

void webview_started(AppState& state, uint32_t generation, const Result<void>& started) {
  if (!started) {
    report_webview_error(state, generation, started.error().message);
    return;
  }
  if (!webview_is_current(state, generation)) {
    // A start abandoned by a hide or a newer start: release its view, say nothing.
    state.desktop.webview_discard(generation);
    return;
  }
  state.webview_ready = true;
  set_background(state, state.theme_colors.background);
  resize_webview(state);
  if (auto installed = install_startup_script(state, ScriptContinuation::Navigate); !installed) {
    report_webview_error(state, generation, installed.error().message);
    return;
  }
  focus_webview(state);
  if (state.options.shot_mode()) state.desktop.timer_set(TIMER_SHOT_EVAL, state.options.shot_delay);
}

void webview_lost(AppState& state, uint32_t generation) {
  if (!webview_is_current(state, generation)) return;
  // Closing always quits a shot run; without a view it would wait in the tray for ever.
  if (state.options.shot_mode()) {
    quit_app(state);
    return;
  }
  close_webview(state);
  state.desktop.window_hide();
  state.desktop.trim_memory();
}

std::string webview_error_text(const AppState& state, const std::string& description) {
  return host_text(state, Text::WebviewMissing, {{"engine", WEBVIEW_ENGINE}}) + "\n\n" + description;
}

void report_webview_error(AppState& state, uint32_t generation, const std::string& description) {
  if (!webview_is_current(state, generation)) return;  // an abandoned start stays silent
  std::string text = webview_error_text(state, description);
  close_webview(state);
  state.desktop.message_box("Tarvelle", text);
  // The window stays open without its page: it says what is missing instead of staying blank.
  state.desktop.window_set_placeholder(std::string(host_text(state, WEBVIEW_MISSING)),
                                       std::string(WEBVIEW_DOWNLOAD));
}

void receive_page_message(AppState& state, const PageMessage& message) {
  if (state.window_destroyed || !page_message_allowed(message)) return;
  auto object = parse_object(message.json);
  if (!object) return;
  // Replaces a "json" member the page may have put in the object itself.
  if (message.document) (*object)["json"] = *message.document;  // the text as the page posted it
  dispatch_ui_message(state, *object);
}

}  // namespace tarvelle
