// tarvelle-window: the window and its web view, for as long as the window is shown.
// It does what the main process says over the link and reports what happened. The window
// is GTK only; the web view lives in a module loaded once the window is mapped.
#include <dlfcn.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/desktop.h"
#include "app/linux/channel.h"
#include "app/linux/rendering.h"
#include "app/linux/window_view.h"

namespace tarvelle::linux_edge {
namespace {

// State shared by every handler here, held in the single instance app. The GTK signal handlers are
// captureless lambdas connected with null user data, so they reach the window, the link and the
// view through it.
struct WindowProcess {
  std::unique_ptr<Channel> link;
  GMainLoop* loop = nullptr;

  GtkWidget* window = nullptr;
  GtkWidget* header = nullptr;
  GtkCssProvider* css = nullptr;
  // Colours are 0xRRGGBB. The caption starts out equal to the background and differs only once a
  // message names another.
  uint32_t background = 0x14110C;
  uint32_t caption = 0x14110C;
  bool dark = true;
  // The number from the latest show or hide message, repeated in each state report so that a
  // report can be matched to the request it follows.
  uint64_t seq = 0;
  bool mapped = false;
  bool iconified = false;
  bool maximized = false;
  // The last placement seen while the window was visible and neither maximized nor iconified.
  Rect normal;

