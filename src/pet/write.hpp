#pragma once
// The garden as the main window receives it: compact JSON written straight into one text,
// every record an object with all its fields in declaration order; an absent invitation
// `pet` or friend `code` is null. Texts escape only the quotation mark, the backslash and
// the control characters; Thai and other text is written as is.
#include <string>
#include <string_view>
#include <vector>

#include "pet/records.hpp"

namespace pet {

void write_public(std::string& out, const PetPublic& pet);
void write_discoveries(std::string& out, const std::vector<PetDiscovery>& discoveries);
void write_friends(std::string& out, const std::vector<PetPublic>& friends);
// `key` is "incoming" or "outgoing".
void write_invitations(std::string& out, std::string_view key, const std::vector<PetInvitation>& invitations);
void write_waves(std::string& out, const std::vector<PetWave>& waves);
void write_blocked(std::string& out, const std::vector<PetBlocked>& blocked);

std::string serialize_snapshot(const PetSnapshot& snapshot);

}  // namespace pet
