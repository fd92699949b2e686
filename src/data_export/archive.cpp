/*
 * Turns an export snapshot into JSON text and, for the fingerprint, into a hash of that text.
 * Pretty places brackets, commas and indentation and sends its bytes through a CappedWriter, whose
 * failure is sticky, so the writers in between check nothing and finished looks once at the end.
 * write_snapshot serves both the archive, as its data member, and the fingerprint, where it stands
 * alone, so both cover the same fields. The time functions supply the export time and the
 * suggested file name.
 */
#include "data_export/archive.hpp"

#include <fmt/format.h>

#include <vector>

#include "utils/clock.hpp"
#include "utils/crypto.hpp"
#include "utils/shortest_float.hpp"
#include "utils/unicode.hpp"

namespace data_export {
namespace {

// A buffer that refuses any write taking it past its limit instead of growing first.
class CappedWriter {
 public:
  explicit CappedWriter(std::size_t limit) : limit_(limit) {}
  void write(std::string_view bytes) {
    // After one refusal nothing more is taken, not even a write that would fit, or the text would
    // have a hole in it.
    if (failed_) return;
    // The subtraction cannot wrap, because the buffer never exceeds the limit. With a limit of 10
    // and 8 bytes held, 2 more fit and 3 fail.
    if (bytes.size() > limit_ - out_.size()) {
      failed_ = true;
      return;
    }
    out_.append(bytes);
  }
  void write(char c) { write(std::string_view(&c, 1)); }
  bool failed() const { return failed_; }
  std::string take() { return std::move(out_); }

 private:
  std::size_t limit_;
  std::string out_;
  bool failed_ = false;
};

// JSON text as a standard library writes it with indent 2 and non-ASCII kept: quote,
// backslash and control characters escaped (\u00xx in lower case), bytes that are not
// UTF-8 replaced by U+FFFD.
void write_string(CappedWriter& out, std::string_view raw) {
  std::string repaired;
  if (!utils::is_valid_utf8(raw)) {
    repaired = utils::to_utf8_lossy(raw);
    // `raw` now views `repaired`, which is declared outside the block so that it lasts through the
    // loop.
    raw = repaired;
  }
  out.write('"');
  // Start of the run not yet written. Ordinary bytes go out a run at a time: for a"b the loop
  // writes a and the escaped quote, and the write after the loop adds b.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    // The cast to unsigned matters: bytes of multi-byte characters are 0x80 and above and pass as
    // they are, where a signed char would be negative and look like a control character.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.write(raw.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out.write("\\\""); break;
      case '\\': out.write("\\\\"); break;
      case '\n': out.write("\\n"); break;
      case '\r': out.write("\\r"); break;
      case '\t': out.write("\\t"); break;
      case '\b': out.write("\\b"); break;
      case '\f': out.write("\\f"); break;
      default: out.write(fmt::format("\\u{:04x}", c));
    }
  }
  out.write(raw.substr(plain));
  out.write('"');
}

// The shortest digits that read back as the same double, laid out as Python's repr
// does: positional with at least one fractional digit for decimal exponents -4 to 15,
// else d.ddde±XX. Fixed once, so that a preview and a later save agree.
std::string format_double(double value) {
  const auto shortest = utils::shortest_digits(value);
  const std::string& d = shortest.digits;
  const int length = static_cast<int>(d.size());
  // The value is the digits times ten to the exponent: 12.5 has digits 125 and exponent -1, so two
  // digits stand before the point.
  const int point = length + shortest.exponent;  // digits before the decimal point
  std::string out = shortest.negative ? "-" : "";
  // `point - 1` is the decimal exponent of the first digit. 0.0001 has -4 and stays positional,
  // 0.00001 has -5 and becomes 1e-05; 1e15 stays positional and 1e16 becomes 1e+16.
  if (point - 1 < -4 || point - 1 >= 16) {
    out += d.substr(0, 1);
    if (length > 1) out += "." + d.substr(1);
    const int exponent = point - 1;
    return out + fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  }
  // Digits 25 with point -1 give 0.025.
  if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + d;
  // Digits 12 with point 4 give 1200.0; the added fraction keeps a whole number recognisable as a
  // float.
  if (point >= length) return out + d + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  return out + d.substr(0, static_cast<std::size_t>(point)) + "." + d.substr(static_cast<std::size_t>(point));
}

// Two-space pretty layout: every member and element on its own line, ": " after keys,
// empty containers as [] and {}.
class Pretty {
 public:
  explicit Pretty(CappedWriter& out) : out_(out) {}
  void open(char bracket) {
    out_.write(bracket);
    levels_.push_back({bracket == '{' ? '}' : ']', true});
  }
  // Needs an open level. It is popped before the line break, so the bracket lines up with the line
  // that opened it; an empty container gets no break at all.
  void close() {
    const Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty) newline();
    out_.write(level.close);
  }
  // Leaves the output just after the colon, so the caller must write exactly one value next, by
  // text, raw, boolean or open.
  Pretty& key(std::string_view name) {
    slot();
    write_string(out_, name);
    out_.write(": ");
    return *this;
  }
  Pretty& item() {
    slot();
    return *this;
  }
  void text(std::string_view value) { write_string(out_, value); }
  // Written without quotes or escapes, so the value must already be valid JSON, such as a number
  // or null.
  void raw(std::string_view value) { out_.write(value); }
  void boolean(bool value) { out_.write(value ? "true" : "false"); }

 private:
  struct Level {
    char close;
    bool empty;
  };
  // The comma goes before a member that has a predecessor, so none trails the last one. This needs
  // an open level, which is why the outermost container is opened without key or item.
  void slot() {
    Level& level = levels_.back();
    if (!level.empty) out_.write(',');
    level.empty = false;
    newline();
  }
  void newline() {
    out_.write('\n');
    for (std::size_t i = 0; i < levels_.size(); ++i) out_.write("  ");
  }

  CappedWriter& out_;
  std::vector<Level> levels_;
};

