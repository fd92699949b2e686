// A small GTK application the desktop road test types into: one window holding a text
// entry, a password entry, a sign-in form (a text entry, then a password entry), or a
// terminal-like view (its WM_CLASS names a terminal; like a
// terminal it takes keys for itself and pastes only on Control+Shift+V). It reports on
// stdout, one JSON object per line, every key event its window receives, its focus and the
// answers to the commands it reads on stdin:
//   text            -> {"text":"…"}        what the (first) field shows
//   secret          -> {"secret":"…"}      what the sign-in form's password entry holds
//   secure          -> {"secure":true}     the sign-in form's password entry takes the focus
//   copy <text>     -> {"copied":"…"}      the user copies a text (CLIPBOARD)
//   clipboard       -> {"clipboard":"…"}   what a paste would get now (null when empty)
//   focus           -> {"presented":true}  brings the window to the front
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

enum class Kind { Text, Password, Login, Terminal };

struct App {
  Kind kind = Kind::Text;
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;     // text, password and the sign-in form's name
  GtkWidget* secret = nullptr;    // the sign-in form's password
  GtkWidget* screen = nullptr;    // terminal
  std::string pending;            // stdin bytes up to the next newline
};

App APP;

void say(const json& line) {
  std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string field_text() {
  if (APP.entry) return gtk_entry_get_text(GTK_ENTRY(APP.entry));
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(APP.screen));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  std::string out = text;
  g_free(text);
  return out;
}

void terminal_paste(GtkClipboard*, const gchar* text, gpointer) {
  if (!text) return;
  GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(APP.screen));
  gtk_text_buffer_insert_at_cursor(buffer, text, -1);
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  const gchar* name = gdk_keyval_name(event->keyval);
  say({{"key", event->type == GDK_KEY_PRESS ? "press" : "release"},
       {"name", name ? name : ""},
       {"keycode", event->hardware_keycode},
       {"control", (event->state & GDK_CONTROL_MASK) != 0},
       {"shift", (event->state & GDK_SHIFT_MASK) != 0}});
  if (APP.kind != Kind::Terminal) return FALSE;
  // A terminal hands keys to its program; only its own paste chord pastes.
  const auto mods = event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK);
  if (event->type == GDK_KEY_PRESS && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) &&
      (event->keyval == GDK_KEY_V || event->keyval == GDK_KEY_v)) {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), terminal_paste, nullptr);
  }
  return TRUE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer) {
  say({{"focus", event->in != 0}});
  return FALSE;
}

void answer_clipboard(GtkClipboard*, const gchar* text, gpointer) {
  say({{"clipboard", text ? json(text) : json(nullptr)}});
}

void run_command(const std::string& line) {
  if (line == "text") {
    say({{"text", field_text()}});
  } else if (line.rfind("copy ", 0) == 0) {
    const std::string text = line.substr(5);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
    say({{"copied", text}});
  } else if (line == "secret" && APP.secret) {
    say({{"secret", gtk_entry_get_text(GTK_ENTRY(APP.secret))}});
  } else if (line == "secure" && APP.secret) {
    gtk_widget_grab_focus(APP.secret);
    say({{"secure", true}});
  } else if (line == "clipboard") {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), answer_clipboard, nullptr);
  } else if (line == "focus") {
    GdkWindow* window = gtk_widget_get_window(APP.window);
    gtk_window_present_with_time(GTK_WINDOW(APP.window), gdk_x11_get_server_time(window));
    say({{"presented", true}});
  } else {
    say({{"error", "unknown command: " + line}});
  }
}

gboolean on_stdin(gint fd, GIOCondition, gpointer) {
  char chunk[4096];
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n <= 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  APP.pending.append(chunk, static_cast<std::size_t>(n));
  for (auto end = APP.pending.find('\n'); end != std::string::npos; end = APP.pending.find('\n')) {
    std::string line = APP.pending.substr(0, end);
    APP.pending.erase(0, end + 1);
    run_command(line);
  }
  return G_SOURCE_CONTINUE;
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  GdkWindow* window = gtk_widget_get_window(APP.window);
  say({{"mapped", true}, {"pid", ::getpid()}, {"xid", GDK_WINDOW_XID(window)}});
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "text";
  APP.kind = kind == "password" ? Kind::Password
             : kind == "login"  ? Kind::Login
             : kind == "terminal" ? Kind::Terminal
                                  : Kind::Text;
  g_set_prgname(APP.kind == Kind::Terminal ? "kitty" : "text-fields");
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  // WM_CLASS "kitty", "kitty", as the terminal of that name sets it; set after start-up,
  // which would capitalise the class.
  if (APP.kind == Kind::Terminal) gdk_set_program_class("kitty");

  APP.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(APP.window), ("Fields: " + kind).c_str());
  gtk_window_set_default_size(GTK_WINDOW(APP.window), 480, 160);
  if (APP.kind == Kind::Terminal) {
    APP.screen = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(APP.window), APP.screen);
    gtk_widget_grab_focus(APP.screen);
  } else {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(APP.window), box);
    APP.entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(APP.entry), APP.kind != Kind::Password);
    gtk_box_pack_start(GTK_BOX(box), APP.entry, FALSE, FALSE, 0);
    if (APP.kind == Kind::Login) {
      APP.secret = gtk_entry_new();
      gtk_entry_set_visibility(GTK_ENTRY(APP.secret), FALSE);
      gtk_box_pack_start(GTK_BOX(box), APP.secret, FALSE, FALSE, 0);
    }
    gtk_widget_grab_focus(APP.entry);
  }
  g_signal_connect(APP.window, "key-press-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(APP.window, "key-release-event", G_CALLBACK(on_key), nullptr);
  g_signal_connect(APP.window, "focus-in-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(APP.window, "focus-out-event", G_CALLBACK(on_focus), nullptr);
  g_signal_connect(APP.window, "map-event", G_CALLBACK(on_mapped), nullptr);
  g_signal_connect(APP.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_fd_add(STDIN_FILENO, G_IO_IN, on_stdin, nullptr);
  gtk_widget_show_all(APP.window);
  gtk_main();
  return 0;
}
