/*
 * Checks which addresses parse_wss_url accepts and how it splits them into host, port, Host header
 * and request target.
 */
#include "stt/ws_url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WsUrl, SplitsSecureAddressesAndRefusesTheRest) {
  struct Row {
    const char* url;
    bool ok;
    const char* host;
    bool ip;
    const char* port;
    const char* host_header;
    const char* target;
  } rows[] = {
      {"wss://stt-rt.example.com/transcribe-websocket", true, "stt-rt.example.com", false, "443",
       "stt-rt.example.com", "/transcribe-websocket"},
      {"WSS://127.0.0.1:8443", true, "127.0.0.1", true, "8443", "127.0.0.1:8443", "/"},
      {"wss://[::1]:9000/a?b=c", true, "::1", true, "9000", "[::1]:9000", "/a?b=c"},
      {"wss://host?x=1", true, "host", false, "443", "host", "/?x=1"},
      {"ws://host/", false},
      {"https://host/", false},
      {"wss:/host/", false},
      {"wss://", false},
      {"wss://:443/", false},
      {"wss://user@host/", false},
      {"wss://host:0/", false},
      {"wss://host:65536/", false},
      {"wss://host:/", false},
      {"wss://host/a b", false},
      {"wss://host/#frag", false},
      {"wss://[::1/", false},
      {"wss://[nothost]/", false},
      {"wss://ho%73t/", false},
  };
  for (const auto& row : rows) {
    const auto got = stt::parse_wss_url(row.url);
    ASSERT_EQ(got.has_value(), row.ok) << row.url;
    // Refused rows leave their other pointers null and `got` holds no value, so nothing below may
    // be read for them.
    if (!row.ok) continue;
    EXPECT_EQ(got->host, row.host) << row.url;
    EXPECT_EQ(got->host_is_ip, row.ip) << row.url;
    EXPECT_EQ(got->port, row.port) << row.url;
    EXPECT_EQ(got->host_header, row.host_header) << row.url;
    EXPECT_EQ(got->target, row.target) << row.url;
  }
}

}  // namespace
