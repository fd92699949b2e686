/*
 * Shows a save dialog on the main loop while the calling thread waits for the answer. ask() posts
 * the dialog and blocks on a future, which on_response settles. Between waits it posts an empty
 * task: a refusal means the loop has ended, and the question counts as cancelled.
 */
#include "platform/linux/gtk_save_dialog.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/app_loop.hpp"
#include "platform/error_codes.hpp"
#include "platform/linux/gtk_windows.hpp"

namespace platform::linux_impl {
namespace {

// How often a waiting caller checks that the main loop still runs: a panel still open
// when the app quits never answers.
constexpr std::chrono::milliseconds LOOP_CHECK{500};

struct Pending {
  std::promise<SaveAnswer> answer;
};

SaveAnswer answer_of(GtkFileChooser* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return SaveCancelled{};
  if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
    SavePath out{path};
    g_free(path);
    return out;
  }
  // A chosen place without a local path is answered by its URI.
  SaveLocation out;
  if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
    out.uri = uri;
    g_free(uri);
  }
  return out;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back the ownership that show() released to the signal, so the promise is freed after
  // this one answer.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  pending->answer.set_value(answer_of(GTK_FILE_CHOOSER(dialog), response));
  // Drops the reference held since the dialog was created; GTK does not own native dialogs itself.
  g_object_unref(dialog);
}

// Main thread.
void show(const SaveRequest& request, GtkWindow* parent, std::unique_ptr<Pending> pending) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  for (const auto& wanted : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    for (const auto& extension : wanted.extensions) {
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    }
    // The chooser takes over the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

PResult<SaveAnswer> GtkSaveDialog::ask(const SaveRequest& request) {
  // Waiting on the main thread would block the very loop that has to show the dialog.
  if (loop_.on_main_thread()) return std::unexpected(PlatformError{MAIN_THREAD, "the save panel needs a caller off the main thread"});
  auto pending = std::make_unique<Pending>();
  auto answer = pending->answer.get_future();
  // std::function needs a copyable closure and a promise can only be moved, hence the shared
  // pointer. The request is copied because the closure may outlive the caller's reference.
  auto shown = loop_.post([this, request, pending = std::shared_ptr<Pending>(pending.release())]() mutable {
    GtkWindow* parent = nullptr;
    if (request.parent) {
      // A parent label without a window leaves the dialog parentless instead of failing.
      if (auto* widget = windows_.toplevel(*request.parent)) parent = GTK_WINDOW(widget);
    }
    show(request, parent, std::make_unique<Pending>(std::move(*pending)));
  });
  if (!shown) return std::unexpected(shown.error());
  while (answer.wait_for(LOOP_CHECK) == std::future_status::timeout) {
    if (!loop_.post([] {})) return SaveCancelled{};
  }
  return answer.get();
}

}  // namespace platform::linux_impl
