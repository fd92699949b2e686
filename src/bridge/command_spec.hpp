#pragma once
// The command catalogue as the dispatch reads it: generated at build time from
// commands.json, the same list the pages' command client is generated from.
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/command_id.hpp"

namespace bridge {

// unit: answered with null, cannot fail; plain: a value, cannot fail once its arguments
// were read; fallible: a value, or an error text as the rejection.
enum class AnswerKind : std::uint8_t { Unit, Plain, Fallible };

struct ArgSpec {
  std::string_view name;  // snake_case parameter name
  std::string_view key;   // camelCase key in the page's argument object
  std::string_view type;  // manifest notation: bool, text?, [text], AppSettings, …
  bool optional;          // a missing key or null reads as absent
};

struct CommandSpec {
  CommandId id;
  std::string_view name;  // wire name
  std::span<const ArgSpec> args;
  AnswerKind answer;
  std::string_view answer_type;  // empty for unit commands
  bool async;                    // runs as a task on the runtime, not on the invoking thread
  std::uint8_t windows;          // bit i set: window_labels()[i] may invoke it
  std::uint8_t owner;            // number of the owning subsystem
  std::string_view setting;      // the settings key a setter changes; empty for other commands
  std::string_view doc;
};

struct TypedEventSpec {
  std::string_view type;    // payload type, e.g. StreamPhaseEvent
  std::string_view name;    // event name, the type in kebab case
  std::string_view target;  // a window label, or empty for every window
};

std::span<const CommandSpec> command_catalogue();  // in CommandId order
const CommandSpec& command_spec(CommandId id);
// Exact, case-sensitive, whole-name match; nullptr for any other text.
const CommandSpec* find_command(std::string_view name);
// The labels of the app's own windows, the only ones that may invoke commands.
std::span<const std::string_view> window_labels();
std::span<const TypedEventSpec> typed_events();

}  // namespace bridge
