#pragma once
// The roaming pet's poses: the brain decides with them and the render event carries them,
// so both use this one list and its wire words.
#include <cstdint>
#include <string_view>

namespace bridge {

enum class PetPose : std::uint8_t {
  Sit,
  Wait,
  Walk,
  Sleep,
  Flag,
  Nod,
  Play,
  Petting,
  Feed,
  Highfive,
  Dance,
  Fidget,
  Cheer,
  Hello,
  Rarest,
  Wake
};

// "sit", "wait", "walk", "sleep", "flag", "nod", "play", "petting", "feed", "highfive",
// "dance", "fidget", "cheer", "hello", "rarest", "wake".
std::string_view wire_name(PetPose pose);

}  // namespace bridge
