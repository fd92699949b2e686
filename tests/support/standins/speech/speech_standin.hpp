#pragma once
// A stand-in for the speech service: a WSS server on 127.0.0.1 (test CA certificate) that
// records everything a client sends and plays a script of messages back. It runs its own
// I/O thread; every method may be called from the test thread.
//
//   SpeechScript script;
//   script.on_start = {SpeechAction::text(R"({"tokens":[{"text":"hi","is_final":false}]})")};
//   script.on_finalize = {SpeechAction::text(R"({"tokens":[{"text":"<fin>","is_final":true}]})")};
//   SpeechStandin standin(script);
//   ... client connects to standin.url() trusting TestPki::get().ca_file() ...
//   standin.wait_until([](auto& got) { return got.size() >= 2; });
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support::standins {

// One step played to a connected client, after `delay` of real time.
struct SpeechAction {
  enum class Kind {
    Text,    // a text message
    Binary,  // a binary message
    Close,   // a close message (normal closure); reading goes on until the client answers
    Drop,    // the TCP connection is closed without any WebSocket or TLS goodbye
    Stall,   // nothing more is played (the stand-in keeps reading and recording)
  };
  Kind kind;
  std::string data;
  std::chrono::milliseconds delay{0};

  static SpeechAction text(std::string s, std::chrono::milliseconds delay = {}) {
    return {Kind::Text, std::move(s), delay};
  }
  static SpeechAction binary(std::string s) { return {Kind::Binary, std::move(s), {}}; }
  static SpeechAction close(std::chrono::milliseconds delay = {}) { return {Kind::Close, {}, delay}; }
  static SpeechAction drop(std::chrono::milliseconds delay = {}) { return {Kind::Drop, {}, delay}; }
  static SpeechAction stall() { return {Kind::Stall, {}, {}}; }
};

struct SpeechScript {
  enum class Handshake {
    Normal,
    Stall,          // the TCP connection is accepted, the TLS handshake never answered
    UntrustedCert,  // certificate for the loopback names from a CA nobody trusts
    WrongNameCert,  // certificate from the test CA, for another host name
  };
  Handshake handshake = Handshake::Normal;
  // False: after the opening handshake nothing is ever read again, so a client's sends
  // eventually block (the stand-in's receive buffer is kept small).
  bool reads = true;
  std::vector<SpeechAction> on_start;  // after the first text message
  // Once the binary bytes received reach the count, in the order given.
  std::vector<std::pair<std::size_t, std::vector<SpeechAction>>> on_audio_bytes;
  std::vector<SpeechAction> on_finalize;      // after the text message {"type":"finalize"}
  std::vector<SpeechAction> on_end_of_audio;  // after an empty text message
};

// One message the stand-in received, in arrival order over all connections.
struct Received {
  enum class Kind { Text, Binary, Close };
  Kind kind;
  // Text and binary: the payload. Close: the status code in decimal, empty when the
  // close message carried none.
  std::string data;
  bool operator==(const Received&) const = default;
};

class SpeechStandin {
 public:
  explicit SpeechStandin(SpeechScript script = {});
  ~SpeechStandin();
  SpeechStandin(const SpeechStandin&) = delete;
  SpeechStandin& operator=(const SpeechStandin&) = delete;

  std::uint16_t port() const;
  // wss://127.0.0.1:<port>/transcribe-websocket; `host` replaces the address.
  std::string url(std::string_view host = "127.0.0.1") const;

  std::vector<Received> received() const;
  // Drops the messages received so far; what arrives later is recorded as before.
  void forget_received();
  std::size_t connections() const;   // TCP connections accepted
  std::size_t disconnects() const;   // connections whose reading ended (closed or failed)

  // Waits (real time, at most `limit`) until `ready` holds for the received messages;
  // answers whether it did. Re-checked on every change.
  bool wait_until(const std::function<bool(const std::vector<Received>&)>& ready,
                  std::chrono::milliseconds limit = std::chrono::seconds{10}) const;
  // As wait_until, for the connection counters.
  bool wait_for_connections(std::size_t n,
                            std::chrono::milliseconds limit = std::chrono::seconds{10}) const;
  bool wait_for_disconnects(std::size_t n,
                            std::chrono::milliseconds limit = std::chrono::seconds{10}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens (bound once, then released).
std::uint16_t refused_port();

}  // namespace test_support::standins
