/*
 * Reads one service message at a time and folds its tokens into running text. The SAX reader fills
 * a local message while stepping through a small state machine, and returning false from a handler
 * rejects the whole message. Only a completely read message without an error code reaches the
 * folding loop, so a bad one cannot leave half its tokens behind. Final tokens are appended to the
 * committed text, while the tentative text is rebuilt for each message. The getters build the
 * shown text from these two plus a remembered last non-blank state.
 */
#include "stt/transcript.hpp"

#include <array>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "utils/unicode.hpp"
#include "utils/uuid.hpp"

namespace stt {
namespace {

// Nothing the service sends reaches the log but a request id that reads as a UUID,
// rewritten in the lower-case hyphenated form.
std::string request_id_for_log(std::string_view id) {
  auto uuid = utils::parse_uuid(id);
  return uuid ? uuid->to_string() : "unavailable";
}

// ---- one-pass message reader -------------------------------------------------------

struct Token {
  std::string text;
  bool is_final;
};

// error_code stays empty when the member is absent or null, and its presence alone marks an error
// report. "finished" has no field here: its value must be a boolean, but it is not kept.
struct Msg {
  std::vector<Token> tokens;
  std::optional<std::uint16_t> error_code;
  std::string error_type;
  std::string request_id;
};

// Reads a message straight from the parser's events. Only the known fields are
// checked (type, range, duplicates); unknown members are skipped whatever they hold.
class MsgReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit MsgReader(Msg& msg) : msg_(msg) {}

