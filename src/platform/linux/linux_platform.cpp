/*
 * Starts GTK on X11, then builds the desktop services as members of one heap object and lists them
 * in a Facilities value. create() does this in order and returns an error before building anything
 * if no display opens. Members are built from one another, so their declaration order is the
 * wiring order. A missing sound server is not fatal: a null audio host takes its place and the
 * reason is kept.
 */
#include "platform/linux/linux_platform.hpp"

#include <gtk/gtk.h>
#include <sys/utsname.h>

#include "platform/linux/absent_desktop.hpp"
#include "platform/linux/appindicator_tray.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/error_codes.hpp"
#include "platform/linux/gdk_screens.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/gtk_panels.hpp"
#include "platform/linux/gtk_save_dialog.hpp"
#include "platform/linux/gtk_windows.hpp"
#include "platform/linux/os_identity.hpp"
#include "platform/linux/pet_system.hpp"
#include "platform/linux/pulse_audio_host.hpp"
#include "platform/linux/secret_keychain.hpp"
#include "platform/linux/spawn_process_runner.hpp"
#include "platform/linux/x_desktop.hpp"
#include "platform/linux/x_global_shortcuts.hpp"
#include "platform/linux/x_pasteboard.hpp"
#include "platform/linux/xi2_event_tap.hpp"
#include "platform/linux/xss_idle_time.hpp"
#include "platform/linux/xtest_keys.hpp"
#include "platform/null_audio_host.hpp"
#include "platform/procfs_lid.hpp"
#include "platform/udp_reachability.hpp"

namespace platform::linux_impl {

namespace {

std::string os_version() {
  // release is the kernel's release string, not a distribution version; if uname fails the result
  // is empty.
  struct utsname info {};
  return ::uname(&info) == 0 ? info.release : "";
}

}  // namespace

// Members are constructed in declaration order, whatever the initialiser list says, so each must
// stay below those it is built from: windows needs paths and opener, panels needs windows and
// screens, idle and desktop need x_desktop. Destruction runs the other way round. The after_ready
// callback captures this, so the object must keep its address; create() puts it on the heap.
struct LinuxPlatform::Parts {
  explicit Parts(bool launched_at_login)
      : windows(website_data(), opener, os_version()),
        panels(windows, screens),
        login_items(paths, opener, launched_at_login),
        idle(x_desktop),
        desktop(x_desktop, AtspiAccessibility::Start::Later),
        save_dialog(loop, windows),
        pasteboard(loop) {
    // Joining the accessibility bus takes round trips the window's first paint does not
    // need: it happens once the set-up step has shown the window (or left it hidden), still
    // before the loop hands anything to the app. A call before that joins at once.
    loop.after_ready([this] { desktop.accessibility.start(); });
    // Both branches leave audio non-null, and facilities() dereferences it without a check.
    auto pulse = make_pulse_audio_host();
    if (pulse) {
      audio = std::move(*pulse);
    } else {
      // The app still starts: without a sound server it has no microphone, and every
      // dictation says so.
      audio_unavailable = pulse.error().detail;
      audio = std::make_unique<NullAudioHost>();
    }
  }

  // Called while windows is still being initialised, so it may read only members declared above
  // windows, as paths is. Without an app data folder it passes nullopt on.
  std::optional<std::filesystem::path> website_data() {
    auto folder = app_data_dir(paths);
    if (!folder) return std::nullopt;
    return *folder / "webkit";
  }

  ProcessPaths paths;
  GtkLoop loop;
  GioOpener opener;
  GdkScreens screens;
  GtkWindows windows;
  GtkPanels panels;
  AppIndicatorTray tray;
  LibnotifyNotifications notifications;
  FixedPermissions permissions;
  XdgAutostart login_items;
  XDesktop x_desktop;
  XssIdleTime idle;
  SysfsPower power;
  XGlobalShortcuts shortcuts;
  Xi2EventTap event_tap;
  AbsentDesktop desktop;
  NoSecureInput secure_input;
  SpawnProcessRunner processes;
  GtkSaveDialog save_dialog;
  XClipboardPasteboard pasteboard;
  XTextClipboard clipboard{pasteboard};
  XTestKeySynthesizer keys;
  XkbKeyboardLayout layout;
  LinuxPetSystem pet{screens};
  std::unique_ptr<AudioHost> audio;
  // Why there are no audio devices: the sound server did not answer.
  std::optional<std::string> audio_unavailable;
  ProcfsLid lid;
  lnx::SecretKeychain keychain;
  lnx::OsIdentity identity;
  UdpReachability reachability;
};

LinuxPlatform::LinuxPlatform(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here because unique_ptr needs the complete Parts type to delete it, and the header only
// declares it.
LinuxPlatform::~LinuxPlatform() = default;

utils::Result<std::unique_ptr<LinuxPlatform>> LinuxPlatform::create(bool launched_at_login) {
  // X11 only: XWayland is fine, a native Wayland session is not what the shell targets.
  gdk_set_allowed_backends("x11");
  // Set before GTK starts, since GDK takes the default window class from the program name during
  // initialisation.
  g_set_prgname("app.mirn.mac");
  if (!gtk_init_check(nullptr, nullptr)) {
    return utils::fail(NO_DISPLAY, "cannot open the X display (set DISPLAY, or run headless with MIRN_PLATFORM=sim)");
  }
  g_set_application_name("mirn");
  // Parts is built only now, with the display open. Plain new is used because make_unique cannot
  // reach the private constructor.
  return std::unique_ptr<LinuxPlatform>(new LinuxPlatform(std::make_unique<Parts>(launched_at_login)));
}

#ifdef MIRN_TEST_HOOKS
void LinuxPlatform::run_page_script(const std::string& label, const std::string& body,
                                    std::function<void(bool ok, const std::string& value)> done) {
  parts_->windows.run_page_script(label, body, std::move(done));
}
#endif

std::optional<std::string> LinuxPlatform::audio_unavailable() const {
  // Holds a value only if the constructor fell back to NullAudioHost.
  return parts_->audio_unavailable;
}

Facilities LinuxPlatform::facilities() {
  auto& p = *parts_;
  // The initialisers are positional, so their order has to match the fields of Facilities; the
  // nullptr keeps its place between save_dialog and pet.
  return Facilities{p.loop,
                    p.windows,
                    p.panels,
                    p.screens,
                    p.tray,
                    p.notifications,
                    p.opener,
                    p.clipboard,
                    p.permissions,
                    p.login_items,
                    p.idle,
                    p.power,
                    p.shortcuts,
                    p.event_tap,
                    p.paths,
                    p.desktop.facilities(p.pasteboard, p.keys, p.layout),
                    p.secure_input,
                    p.processes,
                    p.save_dialog,
                    nullptr,
                    p.pet.facilities(),
                    *p.audio,
                    p.lid,
                    p.keychain,
                    p.identity,
                    p.reachability};
}

}  // namespace platform::linux_impl
