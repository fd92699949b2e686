#pragma once
// The pasteboard over the X11 CLIPBOARD selection, on an X connection and thread of its
// own so that serving readers never waits for the main thread to be free, and the main
// thread never waits for another client longer than a fixed limit.
//
// Promised types are asked of their owner on the main thread each time another client
// requests them (that request is the read receipt). Losing the selection (SelectionClear)
// tells the owner on the main thread. Large data travels in INCR steps both ways. The
// change count moves with every new owner of the selection (XFixes). Other clients' data is
// read target by target under the target names themselves; the text type is offered as
// UTF8_STRING and the usual text targets, other types under their own names.
//
// Without a display every write is refused and reads see an empty pasteboard.
#include <memory>

#include "platform/app_loop.hpp"
#include "platform/clipboard.hpp"
#include "platform/pasteboard.hpp"

namespace platform::linux_impl {

class XClipboardPasteboard final : public Pasteboard {
 public:
  // `loop` runs the owners' calls; it must outlive this object.
  explicit XClipboardPasteboard(AppLoop& loop);
  ~XClipboardPasteboard() override;
  XClipboardPasteboard(const XClipboardPasteboard&) = delete;
  XClipboardPasteboard& operator=(const XClipboardPasteboard&) = delete;

  std::int64_t change_count() const override;
  std::vector<PasteboardItem> items() override;
  std::int64_t clear_contents() override;
  bool set_string(const std::string& text, const std::string& type) override;
  std::int64_t declare_types(const std::vector<std::string>& types, std::shared_ptr<PasteboardOwner> owner) override;
  void write_items(const std::vector<PasteboardItem>& items) override;

  struct Link;

 private:
  // Shared with the link's own thread, which may still finish a job the caller gave up on.
  std::shared_ptr<Link> link_;
};

// The framework's text write on the same selection owner, so that the app never owns the
// clipboard through a second connection whose answers would wait for the main thread
// while the main thread waits for a snapshot.
class XTextClipboard final : public Clipboard {
 public:
  explicit XTextClipboard(Pasteboard& pasteboard) : pasteboard_(pasteboard) {}
  PResult<void> write_text(const std::string& text) override;

 private:
  Pasteboard& pasteboard_;
};

}  // namespace platform::linux_impl
