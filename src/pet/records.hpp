#pragma once
// The buddy garden as the web service keeps it: the account's own buddy, its growth and
// its friend connections. Plain values; the native side keeps none of them between calls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pet {

// A buddy's look, in the same six fields as the capsule's own look.
struct PetStyle {
  std::string body;
  std::string accent;
  std::vector<std::string> accessories;
  std::string name;
  std::vector<std::string> pixels;
  std::array<std::uint8_t, 2> face{};
  bool operator==(const PetStyle&) const = default;
};

// A buddy as a friend sees it.
struct PetPublic {
  std::string id;
  std::string name;
  std::string buddy;  // the capsule mascot the look is drawn on; not inspected
  PetStyle style;
  std::uint32_t level = 0;
  bool operator==(const PetPublic&) const = default;
};

// A buddy on a friend request not accepted yet: no level until then.
struct PetPreview {
  std::string id;
  std::string name;
  std::string buddy;
  PetStyle style;
  bool operator==(const PetPreview&) const = default;
};

struct PetDiscovery {
  std::string id;
  std::string kind;
  std::string title_th;
  std::string title_en;
  std::string earned_at;
  bool operator==(const PetDiscovery&) const = default;
};

struct PetProgress {
  std::uint64_t usage_ms = 0;
  std::uint64_t usage_count = 0;
  std::uint32_t level = 0;  // what the pet thread is told
  std::uint8_t level_progress_percent = 0;
  std::vector<PetDiscovery> discoveries;
  bool operator==(const PetProgress&) const = default;
};

struct PetInvitation {
  std::string id;
  std::optional<PetPreview> pet;  // absent when the service shows none
  std::string expires_at;
  bool operator==(const PetInvitation&) const = default;
};

struct PetWave {
  std::string id;
  PetPublic pet;
  std::string created_at;
  bool operator==(const PetWave&) const = default;
};

struct PetBlocked {
  std::string id;
  std::string name;
  bool operator==(const PetBlocked&) const = default;
};

struct PetSocial {
  bool available = false;
  bool enabled = false;
  bool verified = false;
  std::optional<std::string> code;  // absent while the account has none
  std::vector<PetPublic> friends;
  std::vector<PetInvitation> incoming;
  std::vector<PetInvitation> outgoing;
  std::vector<PetWave> waves;
  std::vector<PetBlocked> blocked;
  bool operator==(const PetSocial&) const = default;
};

struct PetSnapshot {
  PetPublic pet;
  PetProgress progress;
  PetSocial social;
  std::string server_day;
  bool operator==(const PetSnapshot&) const = default;
};

}  // namespace pet
