#pragma once
// The facilities the roaming pet alone reads, borrowed from the platform set.
namespace platform {

class DisplayIdentity;
class Preferences;
class AvActivity;
class SessionEvents;
class MouseMonitor;
class MainLoopTimers;
class Compositing;

struct PetSystem {
  DisplayIdentity& displays;
  Preferences& preferences;
  AvActivity& av;
  SessionEvents& session;
  MouseMonitor& mouse;
  MainLoopTimers& timers;
  Compositing& compositing;
};

}  // namespace platform
