// The reference: one GTK window holding one WebKit view of a local page, nothing else.
// Usage: bench_bare_webkit [--hide-on-close] <page.html>
// With --hide-on-close its close button hides the window and the program goes on, as an app
// that closes to the tray does: the reference for an app whose window is hidden.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  const bool hide_on_close = argc == 3 && std::string(argv[1]) == "--hide-on-close";
  if (argc != 2 && !hide_on_close) {
    std::fprintf(stderr, "usage: bench_bare_webkit [--hide-on-close] <page.html>\n");
    return 2;
  }
  const char* page = argv[argc - 1];
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 570);
  if (hide_on_close) {
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  } else {
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  }
  auto* web = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web));
  gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
  webkit_web_view_load_uri(web, uri ? uri : "about:blank");
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
