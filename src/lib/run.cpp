#include "lib/run.hpp"

#include <openssl/crypto.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "api/api.hpp"
#include "api/base.hpp"
#include "bridge/app_bridge.hpp"
#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "lib/commands.hpp"
#include "lib/core_init.hpp"
#include "lib/main_window.hpp"
#include "lib/packaged_context.hpp"
#include "lib/platform_set.hpp"
#include "lib/run_services.hpp"
#include "lib/setup.hpp"
#include "lib/signals.hpp"
#include "lib/startup_services.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "platform/permissions.hpp"
#include "platform/tray.hpp"
#include "platform/windows.hpp"
#include "roam/summon.hpp"
#include "runtime/runtime.hpp"
#include "utils/check.hpp"
#include "utils/net_config.hpp"
#include "utils/threads.hpp"

namespace lib {

namespace {

constexpr std::string_view PET_SIGNAL = "--pet-signal";
constexpr std::size_t CONFIG_STACK = 8 * 1024 * 1024;
// How long the quit waits, before the app goes, for a blocking job that may wait for
// something only the app's teardown releases.
constexpr std::chrono::milliseconds QUIT_JOBS_BOUND{2'000};

void on_second_instance(framework::App& app, const std::vector<std::string>& arguments, const std::string&) {
  if (has_pet_signal(arguments)) return;
  app.run_on_main([&app] {
    startup_services(app).tray->tray_recreate(app);
    show_main_window(app);
  });
}

void on_run_event(framework::App& app, platform::RunEvent event) {
  if (event == platform::RunEvent::Exit) {
    startup_services(app).subsystems->remove_run_markers(app);
    return;
  }
  if (event != platform::RunEvent::Reopen) return;
  auto visible = app.platform().windows.is_visible(MAIN_LABEL);
  if (!(visible && *visible)) startup_services(app).tray->tray_recreate(app);
  show_main_window(app);
}

// Before the loop: no Dock icon when the app will start hidden with its tray icon.
void decide_dock_icon(framework::App& app) {
  auto& services = startup_services(app);
  auto settings = services.settings->settings(app);
  auto& permissions = app.platform().permissions;
  bool login_quiet = settings.onboarding_completed && services.launch->autostart_on(app) &&
                     permissions.accessibility_trusted() &&
                     permissions.microphone_status() == platform::MicStatus::Authorised;
  bool start_quiet = login_quiet || settings.start_hidden || services.launch->update_restart_recent(app);
  bool tray_shown = settings.show_tray_icon && app.platform().tray.host_present();
  if (!(tray_shown && start_quiet)) return;
  LOG_INFO("Starting hidden with tray available: launching as Accessory (no Dock icon)");
  if (auto r = app.platform().loop.set_activation_policy(platform::ActivationPolicy::Accessory); !r) {
    LOG_ERROR("Failed to set activation policy: {}", r.error().detail);
  }
}

struct ConfigJob {
  std::optional<framework::Context> context;
};

void* config_thread(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  try {
    utils::name_this_thread("mirn-config");
    job->context = build_context();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fatal error on the configuration thread: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "fatal error on the configuration thread\n");
  }
  return nullptr;
}

// The configuration is built on a thread with an 8 MiB stack; nullopt = fatal.
std::optional<framework::Context> build_configuration() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, CONFIG_STACK);
  pthread_t thread;
  int started = pthread_create(&thread, &attr, config_thread, &job);
  pthread_attr_destroy(&attr);
  if (started != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.context) std::fprintf(stderr, "creating the generated configuration failed with a fatal error\n");
  return std::move(job.context);
}

// The web-service client is built on first use from these: the platform set's keychain
// and identity, the private folder resolved at each use, the service origin and the trust
// settings of this process, the run's unsettled book, and the pet that hears of account
// changes. An account that changes on this Mac ends a summon still waiting for its
// confirmation as superseded.
void install_web_service_client(PlatformSet& platforms, RunServices& run) {
  run.web_service.install(
      api::ApiDeps{runtime::global(), platforms.facilities().keychain, platforms.facilities().identity,
                   [&paths = platforms.facilities().paths] { return platform::app_data_dir(paths); }, api::api_base(),
                   utils::net_config_from_env(), std::string(api::APP_VERSION),
                   [&news = run.pet_account](bool changed) { news(changed); }, &run.unsettled,
                   [] { roam::summon::GENERATION.fetch_add(1); }});
}

}  // namespace