  Rendering rendering = Rendering::Gpu;
  ViewHost host{};
  const ViewModule* view = nullptr;  // loaded with the first web view
  // A web view asked for while the window's map is on its way: made once it is mapped.
  std::optional<Json> pending_view;
  // GLib id of the idle source that will make the pending view. Zero means none is scheduled, as
  // GLib does not hand out zero as an id.
  unsigned pending_source = 0;
};

WindowProcess app;

// A closed link ends in the channel's on_closed; a message that cannot be framed is only logged.
void report_unsent(const Result<void>& sent) {
  if (!sent && sent.error().kind != ErrorKind::Closed) log_error(sent.error());
}

// Without a link the message is dropped silently, so handlers may call this at any stage of the
// process's life.
void send(const Json& message) {
  if (app.link) report_unsent(app.link->send(message));
}


std::string hex(uint32_t rgb) {
  // Eight bytes hold '#', six digits and the terminator. The mask keeps the value to six digits:
  // 0x14110C gives "#14110c".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFF);
  return text;
}

// Needs app.window to exist; callers check that or run from the window's own signals.
Rect current_rect() {
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(GTK_WINDOW(app.window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(app.window), &w, &h);
  return {x, y, w, h};
}

// moved is true when a configure or window-state event caused the report, and false for reports
// from show, hide and the map event.
void send_state(bool moved) {
  if (!app.window) return;
  send({{"t", "state"},
        {"seq", app.seq},
        {"visible", static_cast<bool>(gtk_widget_get_visible(app.window))},
        {"mapped", app.mapped},
        {"minimized", app.iconified},
        {"maximized", app.maximized},
        {"rect", rect_json(current_rect())},
        {"normal", rect_json(app.normal)},
        {"moved", moved}});
}

// The window's background (painted before the page draws) and the header in the theme.
void apply_css() {
  if (!app.css) return;
  // Picks header text that contrasts with the caption, by weighted brightness. For 0x14110C the
  // channels are 20, 17 and 12 out of 255, the sum is about 0.07, and the text becomes the light
  // #f2f2f2; above 0.5 it is the dark #111111.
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
  // Loading replaces what the provider held before, so the text has to carry all the rules each
  // time, even if one colour changed.
  gtk_css_provider_load_from_data(app.css, text.c_str(), -1, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", app.dark ? TRUE : FALSE, nullptr);
}

// Returns a new reference that the caller must release, or null when the icon is absent or its
// data does not fit its size.
GdkPixbuf* pixbuf_from(const Json* icon) {
  if (!icon) return nullptr;
  auto size = json_int(*icon, "size");
  std::string b64 = json_text(*icon, "bgra");
  gsize length = 0;
  guchar* bgra = g_base64_decode(b64.c_str(), &length);
  // The size is bounded before it is multiplied, so the product stays at or below 4 MiB. The data
  // must be exactly four bytes per pixel: a size of 32 needs 4096 bytes.
  if (size <= 0 || size > 1024 || length != static_cast<gsize>(size * size * 4)) {
    g_free(bgra);
    return nullptr;
  }
  // GdkPixbuf wants the bytes as RGBA, so the first and third byte of each pixel change places.
  for (gsize i = 0; i + 3 < length; i += 4) std::swap(bgra[i], bgra[i + 2]);
  // From here the GBytes owns the buffer, so there is no g_free on this path. The pixbuf keeps its
  // own reference, which lets ours go right after.
  GBytes* bytes = g_bytes_new_take(bgra, length);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size),
                                                static_cast<int>(size), static_cast<int>(size * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Takes the object that directly holds "large" and "small": a member of the init message, but the
// whole of an "icons" message. If neither decodes, the present icons stay.
void set_icons(const Json& icons) {
  GList* list = nullptr;
  for (const char* name : {"large", "small"}) {
    if (GdkPixbuf* p = pixbuf_from(json_member(icons, name))) list = g_list_append(list, p);
  }
  if (list) gtk_window_set_icon_list(GTK_WINDOW(app.window), list);
  // The window holds its own references to the pixbufs, so this releases only ours.
  g_list_free_full(list, g_object_unref);
}

// ---- the web view's life

void destroy_view() {
  // Cancels a view still waiting as well as ending a running one; otherwise the idle callback
  // could create a view after it was closed. The module stays loaded and app.view stays set, so
  // its destroy can be called twice in a row, as when a webview_close is followed by quit.
  app.pending_view.reset();
  if (app.pending_source) g_source_remove(app.pending_source);
  app.pending_source = 0;
  if (app.view) app.view->destroy();
}

// The module lies beside the program file.
Result<const ViewModule*> load_view_module() {
  // Loading happens once. After a failure app.view is still null, so the next webview_start tries
  // again.
  if (app.view) return app.view;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::filesystem::path file = std::filesystem::path(self ? self : "").parent_path() / VIEW_MODULE_FILE;
  g_free(self);
  // RTLD_NOW resolves the module's functions at once, so an unmet dependency fails here, where it
  // can be reported, and not at a later call.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<ViewModuleEntry>(dlsym(handle, VIEW_MODULE_ENTRY)) : nullptr;
  if (!entry) {
    const char* why = dlerror();
    return fail_with(ErrorKind::Missing, "load the web view", why ? why : file.string() + ": no web view module");
  }
  // Filled before entry runs, because the module is handed its address. It lives in app, not on
  // the stack, so the pointer stays good after this function returns.
  app.host = ViewHost{send,
                      [](const Json& message, std::optional<std::string_view> body) {
                        if (app.link) report_unsent(app.link->send(message, body));
                      },
                      GTK_WINDOW(app.window), app.rendering, [](uint32_t rgb) {
                        app.background = rgb;
                        apply_css();
                      }};
  app.view = entry(&app.host);  // kept for the life of the process
  return app.view;
}

// A load failure is answered here with the request's own gen, so the main process can tell which
// start failed. Nothing is sent from here on success.
void create_view(const Json& m) {
  auto view = load_view_module();
  if (view) {
    (*view)->start(m);
    return;
  }
  send({{"t", "started"}, {"gen", json_int(m, "gen")}, {"ok", false}, {"error", view.error().message}});
}


// The map goes first: the window (already in the theme background) appears as soon as GTK is
// up, and the web context, the view and the page follow it.
void start_view(const Json& m) {
  destroy_view();
  // Visible but not mapped means a map event is still to come, and the request waits for it. A
  // hidden or already mapped window gets its view at once. A second request replaces the first,
  // since destroy_view has just cleared it.
  if (app.window && gtk_widget_get_visible(app.window) && !app.mapped) {
    app.pending_view = m;
    return;
  }
  create_view(m);
}

void create_pending_view() {
  // The map event can come again before the idle callback has run; the id check keeps it to one
  // scheduled source.
  if (!app.pending_view || app.pending_source) return;
  // Idle priority: the window's first frame (the background) is drawn before the view is made.
  app.pending_source = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](void*) -> gboolean {
        // Cleared first because this source ends on return. A stale id would make destroy_view
        // remove a source that is gone, and would stop later views from being scheduled.
        app.pending_source = 0;
        if (auto m = std::exchange(app.pending_view, std::nullopt)) create_view(*m);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// Shows the box without a nested loop, so link messages are still handled while it is open. The
// answer, box_closed, goes out from the response handler. A hidden window is not used as parent.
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
  // Colours fall back in steps: the titlebar's caption if given, else the message's background,
  // else the built-in default.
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
  // Shown by itself because show() uses gtk_widget_show on the window, which does not show
  // children.
  gtk_widget_show(app.header);
  app.css = gtk_css_provider_new();
  // The provider applies to the whole screen object, so the "tarvelle" class in its selectors is
  // what limits the rules to this window and header.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(app.css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  if (const Json* tb = json_member(m, "titlebar")) {
    app.dark = flag(*tb, "dark");
    app.caption = colour(*tb, "caption", app.caption);
  }
  apply_css();
  // Expects a width and height pair. An entry that is not an integer counts as 0, meaning no
  // minimum in that direction.
  if (const Json* min = json_member(m, "min"); min && min->is_array() && min->size() == 2) {
    GdkGeometry hints{};
    hints.min_width = (*min)[0].is_number_integer() ? (*min)[0].get<int>() : 0;
    hints.min_height = (*min)[1].is_number_integer() ? (*min)[1].get<int>() : 0;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  // Also seeds app.normal, so state reports have a placement before the first configure event. An
  // empty or missing rect leaves size and position to GTK.
  if (auto r = rect_from(json_member(m, "rect")); r && r->width > 0 && r->height > 0) {
    app.normal = *r;
    gtk_window_set_default_size(w, r->width, r->height);
    gtk_window_move(w, r->left, r->top);
  }
  if (flag(m, "maximized")) gtk_window_maximize(w);
  if (const Json* icons = json_member(m, "icons")) set_icons(*icons);

  g_signal_connect(app.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void*) -> gboolean {
                     send({{"t", "close"}});
                     // TRUE stops GTK's default handling, which would destroy the window.
                     return TRUE;  // the main process decides: hide or quit
                   }),
                   nullptr);
  g_signal_connect(app.window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, void*) -> gboolean {
                     // Covers Alt+F4 when the window manager passes the key on. TRUE keeps it from
                     // going further, to the page.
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
                     // Skipped while maximized or iconified, so app.normal keeps the placement to
                     // return to.
                     if (!app.maximized && !app.iconified && gtk_widget_get_visible(app.window))
                       app.normal = current_rect();
                     send_state(true);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(app.window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void*) -> gboolean {
                     // gtk_widget_show makes the window visible at once, but mapped waits for this
                     // event; start_view relies on the difference.
                     app.mapped = true;
                     send_state(false);  // the X server has mapped it
                     create_pending_view();
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(app.window, "unmap-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, void*) -> gboolean {
                     // After this, a view asked for once the window is shown again waits for the
                     // next map event.
                     app.mapped = false;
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
  // Stored before any GTK call, so reports triggered by those calls already carry the new number.
  app.seq = static_cast<uint64_t>(json_int(m, "seq"));
  std::string mode = json_text(m, "mode");
  GtkWindow* w = GTK_WINDOW(app.window);
  // Asked for before the window is shown, so that it can appear maximized straight away. A mode
  // other than the three named here just shows and raises the window.
  if (mode == "maximize") gtk_window_maximize(w);
  if (mode == "restore") gtk_window_deiconify(w);
  if (mode == "minimize") {
    // Mapped iconified (or iconified where it is), and not raised: the taskbar holds it.
    gtk_window_iconify(w);
    app.iconified = true;  // reported so until the window manager says otherwise
    gtk_widget_show(app.window);
  } else {
    gtk_widget_show(app.window);
    gtk_window_present(w);
  }
  // On its way to the X server now, before anything slower is started.
  gdk_display_flush(gtk_widget_get_display(app.window));
  send_state(false);
}

void hide(const Json& m) {
  app.seq = static_cast<uint64_t>(json_int(m, "seq"));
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
  // Until init has made the window, every other message is ignored.
  if (!app.window) return;
  if (t == "show") {
    show(m);
  } else if (t == "hide") {
    hide(m);
  } else if (t == "front") {
    gtk_window_present(GTK_WINDOW(app.window));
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
    // The gen check keeps a late discard, meant for an earlier view, from ending the one that
    // replaced it.
    if (app.view && static_cast<uint32_t>(json_int(m, "gen")) == app.view->generation()) destroy_view();
  } else if (t == "webview_close") {
    destroy_view();
  } else if (t == "message_box") {
    message_box(m);
  } else if (t == "quit") {
    g_main_loop_quit(app.loop);
  } else if (app.view) {
    // Holds from the moment the module is loaded, even after its view was destroyed. The capture
    // and drain answers below are therefore for a process that has not loaded it, so the asker
    // still gets a reply.
    app.view->handle(t, m);  // messages for the page and its view
  } else if (t == "capture") {
    send({{"t", "captured"}, {"ok", false}});
  } else if (t == "drain") {
    send({{"t", "drained"}, {"id", json_int(m, "id")}});  // no view: nothing is in flight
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
  // F_GETFD fails on a descriptor that is not open, which catches a start by hand with a made-up
  // number. Exit code 2 means no link, 1 means no display.
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    std::fputs("tarvelle-window: started by tarvelle only\n", stderr);
    return 2;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // WebKit's helpers must not inherit the link
  // The kernel sends SIGTERM when the parent dies. Once the handler below is installed, that
  // becomes an orderly quit of the loop.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  g_set_prgname("tarvelle");
  const RenderingFacts facts = read_rendering_facts();
  app.rendering = choose_rendering(facts);
  // Done before GTK starts, so that the variables are in place when it and the web view read them.
  if (app.rendering == Rendering::Cpu) {
    // Inherited by WebKit's helpers too; a value the user set stays.
    for (const auto& [name, value] : cpu_rendering_environment(facts)) g_setenv(name.c_str(), value.c_str(), FALSE);
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tarvelle-window: cannot open the display\n", stderr);
    return 1;
  }
  app.loop = g_main_loop_new(nullptr, FALSE);
  // Made after the loop, because both callbacks may quit it. When the link closes the process ends
  // too.
  app.link = std::make_unique<Channel>(fd, on_message, [] { g_main_loop_quit(app.loop); });
  // GLib runs this from the main loop and not inside the signal handler, so ordinary GLib calls
  // are allowed in it.
  g_unix_signal_add(SIGTERM, [](void*) -> gboolean {
    g_main_loop_quit(app.loop);
    return G_SOURCE_REMOVE;
  }, nullptr);
  g_main_loop_run(app.loop);
  // The order matters: the view goes before the window it was given, and the link goes last so
  // that messages sent during teardown still have a channel.
  destroy_view();
  if (app.window) gtk_widget_destroy(app.window);
  app.link.reset();
  return 0;
}
