// The least a GTK+WebKitGTK program can do to show a page: one window, one web view with
// the default context, the page loaded from a file. The page's first paint ends it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_minimal_webkit FILE.html\n", stderr);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, void*) {
                     gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
                     std::printf("%s\n", text);
                     std::fflush(stdout);
                     g_free(text);
                     gtk_main_quit();
                   }),
                   nullptr);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  // The page's modules load from the file system too, so both programs run the same page.
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  gtk_container_add(GTK_CONTAINER(window), view);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
