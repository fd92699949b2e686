#pragma once
// The general pasteboard as a transaction model: a change count that moves with every
// new owner, items with typed data, lazily promised types served by their owner when
// someone reads them, and the owner told when it loses the pasteboard. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// One pasteboard item: (type name, raw data) pairs in the item's own type order.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> entries;
  bool operator==(const PasteboardItem&) const = default;
};

inline constexpr const char* PASTEBOARD_TEXT_TYPE = "public.utf8-plain-text";

// Serves promised data. Both calls come on the main thread.
class PasteboardOwner {
 public:
  virtual ~PasteboardOwner() = default;
  // Someone reads `type`; the answer is that type's data.
  virtual std::string provide(const std::string& type) = 0;
  // Another writer took the pasteboard.
  virtual void owner_lost() = 0;
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  virtual std::int64_t change_count() const = 0;
  // Every item with every type that has data, promised data included.
  virtual std::vector<PasteboardItem> items() = 0;
  // Empties the pasteboard; answers the new change count.
  virtual std::int64_t clear_contents() = 0;
  // Adds `text` under `type` to the current contents; false when refused.
  [[nodiscard]] virtual bool set_string(const std::string& text, const std::string& type) = 0;
  // Makes `owner` the owner of a new contents promising `types`; answers the new change
  // count, 0 or less when refused. The pasteboard keeps the owner until the next writer.
  [[nodiscard]] virtual std::int64_t declare_types(const std::vector<std::string>& types,
                                                   std::shared_ptr<PasteboardOwner> owner) = 0;
  // Adds the items to the current contents (after clear_contents).
  virtual void write_items(const std::vector<PasteboardItem>& items) = 0;
};

}  // namespace platform
