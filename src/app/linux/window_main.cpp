// tarvelle-window: the window and its web view, for as long as the window is shown.
// It does what the main process says over the link and reports what happened.
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <sys/prctl.h>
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

#include "app/config.h"
#include "app/desktop.h"
#include "app/linux/channel.h"
#include "app/linux/ui_files.h"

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

constexpr const char* SCHEME = "tarvelle";

struct WindowProcess {
  std::unique_ptr<Channel> link;
  GMainLoop* loop = nullptr;

  GtkWidget* window = nullptr;
  GtkWidget* header = nullptr;
  GtkCssProvider* css = nullptr;
  uint32_t background = 0x14110C;
  uint32_t caption = 0x14110C;
  bool dark = true;
  uint64_t seq = 0;
  uint64_t seq_shown = 0;
  bool iconified = false;
  bool maximized = false;
  Rect normal;

  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  WebKitUserContentManager* content = nullptr;
  uint32_t generation = 0;
  std::filesystem::path ui_folder;
  std::string token;
  std::map<std::string, WebKitUserScript*> scripts;
  // Host messages that arrive while a page loads wait for it: the document they would reach
  // meanwhile is the one going away, or a page that has not yet listened.
  bool loading = false;
  std::vector<std::string> held_posts;
};

WindowProcess app;

void send(const Json& message) {
  if (app.link) app.link->send(message);
}


uint32_t colour(const Json& message, std::string_view name, uint32_t fallback) {
  const Json* v = json_member(message, name);
  return v && v->is_number_unsigned() ? v->get<uint32_t>() & 0xFFFFFF : fallback;
}

GdkRGBA rgba(uint32_t rgb) {
  return GdkRGBA{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

std::string hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

Rect current_rect() {
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(app.window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(app.window), &w, &h);
  return {x, y, w, h};
}

void send_state(bool moved) {
  if (!app.window) return;
  send({{"t", "state"},
        {"seq", app.seq},
        {"visible", static_cast<bool>(gtk_widget_get_visible(app.window))},
        {"minimized", app.iconified},
        {"maximized", app.maximized},
        {"rect", rect_json(current_rect())},
        {"normal", rect_json(app.normal)},
        {"moved", moved}});
}

// The window's background (painted before the page draws) and the header in the theme.
void apply_css() {
  if (!app.css) return;
  double r = ((app.caption >> 16) & 0xFF) / 255.0, g = ((app.caption >> 8) & 0xFF) / 255.0,
         b = (app.caption & 0xFF) / 255.0;
  bool light_caption = 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5;
  std::string text = "window.tarvelle, window.tarvelle > * { background-color: " + hex(app.background) +
                     "; }\n"
                     "headerbar.tarvelle { background: " +
                     hex(app.caption) + "; border: none; box-shadow: none; color: " +
                     (light_caption ? "#111111" : "#f2f2f2") +
                     "; }\n"
                     "headerbar.tarvelle button { color: inherit; }\n";
  gtk_css_provider_load_from_data(app.css, text.c_str(), -1, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", app.dark ? TRUE : FALSE, nullptr);
}

GdkPixbuf* pixbuf_from(const Json* icon) {
  if (!icon) return nullptr;
  auto size = json_int(*icon, "size");
  std::string b64 = json_text(*icon, "bgra");
  gsize length = 0;
  guchar* bgra = g_base64_decode(b64.c_str(), &length);
  if (size <= 0 || size > 1024 || length != static_cast<gsize>(size * size * 4)) {
    g_free(bgra);
    return nullptr;
  }
  for (gsize i = 0; i + 3 < length; i += 4) std::swap(bgra[i], bgra[i + 2]);
  GBytes* bytes = g_bytes_new_take(bgra, length);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size),
                                                static_cast<int>(size), static_cast<int>(size * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

void set_icons(const Json& icons) {
  GList* list = nullptr;
  for (const char* name : {"large", "small"}) {
    if (GdkPixbuf* p = pixbuf_from(json_member(icons, name))) list = g_list_append(list, p);
  }
  if (list) gtk_window_set_icon_list(GTK_WINDOW(app.window), list);
  g_list_free_full(list, g_object_unref);
}

// ---- the page's files, served read-only under the private scheme

void finish_plain(WebKitURISchemeRequest* request, unsigned status, const char* text) {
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
  if (method && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    finish_plain(request, 405, "Method not allowed");
    return;
  }
  auto file = resolve_ui_file(app.ui_folder, SCHEME, VirtualHost, webkit_uri_scheme_request_get_uri(request));
  gchar* contents = nullptr;
  gsize length = 0;
  if (!file || !g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
    finish_plain(request, 404, "Not found");
    return;
  }
  std::string type = mime_type_for(file->filename().string());
  GBytes* bytes = g_bytes_new_take(contents, length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool is_own_address(std::string_view uri) {
  std::string origin = std::string(SCHEME) + "://" + std::string(VirtualHost) + "/";
  auto starts = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (g_ascii_tolower(uri[i]) != g_ascii_tolower(prefix[i])) return false;
    return true;
  };
  return starts(origin) || starts("blob:" + origin) || uri == "about:blank" || uri == "about:srcdoc";
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, void*) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);  // links to other sites go through "openUrl"
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri || !is_own_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, void*) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  bool main_frame = !app.token.empty() && message.starts_with(app.token);
  std::string source;
  if (main_frame) {
    message.erase(0, app.token.size());
    if (message.starts_with("#drained:")) {
      send({{"t", "drained"}, {"id", std::strtoull(message.c_str() + 9, nullptr, 10)}});
      return;
    }
    const char* uri = app.view ? webkit_web_view_get_uri(app.view) : nullptr;
    source = uri ? uri : "";
  }
  send({{"t", "page"}, {"json", message}, {"source", source}, {"main", main_frame}});
}

// ---- downloads into the user's download folder, never over an existing file

std::filesystem::path download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder && folder[0]) return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean decide_destination(WebKitDownload* download, const char* suggested, void*) {
  auto folder = download_folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string name = safe_download_name(suggested ? suggested : "");
  for (int n = 0; n < 10000; ++n) {
    auto candidate = folder / numbered_name(name, n);
    // Reserving the name atomically: a file that exists is never touched.
    int fd = open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    close(fd);
    gchar* uri = g_filename_to_uri(candidate.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    g_object_set_data_full(G_OBJECT(download), "tarvelle-path", g_strdup(candidate.c_str()), g_free);
    return TRUE;
  }
  webkit_download_cancel(download);
  return TRUE;
}

void download_ended(WebKitDownload* download, bool ok) {
  auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), "tarvelle-path"));
  if (!path || g_object_get_data(G_OBJECT(download), "tarvelle-failed")) return;
  if (!ok) {
    g_object_set_data(G_OBJECT(download), "tarvelle-failed", GINT_TO_POINTER(1));
    struct stat st {};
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
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(nullptr, GTK_WINDOW(app.window),
                                                              GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request))
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  g_object_ref(request);
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, void* data) {
                     auto* req = static_cast<WebKitFileChooserRequest*>(data);
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       std::vector<const char*> names;
                       for (GSList* f = files; f; f = f->next) names.push_back(static_cast<const char*>(f->data));
                       names.push_back(nullptr);
                       webkit_file_chooser_request_select_files(req, names.data());
                       g_slist_free_full(files, g_free);
                     } else {
                       webkit_file_chooser_request_cancel(req);
                     }
                     g_object_unref(req);
                     g_object_unref(dialog);
                   }),
                   request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// ---- the web view's life

void evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(app.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void deliver(const std::string& json) {
  evaluate("window.__tarvelleReceive&&window.__tarvelleReceive(" + to_json_text(Json(json)) + ")");
}

void post(const std::string& json) {
  if (app.loading)
    app.held_posts.push_back(json);
  else
    deliver(json);
}

void load_changed(WebKitWebView*, WebKitLoadEvent event, void*) {
  if (event != WEBKIT_LOAD_FINISHED || !app.loading) return;
  app.loading = false;
  for (const std::string& json : std::exchange(app.held_posts, {})) deliver(json);
}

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
  for (unsigned char b : bytes) token += hex(b).substr(5);
  return token + ":";
}

void start_view(const Json& m) {
  destroy_view();
  app.generation = static_cast<uint32_t>(json_int(m, "gen"));
  app.ui_folder = json_text(m, "ui");
  auto index = app.ui_folder / "index.html";
  struct stat st {};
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
  app.context = webkit_web_context_new_with_website_data_manager(app.data_manager);
  webkit_web_context_set_cache_model(app.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(app.context, SCHEME, serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(app.context), SCHEME);
  g_signal_connect(app.context, "download-started", G_CALLBACK(download_started), nullptr);

  app.content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(app.content, "tarvelle");
  g_signal_connect(app.content, "script-message-received::tarvelle", G_CALLBACK(on_script_message), nullptr);
  app.token = random_token();
  std::string shim = SHIM;
  shim.replace(shim.find("@TOKEN@"), 7, app.token);
  WebKitUserScript* bridge =
      webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(app.content, bridge);
  webkit_user_script_unref(bridge);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", FALSE, "enable-back-forward-navigation-gestures", FALSE, nullptr);
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context, "user-content-manager",
                                          app.content, "settings", settings, nullptr));
  g_object_unref(settings);
  GdkRGBA bg = rgba(colour(m, "background", app.background));
  webkit_web_view_set_background_color(app.view, &bg);
  g_signal_connect(app.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(app.view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, void*) -> GtkWidget* {
                     return nullptr;  // no new windows, ever
                   }),
                   nullptr);
  g_signal_connect(app.view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, void*)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(app.view, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, void*) {
                     if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
                   }),
                   nullptr);
  g_signal_connect(app.view, "run-file-chooser", G_CALLBACK(run_file_chooser), nullptr);
  g_signal_connect(app.view, "load-changed", G_CALLBACK(load_changed), nullptr);
  g_signal_connect(app.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, void*) {
                     uint32_t gen = app.generation;
                     g_idle_add([](void*) -> gboolean {
                       destroy_view();
                       return G_SOURCE_REMOVE;
                     }, nullptr);
                     send({{"t", "lost"}, {"gen", gen}});
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  gtk_widget_show(GTK_WIDGET(app.view));
  gtk_widget_grab_focus(GTK_WIDGET(app.view));
  send({{"t", "started"}, {"gen", app.generation}, {"ok", true}, {"error", ""}});
}

