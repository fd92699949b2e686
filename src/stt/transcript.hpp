#pragma once
// Folds the speech service's token messages into committed and tentative text.
// Owned by one speech session at a time; no locking of its own.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace stt {

enum class ErrorKind : std::uint8_t {
  BadMessage,                // code 0: the message did not read
  Unauthenticated,           // the service's code
  TempApiKeySessionExpired,  // the service's code
  ProviderError,             // the service's code
};

// "bad_message", "unauthenticated", "temp_api_key_session_expired", "provider_error".
std::string_view error_kind_name(ErrorKind kind);

struct TranscriptError {
  ErrorKind kind;
  std::uint16_t code;
  bool operator==(const TranscriptError&) const = default;
};

class Transcript {
 public:
  // Folds one text message in. An unreadable message or an error report leaves every
  // field unchanged; an error report is logged as a warning (without its text).
  [[nodiscard]] std::expected<void, TranscriptError> apply(std::string_view message);

  // The text to show or keep: trimmed committed + tentative, falling back to the last
  // non-blank text when tentative words are included; the trimmed committed text only
  // otherwise.
  std::string raw(bool include_tentative) const;

  // Final tokens so far, joined with nothing between them; only ever grows.
  const std::string& committed() const { return committed_; }
  // Non-final tokens of the latest applied message.
  const std::string& tentative() const { return tentative_; }
  // The latest committed + tentative whose trimmed form was not blank (untrimmed).
  std::string last_text() const;
  // A final "<fin>" token arrived.
  bool fin_seen() const { return fin_seen_; }
  // A token other than the two markers arrived (empty texts count).
  bool saw_token() const { return saw_token_; }

 private:
  std::string committed_;
  std::string tentative_;
  // last_text is kept as a prefix of committed (which only grows) plus a tentative copy,
  // so that a message costs its own size rather than the whole transcript's.
  std::size_t last_committed_size_ = 0;
  std::string last_tentative_;
  bool committed_blank_ = true;
  bool fin_seen_ = false;
  bool saw_token_ = false;
};

}  // namespace stt
