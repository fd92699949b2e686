// Another application for the desktop tests: a window with a text field (holding the
// first argument), a password field and a check box, in that focus order. With
// "--panels" it also shows a top bar (a dock window) and a keep-above utility window
// that never takes the focus.
#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace {

void show_panels() {
  GtkWidget* bar = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(bar), GDK_WINDOW_TYPE_HINT_DOCK);
  gtk_window_set_default_size(GTK_WINDOW(bar), 1280, 30);
  gtk_window_move(GTK_WINDOW(bar), 0, 0);
  gtk_widget_show_all(bar);

  GtkWidget* floating = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(floating), "Floating");
  gtk_window_set_type_hint(GTK_WINDOW(floating), GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_keep_above(GTK_WINDOW(floating), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(floating), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(floating), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(floating), 200, 100);
  gtk_window_move(GTK_WINDOW(floating), 900, 500);
  gtk_widget_show_all(floating);
}

}  // namespace

int main(int argc, char** argv) {
  g_set_prgname("text-fields");
  gtk_init(&argc, &argv);
  gdk_set_program_class("TextFields");
  const char* initial = argc > 1 ? argv[1] : "";
  const bool panels = argc > 2 && std::strcmp(argv[2], "--panels") == 0;
  if (panels) show_panels();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Fields");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 200);
  gtk_window_move(GTK_WINDOW(window), 100, 100);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* text = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(text), initial);
  GtkWidget* password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  GtkWidget* check = gtk_check_button_new_with_label("Remember");
  gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(text);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