// The order of the keys is part of the bytes, and so of the fingerprint; moving one changes both.
void write_note(Pretty& p, const ArchiveNote& note) {
  p.open('{');
  p.key("id").text(note.id);
  p.key("text").text(note.text);
  p.key("pinned").boolean(note.pinned);
  p.key("created_at").raw(format_double(note.created_at));
  p.key("updated_at").raw(format_double(note.updated_at));
  p.close();
}

void write_history(Pretty& p, const ArchiveHistory& row) {
  p.open('{');
  p.key("timestamp").raw(std::to_string(row.timestamp));
  p.key("saved").boolean(row.saved);
  p.key("transcription_text").text(row.transcription_text);
  p.key("post_processed_text");
  // A missing text is null, which keeps it distinct from an empty one.
  if (row.post_processed_text) {
    p.text(*row.post_processed_text);
  } else {
    p.raw("null");
  }
  p.key("post_process_requested").boolean(row.post_process_requested);
  p.close();
}

void write_snapshot(Pretty& p, const ExportSnapshot& s) {
  p.open('{');
  p.key("notes").open('[');
  // item() runs before write_note is entered, so the comma and line break come ahead of the note's
  // bracket.
  for (const auto& note : s.notes) write_note(p.item(), note);
  p.close();
  p.key("snippets").open('[');
  for (const auto& snippet : s.snippets) {
    p.item().open('{');
    p.key("trigger").text(snippet.trigger);
    p.key("text").text(snippet.text);
    p.close();
  }
  p.close();
  p.key("dictionary").open('[');
  for (const auto& word : s.dictionary) {
    p.item().open('{');
    p.key("term").text(word.term);
    p.key("heard").open('[');
    for (const auto& heard : word.heard) p.item().text(heard);
    p.close();
    p.close();
  }
  p.close();
  p.key("history");
  // History left out is null while included history without rows is [], so the two give different
  // fingerprints.
  if (s.history) {
    p.open('[');
    for (const auto& row : *s.history) write_history(p.item(), row);
    p.close();
  } else {
    p.raw("null");
  }
  p.key("history_has_more").boolean(s.history_has_more);
  p.close();
}

Coded<std::string> finished(CappedWriter& out) {
  if (out.failed()) return std::unexpected(std::string(TOO_LARGE));
  return out.take();
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since = time.time_since_epoch();
  const auto day = floor<days>(time);
  const year_month_day date(day);
  // Rounding down instead of towards zero keeps the fraction positive before 1970 too: -0.25 s
  // floors to -1 s and leaves 750 ms.
  const auto nanos = duration_cast<nanoseconds>(since) - duration_cast<nanoseconds>(floor<seconds>(since));
  const hh_mm_ss clock(floor<seconds>(time) - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const auto ns = nanos.count();
  // The coarsest unit that divides evenly wins: 250,000,000 ns gives .250, 250,001,000 gives
  // .250001 and 1 gives .000000001.
  if (ns == 0) {
    // whole seconds carry no fraction
  } else if (ns % 1'000'000 == 0) {
    out += fmt::format(".{:03}", ns / 1'000'000);
  } else if (ns % 1'000 == 0) {
    out += fmt::format(".{:06}", ns / 1'000);
  } else {
    out += fmt::format(".{:09}", ns);
  }
  return out + "+00:00";
}

// The name resolves to whole seconds, so two calls within one second give the same name.
std::string suggested_file_name(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(floor<seconds>(time) - day);
  return fmt::format("mirn-archive-{:04}{:02}{:02}-{:02}{:02}{:02}.json", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

Coded<std::string> archive_bytes(const ExportSnapshot& snapshot, utils::Clock& clock) {
  const auto exported_at = rfc3339_utc(clock.wall_now());
  CappedWriter out(MAX_ARCHIVE_BYTES);
  Pretty p(out);
  p.open('{');
  p.key("format").text(ARCHIVE_FORMAT);
  p.key("version").raw("1");
  p.key("exported_at").text(exported_at);
  p.key("dictionary_source").text(DICTIONARY_SOURCE);
  p.key("history_limit").raw(std::to_string(HISTORY_LIMIT));
  write_snapshot(p.key("data"), snapshot);
  p.close();
  return finished(out);
}

// A snapshot close to the cap can pass here and still fail in archive_bytes, where the header and
// one more level of indentation add bytes.
Coded<std::string> fingerprint(const ExportSnapshot& snapshot) {
  CappedWriter out(MAX_ARCHIVE_BYTES);
  Pretty p(out);
  write_snapshot(p, snapshot);
  auto bytes = finished(out);
  if (!bytes) return bytes;
  return utils::sha256_hex(*bytes);
}

}  // namespace data_export
