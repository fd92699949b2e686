#pragma once
// The set of platform facilities the application runs on, chosen once at start. The
// owner (the sim or the Linux set) outlives every user of these references.
#include "platform/desktop.hpp"
#include "platform/pet_system.hpp"

namespace platform {

class AppLoop;
class WindowSystem;
class FloatingPanels;
class Screens;
class Tray;
class Notifications;
class Opener;
class Clipboard;
class Permissions;
class LoginItems;
class IdleTime;
class Power;
class GlobalShortcuts;
class EventTap;
class Paths;
class SecureInput;
class ProcessRunner;
class SaveDialog;
class AudioHost;
class Lid;
class Keychain;
class Identity;
class Reachability;

struct Facilities {
  AppLoop& loop;
  WindowSystem& windows;
  FloatingPanels& panels;
  Screens& screens;
  Tray& tray;
  Notifications& notifications;
  Opener& opener;
  Clipboard& clipboard;
  Permissions& permissions;
  LoginItems& login_items;
  IdleTime& idle;
  Power& power;
  GlobalShortcuts& shortcuts;
  EventTap& event_tap;
  Paths& paths;
  Desktop desktop;
  SecureInput& secure_input;
  ProcessRunner& processes;
  SaveDialog& save_dialog;
  // Runs the system's preference tool ("defaults"); null on a desktop without one, where
  // the preferences it reads are unknown.
  ProcessRunner* preference_tool;
  PetSystem pet;
  // Sound devices; a set without a sound server has none.
  AudioHost& audio;
  Lid& lid;
  Keychain& keychain;
  const Identity& identity;
  // The route probe: whether the machine can reach the internet.
  Reachability& reachability;
};

}  // namespace platform
