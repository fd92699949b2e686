// The reference: one GTK window holding one WebKit view of a local page, nothing else.
// Usage: bench_bare_webkit [--hide-on-close] [--paint-like-app <web-extensions folder>] <page.html>
// With --hide-on-close its close button hides the window and the program goes on, as an app
// that closes to the tray does: the reference for an app whose window is hidden.
// With --paint-like-app the view paints as the app's windows do (no compositing, one
// collector marker, the heap scavenger slowed here and, through the app's module in the
// given folder, in the web process): the reference for what a page's own paints cost.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/linux/heap_scavenger.hpp"

namespace {

void use_extensions(WebKitWebContext* context, gpointer folder) {
  webkit_web_context_set_web_extensions_directory(context, static_cast<const char*>(folder));
}

}  // namespace

int main(int argc, char** argv) {
  bool hide_on_close = false;
  const char* extensions = nullptr;
  const char* page = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--hide-on-close") {
      hide_on_close = true;
    } else if (arg == "--paint-like-app" && i + 1 < argc) {
      extensions = argv[++i];
    } else if (!page && !arg.starts_with("--")) {
      page = argv[i];
    } else {
      page = nullptr;
      break;
    }
  }
  if (!page) {
    std::fprintf(stderr, "usage: bench_bare_webkit [--hide-on-close] [--paint-like-app <folder>] <page.html>\n");
    return 2;
  }
  if (extensions) {
    g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
    platform::linux_impl::slow_heap_scavenger();
  }
  gtk_init(&argc, &argv);
  if (extensions) {
    g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions", G_CALLBACK(use_extensions),
                     const_cast<char*>(extensions));
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 570);
  if (hide_on_close) {
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  } else {
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  }
  auto* web = WEBKIT_WEB_VIEW(webkit_web_view_new());
  if (extensions) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(web),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
  webkit_web_view_load_uri(web, uri ? uri : "about:blank");
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
