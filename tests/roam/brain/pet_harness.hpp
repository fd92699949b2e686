#pragma once
// A pet on a fake clock: local time is UTC, the user's idle time counts from the last
// `user_input()`, telemetry lands in a buffer of its own and the tray flag in an atomic.
// The pet starts switched on, on a 1440 x 900 display (perimeter 463 x 283), in the middle
// of the bottom wall.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/idle_time.hpp"
#include "roam/brain/moves.hpp"
#include "roam/brain/tick.hpp"
#include "roam/brain/view.hpp"
#include "telemetry/buffer.hpp"
#include "utils/clock.hpp"

namespace roam_test {

using namespace std::chrono_literals;

// Monday 2 March 2026, 09:00 UTC.
inline constexpr std::int64_t START_UNIX_S = 1'772'442'000;

class UtcClockSource final : public roam::ClockSource {
 public:
  explicit UtcClockSource(const utils::FakeClock& clock) : clock_(clock) {}
  roam::Clock sample() const override {
    roam::Clock c;
    c.now = clock_.now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wall_now().time_since_epoch()).count();
    c.unix_ms = static_cast<std::uint64_t>(ms);
    std::time_t secs = ms / 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    c.hour = static_cast<std::uint8_t>(utc.tm_hour);
    c.day = static_cast<std::uint32_t>((utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday);
    c.cpu_ms = cpu_ms;
    return c;
  }
  std::uint64_t cpu_ms = 0;

 private:
  const utils::FakeClock& clock_;
};

class UserIdle final : public platform::IdleTime {
 public:
  explicit UserIdle(const utils::FakeClock& clock) : clock_(clock), last_(clock.now()) {}
  double seconds_since_input() const override {
    return std::chrono::duration<double>(clock_.now() - last_).count();
  }
  void user_input() { last_ = clock_.now(); }

 private:
  const utils::FakeClock& clock_;
  utils::Clock::Instant last_;
};

// A well-mixed xorshift seed for run i (small seeds give tiny first draws).
inline std::uint64_t seed_of(std::uint64_t i) { return (i + 1) * 0x9E3779B97F4A7C15ull; }

struct Pet {
  explicit Pet(std::uint64_t seed = 0x9E3779B97F4A7C15ull, roam::SavedState saved = {})
      : state(roam::new_state(std::move(saved), source.sample(), seed)) {
    state.off.reset();
    roam::brain::set_perimeter(state, roam::place::Perimeter{463, 283}, clock.now());
  }

  void tick(roam::brain::Input in = roam::brain::input::Tick{}) { roam::brain::brain_tick(state, env, std::move(in)); }
  // Advances the clock and ticks once.
  void after(utils::Clock::Duration d, roam::brain::Input in = roam::brain::input::Tick{}) {
    clock.advance(d);
    tick(std::move(in));
  }
  roam::brain::View view() const { return roam::brain::view(state, source.sample(), idle); }
  roam::brain::Pose pose() const { return view().pose; }
  bool walking() const { return std::holds_alternative<roam::brain::act::Walk>(state.act); }
  std::vector<telemetry::Stamped> events() const { return telemetry.snapshot().events; }
  // A greeting already run and a first tick done: the pet stands idle.
  void skip_intro() {
    state.intro_pending = false;
    state.saved.intro_done = true;
    tick();
  }

  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{START_UNIX_S}}};
  UtcClockSource source{clock};
  UserIdle idle{clock};
  telemetry::Buffer telemetry{clock};
  std::atomic<bool> flag_up{false};
  roam::brain::Env env{source, idle, telemetry, flag_up};
  roam::State state;
};

}  // namespace roam_test
