/*
 * Splits long text into chunks, pastes the later chunks from a background thread, and runs the
 * delayed paste and the record of the last paste. paste_rest takes over once a first chunk is out:
 * run_chunks waits for a new read receipt, checks the target, has the main thread paste the next
 * chunk, and repeats. When a step fails while the delivery is still current, the remaining text
 * goes to a copy notice instead. The background threads share the core, its receipt counter and
 * the last_paste record, which is read and written here under its mutex.
 */
#include "delivery/delivery_threads.hpp"

#include <condition_variable>

#include "delivery/deliver.hpp"
#include "delivery/paste_routine.hpp"
#include "actions/texts.hpp"
#include "delivery/texts.hpp"
#include "logging/log.hpp"
#include "platform/workspace.hpp"
#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace delivery {

namespace {

// Encodes the half-open range [from, to). Positions count code points, so a cut cannot fall inside
// a multi-byte character.
std::string utf8(const std::u32string& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) utils::utf8_append(out, cps[i]);
  return out;
}

// `next` is the first entry of `rest` not yet pasted, `last_pasted` is the chunk whose receipt is
// awaited, and `baseline` is the receipt count that must be exceeded to prove it was read.
struct ChunkThread {
  std::shared_ptr<delivery::Core> core;
  PasteTarget target;
  std::vector<std::string> rest;
  std::string last_pasted;
  std::size_t next = 0;
  std::uint64_t baseline = 0;
};

void offer_rest(ChunkThread& t, bool unread) {
  // Clearing the shared flag makes current() false for every clone of this target.
  t.target.live->store(false);
  // An unread chunk may never have reached the terminal, so it is put back in front of the rest; a
  // chunk that was read is left out to avoid duplicating it.
  std::string text = unread ? t.last_pasted : std::string();
  for (std::size_t i = t.next; i < t.rest.size(); ++i) text += t.rest[i];
  auto core = t.core;
  (void)core->host.post_to_main(
      [core, text = std::move(text)] { core->host.show_copy_notice(delivery::texts::COPY_REST, text, true); });
}

// One chunk on the main thread; answers whether it was pasted, or nullopt on time-out.
std::optional<bool> paste_chunk_on_main(ChunkThread& t, const std::string& chunk, bool is_last) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<bool> value;
  };
  // Shared ownership lets the posted task write its answer even after this thread has timed out
  // and left; the task copies the chunk and target for the same reason.
  auto answer = std::make_shared<Answer>();
  auto core = t.core;
  const bool posted = core->host.post_to_main([core, chunk, is_last, target = t.target, answer] {
    const bool ok = clipboard::paste_transcript(core, chunk, is_last, target).has_value();
    {
      std::lock_guard lock(answer->mutex);
      answer->value = ok;
    }
    answer->cv.notify_all();
  });
  // A refused task will never answer, so waiting would only use up the whole limit.
  if (!posted) return false;
  std::unique_lock lock(answer->mutex);
  core->clock.wait_until(lock, answer->cv, core->clock.now() + CHUNK_ANSWER_LIMIT,
                         [&] { return answer->value.has_value(); });
  return answer->value;
}

void run_chunks(ChunkThread t) {
  delivery::Core& core = *t.core;
  for (; t.next < t.rest.size(); ++t.next) {
    const auto deadline = core.clock.now() + CHUNK_READ_LIMIT;
    while (core.receipts.load() <= t.baseline) {
      // A cancelled or superseded delivery ends silently, with no copy notice.
      if (!t.target.current()) return;
      if (core.clock.now() >= deadline) {
        LOG_WARN("chunked paste: a chunk was not read; offering the rest to copy");
        offer_rest(t, true);
        return;
      }
      core.clock.sleep_for(CHUNK_POLL);
    }
    core.clock.sleep_for(CHUNK_SETTLE);
    if (!t.target.current()) return;
    if (!t.target.is_unchanged(core.desktop)) {
      offer_rest(t, false);
      return;
    }
    // Taken again right before the paste, so receipts that arrived during the settling time are
    // not counted for the next chunk.
    t.baseline = core.receipts.load();
    const std::string& chunk = t.rest[t.next];
    // Both a failed paste and a time-out stop the run. `next` has not advanced, so the offered
    // text includes this chunk.
    if (paste_chunk_on_main(t, chunk, t.next + 1 == t.rest.size()) != true) {
      if (t.target.current()) offer_rest(t, false);
      return;
    }
    t.last_pasted = chunk;
  }
}

}  // namespace

