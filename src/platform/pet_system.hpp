#pragma once
// The facilities the roaming pet alone reads, borrowed from the platform set.
namespace platform {

class DisplayIdentity;
class Preferences;
class AvActivity;
class SessionEvents;

struct PetSystem {
  DisplayIdentity& displays;
  Preferences& preferences;
  AvActivity& av;
  SessionEvents& session;
};

}  // namespace platform
