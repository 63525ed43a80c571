// The web view half of tarvelle-window: WebKit, its context and the page's bridge. A module
// of its own, loaded once the window is mapped, so the window never waits for WebKit's
// libraries to load.
#include <fcntl.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/config.h"
#include "app/linux/channel.h"
#include "app/linux/ui_files.h"
#include "app/linux/window_view.h"
#include "app/page_address.h"

namespace tarvelle::linux_edge {
namespace {

// The page's bridge, the same API the page has under WebView2. Messages travel as JSON
// text, so member order and values arrive exactly as posted. Only this top-frame script
// knows the token, so nothing else in the page can pass for the main frame.
constexpr const char* SHIM = R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.tarvelle;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var token = "@TOKEN@";
  var target = new EventTarget();
  var webview = Object.freeze({
    postMessage: function (message) {
      // A document ("json", a text) goes beside the rest of the message, as it is: it is
      // neither escaped here nor parsed again on its way to the disk.
      if (message && typeof message === "object" && !Array.isArray(message) && typeof message.toJSON !== "function" &&
          typeof message.json === "string") {
        var rest = {};
        Object.keys(message).forEach(function (key) { if (key !== "json") rest[key] = message[key]; });
        post([token + JSON.stringify(rest), message.json]);
        return;
      }
      var text = JSON.stringify(message);
      post(token + (text === undefined ? "null" : text));
    },
    addEventListener: function (type, listener, options) { target.addEventListener(type, listener, options); },
    removeEventListener: function (type, listener, options) { target.removeEventListener(type, listener, options); }
  });
  var chrome = window.chrome || {};
  try { Object.defineProperty(chrome, "webview", { value: webview, enumerable: true }); } catch (e) {}
  try { Object.defineProperty(window, "chrome", { value: chrome, enumerable: true }); } catch (e) {}
  Object.defineProperty(window, "__tarvelleReceive", {
    value: function (text) { target.dispatchEvent(new MessageEvent("message", { data: JSON.parse(text) })); }
  });
  // Posted behind every message the page has sent so far; no JSON text starts with "#".
  Object.defineProperty(window, "__tarvelleDrain", {
    value: function (id) { post(token + "#drained:" + id); return 1; }
  });
})();)JS";

// The page's own scheme, served from the interface folder (page_address.h checks addresses).
constexpr const char* SCHEME = UiScheme.data();

// The state of the one web view this module can hold. create_view() fills it and destroy_view()
// empties it, except for host, generation and ui_folder. A null view means that there is no page,
// and handle() relies on that.
struct View {
  // Borrowed from the loader and set once by tarvelle_view_module(), before anything else here may
  // run.
  const ViewHost* host = nullptr;
  // Not a counted reference: the window's container owns the widget, which is why it is destroyed
  // and not unreferenced.
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Comes from the main process and goes back in "started" and "lost", so that an answer about an
  // earlier view can be told apart.
  uint32_t generation = 0;
  std::filesystem::path ui_folder;
  // Starts each message of the bridge. Empty while there is no view, and an empty token matches
  // nothing.
  std::string token;
  // By the main process's id. Each entry holds one reference, released when the script is
  // replaced, removed or destroyed with the view. The bridge itself is not listed, so no id can
  // remove it.
  std::map<std::string, WebKitUserScript*> scripts;
  // Host messages that arrive while a page loads wait for it: the document they would reach
  // meanwhile is the one going away, or a page that has not yet listened.
  bool loading = false;
  std::vector<std::string> held_posts;
};

// One instance for the whole module; the signal handlers reach it directly and are mostly
// connected without a data pointer.
View app;

void send(const Json& message) { app.host->send(message); }

// ---- the page's files, served read-only under the private scheme

