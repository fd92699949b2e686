/*
 * Runs a recording's message loop in two phases. Until an Allow message arrives, samples collect
 * in memory; after it, the record and a PCM file are created, and samples are appended and synced
 * about once per second of audio. A Finish replaces the journaled audio with the complete
 * recording and hands the item to the asker. Every other ending keeps or deletes the files, and
 * run() then decides from the End value whether the queue's hold is released.
 */
#include "queue/capture/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "logging/log.hpp"
#include "queue/files.hpp"
#include "queue/queue.hpp"
#include "utils/debug_fmt.hpp"

namespace queue::capture {
namespace {

constexpr std::size_t SYNC_EVERY_BYTES = 32'000;  // one second of audio

// Merges several lambdas into one callable, so std::visit picks the handler by message type. A
// message type that no handler accepts fails to compile.
template <typename... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};

std::unexpected<utils::IoError> not_approved() {
  return std::unexpected(utils::IoError::custom(utils::IoErrorKind::PermissionDenied, "capture not approved"));
}

}  // namespace

Journal::Journal(Queue& queue, std::filesystem::path folder, QueueItem item, utils::Receiver<CaptureMsg> rx,
                 std::shared_ptr<std::atomic<bool>> discarded)
    : queue_(queue), folder_(std::move(folder)), item_(std::move(item)), rx_(std::move(rx)),
      discarded_(std::move(discarded)) {}

void Journal::run() {
  // Deleted is the starting value so that a refused recording and an exception both reach the
  // unhold below; otherwise the item would stay held with no thread serving it.
  End end = End::Deleted;
  try {
    if (wait_for_approval()) end = journal();
  } catch (const std::exception& e) {
    LOG_ERROR("recording journal stopped: {}", e.what());
  }
  // The descriptor closes before the hold is released, so this thread no longer has the audio open
  // when others may take the item.
  pcm_.reset();
  if (end != End::HandedBack) queue_.unhold(item_.id);
}

// Phase 1: nothing touches the disk until the recording is approved.
bool Journal::wait_for_approval() {
  for (;;) {
    if (discarded_->load()) return false;
    auto msg = rx_.recv();
    if (!msg) return false;
    if (auto* s = std::get_if<Samples>(&*msg)) {
      // Cannot wrap below zero, because each insert takes at most the remaining room. Samples
      // beyond the cap are dropped, and the loop goes on waiting.
      std::size_t room = MAX_PENDING_SAMPLES - pending_.size();
      pending_.insert(pending_.end(), s->samples.begin(), s->samples.begin() + std::min(room, s->samples.size()));
      continue;
    }
    if (std::holds_alternative<Allow>(*msg)) return true;
    if (auto* f = std::get_if<Finish>(&*msg)) (void)f->reply.send(not_approved());
    return false;
  }
}

bool Journal::open_files() {
  // The record goes first, so the audio file does not appear without a record that names it.
  // O_EXCL below then makes an existing file of that name an error instead of appending to it.
  if (auto saved = queue_.save_in(folder_, item_); !saved) {
    failed(saved.error());
    return false;
  }
  auto path = folder_ / (item_.id + ".pcm");
  pcm_ = fsutil::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!pcm_) {
    failed(utils::IoError::last_os_error());
    return false;
  }
  (void)::fchmod(pcm_.get(), 0600);
  // The per-second file syncs keep the bytes; this keeps the two new names.
  (void)sync_path(folder_);
  return true;
}

// Phase 2: journaling.
Journal::End Journal::journal() {
  if (!open_files()) return delete_all();
  append(pending_);
  pending_ = {};
  if (written_ >= SYNC_EVERY_BYTES && !flush()) degraded_ = true;
  for (;;) {
    auto msg = rx_.recv();
    // Checked after the wait and before the message is looked at, so a discard raised meanwhile
    // wins over queued messages and over a closed channel.
    if (discarded_->load()) return delete_all();
    if (!msg) return close();
    std::optional<End> end = std::visit(
        Overload{
            [](Allow&) -> std::optional<End> { return std::nullopt; },
            [this](Samples& s) -> std::optional<End> {
              append(s.samples);
              return std::nullopt;
            },
            [this](Bind& b) -> std::optional<End> {
              auto written = rebind(b);
              bool ok = written.has_value();
              (void)b.reply.send(std::move(written));
              // After a failed rebind the record on disk may not name the new session, so
              // journaling ends here with what was written.
              if (ok) return std::nullopt;
              failed(utils::IoError::custom(utils::IoErrorKind::Other, "journal ownership unavailable"));
              return close();
            },
            [this](Finish& f) -> std::optional<End> {
              auto item = finish_steps(f);
              bool ok = item.has_value();
              bool delivered = f.reply.send(std::move(item)).has_value();
              // Success counts only if the asker received the item. If the reply could not be
              // delivered, nobody owns the item, so it is closed and its hold released like any
              // other kept recording.
              if (ok && delivered) return End::HandedBack;
              const End end = close();
              // The asker heard of the failure and decides what becomes of the audio kept
              // here; until then the retry worker must not take it up.
              return delivered && end == End::Kept ? End::HandedBack : end;
            },
            [this](Discard&) -> std::optional<End> { return delete_all(); },
            [this](Close&) -> std::optional<End> { return close(); },
        },
        *msg);
    if (end) return *end;
  }
}

