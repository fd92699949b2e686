#pragma once
// The framework plugins, installed in this order: dialogs, logging, floating panels,
// single instance, file system, process, updater, OS information, clipboard,
// notifications, macOS permissions, opener, key-value store, global shortcuts, launch at
// login. Each one is a thin service over the platform layer that later subsystems use.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform_error.hpp"
#include "utils/error.hpp"

namespace kv_store {
class Registry;
}

namespace framework {

class App;
class SingleInstance;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Main thread, once, in installation order.
  [[nodiscard]] virtual utils::Result<void> init(App& app) = 0;
};

// Builds the 15 plugins in their installation order.
std::vector<std::unique_ptr<Plugin>> default_plugins();

class DialogsPlugin final : public Plugin {
 public:
  std::string name() const override { return "dialogs"; }
  utils::Result<void> init(App&) override { return {}; }
};

// Installs the logging facility: console filter from process entry, the log file in the
// logs folder, and the main window's web view (event "log://log").
class LoggingPlugin final : public Plugin {
 public:
  std::string name() const override { return "logging"; }
  utils::Result<void> init(App& app) override;
};

// The registry of floating panels by label. Thread-safe.
class FloatingPanelsPlugin final : public Plugin {
 public:
  std::string name() const override { return "floating-panels"; }
  utils::Result<void> init(App&) override { return {}; }
  void register_panel(const std::string& label);
  bool contains(const std::string& label) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> labels_;
};

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin();
  ~SingleInstancePlugin() override;
  std::string name() const override { return "single-instance"; }
  // Fails with HANDED_OVER after giving this launch's arguments to the running instance.
  utils::Result<void> init(App& app) override;
  // The quit begins: later launches are no longer taken and wait for the lock, which stays
  // until the process ends. Main thread.
  void stop_taking();
  // Stops listening and frees the instance lock (before a restart). Main thread.
  void release();

  struct Handing;

 private:
  std::shared_ptr<Handing> handing_;
  std::unique_ptr<SingleInstance> instance_;
};

class FileSystemPlugin final : public Plugin {
 public:
  std::string name() const override { return "fs"; }
  utils::Result<void> init(App&) override { return {}; }
};

// Exit and restart of the process.
class ProcessPlugin final : public Plugin {
 public:
  std::string name() const override { return "process"; }
  utils::Result<void> init(App& app) override;
  void exit(int status);
  // Runs the exit hooks, frees the single-instance lock and replaces the process with the
  // executable recorded at start, with the same arguments. Returns only on failure.
  [[nodiscard]] utils::Result<void> restart();

 private:
  App* app_ = nullptr;
  std::filesystem::path executable_;
};

// Holds the updater's endpoint and key from the packaged configuration; the pages drive it.
class UpdaterPlugin final : public Plugin {
 public:
  std::string name() const override { return "updater"; }
  utils::Result<void> init(App& app) override;
  const std::string& endpoint() const { return endpoint_; }
  const std::string& pubkey() const { return pubkey_; }

 private:
  std::string endpoint_;
  std::string pubkey_;
};

class OsInfoPlugin final : public Plugin {
 public:
  std::string name() const override { return "os"; }
  utils::Result<void> init(App&) override { return {}; }
  // The platform name the pages see: the macOS paths of the UI run against our layer.
  static std::string platform_name() { return "macos"; }
  static std::string arch() { return "x86_64"; }
  // The kernel release (the OS version comes from the identity facility).
  static std::string kernel_version();
};

class ClipboardPlugin final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
  utils::Result<void> init(App& app) override;
  // Any thread; the write happens on the main thread.
  void write_text(std::string text);

 private:
  App* app_ = nullptr;
};

class NotificationsPlugin final : public Plugin {
 public:
  std::string name() const override { return "notification"; }
  utils::Result<void> init(App& app) override;
  [[nodiscard]] platform::PResult<void> post(const std::string& title, const std::string& body);

 private:
  App* app_ = nullptr;
};

class PermissionsPlugin final : public Plugin {
 public:
  std::string name() const override { return "macos-permissions"; }
  utils::Result<void> init(App&) override { return {}; }
};

// Opens URLs with a scheme the pages may open (http, https, mailto, tel) and local paths.
class OpenerPlugin final : public Plugin {
 public:
  std::string name() const override { return "opener"; }
  utils::Result<void> init(App& app) override;
  [[nodiscard]] platform::PResult<void> open_url(const std::string& url);
  [[nodiscard]] platform::PResult<void> open_path(const std::filesystem::path& path);
  static bool url_in_scope(const std::string& url);

 private:
  App* app_ = nullptr;
};

// Named JSON files in the app data folder; the settings store gives them their
// semantics. Pending saves are written on Exit, before a restart and on a fatal error.
class KeyValueStorePlugin final : public Plugin {
 public:
  KeyValueStorePlugin();
  ~KeyValueStorePlugin() override;
  std::string name() const override { return "store"; }
  utils::Result<void> init(App& app) override;
  std::optional<std::filesystem::path> folder() const { return folder_; }
  // The stores of this process; autosaves run on the blocking pool. Valid after init.
  kv_store::Registry& registry() { return *registry_; }

 private:
  std::optional<std::filesystem::path> folder_;
  // Shared only with the fatal path's flush, which must not outlive it.
  std::shared_ptr<kv_store::Registry> registry_;
};

class GlobalShortcutsPlugin final : public Plugin {
 public:
  std::string name() const override { return "global-shortcut"; }
  utils::Result<void> init(App&) override { return {}; }
};

class LaunchAtLoginPlugin final : public Plugin {
 public:
  std::string name() const override { return "autostart"; }
  utils::Result<void> init(App&) override { return {}; }
};

}  // namespace framework
