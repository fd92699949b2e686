#pragma once
// The simulated general pasteboard: change count, items, a lazily promising owner, and
// the readers of the desktop (the target application pasting, a clipboard-history tool,
// the user copying). Main thread, as the real one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard.hpp"
#include "platform/sim/recorder.hpp"

namespace platform::sim {

class SimPasteboard final : public Pasteboard {
 public:
  explicit SimPasteboard(Recorder& recorder) : recorder_(recorder) {}

  std::int64_t change_count() const override;
  std::vector<PasteboardItem> items() override;
  std::int64_t clear_contents() override;
  bool set_string(const std::string& text, const std::string& type) override;
  std::int64_t declare_types(const std::vector<std::string>& types, std::shared_ptr<PasteboardOwner> owner) override;
  void write_items(const std::vector<PasteboardItem>& items) override;

  // Test controls and reader actors.
  // Another program reads `type` of the first item, as `reader` ("target", "history", …);
  // promised data is asked of its owner. nullopt when no item has the type.
  std::optional<std::string> read_as(const std::string& reader, const std::string& type = PASTEBOARD_TEXT_TYPE);
  // The user copies a text in another program: a new owner, one plain-text item.
  void user_copy(const std::string& text);
  // Another program replaces the contents with these items.
  void user_copy_items(const std::vector<PasteboardItem>& items);
  // Every item with its types, without asking an owner for promised data (promised types
  // appear with empty data).
  std::vector<PasteboardItem> peek() const;
  // Every later declare_types answers `answer` (0 or less refuses); nullopt restores.
  void script_declare_answer(std::optional<std::int64_t> answer);
  void refuse_set_string(bool refuse);
  // A clipboard-history tool that reads the text type, as `reader`, whenever another
  // writer publishes new contents; empty stops it.
  void set_history_tool(const std::string& reader);

 private:
  struct Entry {
    std::string type;
    std::optional<std::string> data;  // nullopt: promised
  };
  using Item = std::vector<Entry>;

  // Takes the pasteboard from its owner; answers the one to tell (outside the lock).
  std::shared_ptr<PasteboardOwner> new_contents_locked();

  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::int64_t change_count_ = 0;
  std::vector<Item> items_;
  std::shared_ptr<PasteboardOwner> owner_;
  std::optional<std::int64_t> declare_answer_;
  bool refuse_set_string_ = false;
  std::string history_tool_;
};

}  // namespace platform::sim