void finish_plain(WebKitURISchemeRequest* request, unsigned status, const char* text) {
  // The stream may be read after this function returns, so it gets a copy of the text and frees it
  // itself.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text), static_cast<gssize>(std::strlen(text)), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(text)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, "text/plain; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, void*) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method counts as GET.
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    finish_plain(request, 405, "Method not allowed");
    return;
  }
  // Decides alone which files can be reached; an address outside the folder looks the same to the
  // page as a missing file.
  auto file = resolve_ui_file(app.ui_folder, SCHEME, VirtualHost, webkit_uri_scheme_request_get_uri(request));
  gchar* contents = nullptr;
  gsize length = 0;
  // A file that disappears between the check and the read also ends as 404. On failure contents
  // stays null, so nothing needs freeing.
  if (!file || !g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
    finish_plain(request, 404, "Not found");
    return;
  }
  std::string type = mime_type_for(file->filename().string());
  // Takes the buffer over without copying it; contents must not be freed separately. The stream
  // holds its own reference to the bytes.
  GBytes* bytes = g_bytes_new_take(contents, length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The page may keep a copy but has to ask again before using it, so a changed interface file is
  // picked up.
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The engine must use the type from mime_type_for() as given. A script whose extension is
  // missing from that table is therefore not run.
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes the headers over, so they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Returning TRUE means the decision has been made here; FALSE leaves it to WebKit, which then goes
// on as usual.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, void*) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // links to other sites go through "openUrl"
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Holds for links, redirects and scripts alike: the view stays on the program's own page, and
    // a request without an address is refused too.
    if (!uri || !is_page_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // A type the engine cannot display becomes a download and continues in download_started().
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
  }
  return FALSE;
}

using GText = std::unique_ptr<gchar, decltype(&g_free)>;
using GBytesRef = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>;

// The UTF-8 text of a JS string; none for any other value.
GText text_of(JSCValue* value) {
  // An empty pointer stands for "not a string". The deleter is not called for it.
  return GText(value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr, g_free);
}

// The same as bytes of a known length: a document may hold any character, a NUL too.
GBytesRef bytes_at(JSCValue* array, unsigned index) {
  // Gives a new reference, released once the bytes are taken. The bytes own their data and outlive
  // the item.
  JSCValue* item = jsc_value_object_get_property_at_index(array, index);
  GBytesRef bytes(item && jsc_value_is_string(item) ? jsc_value_to_string_as_bytes(item) : nullptr, g_bytes_unref);
  if (item) g_object_unref(item);
  return bytes;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, void*) {
  // Belongs to the result, so it is not released here, unlike the array items fetched below.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A message is a string; a message with a document is [message, document], so that the
  // large text stays a string of its own and is never joined to (or widened by) the rest.
  GText text(nullptr, g_free);
  GBytesRef document(nullptr, g_bytes_unref);
  if (jsc_value_is_array(value)) {
    JSCValue* head = jsc_value_object_get_property_at_index(value, 0);
    text = text_of(head);
    if (head) g_object_unref(head);
    document = bytes_at(value, 1);
    // An array whose second element is not a string is no message of the bridge's form and is
    // dropped.
    if (!document) return;
  } else {
    text = text_of(value);
  }
  if (!text) return;
  // Only a view into text, which must stay alive until the message is sent.
  std::string_view message = text.get();
  // The empty check matters: every string starts with an empty token, and any frame would then
  // pass for the main one.
  bool main_frame = !app.token.empty() && message.starts_with(app.token);
  if (document && !main_frame) return;  // only the bridge sends documents
  std::string source;
  if (main_frame) {
    message.remove_prefix(app.token.size());
    // The bridge posts the token and "#drained:7"; with the token removed, the 9 characters of the
    // marker are skipped and 7 remains. Because it came through the same channel, the page's
    // earlier messages have already been passed on.
    if (!document && message.starts_with("#drained:")) {
      send({{"t", "drained"}, {"id", std::strtoull(std::string(message.substr(9)).c_str(), nullptr, 10)}});
      return;
    }
    // Taken from the view and not from the message, so the page cannot state another origin.
    // Messages from elsewhere are still forwarded, with an empty source and "main" false.
    const char* uri = app.view ? webkit_web_view_get_uri(app.view) : nullptr;
    source = uri ? uri : "";
  }
  // No body and an empty body differ: an empty document is still sent as one.
  std::optional<std::string_view> body;
  if (document) {
    gsize size = 0;
    const void* data = g_bytes_get_data(document.get(), &size);
    body = std::string_view(static_cast<const char*>(data), size);
  }
  // The message stays a text inside the field and is not parsed here.
  app.host->send_with_body({{"t", "page"}, {"json", message}, {"source", source}, {"main", main_frame}}, body);
}

