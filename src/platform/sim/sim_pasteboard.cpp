/*
 * Models a pasteboard whose entries hold either data or a promise that the current owner fulfils
 * on demand. Replacing the contents raises the change count, empties the items and detaches the
 * owner, which is then told of the loss. Calls to an owner are made after the mutex is released,
 * because an owner may call back into the pasteboard and the mutex is not recursive.
 */
#include "platform/sim/sim_pasteboard.hpp"

namespace platform::sim {

std::int64_t SimPasteboard::change_count() const {
  std::lock_guard lock(mutex_);
  return change_count_;
}

// The caller must hold mutex_ and, once it has released it, call owner_lost on the returned owner
// if there is one. With the count at 4 and an owner present, this leaves a count of 5, no items
// and no owner.
std::shared_ptr<PasteboardOwner> SimPasteboard::new_contents_locked() {
  ++change_count_;
  items_.clear();
  return std::exchange(owner_, nullptr);
}

// Items and owner are copied under one lock, so the promises are put to the owner that belonged to
// those items. A promised entry without an owner is left out of the result.
std::vector<PasteboardItem> SimPasteboard::items() {
  recorder_.record("pasteboard.items");
  std::vector<Item> items;
  std::shared_ptr<PasteboardOwner> owner;
  {
    std::lock_guard lock(mutex_);
    items = items_;
    owner = owner_;
  }
  std::vector<PasteboardItem> out;
  for (const auto& item : items) {
    PasteboardItem saved;
    for (const auto& entry : item) {
      if (entry.data) {
        saved.entries.emplace_back(entry.type, *entry.data);
      } else if (owner) {
        saved.entries.emplace_back(entry.type, owner->provide(entry.type));
      }
    }
    out.push_back(std::move(saved));
  }
  return out;
}

std::int64_t SimPasteboard::clear_contents() {
  // Declared outside the locked block so that the old owner is both notified and released after
  // the lock is gone.
  std::shared_ptr<PasteboardOwner> lost;
  std::int64_t count = 0;
  {
    std::lock_guard lock(mutex_);
    lost = new_contents_locked();
    count = change_count_;
  }
  recorder_.record("pasteboard.clear_contents", std::to_string(count));
  if (lost) lost->owner_lost();
  return count;
}

// Adds to the first item, creating it if needed, and leaves the change count and the owner as they
// are. A recorder error or a scripted refusal returns false with nothing written.
bool SimPasteboard::set_string(const std::string& text, const std::string& type) {
  if (recorder_.record("pasteboard.set_string", type)) return false;
  std::lock_guard lock(mutex_);
  if (refuse_set_string_) return false;
  if (items_.empty()) items_.emplace_back();
  items_.front().push_back(Entry{type, text});
  return true;
}

std::int64_t SimPasteboard::declare_types(const std::vector<std::string>& types,
                                          std::shared_ptr<PasteboardOwner> owner) {
  std::shared_ptr<PasteboardOwner> lost;
  std::int64_t count = 0;
  {
    std::lock_guard lock(mutex_);
    // A scripted answer of 0 or less is returned as it is, and the old contents, owner and change
    // count all stay.
    if (declare_answer_ && *declare_answer_ <= 0) {
      count = *declare_answer_;
    } else {
      lost = new_contents_locked();
      Item item;
      // All the types go into one item as promises; no data is asked for until somebody reads.
      for (const auto& type : types) item.push_back(Entry{type, std::nullopt});
      items_.push_back(std::move(item));
      owner_ = std::move(owner);
      count = change_count_;
    }
  }
  recorder_.record("pasteboard.declare_types", std::to_string(count));
  if (lost) lost->owner_lost();
  std::string tool;
  {
    // The name is copied out because read_as takes the same mutex itself.
    std::lock_guard lock(mutex_);
    tool = history_tool_;
  }
  // History tools react to the change count at once, before the writer does anything else.
  if (count > 0 && !tool.empty()) (void)read_as(tool);
  return count;
}

// Appends to what is there without raising the change count or touching the owner, so a caller
// that wants to replace the contents calls clear_contents first.
void SimPasteboard::write_items(const std::vector<PasteboardItem>& items) {
  recorder_.record("pasteboard.write_items", std::to_string(items.size()));
  std::lock_guard lock(mutex_);
  for (const auto& saved : items) {
    Item item;
    for (const auto& [type, data] : saved.entries) item.push_back(Entry{type, data});
    items_.push_back(std::move(item));
  }
}

std::optional<std::string> SimPasteboard::read_as(const std::string& reader, const std::string& type) {
  recorder_.record("pasteboard.read", reader + " " + type);
  std::shared_ptr<PasteboardOwner> owner;
  {
    std::lock_guard lock(mutex_);
    for (const auto& item : items_) {
      for (const auto& entry : item) {
        if (entry.type != type) continue;
        // Stored data is answered under the lock; only a promise needs the owner, which is asked
        // after the lock is released.
        if (entry.data) return entry.data;
        owner = owner_;
        break;
      }
      break;  // readers of one value look at the first item only
    }
  }
  if (!owner) return std::nullopt;
  return owner->provide(type);
}

void SimPasteboard::user_copy(const std::string& text) {
  user_copy_items({PasteboardItem{{{PASTEBOARD_TEXT_TYPE, text}}}});
}

// Leaves no owner behind, since every entry carries its data. The previous owner hears of the loss
// only once the new items are in place.
void SimPasteboard::user_copy_items(const std::vector<PasteboardItem>& items) {
  recorder_.record("pasteboard.user_copy", std::to_string(items.size()));
  std::shared_ptr<PasteboardOwner> lost;
  {
    std::lock_guard lock(mutex_);
    lost = new_contents_locked();
    for (const auto& saved : items) {
      Item item;
      for (const auto& [type, data] : saved.entries) item.push_back(Entry{type, data});
      items_.push_back(std::move(item));
    }
  }
  if (lost) lost->owner_lost();
}

std::vector<PasteboardItem> SimPasteboard::peek() const {
  std::lock_guard lock(mutex_);
  std::vector<PasteboardItem> out;
  for (const auto& item : items_) {
    PasteboardItem saved;
    // A promise and an entry holding empty text look the same here.
    for (const auto& entry : item) saved.entries.emplace_back(entry.type, entry.data.value_or(""));
    out.push_back(std::move(saved));
  }
  return out;
}

void SimPasteboard::script_declare_answer(std::optional<std::int64_t> answer) {
  std::lock_guard lock(mutex_);
  declare_answer_ = answer;
}

void SimPasteboard::set_history_tool(const std::string& reader) {
  std::lock_guard lock(mutex_);
  history_tool_ = reader;
}

void SimPasteboard::refuse_set_string(bool refuse) {
  std::lock_guard lock(mutex_);
  refuse_set_string_ = refuse;
}

}  // namespace platform::sim
