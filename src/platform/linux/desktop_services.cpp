#include "platform/linux/desktop_services.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "fsutil/atomic_write.hpp"
#include "fsutil/os_error.hpp"
#include "fsutil/private_read.hpp"
#include "platform/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace platform::linux_impl {

namespace {

// Far more than any desktop entry holds.
constexpr std::size_t ENTRY_READ_LIMIT = 1024 * 1024;

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  auto s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The battery's charge as current over full, in energy or in charge, whichever the
// driver offers; absent when neither reads as a positive full value.
std::optional<double> charge_fraction(const std::filesystem::path& battery) {
  for (auto [now, full] : {std::pair{"energy_now", "energy_full"}, std::pair{"charge_now", "charge_full"}}) {
    char* end = nullptr;
    std::string now_text = read_text(battery / now), full_text = read_text(battery / full);
    if (now_text.empty() || full_text.empty()) continue;
    double current = std::strtod(now_text.c_str(), &end);
    if (*end != '\0') continue;
    double max = std::strtod(full_text.c_str(), &end);
    if (*end != '\0' || !(max > 0) || !std::isfinite(current)) continue;
    return current / max;
  }
  return std::nullopt;
}

// One Exec argument as desktop entries quote it: inside double quotes a double quote,
// backtick, dollar or backslash takes a backslash, then the value's own escaping doubles
// every backslash again; '%' is doubled so that it is no field code. A line break would
// end the key early and let the rest of the path become keys of its own: refused.
std::optional<std::string> exec_quote(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

PResult<void> LibnotifyNotifications::post(const std::string& title, const std::string& body) {
  static std::once_flag once;
  std::call_once(once, [] { notify_init("mirn"); });
  NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  GError* error = nullptr;
  bool shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (shown) return {};
  std::string detail = error ? error->message : "notification not shown";
  g_clear_error(&error);
  return std::unexpected(PlatformError{utils::IO, detail});
}

PResult<void> GioOpener::open(const std::string& target) {
  if (target.starts_with("x-apple.systempreferences:")) {
    return std::unexpected(PlatformError{UNSUPPORTED, "system settings panes do not exist on this system"});
  }
  std::string uri = target;
  if (target.starts_with('/')) {
    GFile* file = g_file_new_for_path(target.c_str());
    char* file_uri = g_file_get_uri(file);
    uri = file_uri;
    g_free(file_uri);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  std::string detail = error ? error->message : "no handler";
  g_clear_error(&error);
  return std::unexpected(PlatformError{utils::IO, detail});
}

std::optional<std::filesystem::path> XdgAutostart::entry_path() const {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config == '/') {
    base = config;
  } else if (auto home = paths_.home()) {
    base = *home / ".config";
  } else {
    return std::nullopt;
  }
  return base / "autostart" / "app.mirn.mac.desktop";
}

PResult<LoginItemStatus> XdgAutostart::status() const {
  auto path = entry_path();
  if (!path) return std::unexpected(PlatformError{utils::NOT_FOUND, "no home folder"});
  // The entry sits in the user's own folders: a pipe or a link put in its place must
  // neither stall the main thread nor lead the read elsewhere.
  auto text = fsutil::read_private(*path, ENTRY_READ_LIMIT);
  if (!text) {
    if (fsutil::is_missing(text.error())) return LoginItemStatus::NotRegistered;
    return std::unexpected(text.error());
  }
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return LoginItemStatus::RequiresApproval;
  }
  return LoginItemStatus::Enabled;
}

PResult<void> XdgAutostart::register_app() {
  auto path = entry_path();
  if (!path) return std::unexpected(PlatformError{utils::NOT_FOUND, "no home folder"});
  // An entry the user switched off stays registered and off: never overridden.
  if (auto current = status(); current && *current == LoginItemStatus::RequiresApproval) return {};
  auto executable = exec_quote(paths_.executable().string());
  if (!executable) return std::unexpected(PlatformError{utils::INVALID_PATH, "the program path holds a line break"});
  std::string entry = "[Desktop Entry]\nType=Application\nName=mirn\nExec=env MIRN_LOGIN_LAUNCH=1 " + *executable +
                      "\nX-GNOME-Autostart-enabled=true\n";
  fsutil::WriteOptions options;
  options.create_parents = true;
  auto written = fsutil::atomic_write(*path, entry, options);
  if (!written) return std::unexpected(written.error());
  return {};
}

PResult<void> XdgAutostart::unregister_app() {
  auto path = entry_path();
  if (!path) return std::unexpected(PlatformError{utils::NOT_FOUND, "no home folder"});
  std::error_code ec;
  std::filesystem::remove(*path, ec);
  if (ec) return std::unexpected(PlatformError{utils::IO, ec.message()});
  return {};
}

PResult<void> XdgAutostart::open_settings() {
  return opener_.open("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
}

PowerReport SysfsPower::report() const {
  PowerReport report;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", ec)) {
    if (read_text(entry.path() / "type") != "Battery") continue;
    // Batteries of mice and keyboards carry scope "Device".
    if (read_text(entry.path() / "scope") == "Device") continue;
    report.laptop = true;
    auto level = read_text(entry.path() / "capacity_level");
    if (level == "Low" || level == "Critical") report.battery_low = true;
    if (read_text(entry.path() / "status") == "Discharging") {
      if (auto fraction = charge_fraction(entry.path())) {
        report.battery_fraction = std::min(report.battery_fraction.value_or(1.0), *fraction);
      }
    }
  }
  return report;
}

std::optional<std::filesystem::path> ProcessPaths::home() const {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home);
}

std::filesystem::path ProcessPaths::executable() const {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace platform::linux_impl