// ---- downloads into the user's download folder, never over an existing file

std::filesystem::path download_folder() {
  // Null when the user's folders are not configured; the usual name under the home folder is used
  // then.
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && folder[0]) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean decide_destination(WebKitDownload* download, const char* suggested, void*) {
  auto folder = download_folder();
  // The error is not looked at: if the folder cannot be made, the open below fails and the
  // download is cancelled.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string name = safe_download_name(suggested ? suggested : "");
  // The first round tries the plain name, the next ones "name (1)", "name (2)" and so on.
  for (int n = 0; n < 10000; ++n) {
    auto candidate = folder / numbered_name(name, n);
    // Reserving the name atomically: a file that exists is never touched.
    int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a taken name is worth another try. With a full disk or missing rights the next number
      // would fail as well.
      if (errno == EEXIST) continue;
      break;
    }
    close(fd);
    gchar* uri = g_filename_to_uri(candidate.c_str(), nullptr, nullptr);
    // The file just reserved exists already, and without this WebKit would refuse to write to it.
    // It replaces only that empty file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    // Marks the download as having a file of its own. One cancelled below never gets this mark, so
    // download_ended() reports nothing for it.
    g_object_set_data_full(G_OBJECT(download), "tarvelle-path", g_strdup(candidate.c_str()), g_free);
    return TRUE;
  }
  webkit_download_cancel(download);
  return TRUE;
}

void download_ended(WebKitDownload* download, bool ok) {
  auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "tarvelle-path"));
  // WebKit emits "finished" after "failed" as well. The mark set on failure makes the second call
  // return, so the main process gets one message for each download.
  if (!path || g_object_get_data(G_OBJECT(download), "tarvelle-failed")) return;
  if (!ok) {
    g_object_set_data(G_OBJECT(download), "tarvelle-failed", GINT_TO_POINTER(1));
    struct stat st {};
    // A partly written file has a size above zero and is kept.
    if (stat(path, &st) == 0 && st.st_size == 0) unlink(path);  // only our own empty reservation
  }
  send({{"t", "download"}, {"path", path}, {"ok", ok}});
}

void download_started(WebKitWebContext*, WebKitDownload* download, void*) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload* d, GError*, void*) { download_ended(d, false); }), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, void*) { download_ended(d, true); }),
                   nullptr);
}

// ---- a file the page asks for: the desktop's own chooser

gboolean run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, void*) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(nullptr, app.host->window,
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  // The user answers long after this function has returned. The reference keeps the request alive
  // until the response handler releases it.
  g_object_ref(request);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, void* data) {
                     auto* req = static_cast<WebKitFileChooserRequest*>(data);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       std::vector<const char*> names;
                       for (GSList* f = files; f; f = f->next) names.push_back(static_cast<const char*>(f->data));
                       // WebKit finds the end of the array by this null. The names point into the
                       // list, so the list is freed only after the call.
                       names.push_back(nullptr);
                       webkit_file_chooser_request_select_files(req, names.data());
                       g_slist_free_full(files, g_free);
                     } else {
                       // Closing the dialog counts as cancelling. The request has to be answered
                       // either way, or the page's file field would go on waiting.
                       webkit_file_chooser_request_cancel(req);
                     }
                     g_object_unref(req);
                     // A native dialog belongs to no container, so the reference from its creation
                     // is released here.
                     g_object_unref(dialog);
                   }),
                   request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// ---- the web view's life

