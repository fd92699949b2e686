#pragma once
// What the capsule page would show had it been listening from the start: the events sent
// to it so far, cut down to the few that rebuild its state. A page that loads late (the
// window is made after the first dictation began, or a reload) reads them and applies them
// through its own event handlers, so the capsule and the pet come up as if nothing was
// missed. Any thread.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace overlay {

class PageState {
 public:
  // Takes note of one event the overlay page receives; others are ignored.
  void note(std::string_view name, std::string_view payload_json);
  // {"events":[[name,payload],...]} in the order to apply them.
  std::string read_json() const;

  // A show's events beyond this many drop their oldest: a show sends a handful.
  static constexpr std::size_t MAX_SHOW_EVENTS = 64;

 private:
  using Event = std::pair<std::string, std::string>;

  mutable std::mutex mutex_;
  // Flags and the notice, which shows and hides leave as they are.
  std::optional<Event> lock_;
  std::optional<Event> offline_;
  std::optional<Event> notice_;
  // Since the last hide: the capsule's events, from the last show that starts afresh.
  std::deque<Event> show_;
  // The pet's last frame since the last capsule show, which the capsule clears.
  std::optional<Event> pet_frame_;
};

}  // namespace overlay
