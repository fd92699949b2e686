/*
 * Streams microphone frames to the speech service over a WebSocket and collects the transcript.
 * run_session puts a Session on the socket's executor; it opens the socket, sends the start
 * message, then alternates between sending audio and applying messages until the frames end or the
 * budget is spent. Finishing sends the remaining audio and a finalize message, waits briefly for
 * the end marker and assembles the result. The closing handshake runs in a detached task that
 * shares the socket, so the caller does not wait for it.
 */
#include "stt/soniox.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/core.h>

#include "logging/log.hpp"
#include "stt/start_message.hpp"
#include "stt/texts.hpp"
#include "stt/ws_url.hpp"
#include "stt/wss_socket.hpp"

namespace stt::soniox {

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace {

constexpr auto CONNECT_LIMIT = 2s;
// Writes are bounded so that a peer that stops reading cannot hang the stop task.
constexpr auto SEND_LIMIT = 5s;
constexpr auto FIN_WAIT = 1s;
constexpr auto DRAIN_WAIT = 2s;
constexpr std::size_t CHUNK_BYTES = 3'200;  // 100 ms of 16 kHz 16-bit mono
// 16,000 samples of two bytes each, which is 32 bytes per millisecond.
constexpr std::uint64_t BYTES_PER_SECOND = 32'000;
constexpr std::size_t PCM_RESERVE = 12'800;
constexpr std::string_view FINALIZE = R"({"type":"finalize"})";

// Adding half of 32 rounds to the nearest millisecond: 3,215 bytes give 100 and 3,216 give 101.
std::uint64_t audio_ms_of(std::uint64_t bytes) { return (bytes + 16) / 32; }

// Session treats this error as the end of the allowed time, not as a failure, and keeps the
// transcript so far.
bool is_key_expiry(const TranscriptError& e) {
  return e.code == 403 && e.kind == ErrorKind::TempApiKeySessionExpired;
}

std::string service_error(const TranscriptError& e) {
  return fmt::format(fmt::runtime(texts::SONIOX_ERROR), e.code, error_kind_name(e.kind));
}

// Sends the end of the audio and waits briefly for the service's goodbye, so that the
// dictation never waits for it; owns the socket from the hand-off on.
asio::awaitable<void> drain_socket(std::shared_ptr<WssSocket> socket) {
  try {
    utils::Clock& clock = socket->clock();
    (void)co_await socket->send_text("", SEND_LIMIT);
    bool expired = false;
    // The deadline covers the whole drain, not each message. The callback must notify as well as
    // set the flag, because the loop sleeps in wait() and looks at the flag only once woken.
    auto guard = socket->deadline(clock.now() + DRAIN_WAIT, [&] {
      expired = true;
      socket->notify();
    });
    for (;;) {
      auto event = socket->next_event();
      if (!event) {
        // Looked at only when the queue is empty, so a message that has already arrived is still
        // handled after the deadline.
        if (expired) break;
        co_await socket->wait();
        continue;
      }
      // A plain substring test on purpose: the message is not parsed here.
      if (event->kind != SocketEvent::Kind::Text ||
          event->text.find(R"("finished":true)") != std::string::npos) {
        break;
      }
    }
    co_await socket->send_close(SEND_LIMIT);
    LOG_DEBUG("soniox socket closed");
  } catch (const std::exception& e) {
    LOG_WARN("soniox drain failed: {}", e.what());
  }
  // Outside the try block, so the socket is dropped after an exception too.
  socket->drop();
}

// The cancelled ending: the end of the audio, then a close message, both best effort.
asio::awaitable<void> close_cancelled(std::shared_ptr<WssSocket> socket) {
  try {
    co_await socket->send_close(SEND_LIMIT);
  } catch (const std::exception& e) {
    LOG_WARN("soniox close failed: {}", e.what());
  }
  socket->drop();
}

// One dictation from connection to result, for a single run(). The grant and the frame receiver
// are held by reference and must outlive it; detached closing tasks get their own share of the
// socket instead and may outlive the session.
class Session {
 public:
  Session(const api::SttSession& grant, utils::Receiver<Frame>& frames,
          std::shared_ptr<std::atomic<bool>> cancel, Emit emit, std::shared_ptr<WssSocket> socket)
      : grant_(grant), frames_(frames), cancel_(std::move(cancel)), emit_(std::move(emit)),
        socket_(std::move(socket)), clock_(socket_->clock()), rng_(std::random_device{}()) {}

  asio::awaitable<StreamResult> run() {
    const auto url = parse_wss_url(grant_.ws_url);
    if (!url) co_return failed(texts::WS_OPEN_FAILED);
    // GCC 12 mishandles temporaries and conditional operators around co_await, so every
    // await in this file stands alone in its statement.
    const auto open_error = co_await socket_->open(*url, CONNECT_LIMIT);
    if (open_error) {
      socket_->drop();
      co_return failed(*open_error);
    }
    t_open_ = clock_.now();
    const StartMessage start = start_message(grant_);
    const bool started = co_await socket_->send_text(start.json, SEND_LIMIT);
    if (!started) co_return dropped(failed(texts::WS_SEND_FAILED));
    // Audio is budgeted in bytes: 60 seconds allow 1,920,000. The count is widened to 64 bits
    // before multiplying.
    budget_ = std::uint64_t{grant_.max_seconds} * BYTES_PER_SECOND;
    pcm_.reserve(PCM_RESERVE);
    socket_->start_reader();
    auto early = co_await stream();
    // The waker holds a share of the socket; clearing it releases that share and stops later
    // frames from waking the finish.
    frames_.clear_waker();
    if (early) co_return dropped(std::move(*early));
    auto result = co_await finish();
    co_return result;
  }

 private:
  // Streaming until the frame channel closes or the budget is used up (nothing), or an
  // ending of the whole session.
  asio::awaitable<std::optional<StreamResult>> stream() {
    for (;;) {
      // A random side is polled first each round, so that neither a steady flow of frames nor one
      // of messages can starve the other.
      const bool frames_first = (rng_() & 1) != 0;
      // Three answers in one: outer empty means nothing was ready, inner empty means progress was
      // made, and an inner value ends the session.
      std::optional<std::optional<StreamResult>> round;
      for (int i = 0; i < 2 && !round; ++i) {
        if ((i == 0) == frames_first) {
          round = co_await poll_frames();
        } else {
          round = poll_socket();
        }
      }
      if (round) {
        if (*round || done_streaming_) co_return std::move(*round);
        continue;
      }
      // Set only after both sides came up empty. Frames may arrive from another thread, hence the
      // thread-safe notify, and the lambda shares the socket instead of pointing at the session.
      frames_.set_waker([socket = socket_] { socket->notify_from_any_thread(); });
      co_await socket_->wait();
    }
  }

  // Nothing when no frame is ready; otherwise the round's outcome.
  asio::awaitable<std::optional<std::optional<StreamResult>>> poll_frames() {
    auto frame = frames_.try_recv();
    if (!frame && frame.error() == utils::RecvError::Empty) co_return std::nullopt;
    // An error other than Empty means that the channel is closed and the audio has ended.
    if (!frame) {
      done_streaming_ = true;
      co_return std::optional<StreamResult>{};
    }
    append_pcm(*frame);
    // Only whole chunks go out; the rest waits for the next frame. 7,000 buffered bytes make two
    // chunks and leave 600.
    std::size_t offset = 0;
    for (; pcm_.size() - offset >= CHUNK_BYTES; offset += CHUNK_BYTES) {
      // Counted before the send, so a failure reports the audio with the chunk that failed.
      bytes_sent_ += CHUNK_BYTES;
      const std::span<const std::byte> chunk(pcm_.data() + offset, CHUNK_BYTES);
      // The span points into pcm_, which must not be changed until this await is over.
      const bool sent = co_await socket_->send_binary(chunk, SEND_LIMIT);
      if (!sent) co_return failed(texts::WS_SEND_FAILED);
    }
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(offset));
    // A spent budget ends streaming as a closed channel does, but capped_ also makes finish() hold
    // back the unsent remainder.
    if (bytes_sent_ >= budget_) {
      capped_ = true;
      done_streaming_ = true;
    }
    co_return std::optional<StreamResult>{};
  }

  std::optional<std::optional<StreamResult>> poll_socket() {
    auto event = socket_->next_event();
    if (!event) return std::nullopt;
    switch (event->kind) {
      // Before the finalize message even an orderly end from the service is a failure.
      case SocketEvent::Kind::Ended: return failed(texts::WS_CLOSED_BEFORE_FINALIZE);
      case SocketEvent::Kind::Failed: return failed(texts::WS_RECEIVE_FAILED);
      case SocketEvent::Kind::Text: break;
    }
    auto applied = transcript_.apply(event->text);
    if (applied) {
      emit_(transcript_);
      return std::optional<StreamResult>{};
    }
    // The text so far is returned as a finished result. run() sees an early ending and drops the
    // socket without finalizing.
    if (is_key_expiry(applied.error())) {
      return Finished{StreamOutcome{transcript_.raw(true), audio_ms_of(bytes_sent_), t_open_,
                                    std::nullopt, true, true}};
    }
    return failed(service_error(applied.error()));
  }

  void append_pcm(const Frame& frame) {
    for (const float sample : frame) {
      // NaN is replaced first: clamp would let it through, and converting it to an integer is
      // undefined.
      const float x = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
      const auto value = static_cast<std::int16_t>(x * 32767.0f);
      const auto bits = static_cast<std::uint16_t>(value);
      // Low byte first whatever the host's byte order: 0.5 becomes 16383, sent as FF 3F.
      pcm_.push_back(static_cast<std::byte>(bits & 0xFF));
      pcm_.push_back(static_cast<std::byte>(bits >> 8));
    }
  }

  asio::awaitable<StreamResult> finish() {
    // Cancellation is read here, once streaming is over, so a flag set earlier takes effect when
    // the frames end or the budget is spent.
    if (cancel_ && cancel_->load()) {
      (void)co_await socket_->send_text("", SEND_LIMIT);
      asio::co_spawn(socket_->executor(), close_cancelled(socket_), asio::detached);
      co_return Cancelled{audio_ms_of(bytes_sent_)};
    }
    // Less than a chunk is left here, at most 3,199 bytes; it must go out before the finalize
    // message to be part of the transcript.
    if (!pcm_.empty() && !capped_) {
      bytes_sent_ += pcm_.size();
      const bool sent = co_await socket_->send_binary(pcm_, SEND_LIMIT);
      if (!sent) co_return dropped(failed(texts::WS_SEND_FAILED));
    }
    const bool finalized = co_await socket_->send_text(FINALIZE, SEND_LIMIT);
    if (!finalized) co_return dropped(failed(texts::WS_SEND_FAILED));
    auto error = co_await wait_for_fin();
    if (error) co_return dropped(std::move(*error));
    co_return assemble();
  }

  // Waits up to a second after the finalize message for the end marker.
  asio::awaitable<std::optional<StreamResult>> wait_for_fin() {
    bool expired = false;
    auto guard = socket_->deadline(clock_.now() + FIN_WAIT, [&] {
      expired = true;
      socket_->notify();
    });
    while (!transcript_.fin_seen()) {
      auto event = socket_->next_event();
      if (!event) {
        if (expired) break;
        co_await socket_->wait();
        continue;
      }
      // After the finalize message a close is no failure: the text received so far is assembled as
      // partial.
      if (event->kind == SocketEvent::Kind::Ended) break;
      if (event->kind == SocketEvent::Kind::Failed) co_return failed(texts::WS_RECEIVE_FAILED);
      auto applied = transcript_.apply(event->text);
      if (applied) {
        emit_(transcript_);
      } else if (is_key_expiry(applied.error())) {
        // The key ran out while waiting, so the text is kept and marked as capped.
        capped_ = true;
        break;
      } else {
        co_return failed(service_error(applied.error()));
      }
    }
    // Also reached on timeout; assemble() tells the cases apart by fin_seen().
    co_return std::nullopt;
  }

  StreamResult assemble() {
    const std::uint64_t audio_ms = audio_ms_of(bytes_sent_);
    // More than a second of audio with neither a token nor the end marker counts as a failure.
    // Shorter audio gives a partial result instead, which may be empty.
    if (!transcript_.saw_token() && !transcript_.fin_seen() && audio_ms > 1'000) {
      return dropped(failed(texts::NO_TOKENS));
    }
    StreamOutcome out;
    out.audio_ms = audio_ms;
    out.t_ws_open = t_open_;
    out.capped = capped_;
    if (transcript_.fin_seen()) {
      out.t_fin = clock_.now();
      // Partial even with the end marker when tokens came but raw(false) is empty; the text is
      // then read with raw(true).
      out.partial = transcript_.raw(false).empty() && transcript_.saw_token();
    } else {
      out.partial = true;
    }
    out.text = transcript_.raw(out.partial);
    // The drain now owns the closing of the socket, so it must not be dropped here.
    asio::co_spawn(socket_->executor(), drain_socket(socket_), asio::detached);
    return Finished{std::move(out)};
  }

  Failed failed(std::string_view error) const {
    return Failed{std::string(error), audio_ms_of(bytes_sent_)};
  }
  // Takes a result that is already built, so an ending can drop the socket and return in one
  // expression.
  StreamResult dropped(StreamResult result) {
    socket_->drop();
    return result;
  }

  const api::SttSession& grant_;
  utils::Receiver<Frame>& frames_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  Emit emit_;
  // Must stay declared before clock_, which is initialised through this member after the
  // constructor's parameter has been moved from.
  std::shared_ptr<WssSocket> socket_;
  utils::Clock& clock_;
  std::minstd_rand rng_;  // the polling order of frames and messages, fresh each round

  std::uint64_t bytes_sent_ = 0;
  std::uint64_t budget_ = 0;
  std::vector<std::byte> pcm_;
  Transcript transcript_;
  // Set when the budget or the key ran out, and passed on in the outcome.
  bool capped_ = false;
  bool done_streaming_ = false;
  utils::Clock::Instant t_open_{};
};

}  // namespace

