/*
 * The caller's side of a recording journal: methods turn into messages on a channel that the
 * journal thread reads, and answers return through one-shot receivers. start holds the item and
 * launches the thread; after that the handle owns a sender until it is moved from. Finishing or
 * discarding marks the handle done, and a handle dropped without either sends Close.
 */
#include "queue/capture/capture.hpp"

#include "queue/capture/journal.hpp"
#include "queue/queue.hpp"

namespace queue::capture {

utils::IoResult<Capture> Capture::start(Queue& queue, QueueItem item) {
  auto folder = queue.checked_folder();
  // Checked before the hold, so a bad folder returns with nothing to undo.
  if (!folder) return std::unexpected(folder.error());
  auto [tx, rx] = utils::channel<CaptureMsg>();
  auto discarded = std::make_shared<std::atomic<bool>>(false);
  auto ended = std::make_shared<std::promise<void>>();
  std::shared_future<void> ended_future = ended->get_future().share();
  // Copied now because item is moved into the journal below, while the id is still needed for
  // unhold and for the handle.
  std::string id = item.id;
  queue.hold(id);
  // The journal ends on its own after Finish, Discard or Close; at exit the queue closes
  // any still running through a sender of its own.
  const bool started = queue.spawn_journal(
      std::string(THREAD_NAME),
      [journal = std::make_shared<Journal>(queue, *folder, std::move(item), std::move(rx), discarded), ended] {
        journal->run();
        // Signals only after run has returned, so waiters on ended() know the journal has stopped
        // working.
        ended->set_value();
      },
      [closer = tx] { (void)closer.send(Close{}); });
  if (!started) {
    queue.unhold(id);
    return std::unexpected(utils::IoError::custom(utils::IoErrorKind::Other, "recording journal not started"));
  }
  return Capture(std::move(id), std::move(tx), std::move(discarded), std::move(ended_future));
}

Capture::Capture(std::string id, utils::Sender<CaptureMsg> tx, std::shared_ptr<std::atomic<bool>> discarded,
                 std::shared_future<void> ended)
    : id_(std::move(id)), tx_(std::move(tx)), discarded_(std::move(discarded)), ended_(std::move(ended)) {}

Capture::Capture(Capture&& other) noexcept
    : id_(std::move(other.id_)),
      tx_(std::exchange(other.tx_, std::nullopt)),
      discarded_(std::move(other.discarded_)),
      ended_(std::move(other.ended_)),
      finished_(other.finished_) {}

Capture& Capture::operator=(Capture&& other) noexcept {
  if (this != &other) {
    // The journal being replaced must get its Close before tx_ is overwritten, as its sender is
    // lost afterwards.
    if (tx_ && !finished_) send(Close{});
    id_ = std::move(other.id_);
    tx_ = std::exchange(other.tx_, std::nullopt);
    discarded_ = std::move(other.discarded_);
    ended_ = std::move(other.ended_);
    finished_ = other.finished_;
  }
  return *this;
}

Capture::~Capture() {
  if (tx_ && !finished_) send(Close{});
}

void Capture::send(CaptureMsg msg) const {
  // A journal that has ended drops what it is sent.
  if (tx_) (void)tx_->send(std::move(msg));
}

void Capture::allow() const { send(Allow{}); }

// Copies the frame into the message, so the caller may reuse its buffer at once.
void Capture::push(std::span<const float> frame) const { send(Samples{{frame.begin(), frame.end()}}); }

utils::OneshotReceiver<utils::IoResult<void>> Capture::bind(std::string session_id,
                                                            std::optional<std::int64_t> history_id) const {
  auto [reply, answer] = utils::oneshot<utils::IoResult<void>>();
  send(Bind{std::move(session_id), history_id, std::move(reply)});
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(answer);
}

utils::OneshotReceiver<utils::IoResult<QueueItem>> Capture::finish(std::vector<float> recording,
                                                                   std::optional<Binding> binding) {
  auto [reply, answer] = utils::oneshot<utils::IoResult<QueueItem>>();
  send(Finish{std::move(recording), std::move(binding), std::move(reply)});
  // Set as soon as the request is sent, whatever the answer turns out to be, so the destructor
  // adds no Close; the caller learns of failure through the receiver alone.
  finished_ = true;
  return std::move(answer);
}

void Capture::discard() {
  // The flag is raised before the message is queued, which lets the journal notice the
  // cancellation ahead of frames still waiting in the channel. The pointer is null in a moved-from
  // handle.
  if (discarded_) discarded_->store(true);
  send(Discard{});
  finished_ = true;
}

}  // namespace queue::capture