bool has_pet_signal(const std::vector<std::string>& arguments) {
  for (const auto& argument : arguments) {
    if (argument.starts_with(PET_SIGNAL)) return true;
  }
  return false;
}

int run_app(AppRun run) {
  framework::InvokeHandler invoke = run.dispatcher ? bridge::invoke_handler(*run.dispatcher) : nullptr;
  framework::BuildOptions options{std::move(run.context), run.console.filter, run.console.warning,
                                  run.arguments,          setup_app,          on_window_event,
                                  on_second_instance,     std::move(invoke),  run.single_instance};
  framework::App app(run.platform, std::move(options));
  app.state().manage(run.services);
  if (run.dispatcher) app.state().manage(run.dispatcher);
  if (auto built = app.build(); !built) {
    if (built.error().code == framework::HANDED_OVER) {
      LOG_INFO("handed over to the running instance");
      logging::flush();
      return 0;
    }
    LOG_ERROR("building the application failed: {}", built.error().detail);
    std::fprintf(stderr, "building the application failed: %s\n", built.error().detail.c_str());
    logging::flush();
    return 101;
  }
  decide_dock_icon(app);
  if (run.on_built) run.on_built(app);
  int status = app.run(on_run_event);
  // A task still under way would otherwise go on inside the app and the platform set
  // while they are destroyed: the steps now running end first, and no task resumes after.
  // A blocking job under way (a recording being stopped) reaches the app's state too, so
  // it ends before the app goes. One may wait for something only the app's teardown
  // releases (the start feedback waits for the microphone's first buffer): past the bound
  // the app goes anyway, and the run waits for that job once the app is gone.
  if (run.runtime) {
    run.runtime->stop_workers();
    // No task is left to take a web request's answer, and a slow or silent service would
    // hold the quit for the request's whole time limit.
    if (run.close_network) run.close_network();
    if (!run.runtime->stop_blocking_within(QUIT_JOBS_BOUND)) {
      LOG_WARN("a blocking job is still running at quit; the app goes without waiting for it");
    }
  }
  logging::flush();
  return status;
}

int run(int argc, char** argv) {
  // A request on the blocking pool may still be in flight when the run ends; OpenSSL's
  // exit-time clean-up would free the tables that request is reading.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
  utils::install_failure_handlers();
  std::vector<std::string> arguments(argv, argv + argc);
  if (has_pet_signal(arguments)) return 0;
  // Read and removed before any thread exists: children must not inherit it.
  bool login_launch = take_login_launch_flag();
  auto console = logging::console_filter_from_env();
  auto context = build_configuration();
  if (!context) return 101;
  auto set = make_platform_set(login_launch);
  if (!set) {
    std::fprintf(stderr, "mirn: %s\n", set.error().detail.c_str());
    return 101;
  }
  auto& platforms = **set;
  SignalWatcher signals([&platforms] { platforms.facilities().loop.request_exit(0); });
  auto run_services = services_on_process_runtime();
  install_web_service_client(platforms, *run_services);
  auto web_service = [run_services]() -> api::Api& { return run_services->web_service.get(); };
  AppRun app_run{std::move(arguments),
                 platforms.facilities(),
                 default_startup_services(CoreDeps{utils::real_clock(), runtime::global(), platforms.facilities().audio,
                                                   platforms.facilities().lid, run_services, nullptr, web_service}),
                 std::move(*context),
                 std::move(console),
                 make_dispatcher(run_services->UPDATE_DOWNLOADED),
                 true,
                 [&platforms](framework::App& app) { platforms.attach(app); },
                 &runtime::global(),
                 utils::close_process_network};
  int status = run_app(std::move(app_run));
  // A blocking job still under way past the quit's bound (a request, a look at the focused
  // field) uses the run's services and the platform set; with the app gone, whatever it
  // waited on is released, and it ends before they go. Suspended tasks stay as they are: destroying their frames
  // now would run their clean-up against the app that is gone.
  runtime::global().stop_blocking();
  return status;
}

}  // namespace lib
