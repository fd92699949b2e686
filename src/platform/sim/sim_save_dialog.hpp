#pragma once
// The simulated save panel: answers from a script. Without a scripted answer the panel
// is dismissed at once, unless panels are held open, in which case it waits for one.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/save_dialog.hpp"
#include "platform/sim/recorder.hpp"

namespace platform::sim {

class SimSaveDialog final : public SaveDialog {
 public:
  explicit SimSaveDialog(Recorder& recorder) : recorder_(recorder) {}
  // Records "save_dialog.ask" with the detail "<suggested name>|<filters>|<parent>".
  PResult<SaveAnswer> ask(const SaveRequest& request) override;

  // The answer of the next panel (or of one waiting open now).
  void answer(SaveAnswer answer);
  // While held, a panel without a scripted answer stays open until one is given.
  void hold(bool held);
  // Blocks until `count` panels are open at once; false when `limit` of real time
  // passes first (a broken test fails instead of hanging).
  bool wait_open(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds{10}) const;
  std::vector<SaveRequest> requests() const;

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<SaveAnswer> answers_;
  std::vector<SaveRequest> requests_;
  std::size_t open_ = 0;
  bool held_ = false;
};

}  // namespace platform::sim
