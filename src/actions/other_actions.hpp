#pragma once
// The shortcut actions besides dictation, called by the shortcut handler directly: cancel
// (keeps the audio 15 s for paste-last), paste-last, open-notes and the test action.
#include <optional>
#include <string>
#include <string_view>

#include "actions/shortcut_action.hpp"

namespace actions {

class CancelAction final : public ShortcutAction {
 public:
  void start(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
  void stop(Context&, const std::string&, const std::string&) override {}
};

class PasteLastAction final : public ShortcutAction {
 public:
  void start(Context&, const std::string&, const std::string&) override {}
  // Returns at once; the paste runs on a thread of its own once the modifiers are up.
  void stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
};

class OpenNotesAction final : public ShortcutAction {
 public:
  void start(Context&, const std::string&, const std::string&) override {}
  void stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
};

class TestAction final : public ShortcutAction {
 public:
  void start(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
  void stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) override;
};

// Transcribes the dictation cancelled less than 15 s ago, else pastes the latest history
// text. Answers a notice for the user when there is nothing to paste.
std::optional<std::string> paste_last(Context& ctx);

}  // namespace actions
