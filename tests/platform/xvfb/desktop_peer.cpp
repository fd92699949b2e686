// Another application on the test's X server: a GTK window with a text field that the
// test drives over a Unix socket, one command per line, one answer line each.
//   own              take the clipboard with text, HTML and a large binary target
//   read <target>    read the clipboard as that target: "data <hex>" or "none"
//   lost             how often this program lost the clipboard: "lost <n>"
//   focus            give the window the keyboard focus: "focused"
//   entry            the field's text: "entry <hex>"
//   keys             the key presses the field received: "keys <name>,<name>..."
// Usage: desktop_peer <socket path> <window class>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/desktop_peer.hpp"

namespace {

GtkWidget* ENTRY = nullptr;
GtkWidget* WINDOW = nullptr;
int CLIENT = -1;
int LOST = 0;
std::string PENDING;
std::vector<std::string> KEYS;

using test_support::hex_of;

// The peer's clipboard data; the test computes the same bytes.
std::string big_blob() {
  std::string blob(700'000, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return blob;
}

const std::vector<std::pair<std::string, std::string>>& offered() {
  static const std::vector<std::pair<std::string, std::string>> DATA = {
      {"UTF8_STRING", "ข้อความของผู้ใช้ user text"},
      {"text/html", "<b>user</b> text"},
      {"application/x-peer-blob", big_blob()},
  };
  return DATA;
}

void get_data(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer) {
  const auto& [name, data] = offered()[info];
  gtk_selection_data_set(selection, gdk_atom_intern(name.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(data.data()), static_cast<gint>(data.size()));
}

void clear_data(GtkClipboard*, gpointer) { ++LOST; }

void reply(const std::string& line) {
  std::string out = line + "\n";
  std::size_t sent = 0;
  while (sent < out.size()) {
    ssize_t n = ::write(CLIENT, out.data() + sent, out.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void command(const std::string& line) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (line == "own") {
    std::vector<GtkTargetEntry> targets;
    for (std::size_t i = 0; i < offered().size(); ++i) {
      targets.push_back(GtkTargetEntry{const_cast<gchar*>(offered()[i].first.c_str()), 0, static_cast<guint>(i)});
    }
    const bool owned = gtk_clipboard_set_with_data(clipboard, targets.data(), static_cast<guint>(targets.size()),
                                                   get_data, clear_data, nullptr);
    reply(owned ? "owned" : "refused");
  } else if (line.starts_with("read ")) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(line.c_str() + 5, FALSE));
    if (!data || gtk_selection_data_get_length(data) < 0) {
      reply("none");
    } else {
      const guchar* bytes = gtk_selection_data_get_data(data);
      reply("data " + hex_of(std::string(reinterpret_cast<const char*>(bytes),
                                      static_cast<std::size_t>(gtk_selection_data_get_length(data)))));
    }
    if (data) gtk_selection_data_free(data);
  } else if (line == "lost") {
    reply("lost " + std::to_string(LOST));
  } else if (line == "focus") {
    gtk_window_present(GTK_WINDOW(WINDOW));
    gtk_widget_grab_focus(ENTRY);
    GdkWindow* window = gtk_widget_get_window(WINDOW);
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!gdk_window_is_viewable(window) && g_get_monotonic_time() < deadline) {
      if (!gtk_main_iteration_do(FALSE)) g_usleep(1000);
    }
    // No window manager gives focus on this server: the application takes it.
    XSetInputFocus(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(window), False);
    while (!(gtk_widget_has_focus(ENTRY) && gtk_window_is_active(GTK_WINDOW(WINDOW))) &&
           g_get_monotonic_time() < deadline) {
      if (!gtk_main_iteration_do(FALSE)) g_usleep(1000);
    }
    reply(gtk_window_is_active(GTK_WINDOW(WINDOW)) ? "focused" : "unfocused");
  } else if (line == "entry") {
    reply("entry " + hex_of(gtk_entry_get_text(GTK_ENTRY(ENTRY))));
  } else if (line == "keys") {
    std::string joined;
    for (const auto& key : KEYS) joined += (joined.empty() ? "" : ",") + key;
    reply("keys " + joined);
  } else {
    reply("unknown");
  }
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  std::string name;
  if (event->state & GDK_CONTROL_MASK) name += "ctrl+";
  if (event->state & GDK_SHIFT_MASK) name += "shift+";
  if (event->state & GDK_MOD1_MASK) name += "alt+";
  const char* key = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  name += key ? key : "?";
  KEYS.push_back(name);
  return FALSE;
}

gboolean on_client(GIOChannel*, GIOCondition condition, gpointer) {
  char buffer[4096];
  ssize_t n = ::read(CLIENT, buffer, sizeof buffer);
  if (n <= 0 || (condition & (G_IO_HUP | G_IO_ERR))) {
    gtk_main_quit();
    return FALSE;
  }
  PENDING.append(buffer, static_cast<std::size_t>(n));
  std::size_t end;
  while ((end = PENDING.find('\n')) != std::string::npos) {
    std::string line = PENDING.substr(0, end);
    PENDING.erase(0, end + 1);
    command(line);
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gdk_set_allowed_backends("x11");
  gtk_init(nullptr, nullptr);
  gdk_set_program_class(argv[2]);
  WINDOW = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ENTRY = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(WINDOW), ENTRY);
  g_signal_connect(ENTRY, "key-press-event", G_CALLBACK(on_key), nullptr);
  gtk_widget_show_all(WINDOW);

  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", argv[1]);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
    return 3;
  }
  CLIENT = ::accept(listener, nullptr, nullptr);
  if (CLIENT < 0) return 4;
  GIOChannel* channel = g_io_channel_unix_new(CLIENT);
  g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_client, nullptr);
  gtk_main();
  return 0;
}