void Journal::append(std::span<const float> samples) {
  if (degraded_ || samples.empty()) return;
  scratch_.clear();
  // Whole samples that still fit under PCM_LIMIT. With written_ at 19,199,998 the room is 1
  // sample; at the limit it is 0, the buffer stays empty and the loop does not run.
  std::size_t room = (PCM_LIMIT - written_) / 2;
  append_pcm(samples.first(std::min(room, samples.size())), scratch_);
  std::string_view bytes = scratch_;
  while (!bytes.empty()) {
    ssize_t n = ::write(pcm_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed(n < 0 ? utils::IoError::last_os_error() : utils::IoError::custom(utils::IoErrorKind::Other, "failed to write whole buffer"));
      degraded_ = true;
      return;
    }
    // A short write moves the view forward and the loop sends the rest. The counters grow per
    // write, so after a failure written_ still matches what was accepted.
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::size_t>(n);
    unsynced_ += static_cast<std::size_t>(n);
  }
  if (unsynced_ >= SYNC_EVERY_BYTES && !flush()) degraded_ = true;
}

bool Journal::flush() {
  while (::fsync(pcm_.get()) != 0) {
    if (errno == EINTR) continue;
    failed(utils::IoError::last_os_error());
    return false;
  }
  unsynced_ = 0;
  return true;
}

// The operation id stays the recording's: the live batch snapshot and a retry find the
// item by it.
utils::IoResult<void> Journal::rebind(Bind& bind) {
  // A bind without a history id leaves the stored one alone and does not count as a change by
  // itself. Repeating the same bind therefore costs no disk write.
  bool changed = item_.retry_of != bind.session_id || (bind.history_id && bind.history_id != item_.history_id);
  item_.retry_of = bind.session_id;
  if (bind.history_id) item_.history_id = bind.history_id;
  if (!changed) return {};
  return queue_.save_in(folder_, item_);
}

utils::IoResult<QueueItem> Journal::finish_steps(Finish& finish) {
  // PCM_LIMIT is in bytes and a sample takes two, so at most 9,600,000 samples are kept.
  std::size_t keep = std::min(finish.recording.size(), PCM_LIMIT / 2);
  std::string pcm = to_pcm(std::span<const float>(finish.recording).first(keep));
  auto tmp = folder_ / (item_.id + ".pcm.tmp");
  if (auto w = write_private(tmp, pcm); !w) return std::unexpected(w.error());
  // The rename swaps the full recording in for the journaled one in a single step; a failure
  // before it leaves the journaled audio under its name.
  if (::rename(tmp.c_str(), (folder_ / (item_.id + ".pcm")).c_str()) != 0) {
    return std::unexpected(utils::IoError::last_os_error());
  }
  (void)sync_path(folder_);
  written_ = pcm.size();
  QueueItem next = item_;
  if (finish.binding) {
    next.retry_of = finish.binding->retry_of;
    if (finish.binding->history_id) next.history_id = finish.binding->history_id;
  }
  next.last_error = std::string(STATE_PROCESSING);
  if (auto saved = queue_.save_in(folder_, next); !saved) return std::unexpected(saved.error());
  // item_ takes the new binding and state only once the record is saved, so a failed finish leaves
  // the in-memory item as it was.
  item_ = next;
  return item_;
}

// Keeps what was written for the retry worker; an empty journal leaves nothing behind.
Journal::End Journal::close() {
  // A failed sync is only logged: bytes already written still count as kept.
  if (!degraded_) (void)flush();
  if (written_ == 0) return delete_all();
  return End::Kept;
}

Journal::End Journal::delete_all() {
  pcm_.reset();
  queue_.delete_files_in(folder_, item_.id);
  return End::Deleted;
}

void Journal::failed(const utils::IoError& error) {
  LOG_WARN("recording journal IO failed: {}", utils::io_kind_text(error.kind));
}

}  // namespace queue::capture