runtime::Task<StreamResult> run_session(const api::SttSession& grant, utils::Receiver<Frame>& frames,
                                        std::shared_ptr<std::atomic<bool>> cancel, Emit emit,
                                        SessionEnv env) {
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto socket = WssSocket::create(executor, *env.clock, env.net);
  // Checked before the session is made, whose constructor already uses the socket.
  if (!socket) co_return Failed{std::string(texts::TLS_INIT_FAILED), 0};
  auto session = std::make_unique<Session>(grant, frames, std::move(cancel), std::move(emit), socket);
  // Captures nothing and takes the session as a parameter: a coroutine keeps its parameters, while
  // captures would live only as long as the lambda.
  auto body = [](Session& s) -> asio::awaitable<StreamResult> {
    auto result = co_await s.run();
    co_return result;
  };
  std::optional<StreamResult> result;
  try {
    // The session runs on the socket's executor, so its state is touched only there, while this
    // coroutine waits on its own.
    auto task = asio::co_spawn(socket->executor(), body(*session), asio::use_awaitable);
    result = co_await std::move(task);
  } catch (const std::exception& e) {
    LOG_ERROR("speech session failed: {}", e.what());
    socket->drop();
    // An exception that escapes the session becomes an ordinary failure with 0 ms of audio, so the
    // caller has one kind of answer to handle.
    result = Failed{"session error", 0};
  }
  co_return std::move(*result);
}

}  // namespace stt::soniox