void evaluate(const std::string& script) {
  // Needs a view; handle() checks that before it gets here. No callback is given, so a script's
  // result and its errors are ignored.
  webkit_web_view_evaluate_javascript(app.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void deliver(const std::string& json) {
  // The JSON text is encoded once more, as a string literal: {"a":1} arrives as "{\"a\":1}" and
  // the bridge parses it. The message thus enters the script as data. On a page without the bridge
  // the expression does nothing.
  evaluate("window.__tarvelleReceive&&window.__tarvelleReceive(" + to_json_text(Json(json)) + ")");
}

void post(const std::string& json) {
  if (app.loading)
    app.held_posts.push_back(json);
  else
    deliver(json);
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, void*) {
  // WebKit reports this event after a failed load too, so held messages do not wait forever.
  if (event != WEBKIT_LOAD_FINISHED || !app.loading) return;
  app.loading = false;
  // The list is emptied before the first delivery, and the messages go out in the order they came.
  for (const std::string& json : std::exchange(app.held_posts, {})) deliver(json);
}

// Works on a half-built view and when called twice, since each member is tested and then cleared.
// The view goes first because it uses the content manager and the context.
void destroy_view() {
  if (app.view) {
    gtk_widget_destroy(GTK_WIDGET(app.view));
    app.view = nullptr;
  }
  for (auto& [id, script] : app.scripts) webkit_user_script_unref(script);
  app.scripts.clear();
  // Releasing the context and its data manager lets WebKit's helper processes end.
  if (app.content) g_object_unref(app.content);
  if (app.context) g_object_unref(app.context);
  if (app.data_manager) g_object_unref(app.data_manager);
  app.content = nullptr;
  app.context = nullptr;
  app.data_manager = nullptr;
  // Without a token, a late message from the old page can no longer pass for the main frame.
  app.token.clear();
  app.loading = false;
  app.held_posts.clear();
}

std::string random_token() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& b : bytes) b = static_cast<unsigned char>(g_random_int());
  }
  std::string token = "tv";
  // The result is put between quotes in the bridge's source without escaping, so it must contain
  // neither a quote nor a backslash.
  for (unsigned char b : bytes) token += hex_byte(b);
  return token + ":";
}

WebKitMemoryPressureSettings* memory_pressure_settings() {
  // One local page: the engine drops its caches well before the machine is short of memory
  // and never kills the page for it. Each look at the process's memory reads and parses all
  // of /proc/self/smaps (about 10 ms), so it looks every 5 minutes, not every 30 s.
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  // In megabytes. The engine begins to free memory at fractions of this value, before the limit
  // itself is reached.
  webkit_memory_pressure_settings_set_memory_limit(settings, 384);
  // Zero switches the killing off.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, 300);
  return settings;
}

