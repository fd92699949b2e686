/*
 * Pastes through a lazily provided pasteboard entry, so that the target app's read of the text
 * serves as a receipt. reliable_paste publishes the text, sends the chord, records a MacPending in
 * the core and starts a waiter thread. The waiter polls the shared TxState and posts settle to the
 * main thread once reads go quiet, ownership is lost or time runs out. Finishing sends the submit
 * key if it is due, then restores the old clipboard or leaves the transcript. A new paste finishes
 * the previous one first. Where both are held, the MacPending mutex is taken before the TxState
 * mutex.
 */
#include "delivery/paste_tx.hpp"

#include <algorithm>
#include <chrono>

#include "delivery/core.hpp"
#include "delivery/keystrokes.hpp"
#include "delivery/log_targets.hpp"
#include "delivery/texts.hpp"
#include "logging/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/key_synthesizer.hpp"

namespace delivery::paste_tx {

namespace {

using Instant = utils::Clock::Instant;

// The owner of a published transcript: answers every read with the text and records the
// reads of the text type. Called by the pasteboard on the main thread.
class Provider final : public platform::PasteboardOwner {
 public:
  Provider(delivery::Core& core, std::string text, std::shared_ptr<TxState> tx)
      : core_(core), text_(std::move(text)), tx_(std::move(tx)) {}

  std::string provide(const std::string& type) override {
    // The markers only need to exist; their data is empty.
    if (type != platform::PASTEBOARD_TEXT_TYPE) return {};
    const Instant now = core_.clock.now();
    std::lock_guard lock(tx_->mutex);
    // Reads before the chord, for example by a clipboard manager, are answered too but do not
    // count as receipts.
    const bool after_chord = tx_->chord_at && now >= *tx_->chord_at;
    tx_->reads.push_back(TxRead{now, after_chord});
    if (after_chord) {
      ++core_.receipts;
      if (!tx_->first_read_logged) {
        tx_->first_read_logged = true;
        LOG_INFO("[reliable-paste] clipboard read {}ms after chord",
                 std::chrono::duration_cast<std::chrono::milliseconds>(now - *tx_->chord_at).count());
      }
    }
    return text_;
  }

  void owner_lost() override {
    std::lock_guard lock(tx_->mutex);
    tx_->owner_lost = true;
  }