void add_script(const Json& m) {
  auto gen = static_cast<uint32_t>(json_int(m, "gen"));
  std::string id = json_text(m, "id");
  if (!app.view || gen != app.generation) {
    send({{"t", "script_added"}, {"gen", gen}, {"ok", false}, {"id", id}});
    return;
  }
  if (auto old = app.scripts.find(id); old != app.scripts.end()) {
    webkit_user_content_manager_remove_script(app.content, old->second);
    webkit_user_script_unref(old->second);
    app.scripts.erase(old);
  }
  WebKitUserScript* script =
      webkit_user_script_new(json_text(m, "script").c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(app.content, script);
  app.scripts[id] = script;
  send({{"t", "script_added"}, {"gen", gen}, {"ok", true}, {"id", id}});
}

void remove_script(const Json& m) {
  auto it = app.scripts.find(json_text(m, "id"));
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
  std::string script = "window.__tarvelleDrain?window.__tarvelleDrain(" + std::to_string(id) + "):0";
  webkit_web_view_evaluate_javascript(
      app.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, void* data) {
        uint64_t id = reinterpret_cast<uintptr_t>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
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
        std::unique_ptr<std::string> target(static_cast<std::string*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        bool ok = surface && cairo_surface_write_to_png(surface, target->c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        send({{"t", "captured"}, {"ok", ok}});
      },
      new std::string(path));
}

void message_box(const Json& m) {
  bool parent = app.window && gtk_widget_get_visible(app.window);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent ? GTK_WINDOW(app.window) : nullptr,
                             static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", json_text(m, "text").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), json_text(m, "title").c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int, void*) {
                     gtk_widget_destroy(GTK_WIDGET(d));
                     send({{"t", "box_closed"}});
                   }),
                   nullptr);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- the window