std::vector<std::string> split_chunks(const std::string& text) {
  const std::u32string cps = utils::utf8_scalars(text);
  std::vector<std::string> chunks;
  std::size_t start = 0;
  while (start < cps.size()) {
    const std::size_t n = cps.size() - start;
    const std::size_t w = std::min(n, CHUNK_CHARS);
    std::size_t cut = w;
    int newlines = 0;
    for (std::size_t i = 0; i < w; ++i) {
      // The cut falls before the third line break, which then opens the next chunk: "a\nb\nc\nd"
      // becomes "a\nb\nc" and "\nd".
      if (cps[start + i] == U'\n' && ++newlines == 3) {
        cut = i;
        break;
      }
    }
    if (cut < n && cps[start + cut] != U'\n') {
      // Searches only the last third for whitespace: with a cut of 600 it looks at offsets 599
      // down to 400, and a space at 450 gives a chunk of 451 characters. Without a hit the word is
      // split at the original cut.
      for (std::size_t k = cut; k-- > (2 * cut) / 3;) {
        if (utils::is_white_space(cps[start + k])) {
          cut = k + 1;
          break;
        }
      }
    }
    // At least one character is consumed per round, so the loop ends.
    cut = std::max<std::size_t>(cut, 1);
    chunks.push_back(utf8(cps, start, start + cut));
    start += cut;
  }
  return chunks;
}

void paste_rest(const std::shared_ptr<delivery::Core>& core, std::string pasted, std::vector<std::string> rest,
                PasteTarget target, std::uint64_t baseline) {
  if (rest.empty()) return;
  auto state = std::make_shared<ChunkThread>(
      ChunkThread{core, std::move(target), std::move(rest), std::move(pasted), 0, baseline});
  delivery::spawn_thread(core, [state] { run_chunks(std::move(*state)); });
}

void record_paste(const std::shared_ptr<delivery::Core>& core, const std::string& bundle_id) {
  const auto at = core->clock.now();
  {
    std::lock_guard lock(core->last_paste.mutex);
    // events_after stays empty until the delayed count below, and joins_last_paste refuses to join
    // while it is empty.
    core->last_paste.value = delivery::LastPaste{std::nullopt, bundle_id, at};
  }
  delivery::spawn_thread(core, [core] {
    core->clock.sleep_for(RECORD_PASTE_DELAY);
    std::lock_guard lock(core->last_paste.mutex);
    if (core->last_paste.value && !core->last_paste.value->events_after) {
      core->last_paste.value->events_after = core->host.input_event_count();
    }
  });
}

bool joins_last_paste(const std::optional<delivery::LastPaste>& last, const std::string& frontmost,
                      utils::Clock::Instant now, std::uint64_t event_count, const std::string& text) {
  if (frontmost.empty()) return false;
  if (!text.empty()) {
    char32_t first = 0;
    utils::utf8_decode(text, 0, first);
    // Text that already starts with whitespace needs no joining space.
    if (utils::is_white_space(first)) return false;
  }
  if (!last || last->bundle_id != frontmost) return false;
  if (now - last->at > JOIN_WINDOW) return false;
  // An equal count means no input event was counted since the record was completed, so the cursor
  // is taken to be where the paste left it.
  return last->events_after && *last->events_after == event_count;
}

void paste_soon(const std::shared_ptr<delivery::Core>& core, std::string text, bool unhide) {
  delivery::spawn_thread(core, [core, text = std::move(text), unhide]() mutable {
    core->clock.sleep_for(PASTE_SOON_DELAY);
    // Read after the sleep, so it names the application that is in front by then.
    std::string frontmost = frontmost_bundle_id(core->desktop.workspace);
    (void)core->host.post_to_main([core, text = std::move(text), unhide, frontmost = std::move(frontmost)]() mutable {
      if (unhide) core->desktop.workspace.unhide_own_app_without_activation();
      DeliveryRequest request;
      request.text = std::move(text);
      request.captured_bundle_id = std::move(frontmost);
      (void)deliver(core, std::move(request));
    });
  });
}

std::expected<void, std::string> paste_into_previous_app(const std::shared_ptr<delivery::Core>& core,
                                                         std::string text) {
  // Trimming serves only this blank test; the text is delivered with its own whitespace.
  if (utils::trim(text).empty()) return std::unexpected(std::string(actions::NO_LATEST_TEXT));
  if (!core->host.post_to_main([core] { core->host.hide_for_paste(); })) {
    return std::unexpected(std::string("main thread unavailable"));
  }
  paste_soon(core, std::move(text), true);
  return {};
}

}  // namespace delivery