 private:
  delivery::Core& core_;
  std::string text_;
  std::shared_ptr<TxState> tx_;
};

// Either both are set or neither is; one single read gives the same instant for both.
struct Receipts {
  std::optional<Instant> first;
  std::optional<Instant> last;
};

// The caller holds tx.mutex. With the chord at 0 ms and reads at -20, 100 and 300 ms, first is 100
// and last is 300.
Receipts receipts_locked(const TxState& tx) {
  Receipts r;
  if (!tx.chord_at) return r;
  for (const TxRead& read : tx.reads) {
    if (!read.after_chord) continue;
    if (!r.first || read.at < *r.first) r.first = read.at;
    if (!r.last || read.at > *r.last) r.last = read.at;
  }
  return r;
}

// Sends the submit key only when a read after the chord shows that the text was taken. A
// transaction replaced by a newer paste gets no key, as its Return would land in the middle of the
// next delivery.
void auto_submit_after_receipt(delivery::Core& core, MacPending& pending, platform::KeyEvents& keys) {
  const std::int64_t count = core.desktop.pasteboard.change_count();
  if (!pending.auto_submit) return;
  {
    std::lock_guard lock(pending.tx->mutex);
    const TxState& tx = *pending.tx;
    if (tx.chord_failed || tx.owner_lost || tx.superseded || count != pending.change_count) return;
    if (!receipts_locked(tx).first) return;
  }
  if (!pending.target.is_unchanged(core.desktop)) return;
  // Checked again because the pasteboard may have changed while the target was examined.
  if (core.desktop.pasteboard.change_count() != pending.change_count) return;
  (void)clipboard::auto_submit(keys, pending.auto_submit_key);
}

struct Decision {
  bool settle = false;
  bool no_receipt = false;
  const char* reason = nullptr;
  std::optional<Instant> first_receipt;
};

// The caller holds both the MacPending and the TxState mutex. Besides judging, it may set
// leave_transcript, which finish_reliable_paste reads later.
Decision decide(MacPending& pending, Instant now) {
  Decision d;
  const TxState& tx = *pending.tx;
  const Receipts r = receipts_locked(tx);
  const auto limit = tx.chord_failed ? FAILED_CHORD_LIMIT : TRANSACTION_LIMIT;
  // Each new read restarts the quiet period: with a last read at 300 ms, settling waits until
  // QUIET_AFTER_RECEIPT has passed since then. The limit counts from creation and ends the wait
  // even if reads keep coming.
  d.settle = tx.owner_lost || tx.superseded || (r.last && now - *r.last >= QUIET_AFTER_RECEIPT) ||
             now - tx.created_at >= limit;
  if (!tx.owner_lost && !tx.superseded && !r.first) {
    // A failed chord without a read counts at once, with no need to wait for NO_RECEIPT_LIMIT.
    d.no_receipt = tx.chord_at ? (tx.chord_failed || now - *tx.chord_at >= NO_RECEIPT_LIMIT) : tx.chord_failed;
  }
  // Nothing shows that the text arrived, so it stays on the clipboard for the user to paste by
  // hand instead of being replaced by the snapshot.
  if (d.no_receipt) pending.leave_transcript = true;
  if (tx.owner_lost) {
    d.reason = "[reliable-paste] settling: clipboard ownership lost";
  } else if (r.first) {
    d.reason = "[reliable-paste] settling: reads went quiet";
  } else if (tx.chord_failed) {
    d.reason = "[reliable-paste] settling: chord injection failed, restoring quickly";
  } else {
    d.reason = "[reliable-paste] settling: no read within timeout, restoring anyway";
  }
  d.first_receipt = r.first;
  return d;
}

// Only watches and decides; the pasteboard work is posted to the main thread. The shared pointers
// keep the core and the transaction alive until the posted call has run.
void waiter(std::shared_ptr<delivery::Core> core, std::shared_ptr<MacPending> pending) {
  while (true) {
    core->clock.sleep_for(WAITER_POLL);
    Decision d;
    {
      std::lock_guard record(pending->mutex);
      // The transaction was finished elsewhere, for example by the next paste, so there is nothing
      // left to post.
      if (pending->finished) return;
      std::lock_guard state(pending->tx->mutex);
      d = decide(*pending, core->clock.now());
    }
    // Tested before settle, since both can be true at once and only this branch tells the user.
    if (d.no_receipt) {
      LOG_INFO("[reliable-paste] settling: no read within 1.5 s, transcript left on clipboard");
      (void)core->host.post_to_main([core, pending] { settle(*core, pending, true, std::nullopt); });
      return;
    }
    if (d.settle) {
      LOG_INFO("{}", d.reason);
      (void)core->host.post_to_main(
          [core, pending, first = d.first_receipt] { settle(*core, pending, false, first); });
      return;
    }
  }
}

}  // namespace

// An error means that nothing was sent and the caller may try another way. A failed chord is not
// returned as an error: the waiter deals with it, and a fallback would deliver the text a second
// time.
std::expected<void, std::string> reliable_paste(const std::shared_ptr<delivery::Core>& core, platform::KeyEvents& keys,
                                                const std::string& text, const delivery::PasteTarget& target,
                                                settings::PasteMethod method, bool auto_submit,
                                                settings::AutoSubmitKey key, settings::ClipboardHandling handling) {
  if (auto guard = target.guard_paste(core->desktop); !guard) return guard;
  // Restores the user's clipboard from the previous paste, so that the snapshot below holds it and
  // not the old transcript.
  finish_pending(*core, &keys);
  platform::Pasteboard& board = core->desktop.pasteboard;
  std::vector<platform::PasteboardItem> snapshot = board.items();

  auto tx = std::make_shared<TxState>();
  tx->created_at = core->clock.now();
  auto provider = std::make_shared<Provider>(*core, text, tx);
  const std::int64_t before = board.change_count();
  const std::int64_t count = board.declare_types(
      {platform::PASTEBOARD_TEXT_TYPE, MARKER_TRANSIENT, MARKER_CONCEALED, MARKER_AUTO_GENERATED}, provider);
  if (count <= 0) {
    // A refusal that still emptied the pasteboard would lose the user's clipboard.
    if (board.change_count() != before) {
      (void)board.clear_contents();
      board.write_items(snapshot);
    }
    return std::unexpected(std::string("declareTypes:owner: failed"));
  }
  LOG_INFO("[reliable-paste] published transcript as lazy promise (changeCount {})", count);
  {
    std::lock_guard lock(tx->mutex);
    // Set before the chord is sent, because the app can read while the modifiers are still held;
    // such a read would otherwise not count as a receipt.
    tx->chord_at = core->clock.now();
  }
  // Publishing takes time, so the target is checked once more. A refusal is handled like a failed
  // chord.
  std::expected<void, std::string> chord = target.guard_paste(core->desktop);
  if (chord) chord = clipboard::send_paste_chord(keys, core->desktop.layout, core->clock, method);
  if (!chord) {
    {
      std::lock_guard lock(tx->mutex);
      tx->chord_failed = true;
    }
    LOG_ERROR("[reliable-paste] failed to send paste chord: {}", chord.error());
  } else {
    LOG_INFO("[reliable-paste] paste chord sent ({})", input::method_log_name(method));
  }

  auto pending = std::make_shared<MacPending>();
  pending->snapshot = std::move(snapshot);
  pending->text = text;
  pending->target = target;
  // The paste replaces the selection, so later checks of this copy must not expect it to be there.
  pending->target.expected_selection.reset();
  pending->tx = tx;
  pending->change_count = count;
  pending->provider = provider;
  pending->auto_submit = auto_submit;
  pending->leave_transcript = handling == settings::ClipboardHandling::CopyToClipboard;
  pending->auto_submit_key = key;
  {
    // Registered before the waiter starts, so that settle finds the entry it has to clear.
    std::lock_guard lock(core->pending_mutex);
    core->pending = pending;
  }
  delivery::spawn_thread(core, [core, pending] { waiter(core, pending); });
  return {};
}

// Takes the entry out under the lock, so only one caller can finish it from here. A caller that
// passes keys already holds the synthesiser's use lock.
void finish_pending(delivery::Core& core, platform::KeyEvents* keys) {
  std::shared_ptr<MacPending> pending;
  {
    std::lock_guard lock(core.pending_mutex);
    pending = std::exchange(core.pending, nullptr);
  }
  if (!pending) return;
  {
    std::lock_guard record(pending->mutex);
    std::lock_guard state(pending->tx->mutex);
    pending->tx->superseded = true;
  }
  finish_reliable_paste(core, *pending, keys);
}

// The finished flag, guarded by the record mutex, lets the clipboard be restored only once
// although both settle and finish_pending lead here.
void finish_reliable_paste(delivery::Core& core, MacPending& pending, platform::KeyEvents* keys) {
  std::lock_guard record(pending.mutex);
  if (pending.finished) return;
  pending.finished = true;
  if (keys) {
    auto_submit_after_receipt(core, pending, *keys);
  } else if (pending.auto_submit) {
    if (auto synth = core.synth.get()) {
      // Without keys from the caller the use lock is not held yet and is taken here; with keys,
      // taking it again would lock it twice.
      std::lock_guard use(core.synth.use_mutex());
      auto_submit_after_receipt(core, pending, *synth);
    }
  }
  bool owner_lost = false;
  {
    std::lock_guard state(pending.tx->mutex);
    owner_lost = pending.tx->owner_lost;
  }
  platform::Pasteboard& board = core.desktop.pasteboard;
  // Restores only while the pasteboard still holds this transcript. If the count was 12 at
  // publication and is 13 now, someone has copied something newer, and that stays.
  if (!owner_lost && board.change_count() == pending.change_count) {
    if (pending.leave_transcript) {
      (void)core.clipboard.write_text(pending.text);
      LOG_INFO("[reliable-paste] left transcript on clipboard as plain text");
    } else {
      (void)board.clear_contents();
      board.write_items(pending.snapshot);
      LOG_INFO("[reliable-paste] restored previous clipboard");
    }
  } else {
    LOG_INFO("[reliable-paste] clipboard changed externally; leaving it untouched");
  }
  pending.provider.reset();
}

// Runs on the main thread, posted by the waiter. Without a receipt the outcome is reported as a
// copy and the last paste is forgotten; otherwise the span ends at the first read, if there was
// one.
void settle(delivery::Core& core, const std::shared_ptr<MacPending>& pending, bool no_receipt,
            std::optional<utils::Clock::Instant> first_receipt) {
  finish_reliable_paste(core, *pending, nullptr);
  if (no_receipt) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=no_receipt");
    {
      std::lock_guard lock(core.last_paste.mutex);
      core.last_paste.value.reset();
    }
    core.host.telemetry_event("paste_failed", "no_receipt");
    core.host.finish_span(std::nullopt, false);
    core.host.show_notice(std::string(delivery::texts::NO_RECEIPT));
  } else {
    core.host.finish_span(first_receipt, first_receipt.has_value());
  }
  std::lock_guard lock(core.pending_mutex);
  // A newer paste may have registered its own entry by now, and that one must stay.
  if (core.pending == pending) core.pending.reset();
}

}  // namespace delivery::paste_tx