void create_window(const Json& m) {
  app.background = colour(m, "background", app.background);
  app.caption = app.background;
  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(app.window);
  std::string title = json_text(m, "title");
  if (title.empty()) title = "Tarvelle";
  gtk_window_set_title(w, title.c_str());
  gtk_style_context_add_class(gtk_widget_get_style_context(app.window), "tarvelle");
  app.header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(app.header), title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(app.header), TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(app.header), "tarvelle");
  gtk_window_set_titlebar(w, app.header);
  gtk_widget_show(app.header);
  app.css = gtk_css_provider_new();
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(app.css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (const Json* tb = json_member(m, "titlebar")) {
    app.dark = flag(*tb, "dark");
    app.caption = colour(*tb, "caption", app.caption);
  }
  apply_css();
  if (const Json* min = json_member(m, "min"); min && min->is_array() && min->size() == 2) {
    GdkGeometry hints{};
    hints.min_width = (*min)[0].is_number_integer() ? (*min)[0].get<int>() : 0;
    hints.min_height = (*min)[1].is_number_integer() ? (*min)[1].get<int>() : 0;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (auto r = rect_from(json_member(m, "rect")); r && r->width > 0 && r->height > 0) {
    app.normal = *r;
    gtk_window_set_default_size(w, r->width, r->height);
    gtk_window_move(w, r->left, r->top);
  }
  if (flag(m, "maximized")) gtk_window_maximize(w);
  if (const Json* icons = json_member(m, "icons")) set_icons(*icons);

  g_signal_connect(app.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void*) -> gboolean {
                     send({{"t", "close"}});
                     return TRUE;  // the main process decides: hide or quit
                   }),
                   nullptr);
  g_signal_connect(app.window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, void*) -> gboolean {
                     if (e->keyval == GDK_KEY_F4 && (e->state & GDK_MOD1_MASK)) {
                       send({{"t", "close"}});
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(app.window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, void*) -> gboolean {
                     app.iconified = e->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
                     app.maximized = e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
                     send_state(true);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(app.window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, void*) -> gboolean {
                     if (!app.maximized && !app.iconified && gtk_widget_get_visible(app.window))
                       app.normal = current_rect();
                     send_state(true);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(app.window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void*) -> gboolean {
                     send({{"t", "focused"}});
                     return FALSE;
                   }),
                   nullptr);
}

void show(const Json& m) {
  app.seq = static_cast<uint64_t>(json_int(m, "seq"));
  std::string mode = json_text(m, "mode");
  GtkWindow* w = GTK_WINDOW(app.window);
  if (mode == "maximize") gtk_window_maximize(w);
  if (mode == "restore") gtk_window_deiconify(w);
  // Mapped once the messages already here are handled: a web view asked for together with
  // the show starts its web process first, and the window appears with it.
  g_idle_add(
      [](void*) -> gboolean {
        if (app.window && app.seq_shown != app.seq) {
          app.seq_shown = app.seq;
          gtk_widget_show(app.window);
          gtk_window_present(GTK_WINDOW(app.window));
          send_state(false);
        }
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void hide(const Json& m) {
  app.seq = static_cast<uint64_t>(json_int(m, "seq"));
  app.seq_shown = app.seq;  // a show still waiting is overtaken
  send_state(false);  // the placement as it was, read while still shown
  gtk_widget_hide(app.window);
  send_state(false);
}

void on_message(const Json& m) {
  std::string t = json_text(m, "t");
  if (t == "init") {
    create_window(m);
    return;
  }
  if (!app.window) return;
  if (t == "show") {
    show(m);
  } else if (t == "hide") {
    hide(m);
  } else if (t == "front") {
    if (app.seq_shown == app.seq) gtk_window_present(GTK_WINDOW(app.window));  // else the pending show presents
  } else if (t == "icons") {
    set_icons(m);
  } else if (t == "titlebar") {
    app.dark = flag(m, "dark");
    app.caption = colour(m, "caption", app.caption);
    apply_css();
  } else if (t == "background") {
    app.background = colour(m, "rgb", app.background);
    apply_css();
  } else if (t == "webview_start") {
    start_view(m);
  } else if (t == "webview_discard") {
    if (static_cast<uint32_t>(json_int(m, "gen")) == app.generation) destroy_view();
  } else if (t == "webview_close") {
    destroy_view();
  } else if (t == "message_box") {
    message_box(m);
  } else if (t == "drain") {
    drain(m);
  } else if (t == "quit") {
    g_main_loop_quit(app.loop);
  } else if (!app.view) {
    if (t == "capture") send({{"t", "captured"}, {"ok", false}});
  } else if (t == "script_add") {
    add_script(m);
  } else if (t == "script_remove") {
    remove_script(m);
  } else if (t == "navigate") {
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
    app.background = colour(m, "rgb", app.background);
    GdkRGBA bg = rgba(app.background);
    webkit_web_view_set_background_color(app.view, &bg);
    apply_css();
  } else if (t == "focus") {
    gtk_widget_grab_focus(GTK_WIDGET(app.view));
  }
}

}  // namespace
}  // namespace tarvelle::linux_edge

int main(int argc, char** argv) {
  using namespace tarvelle::linux_edge;
  int fd = -1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--ipc-fd") == 0) fd = std::atoi(argv[i + 1]);
  }
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    std::fputs("tarvelle-window: started by tarvelle only\n", stderr);
    return 2;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // WebKit's helpers must not inherit the link
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  g_set_prgname("tarvelle");
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tarvelle-window: cannot open the display\n", stderr);
    return 1;
  }
  app.loop = g_main_loop_new(nullptr, FALSE);
  app.link = std::make_unique<Channel>(fd, on_message, [] { g_main_loop_quit(app.loop); });
  g_unix_signal_add(SIGTERM, [](void*) -> gboolean {
    g_main_loop_quit(app.loop);
    return G_SOURCE_REMOVE;
  }, nullptr);
  g_main_loop_run(app.loop);
  destroy_view();
  if (app.window) gtk_widget_destroy(app.window);
  app.link.reset();
  return 0;
}
