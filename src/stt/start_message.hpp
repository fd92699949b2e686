#pragma once
// The first message of a speech session: the grant's recognition configuration with the
// temporary key added. It carries the key, so its formatter prints only the size.
#include <string>

#include <fmt/core.h>

#include "api/stt_session.hpp"
#include "logging/log.hpp"

namespace stt {

struct StartMessage {
  std::string json;  // compact, members in ascending byte order of their keys
};

// `stt_config` with "api_key" set to the grant's key (an existing member is replaced); a
// configuration that is not a JSON object counts as an empty one.
StartMessage start_message(const api::SttSession& grant);

}  // namespace stt

template <>
struct fmt::formatter<stt::StartMessage> : fmt::formatter<std::string_view> {
  auto format(const stt::StartMessage& m, format_context& ctx) const {
    return fmt::format_to(ctx.out(), "StartMessage {{ {} }}", logging::redacted(m.json));
  }
};
