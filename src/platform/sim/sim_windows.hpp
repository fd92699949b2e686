#pragma once
// Simulated windows: recorded state. Tests send invokes "as" a window, read what was
// emitted to each page, flip the system appearance and press a window's close button.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"
#include "platform/windows.hpp"

namespace platform::sim {

struct SimWindowState {
  WindowSpec spec;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  ThemeOverride theme = ThemeOverride::System;
};

struct EmittedEvent {
  std::string label;
  std::string name;
  std::string payload_json;
};

class SimWindows final : public WindowSystem {
 public:
  explicit SimWindows(Recorder& recorder) : recorder_(recorder) {}

  void set_asset_provider(AssetProvider provider) override;
  void set_invoke_handler(InvokeHandler handler) override;
  void set_page_event_handler(PageEventHandler handler) override;
  Subscription subscribe(std::function<void(const WindowEvent&)> fn) override;
  PResult<void> create(const WindowSpec& spec) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  PResult<void> show(const std::string& label) override;
  PResult<void> hide(const std::string& label) override;
  PResult<void> focus(const std::string& label) override;
  PResult<void> unminimize(const std::string& label) override;
  PResult<bool> is_visible(const std::string& label) const override;
  PResult<void> set_theme(const std::string& label, ThemeOverride theme) override;
  std::optional<Appearance> appearance(const std::string& label) const override;
  PResult<void> emit(const std::string& label, const std::string& name, const std::string& payload_json) override;
  PResult<void> send_channel(const std::string& label, std::uint32_t channel, const std::string& frame_json) override;

  // Test controls; the page-side ones run the handlers on the calling thread, which must
  // be the main thread.
  void invoke_as(const std::string& label, const std::string& name, const std::string& args_json,
                 std::function<void(bool resolved, const std::string& value_json)> reply);
  void page_emit(const std::string& label, const std::string& name, const std::string& payload_json);
  void request_close(const std::string& label);
  void minimize(const std::string& label);
  void set_system_appearance(Appearance appearance);
  // The page's answer to an asset request, as the web view would load it.
  std::optional<WebAsset> load(const std::string& path) const;
  std::optional<SimWindowState> state(const std::string& label) const;
  std::vector<EmittedEvent> emitted() const;
  void forget_emitted();
  // Called for every emit, on the emitting thread.
  void set_emit_observer(std::function<void(const EmittedEvent&)> observer);
  // Called for every channel frame sent to a page, on the sending thread.
  using ChannelObserver =
      std::function<void(const std::string& label, std::uint32_t channel, const std::string& frame_json)>;
  void set_channel_observer(ChannelObserver observer);

 private:
  PResult<void> change(const std::string& op, const std::string& label, const std::function<void(SimWindowState&)>& fn);
  void fire(const WindowEvent& event);
  // The window's look: its override, else the system's.
  Appearance look_locked(const SimWindowState& window) const;

  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::map<std::string, SimWindowState> windows_;
  std::vector<EmittedEvent> emitted_;
  AssetProvider assets_;
  InvokeHandler invoke_handler_;
  PageEventHandler page_event_handler_;
  std::function<void(const EmittedEvent&)> emit_observer_;
  ChannelObserver channel_observer_;
  Subscribers<const WindowEvent&> subscribers_;
  Appearance system_appearance_ = Appearance::Light;
};

}  // namespace platform::sim