// Replaces any earlier view. It sends one "started" for each call, on failure too, with the
// generation it was given. Success means that the view exists; the page is loaded only by a later
// "navigate".
void create_view(const Json& m) {
  destroy_view();
  app.generation = static_cast<uint32_t>(json_int(m, "gen"));
  app.ui_folder = json_text(m, "ui");
  auto index = app.ui_folder / "index.html";
  struct stat st {};
  // Tells the two failures apart: if stat succeeds on something that is not a regular file, errno
  // is still 0 and the message says "not a file".
  errno = 0;
  if (stat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string why = errno != 0 ? std::strerror(errno) : "not a file";
    send({{"t", "started"}, {"gen", app.generation}, {"ok", false}, {"error", index.string() + ": " + why}});
    return;
  }
  std::string data = json_text(m, "data");
  std::string cache = (std::filesystem::path(data) / "cache").string();
  app.data_manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                     cache.c_str(), nullptr);
  WebKitMemoryPressureSettings* pressure = memory_pressure_settings();
  // Both values can only be given at construction, hence g_object_new. The context keeps its own
  // copy of the pressure settings, which are freed right after.
  app.context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", app.data_manager,
                                                "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // The model with the least caching; the page's files are local anyway.
  webkit_web_context_set_cache_model(app.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme belongs to this context and has to be known before the first page is loaded.
  webkit_web_context_register_uri_scheme(app.context, SCHEME, serve, nullptr, nullptr);
  // Makes the page a secure context, so that web features reserved for such pages work under the
  // private scheme.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(app.context), SCHEME);
  g_signal_connect(app.context, "download-started", G_CALLBACK(download_started), nullptr);

  app.content = webkit_user_content_manager_new();
  // The name is used in three places that must agree: here, in the signal's detail below and in
  // the bridge's handlers.tarvelle.
  webkit_user_content_manager_register_script_message_handler(app.content, "tarvelle");
  g_signal_connect(app.content, "script-message-received::tarvelle", G_CALLBACK(on_script_message), nullptr);
  // New for every view, and set before the bridge is built from it.
  app.token = random_token();
  std::string shim = SHIM;
  // The 7 is the length of the placeholder, which occurs once in the bridge.
  shim.replace(shim.find("@TOKEN@"), 7, app.token);
  // Runs before the page's own scripts, which can therefore use the bridge at once, and not in
  // embedded frames, which would otherwise learn the token.
  WebKitUserScript* bridge =
      webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(app.content, bridge);
  // The content manager holds its own reference.
  webkit_user_script_unref(bridge);

  // One page that never navigates away: no page cache. Composited layers only where GL is real.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", FALSE, "enable-back-forward-navigation-gestures", FALSE,
      "enable-page-cache", FALSE, nullptr);
  if (app.host->rendering == Rendering::Cpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context, "user-content-manager",
                                          app.content, "settings", settings, nullptr));
  g_object_unref(settings);
  GdkRGBA bg = rgba(colour(m, "background", 0));
  // Set before the first page is drawn, so that the window does not flash white while loading.
  webkit_web_view_set_background_color(app.view, &bg);
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(app.view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, void*) -> GtkWidget* {
                     return nullptr;  // no new windows, ever
                   }),
                   nullptr);
  // TRUE tells WebKit that the menu has been dealt with, so none is shown.
  g_signal_connect(app.view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, void*)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(app.view, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, void*) {
                     // Undoes any zoom by gesture or key. Setting the level raises this signal
                     // again; the comparison ends it there.
                     if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
                   }),
                   nullptr);
  g_signal_connect(app.view, "run-file-chooser", G_CALLBACK(run_file_chooser), nullptr);
  g_signal_connect(app.view, "load-changed", G_CALLBACK(load_changed), nullptr);
  g_signal_connect(app.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, void*) {
                     // Copied now, for the message below.
                     uint32_t gen = app.generation;
                     // The view is still in the middle of emitting this signal, so it is destroyed
                     // only once the loop is back in control.
                     g_idle_add([](void*) -> gboolean {
                       destroy_view();
                       return G_SOURCE_REMOVE;
                     }, nullptr);
                     send({{"t", "lost"}, {"gen", gen}});
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(app.host->window), GTK_WIDGET(app.view));
  gtk_widget_show(GTK_WIDGET(app.view));
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  send({{"t", "started"}, {"gen", app.generation}, {"ok", true}, {"error", ""}});
}