  // Null is accepted for error_code, which then stays unset, and for unknown members. For the
  // other known fields it rejects the message.
  bool null() override {
    if (skipping()) return true;
    if (where_ == Where::Field && field_ == Field::ErrorCode) return field_done();
    return unknown_scalar();
  }
  bool boolean(bool v) override {
    if (skipping()) return true;
    if (where_ == Where::Field && field_ == Field::Finished) return field_done();
    if (where_ == Where::TokenField && token_field_ == TokenField::IsFinal) {
      token_.is_final = v;
      return token_field_done();
    }
    return unknown_scalar();
  }
  bool number_integer(number_integer_t v) override {
    // 70,000 lies above the 65,535 limit, so an error_code of -1 is refused below, while a
    // negative number in an unknown or skipped member still passes.
    if (v < 0) return number_unsigned(70'000);  // out of range either way
    return number_unsigned(static_cast<number_unsigned_t>(v));
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (skipping()) return true;
    if (where_ == Where::Field && field_ == Field::ErrorCode) {
      if (v > 65'535) return false;
      msg_.error_code = static_cast<std::uint16_t>(v);
      return field_done();
    }
    return unknown_scalar();
  }
  // No known field takes a float, so an error_code written as 401.0 rejects the message.
  bool number_float(number_float_t, const string_t&) override {
    if (skipping()) return true;
    return unknown_scalar();
  }
  bool string(string_t& v) override {
    if (skipping()) return true;
    if (where_ == Where::Field && field_ == Field::ErrorType) {
      msg_.error_type = std::move(v);
      return field_done();
    }
    if (where_ == Where::Field && field_ == Field::RequestId) {
      msg_.request_id = std::move(v);
      return field_done();
    }
    if (where_ == Where::TokenField && token_field_ == TokenField::Text) {
      token_.text = std::move(v);
      return token_field_done();
    }
    return unknown_scalar();
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    // Skipping is tested first because where_ stays frozen inside an ignored value and would
    // otherwise misread nested objects.
    if (skipping() || unknown_value()) return skip_open();
    switch (where_) {
      case Where::Start: where_ = Where::Msg; return true;
      case Where::TokenList:
        where_ = Where::Token;
        // The previous token was moved out, so the token and its seen flags start afresh for each
        // array element.
        token_ = Token{};
        seen_text_ = seen_final_ = false;
        return true;
      default: return false;
    }
  }
  bool start_array(std::size_t) override {
    if (skipping() || unknown_value()) return skip_open();
    if (where_ == Where::Field && field_ == Field::Tokens) {
      where_ = Where::TokenList;
      return true;
    }
    return false;
  }
  bool end_object() override {
    if (skipping()) return skip_close();
    if (where_ == Where::Msg) {
      where_ = Where::Done;
      return true;
    }
    if (where_ == Where::Token) {
      // Both members are required, so an element such as {} or one with only "text" rejects the
      // message.
      if (!seen_text_ || !seen_final_) return false;
      msg_.tokens.push_back(std::move(token_));
      where_ = Where::TokenList;
      return true;
    }
    return false;
  }
  bool end_array() override {
    if (skipping()) return skip_close();
    if (where_ != Where::TokenList) return false;
    return field_done();
  }
  bool key(string_t& k) override {
    // Keys inside an ignored value are not looked at, so a nested "tokens" neither counts as a
    // duplicate nor gets read.
    if (skipping()) return true;
    if (where_ == Where::Msg) return msg_key(k);
    if (where_ == Where::Token) return token_key(k);
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool complete() const { return where_ == Where::Done; }

 private:
  // Field and TokenField mean that a key has been read and its value is due; finishing the value
  // leads back to Msg or Token.
  enum class Where { Start, Msg, Field, TokenList, Token, TokenField, Done };
  // The first five enumerators must keep the order of NAMES in msg_key, which casts an array index
  // to this type.
  enum class Field { Tokens, Finished, ErrorCode, ErrorType, RequestId, Unknown };
  enum class TokenField { Text, IsFinal, Unknown };

  bool msg_key(const std::string& k) {
    static constexpr std::array<std::string_view, 5> NAMES = {"tokens", "finished", "error_code",
                                                              "error_type", "request_id"};
    field_ = Field::Unknown;
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
      if (k != NAMES[i]) continue;
      // One bit per known name: "error_code" has index 2 and sets bit value 4, so its second
      // appearance is refused. Repeated unknown names are allowed.
      if (seen_fields_ & (1u << i)) return false;
      seen_fields_ |= 1u << i;
      field_ = static_cast<Field>(i);
    }
    where_ = Where::Field;
    return true;
  }
  bool token_key(const std::string& k) {
    token_field_ = TokenField::Unknown;
    if (k == "text") {
      if (seen_text_) return false;
      seen_text_ = true;
      token_field_ = TokenField::Text;
    } else if (k == "is_final") {
      if (seen_final_) return false;
      seen_final_ = true;
      token_field_ = TokenField::IsFinal;
    }
    where_ = Where::TokenField;
    return true;
  }
  bool field_done() {
    where_ = Where::Msg;
    return true;
  }
  bool token_field_done() {
    where_ = Where::Token;
    return true;
  }
  // The value position belongs to a member nobody reads.
  bool unknown_value() const {
    return (where_ == Where::Field && field_ == Field::Unknown) ||
           (where_ == Where::TokenField && token_field_ == TokenField::Unknown);
  }
  bool unknown_scalar() {
    // A known field holding a scalar of the wrong type, such as "tokens": 5, ends up here and
    // fails.
    if (!unknown_value()) return false;
    return where_ == Where::Field ? field_done() : token_field_done();
  }
  bool skipping() const { return skip_depth_ > 0; }
  bool skip_open() {
    ++skip_depth_;
    return true;
  }
  bool skip_close() {
    // where_ did not change during the skip, so it still tells whether the ignored value belonged
    // to the message or to a token. For {"a":[1]} the depth goes 1, 2, 1, 0, and only the last
    // step finishes the member.
    if (--skip_depth_ == 0) return where_ == Where::Field ? field_done() : token_field_done();
    return true;
  }

  Msg& msg_;
  Where where_ = Where::Start;
  Field field_ = Field::Unknown;
  TokenField token_field_ = TokenField::Unknown;
  unsigned seen_fields_ = 0;
  bool seen_text_ = false;
  bool seen_final_ = false;
  Token token_{};
  std::size_t skip_depth_ = 0;
};

std::optional<Msg> read_msg(std::string_view text) {
  Msg msg;
  MsgReader reader(msg);
  bool ok = false;
  try {
    // The final true asks for strict parsing: anything but white space after the JSON value is a
    // failure.
    ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  // On failure the reader may have filled msg partly; it is dropped here.
  if (!ok || !reader.complete()) return std::nullopt;
  return msg;
}

// An absent error_type arrives as an empty string and counts as ProviderError, like other unlisted
// types.
ErrorKind kind_of(std::string_view error_type) {
  if (error_type == "unauthenticated") return ErrorKind::Unauthenticated;
  if (error_type == "temp_api_key_session_expired") return ErrorKind::TempApiKeySessionExpired;
  return ErrorKind::ProviderError;
}

}  // namespace

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::BadMessage: return "bad_message";
    case ErrorKind::Unauthenticated: return "unauthenticated";
    case ErrorKind::TempApiKeySessionExpired: return "temp_api_key_session_expired";
    case ErrorKind::ProviderError: return "provider_error";
  }
  return "provider_error";
}

std::expected<void, TranscriptError> Transcript::apply(std::string_view message) {
  auto msg = read_msg(message);
  if (!msg) return std::unexpected(TranscriptError{ErrorKind::BadMessage, 0});
  // Presence decides, not the value: a code of 0 is an error too, and tokens in the same message
  // are ignored.
  if (msg->error_code) {
    const ErrorKind kind = kind_of(msg->error_type);
    LOG_WARN("soniox error {} {} request_id={}", *msg->error_code, error_kind_name(kind),
             request_id_for_log(msg->request_id));
    return std::unexpected(TranscriptError{kind, *msg->error_code});
  }
  // Starts empty for each message because the service resends words that are not final yet. After
  // a non-final "hel", a final "hello" leaves "hello" committed and nothing tentative; a message
  // without tokens also clears the tentative text.
  std::string tentative;
  for (const Token& token : msg->tokens) {
    if (!token.is_final) {
      tentative += token.text;
      saw_token_ = true;
    } else if (token.text == "<fin>") {
      fin_seen_ = true;
    } else if (token.text != "<end>") {
      committed_ += token.text;
      // Once a non-blank token has been committed this stays false, and later tokens are no longer
      // trimmed.
      committed_blank_ = committed_blank_ && utils::trim(token.text).empty();
      saw_token_ = true;
    }
  }
  tentative_ = std::move(tentative);
  // Blank committed text is all white space, so the join trims to nothing exactly when
  // both parts do.
  if (!committed_blank_ || !utils::trim(tentative_).empty()) {
    last_committed_size_ = committed_.size();
    last_tentative_ = tentative_;
  }
  return {};
}

// Empty until some message has produced non-blank text, as the stored size starts at 0.
std::string Transcript::last_text() const {
  return committed_.substr(0, last_committed_size_) + last_tentative_;
}

std::string Transcript::raw(bool include_tentative) const {
  if (!include_tentative) return std::string(utils::trim(committed_));
  // The trimmed view may point into this string, so it needs a name that lives until the copy is
  // made.
  const std::string joined = committed_ + tentative_;
  const std::string_view text = utils::trim(joined);
  if (!text.empty()) return std::string(text);
  // Reached when both parts are blank. If a tentative "hello" is followed by a message without
  // tokens, raw(true) still gives "hello", whereas raw(false) gives an empty string.
  return std::string(utils::trim(last_text()));
}

}  // namespace stt
