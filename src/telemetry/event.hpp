#pragma once
// The closed list of usage events. Each kind carries only enumeration values, count
// buckets, small step numbers, millisecond timings, a version text or a crash hash: never
// dictated text, field contents, application names, window titles, clear paths or exact
// personal counts. A new kind keeps to that rule (the privacy test enforces it).
//
// JSON form: {"name":"paste_failed","props":{"reason":"no_receipt"}}; kinds without
// props have no "props" key; an absent optional prop is left out, never null.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.hpp"
#include "utils/error.hpp"

namespace telemetry {

enum class PasteFailReason : std::uint8_t { NoReceipt, SecureField, NoTextField, NoAccessibility };
enum class RetryResult : std::uint8_t { Ok, Failed, Expired, Deleted };
enum class PetRoamState : std::uint8_t { On, Off };
enum class PetRoamReason : std::uint8_t { User, Kill, Mdm, NoRoom };
enum class PetBucket : std::uint8_t { Zero, OneToFive, SixPlus };
enum class PetCpuBucket : std::uint8_t { Lt1, OneTo3, Gt3 };

// Wire strings: "no_receipt", "ok", "on", "user", "1-5", "lt1", …
std::string_view wire(PasteFailReason v);
std::string_view wire(RetryResult v);
std::string_view wire(PetRoamState v);
std::string_view wire(PetRoamReason v);
std::string_view wire(PetBucket v);
std::string_view wire(PetCpuBucket v);

// Stage completion times of one dictation in ms from the key release; an absent saved
// time means that step was off or failed, never zero latency.
struct DictationTiming {
  std::uint64_t audio_ms = 0;
  std::optional<std::uint64_t> audio_saved_ms;
  std::uint64_t processing_ms = 0;
  std::optional<std::uint64_t> text_saved_ms;
  bool operator==(const DictationTiming&) const = default;
};
struct AppFirstLaunch {
  bool operator==(const AppFirstLaunch&) const = default;
};
struct FirstPaste {
  bool operator==(const FirstPaste&) const = default;
};
struct OnboardingStep {
  std::uint8_t step = 0;  // from 1
  std::uint8_t of = 0;
  bool operator==(const OnboardingStep&) const = default;
};
struct PermMicGranted {
  bool operator==(const PermMicGranted&) const = default;
};
struct PermAxGranted {
  bool operator==(const PermAxGranted&) const = default;
};
struct AxSkipped {
  bool operator==(const AxSkipped&) const = default;
};
struct AxRevoked {
  bool operator==(const AxRevoked&) const = default;
};
struct SecureFieldBlocked {
  bool operator==(const SecureFieldBlocked&) const = default;
};
struct PasteFailed {
  PasteFailReason reason = PasteFailReason::NoReceipt;
  bool operator==(const PasteFailed&) const = default;
};
struct ChordCancel {
  bool operator==(const ChordCancel&) const = default;
};
struct AppSwitchedBeforePaste {
  bool operator==(const AppSwitchedBeforePaste&) const = default;
};
struct SttRetry {
  RetryResult result = RetryResult::Ok;
  bool operator==(const SttRetry&) const = default;
};
struct RawCopy {
  bool operator==(const RawCopy&) const = default;
};
// `hash` and `version` are tokens of 1–32 ASCII letters, digits, '.' or '-'.
struct Crash {
  std::string hash;
  std::string version;
  bool operator==(const Crash&) const = default;
};
struct UncleanExit {
  std::string version;  // a token as above, or "unknown"
  bool operator==(const UncleanExit&) const = default;
};
struct PetRoam {
  PetRoamState state = PetRoamState::On;
  PetRoamReason reason = PetRoamReason::User;
  bool operator==(const PetRoam&) const = default;
};
struct PetDaily {
  PetBucket petted = PetBucket::Zero;
  PetBucket hides_auto = PetBucket::Zero;
  PetBucket hides_manual = PetBucket::Zero;
  bool hook_seen = false;
  PetCpuBucket main_cpu_bucket = PetCpuBucket::Lt1;
  bool operator==(const PetDaily&) const = default;
};

// In declaration order; the index is the kind.
using TelemetryEvent = std::variant<DictationTiming, AppFirstLaunch, FirstPaste, OnboardingStep, PermMicGranted,
                                    PermAxGranted, AxSkipped, AxRevoked, SecureFieldBlocked, PasteFailed, ChordCancel,
                                    AppSwitchedBeforePaste, SttRetry, RawCopy, Crash, UncleanExit, PetRoam, PetDaily>;

// "dictation_timing", "app_first_launch", …
std::string_view wire_name(const TelemetryEvent& event);
// The JSON form above (keys in ascending byte order).
json::Value to_json(const TelemetryEvent& event);
// Variant and property values for the debug log, e.g. PasteFailed { reason: no_receipt }.
std::string debug_string(const TelemetryEvent& event);

// Reads the JSON form strictly: a READ_ERROR whose detail is the reason (missing field,
// unknown name or value, wrong type, out of range). Other top-level keys and props the
// kind does not have are ignored.
[[nodiscard]] utils::Result<TelemetryEvent> read_event(const json::Value& value);
// Kinds only the native side may record; the pages' copies are dropped.
bool native_only(const TelemetryEvent& event);

// 1–32 ASCII letters, digits, '.' or '-': what a crash hash or version may be.
bool is_token(std::string_view text);

// 0 → "0", 1–5 → "1-5", 6 and more → "6+".
PetBucket count_bucket(std::uint32_t count);
// Share of CPU time in the pet's out time: below 1 %, 1–3 % inclusive, above 3 %; no
// out time counts as below 1 %.
PetCpuBucket cpu_bucket(std::uint64_t cpu_ms, std::uint64_t out_ms);

}  // namespace telemetry
