#pragma once
// A settings store over a real store file in a temporary home, on a fake clock.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "kv_store/store.hpp"
#include "settings/store.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace settings_test {

// Rejects the keys it is told to; otherwise lower-cases the key as its normalised form.
class FakePolicy final : public settings::HotkeyPolicy {
 public:
  std::set<std::string> rejected;
  settings::HotkeyCheck check(std::string_view proposed, std::string_view) const override {
    std::string lower(proposed);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (rejected.contains(std::string(proposed))) return {lower, "reject", "invalid"};
    return {lower, "ok", std::nullopt};
  }
};

struct Env {
  Env() = default;
  // Without a policy: the app before the shortcut subsystem supplies one.
  explicit Env(std::nullptr_t) : store{registry, nullptr} {}

  test_support::TempDir home;
  std::filesystem::path folder = home.path() / "Library/Application Support/app.mirn.mac";
  std::optional<std::filesystem::path> resolved = folder;
  utils::FakeClock clock;
  kv_store::Registry registry{[this] { return resolved; }, clock};
  FakePolicy policy;
  settings::SettingsStore store{registry, &policy};

  std::filesystem::path file() const { return folder / "settings_store.json"; }

  // Things in the store file's place that it must never write through or replace. A
  // file without read permission is left out when running as root, who reads it anyway.
  static std::vector<std::string> blockers() {
    std::vector<std::string> kinds = {"link", "folder", "fifo"};
    if (::geteuid() != 0) kinds.push_back("unreadable");
    return kinds;
  }
  // Puts one of them in place; a link points at `decoy`.
  void block_file(const std::string& kind, const std::filesystem::path& decoy) const {
    std::filesystem::create_directories(folder);
    std::filesystem::remove(file());
    if (kind == "link") std::filesystem::create_symlink(decoy, file());
    if (kind == "folder") std::filesystem::create_directory(file());
    if (kind == "fifo") ::mkfifo(file().c_str(), 0600);
    if (kind == "unreadable") {
      std::ofstream(file(), std::ios::binary) << R"({"settings": {}})";
      ::chmod(file().c_str(), 0);
    }
  }

  void write_file(const std::string& text) const {
    std::filesystem::create_directories(folder);
    std::ofstream(file(), std::ios::binary) << text;
  }
  // The store file holding {"settings": value}.
  void write_stored(const nlohmann::json& value) const { write_file(nlohmann::json{{"settings", value}}.dump(2)); }
  std::string read_file() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  nlohmann::json stored() const { return nlohmann::json::parse(read_file())["settings"]; }
  // Changes whenever the file is replaced.
  std::uint64_t inode() const {
    struct stat st {};
    return ::stat(file().c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

}  // namespace settings_test