void add_script(const Json& m) {
  // The answer repeats the generation of the request, not the current one, so the caller can match
  // it.
  auto gen = static_cast<uint32_t>(json_int(m, "gen"));
  std::string id = json_text(m, "id");
  if (!app.view || gen != app.generation) {
    send({{"t", "script_added"}, {"gen", gen}, {"ok", false}, {"id", id}});
    return;
  }
  // Adding under a known id replaces the script, which would otherwise run twice in the next
  // document.
  if (auto old = app.scripts.find(id); old != app.scripts.end()) {
    webkit_user_content_manager_remove_script(app.content, old->second);
    webkit_user_script_unref(old->second);
    app.scripts.erase(old);
  }
  // Takes effect with the next document that loads; the present page does not run it.
  WebKitUserScript* script =
      webkit_user_script_new(json_text(m, "script").c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(app.content, script);
  app.scripts[id] = script;
  send({{"t", "script_added"}, {"gen", gen}, {"ok", true}, {"id", id}});
}

void remove_script(const Json& m) {
  auto it = app.scripts.find(json_text(m, "id"));
  // An unknown id is ignored, and no reply is sent in any case.
  if (it == app.scripts.end()) return;
  if (app.content) webkit_user_content_manager_remove_script(app.content, it->second);
  webkit_user_script_unref(it->second);
  app.scripts.erase(it);
}

// Everything the page posted before now reaches the main process before "drained" does: the
// marker goes behind it on the same path. A page without the bridge has nothing in flight.
void drain(const Json& m) {
  uint64_t id = static_cast<uint64_t>(json_int(m, "id"));
  if (!app.view) {
    send({{"t", "drained"}, {"id", id}});
    return;
  }
  // Returns 1 if the bridge posted the marker; on_script_message() then sends the answer. With 0
  // the answer has to come from the callback below.
  std::string script = "window.__tarvelleDrain?window.__tarvelleDrain(" + std::to_string(id) + "):0";
  webkit_web_view_evaluate_javascript(
      app.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        uint64_t id = reinterpret_cast<uintptr_t>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A script error or a view that has gone gives no value and counts as not marked. So each
        // drain is answered, and by one side only.
        bool marked = value && jsc_value_is_number(value) && jsc_value_to_int32(value) == 1;
        if (value) g_object_unref(value);
        g_clear_error(&error);
        if (!marked) send({{"t", "drained"}, {"id", id}});
      },
      reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

void capture(const std::string& path) {
  webkit_web_view_get_snapshot(
      app.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        // Takes over the string allocated below, so it is freed however the snapshot ends.
        std::unique_ptr<std::string> target(static_cast<std::string*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // No picture and a failed write are both reported as not ok.
        bool ok = surface && cairo_surface_write_to_png(surface, target->c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        send({{"t", "captured"}, {"ok", ok}});
      },
      new std::string(path));
}

void handle(const std::string& t, const Json& m) {
  // Handled before the view check, because the main process waits for the answer even when there
  // is no page. "capture" is answered for the same reason; other messages without a view are
  // dropped.
  if (t == "drain") {
    drain(m);
    return;
  }
  if (!app.view) {
    if (t == "capture") send({{"t", "captured"}, {"ok", false}});
    return;
  }
  if (t == "script_add") {
    add_script(m);
  } else if (t == "script_remove") {
    remove_script(m);
  } else if (t == "navigate") {
    // Set before the load is started, so that a "post" following directly is held for the new
    // page.
    app.loading = true;
    webkit_web_view_load_uri(app.view, json_text(m, "url").c_str());
  } else if (t == "reload") {
    app.loading = true;
    webkit_web_view_reload(app.view);
  } else if (t == "post") {
    post(json_text(m, "json"));
  } else if (t == "eval") {
    evaluate(json_text(m, "script"));
  } else if (t == "capture") {
    capture(json_text(m, "path"));
  } else if (t == "webview_background") {
    uint32_t rgb = colour(m, "rgb", 0);
    GdkRGBA bg = rgba(rgb);
    webkit_web_view_set_background_color(app.view, &bg);
    app.host->background_changed(rgb);
  } else if (t == "focus") {
    gtk_widget_grab_focus(GTK_WIDGET(app.view));
  }
}

// Filled in by position, so the order must match the members of ViewModule. The lambdas capture
// nothing and can therefore serve as plain function pointers.
const ViewModule MODULE = {
    create_view,
    destroy_view,
    handle,
    [] { return app.view != nullptr; },
    [] { return app.generation; },
};

}  // namespace
}  // namespace tarvelle::linux_edge

// The module's entry point. C linkage and default visibility keep the name findable for the
// program that loads it.
extern "C" __attribute__((visibility("default"))) const tarvelle::linux_edge::ViewModule* tarvelle_view_module(
    const tarvelle::linux_edge::ViewHost* host) {
  // Only the pointer is kept: the host must outlive the module's use, and this call must come
  // before any function of the returned table.
  tarvelle::linux_edge::app.host = host;
  return &tarvelle::linux_edge::MODULE;
}
