/*
 * Implements the plugins that do real work at start, at exit or on request: logging, the
 * single-instance lock, restart, the key-value stores and thin wrappers over platform services.
 * Most keep a pointer to the app or a copy of its settings in init, so their other methods may be
 * called only after it. Cleanup goes through the app's exit hooks, which restart runs itself
 * because it replaces the process. The single-instance plugin also works with a listener thread,
 * which meets the main thread through a shared, mutex-guarded hand-over state.
 */
#include "framework/plugins.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "framework/single_instance.hpp"
#include "kv_store/store.hpp"
#include "logging/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/paths.hpp"
#include "runtime/runtime.hpp"
#include "utils/check.hpp"
#include "utils/error_codes.hpp"

namespace framework {

// The order carries dependencies: logging precedes the single-instance plugin, whose init may
// already log a warning.
std::vector<std::unique_ptr<Plugin>> default_plugins() {
  std::vector<std::unique_ptr<Plugin>> plugins;
  plugins.push_back(std::make_unique<DialogsPlugin>());
  plugins.push_back(std::make_unique<LoggingPlugin>());
  plugins.push_back(std::make_unique<FloatingPanelsPlugin>());
  plugins.push_back(std::make_unique<SingleInstancePlugin>());
  plugins.push_back(std::make_unique<FileSystemPlugin>());
  plugins.push_back(std::make_unique<ProcessPlugin>());
  plugins.push_back(std::make_unique<UpdaterPlugin>());
  plugins.push_back(std::make_unique<OsInfoPlugin>());
  plugins.push_back(std::make_unique<ClipboardPlugin>());
  plugins.push_back(std::make_unique<NotificationsPlugin>());
  plugins.push_back(std::make_unique<PermissionsPlugin>());
  plugins.push_back(std::make_unique<OpenerPlugin>());
  plugins.push_back(std::make_unique<KeyValueStorePlugin>());
  plugins.push_back(std::make_unique<GlobalShortcutsPlugin>());
  plugins.push_back(std::make_unique<LaunchAtLoginPlugin>());
  return plugins;
}

utils::Result<void> LoggingPlugin::init(App& app) {
  const auto& options = app.options();
  auto folder = platform::log_dir(app.platform().paths);
  // Without a log folder this stays empty, and the facility is installed without a file rather
  // than failing the start.
  std::optional<std::filesystem::path> file;
  if (folder) file = *folder / "mirn.log";
  logging::install({options.console_filter, true, file});
  // The variable belongs to the whole app, so its complaint is filed under the root target.
  if (options.console_warning) {
    logging::log(logging::Level::Warn, "mirn_app_lib", __FILE__, __LINE__, "{}", *options.console_warning);
  }
  // The Debug page's live log, in the page's numbering; emit_to hops to the main thread.
  logging::set_webview_sink([&app](logging::Level level, std::string_view, std::string_view line) {
    const int wire = logging::wire_from_file_level(static_cast<std::uint8_t>(level));
    nlohmann::json payload = {{"level", wire}, {"message", std::string(line)}};
    (void)app.emit_to("main", "log://log", payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
  // The sink refers to the app, so it has to be removed while the app still exists.
  app.add_exit_hook([] { logging::set_webview_sink(nullptr); });
  return {};
}

void FloatingPanelsPlugin::register_panel(const std::string& label) {
  std::lock_guard lock(mutex_);
  labels_.insert(label);
}

bool FloatingPanelsPlugin::contains(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return labels_.contains(label);
}

// A later launch hears that it was taken only once the main loop has handed its arguments
// to the app: one the quit overtook is not taken, and starts once this process is gone.
struct SingleInstancePlugin::Handing {
  std::mutex mutex;
  std::condition_variable changed;
  bool quitting = false;

  // Sets the flag under the mutex, so a waiter cannot miss it between testing its condition and
  // going to sleep. Calling it again does no harm, as when stop_taking() is followed by the
  // destructor.
  void quit() {
    std::lock_guard lock(mutex);
    quitting = true;
    changed.notify_all();
  }

  // The listener thread; waits for the main loop or the quit.
  static bool deliver(const std::shared_ptr<Handing>& self, App& app, const HandOver& other) {
    // Shared rather than a plain local, because the quit can end the wait while the closure is
    // still queued; the closure may then run after this function has returned.
    auto taken = std::make_shared<bool>(false);
    auto posted = app.platform().loop.post([self, taken, &app, other] {
      {
        std::lock_guard lock(self->mutex);
        if (self->quitting) return;
      }
      // The hook runs without the mutex held. If it began the quit, quit() would otherwise lock
      // the same mutex again on this thread.
      if (app.options().on_second_instance) app.options().on_second_instance(app, other.arguments, other.working_folder);
      std::lock_guard lock(self->mutex);
      *taken = true;
      self->changed.notify_all();
    });
    // A refused post means no closure will ever set the flag, so waiting for it would last until
    // the quit.
    if (!posted) return false;
    std::unique_lock lock(self->mutex);
    self->changed.wait(lock, [&] { return *taken || self->quitting; });
    return *taken;
  }
};

SingleInstancePlugin::SingleInstancePlugin() : handing_(std::make_shared<Handing>()) {}

// The app goes before the process ends: the run may still wait for blocking work past the
// quit's bound, so the lock stays until the process ends.
SingleInstancePlugin::~SingleInstancePlugin() {
  handing_->quit();
  if (instance_) instance_->hold_until_exit();
}

void SingleInstancePlugin::stop_taking() {
  handing_->quit();
  if (instance_) instance_->stop_taking();
}

void SingleInstancePlugin::release() {
  // The main thread is busy here and cannot run a posted hand-over, so a listener waiting in
  // deliver() has to be woken by the quit flag.
  handing_->quit();
  if (instance_) instance_->release();
}

// Without an app data folder the launch goes on with instance_ empty, which is why the other
// methods test it before use. The same member stays empty when acquiring fails or the launch was
// handed over, since it is set only at the end.
utils::Result<void> SingleInstancePlugin::init(App& app) {
  auto app_data = platform::app_data_dir(app.platform().paths);
  if (!app_data) {
    LOG_WARN("no home folder: running without the single-instance check");
    return {};
  }
  std::error_code ec;
  // The error_code form does not throw when the working folder is gone; the other instance then
  // gets an empty string.
  auto cwd = std::filesystem::current_path(ec);
  HandOver mine{app.arguments(), ec ? std::string() : cwd.string()};
  auto acquired = SingleInstance::acquire(instance_folder(*app_data), mine,
                                          [handing = handing_, &app](const HandOver& other) {
                                            return Handing::deliver(handing, app, other);
                                          });
  if (!acquired) return std::unexpected(acquired.error());
  if (acquired->first == SingleInstance::Role::HandedOver) return utils::fail(HANDED_OVER);
  instance_ = std::move(acquired->second);
  return {};
}

utils::Result<void> ProcessPlugin::init(App& app) {
  app_ = &app;
  executable_ = app.platform().paths.executable();
  return {};
}

void ProcessPlugin::exit(int status) {
  app_->exit(status);
}

// The order matters: hooks first, so that pending saves are on disk, then the lock, so that the
// new image can acquire it. A successful execv runs no destructors, so whatever must happen before
// a restart belongs in an exit hook.
utils::Result<void> ProcessPlugin::restart() {
  app_->run_exit_hooks();
  if (auto* single = app_->plugin<SingleInstancePlugin>()) single->release();
  std::vector<std::string> args = app_->arguments();
  if (args.empty()) args.push_back(executable_.string());
  // These pointers lead into the strings of args, which must not change before execv. The list has
  // to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(executable_.c_str(), argv.data());
  return utils::fail(utils::IO, std::strerror(errno));
}

utils::Result<void> UpdaterPlugin::init(App& app) {
  endpoint_ = app.context().updater_endpoint;
  pubkey_ = app.context().updater_pubkey;
  return {};
}

// Gives an empty string when uname fails, so callers get no separate error.
std::string OsInfoPlugin::kernel_version() {
  struct utsname info {};
  if (::uname(&info) != 0) return {};
  return info.release;
}

utils::Result<void> ClipboardPlugin::init(App& app) {
  app_ = &app;
  return {};
}

// The caller has usually moved on by the time the write runs, so a failure can only be logged.
void ClipboardPlugin::write_text(std::string text) {
  app_->run_on_main([app = app_, text = std::move(text)] {
    auto written = app->platform().clipboard.write_text(text);
    if (!written) LOG_WARN("clipboard write failed: {}", written.error().detail);
  });
}

utils::Result<void> NotificationsPlugin::init(App& app) {
  app_ = &app;
  return {};
}

platform::PResult<void> NotificationsPlugin::post(const std::string& title, const std::string& body) {
  return app_->platform().notifications.post(title, body);
}

utils::Result<void> OpenerPlugin::init(App& app) {
  app_ = &app;
  return {};
}

bool OpenerPlugin::url_in_scope(const std::string& url) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

platform::PResult<void> OpenerPlugin::open_url(const std::string& url) {
  if (!url_in_scope(url)) return std::unexpected(platform::PlatformError{utils::NOT_ALLOWED, "url not in scope"});
  return app_->platform().opener.open(url);
}

// A relative path would depend on the current working folder, so it is refused before the platform
// sees it.
platform::PResult<void> OpenerPlugin::open_path(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::unexpected(platform::PlatformError{utils::NOT_ALLOWED, "relative path"});
  return app_->platform().opener.open(path.string());
}

KeyValueStorePlugin::KeyValueStorePlugin() = default;
KeyValueStorePlugin::~KeyValueStorePlugin() = default;

utils::Result<void> KeyValueStorePlugin::init(App& app) {
  folder_ = platform::app_data_dir(app.platform().paths);
  auto& paths = app.platform().paths;
  // Refers to the app's platform paths, which outlive the registry because App declares its
  // platform before its plugins and so destroys it after them.
  auto resolve = [&paths] { return platform::app_data_dir(paths); };
  // After shutdown the pool refuses jobs; the exit flush writes what is pending.
  auto on_blocking_pool = [](std::function<void()> job) { (void)runtime::global().spawn_blocking(std::move(job)); };
  registry_ = std::make_shared<kv_store::Registry>(resolve, utils::real_clock(), on_blocking_pool);
  // A raw pointer is enough here: the hook is held by the same app that owns this plugin. The
  // fatal flush below is registered outside the app and may fire after the plugin is gone, so it
  // holds a weak pointer and does nothing once the registry has been destroyed.
  app.add_exit_hook([registry = registry_.get()] { registry->flush_all(); });
  utils::add_fatal_flush([weak = std::weak_ptr(registry_)] {
    if (auto registry = weak.lock()) registry->flush_all();
  });
  return {};
}

}  // namespace framework
