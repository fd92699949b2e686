/*
 * Converts usage events between the TelemetryEvent variant and JSON, and renders them for the
 * debug log. The variant index ties everything together: it selects the name in NAMES when
 * writing, and a name found there selects the alternative that read_kind() builds when reading.
 * Kinds with props have a read_props()/props_of() pair, and HAS_PROPS detects the first of the two
 * at compile time, so both directions agree on which kinds carry a "props" key. Enumeration values
 * go through string tables indexed by the enumerator. The remaining functions classify kinds,
 * check tokens and sort measurements into coarse buckets.
 */
#include "telemetry/event.hpp"

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/reader_errors.hpp"
#include "utils/debug_fmt.hpp"

namespace telemetry {

namespace {

// Must follow the order of the alternatives in TelemetryEvent, since the position is the kind:
// index 9 is both "paste_failed" and PasteFailed. The array size comes from the variant, but a
// name left out at the end still compiles and leaves an empty string there.
constexpr std::array<std::string_view, std::variant_size_v<TelemetryEvent>> NAMES = {
    "dictation_timing", "app_first_launch", "first_paste",
    "onboarding_step",  "perm_mic_granted", "perm_ax_granted",
    "ax_skipped",       "ax_revoked",       "secure_field_blocked",
    "paste_failed",     "chord_cancel",     "app_switched_before_paste",
    "stt_retry",        "raw_copy",         "crash",
    "unclean_exit",     "pet_roam",         "pet_daily"};

// In this and the following tables the position equals the enumerator's value, so a new enumerator
// needs its string at the same place.
constexpr std::array<std::string_view, 4> PASTE_FAIL = {"no_receipt", "secure_field", "no_text_field",
                                                        "no_accessibility"};
constexpr std::array<std::string_view, 4> RETRY = {"ok", "failed", "expired", "deleted"};
constexpr std::array<std::string_view, 2> ROAM_STATE = {"on", "off"};
constexpr std::array<std::string_view, 4> ROAM_REASON = {"user", "kill", "mdm", "no_room"};
constexpr std::array<std::string_view, 3> BUCKET = {"0", "1-5", "6+"};
constexpr std::array<std::string_view, 3> CPU_BUCKET = {"lt1", "1to3", "gt3"};

template <typename E, std::size_t N>
std::string_view wire_of(const std::array<std::string_view, N>& names, E v) {
  // at() throws for a value beyond the table instead of reading past its end.
  return names.at(static_cast<std::size_t>(v));
}

// Merges several lambdas into one visitor for std::visit by inheriting from each and exposing all
// their call operators.
template <typename... Ts>
struct Overload : Ts... {
  using Ts::operator()...;
};

// An enumeration prop: only its wire strings, byte for byte.
template <typename E, std::size_t N>
auto enum_reader(const std::array<std::string_view, N>& names) {
  // The reader keeps a reference to the table, so `names` must outlive it; the tables passed in
  // this file are constants with static lifetime.
  return [&names](const json::Value& v) -> utils::Result<E> {
    // The type check has to come first, because get_ref throws when the value is not a string.
    if (!v.is_string()) return json::read_error(json::invalid_type(json::describe(v), json::EXPECT_STRING));
    auto index = json::find_variant(v.get_ref<const std::string&>(), names);
    if (!index) return std::unexpected(index.error());
    // The position found is the enumerator's value, the reverse of wire_of().
    return static_cast<E>(*index);
  };
}

// Each overload binds JSON keys to the members of an event the caller has already
// default-constructed. Having an overload is also what marks a kind as carrying props, see
// HAS_PROPS.
utils::Result<void> read_props(const json::Value& props, DictationTiming& e) {
  return json::read_struct(props, "DictationTiming",
                           {json::field("audio_ms", e.audio_ms, json::read_u64),
                            json::optional_field("audio_saved_ms", e.audio_saved_ms, json::read_u64),
                            json::field("processing_ms", e.processing_ms, json::read_u64),
                            json::optional_field("text_saved_ms", e.text_saved_ms, json::read_u64)},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, OnboardingStep& e) {
  return json::read_struct(props, "OnboardingStep",
                           {json::field("step", e.step, json::read_u8), json::field("of", e.of, json::read_u8)},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, PasteFailed& e) {
  return json::read_struct(props, "PasteFailed",
                           {json::field("reason", e.reason, enum_reader<PasteFailReason>(PASTE_FAIL))},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, SttRetry& e) {
  return json::read_struct(props, "SttRetry", {json::field("result", e.result, enum_reader<RetryResult>(RETRY))},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, Crash& e) {
  return json::read_struct(
      props, "Crash",
      {json::field("hash", e.hash, json::read_string), json::field("version", e.version, json::read_string)},
      {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, UncleanExit& e) {
  return json::read_struct(props, "UncleanExit", {json::field("version", e.version, json::read_string)},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, PetRoam& e) {
  return json::read_struct(props, "PetRoam",
                           {json::field("state", e.state, enum_reader<PetRoamState>(ROAM_STATE)),
                            json::field("reason", e.reason, enum_reader<PetRoamReason>(ROAM_REASON))},
                           {.array_form = false});
}
utils::Result<void> read_props(const json::Value& props, PetDaily& e) {
  return json::read_struct(props, "PetDaily",
                           {json::field("petted", e.petted, enum_reader<PetBucket>(BUCKET)),
                            json::field("hides_auto", e.hides_auto, enum_reader<PetBucket>(BUCKET)),
                            json::field("hides_manual", e.hides_manual, enum_reader<PetBucket>(BUCKET)),
                            json::field("hook_seen", e.hook_seen, json::read_bool),
                            json::field("main_cpu_bucket", e.main_cpu_bucket, enum_reader<PetCpuBucket>(CPU_BUCKET))},
                           {.array_form = false});
}

// True when a read_props() overload accepts the kind. The overloads must stand above this line:
// being in an unnamed namespace, one declared further down would not be found, and its kind would
// silently count as having no props.
template <typename T>
constexpr bool HAS_PROPS = requires(const json::Value& v, T& e) {
  read_props(v, e);
};

// Kind number `index` read from its props (nullptr when the key is absent).
template <std::size_t I = 0>
utils::Result<TelemetryEvent> read_kind(std::size_t index, const json::Value* props) {
  // Ends the compile-time recursion; an index taken from NAMES matches one of the alternatives
  // before this point.
  if constexpr (I == std::variant_size_v<TelemetryEvent>) {
    return json::read_error("unreachable kind");
  } else {
    // Steps through the alternatives until the runtime index meets the compile-time one: for index
    // 3 the calls with I = 0, 1 and 2 pass it on, and I = 3 builds an OnboardingStep.
    if (index != I) return read_kind<I + 1>(index, props);
    using Kind = std::variant_alternative_t<I, TelemetryEvent>;
    Kind event{};
    if constexpr (HAS_PROPS<Kind>) {
      // An absent key is an error even for a kind whose props might all be optional.
      if (props == nullptr) return json::read_error(json::missing_field("props"));
      if (auto r = read_props(*props, event); !r) return std::unexpected(r.error());
    } else {
      // A kind without props accepts a missing key or an explicit null; anything else, even an
      // empty object, is refused.
      if (props != nullptr && !props->is_null()) {
        return json::read_error(json::invalid_type(json::describe(*props), json::EXPECT_UNIT));
      }
    }
    return TelemetryEvent(std::move(event));
  }
}

json::Value props_of(const DictationTiming& e) {
  json::Value p{{"audio_ms", e.audio_ms}, {"processing_ms", e.processing_ms}};
  // The key is added only for a measured time, so a reader can tell "absent" from 0.
  if (e.audio_saved_ms) p["audio_saved_ms"] = *e.audio_saved_ms;
  if (e.text_saved_ms) p["text_saved_ms"] = *e.text_saved_ms;
  return p;
}
json::Value props_of(const OnboardingStep& e) {
  return {{"step", e.step}, {"of", e.of}};
}
json::Value props_of(const PasteFailed& e) {
  return {{"reason", wire(e.reason)}};
}
json::Value props_of(const SttRetry& e) {
  return {{"result", wire(e.result)}};
}
json::Value props_of(const Crash& e) {
  return {{"hash", e.hash}, {"version", e.version}};
}
json::Value props_of(const UncleanExit& e) {
  return {{"version", e.version}};
}
json::Value props_of(const PetRoam& e) {
  return {{"state", wire(e.state)}, {"reason", wire(e.reason)}};
}
json::Value props_of(const PetDaily& e) {
  return {{"petted", wire(e.petted)},
          {"hides_auto", wire(e.hides_auto)},
          {"hides_manual", wire(e.hides_manual)},
          {"hook_seen", e.hook_seen},
          {"main_cpu_bucket", wire(e.main_cpu_bucket)}};
}

// Keeps an absent time distinguishable from a measured 0 in the log.
std::string opt(const std::optional<std::uint64_t>& v) {
  return v ? utils::debug_some(std::to_string(*v)) : std::string(utils::DEBUG_NONE);
}

}  // namespace

std::string_view wire(PasteFailReason v) {
  return wire_of(PASTE_FAIL, v);
}
std::string_view wire(RetryResult v) {
  return wire_of(RETRY, v);
}
std::string_view wire(PetRoamState v) {
  return wire_of(ROAM_STATE, v);
}
std::string_view wire(PetRoamReason v) {
  return wire_of(ROAM_REASON, v);
}
std::string_view wire(PetBucket v) {
  return wire_of(BUCKET, v);
}
std::string_view wire(PetCpuBucket v) {
  return wire_of(CPU_BUCKET, v);
}

std::string_view wire_name(const TelemetryEvent& event) {
  // at() also covers a variant left without a value by an exception: its index is variant_npos, so
  // this throws.
  return NAMES.at(event.index());
}

json::Value to_json(const TelemetryEvent& event) {
  json::Value out{{"name", wire_name(event)}};
  std::visit(
      [&out](const auto& e) {
        // The decay matters: `e` is a reference to const, to which no read_props() could bind its
        // output parameter, so without it HAS_PROPS would be false for each kind and the props
        // would vanish. A kind with read_props() but no props_of() fails to compile here.
        if constexpr (HAS_PROPS<std::decay_t<decltype(e)>>) out["props"] = props_of(e);
      },
      event);
  return out;
}

// The kinds with props have their own lambda, which overload resolution prefers to the generic one
// at the end. The others fall through to that one and appear under their wire name, such as
// chord_cancel. A new kind with props but no lambda would still compile and log only its name.
std::string debug_string(const TelemetryEvent& event) {
  return std::visit(
      Overload{
          [](const DictationTiming& e) {
            return fmt::format(
                "DictationTiming {{ audio_ms: {}, audio_saved_ms: {}, processing_ms: {}, "
                "text_saved_ms: {} }}",
                e.audio_ms, opt(e.audio_saved_ms), e.processing_ms, opt(e.text_saved_ms));
          },
          [](const OnboardingStep& e) { return fmt::format("OnboardingStep {{ step: {}, of: {} }}", e.step, e.of); },
          [](const PasteFailed& e) { return fmt::format("PasteFailed {{ reason: {} }}", wire(e.reason)); },
          [](const SttRetry& e) { return fmt::format("SttRetry {{ result: {} }}", wire(e.result)); },
          [](const Crash& e) {
            return fmt::format("Crash {{ hash: {}, version: {} }}", utils::debug_str(e.hash),
                               utils::debug_str(e.version));
          },
          [](const UncleanExit& e) {
            return fmt::format("UncleanExit {{ version: {} }}", utils::debug_str(e.version));
          },
          [](const PetRoam& e) {
            return fmt::format("PetRoam {{ state: {}, reason: {} }}", wire(e.state), wire(e.reason));
          },
          [](const PetDaily& e) {
            return fmt::format(
                "PetDaily {{ petted: {}, hides_auto: {}, hides_manual: {}, hook_seen: {}, "
                "main_cpu_bucket: {} }}",
                wire(e.petted), wire(e.hides_auto), wire(e.hides_manual), e.hook_seen, wire(e.main_cpu_bucket));
          },
          [&event](const auto&) { return std::string(wire_name(event)); },
      },
      event);
}

utils::Result<TelemetryEvent> read_event(const json::Value& value) {
  // Tested before the lookup so that a wrong type is reported as such and not as a missing name.
  if (!value.is_object()) return json::read_error(json::invalid_type(json::describe(value), json::EXPECT_MAP));
  auto name = value.find("name");
  if (name == value.end()) return json::read_error(json::missing_field("name"));
  if (!name->is_string()) return json::read_error(json::invalid_type(json::describe(*name), json::EXPECT_STRING));
  auto index = json::find_variant(name->get_ref<const std::string&>(), NAMES);
  if (!index) return std::unexpected(index.error());
  auto props = value.find("props");
  // The pointer refers into `value` and is used only during this call; nullptr keeps a missing key
  // apart from an explicit null.
  return read_kind(*index, props == value.end() ? nullptr : &*props);
}

// A new kind counts as recordable by the pages until it is listed here.
bool native_only(const TelemetryEvent& event) {
  return std::holds_alternative<Crash>(event) || std::holds_alternative<UncleanExit>(event) ||
         std::holds_alternative<PetRoam>(event) || std::holds_alternative<PetDaily>(event);
}

bool is_token(std::string_view text) {
  // The length is counted in bytes. Explicit ranges keep the test independent of the locale, and
  // bytes of non-ASCII characters fall outside them.
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

PetBucket count_bucket(std::uint32_t count) {
  if (count == 0) return PetBucket::Zero;
  // Zero was handled above, so 1 to 5 land in the middle bucket and 6 is the first in the top one.
  return count <= 5 ? PetBucket::OneToFive : PetBucket::SixPlus;
}

PetCpuBucket cpu_bucket(std::uint64_t cpu_ms, std::uint64_t out_ms) {
  // Avoids dividing by zero: 0 / 0 would give NaN, which fails both comparisons below and would
  // end up as Gt3.
  if (out_ms == 0) return PetCpuBucket::Lt1;
  // Converting before multiplying avoids integer overflow. With 1000 ms out, 9 ms of CPU time is
  // 0.9 % and gives Lt1, 30 ms is 3 % and still OneTo3, and 31 ms gives Gt3.
  double percent = static_cast<double>(cpu_ms) * 100.0 / static_cast<double>(out_ms);
  if (percent < 1.0) return PetCpuBucket::Lt1;
  return percent <= 3.0 ? PetCpuBucket::OneTo3 : PetCpuBucket::Gt3;
}

}  // namespace telemetry
