#include "pet/write.hpp"

#include <fmt/format.h>

namespace pet {
namespace {

void text(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// `"key":` after a comma unless it opens its object.
void key(std::string& out, std::string_view name, bool first = false) {
  if (!first) out.push_back(',');
  text(out, name);
  out.push_back(':');
}

void number(std::string& out, std::uint64_t n) {
  fmt::format_to(std::back_inserter(out), "{}", n);
}

void boolean(std::string& out, bool b) {
  out.append(b ? "true" : "false");
}

template <typename T, typename Write>
void array(std::string& out, const std::vector<T>& list, Write write) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out.push_back(',');
    write(out, list[i]);
  }
  out.push_back(']');
}

void texts(std::string& out, const std::vector<std::string>& list) {
  array(out, list, text);
}

void write_style(std::string& out, const PetStyle& style) {
  out.push_back('{');
  key(out, "body", true);
  text(out, style.body);
  key(out, "accent");
  text(out, style.accent);
  key(out, "accessories");
  texts(out, style.accessories);
  key(out, "name");
  text(out, style.name);
  key(out, "pixels");
  texts(out, style.pixels);
  key(out, "face");
  fmt::format_to(std::back_inserter(out), "[{},{}]}}", style.face[0], style.face[1]);
}

// The fields a friend and a request's preview share.
void write_identity(std::string& out, const std::string& id, const std::string& name, const std::string& buddy,
                    const PetStyle& style) {
  out.push_back('{');
  key(out, "id", true);
  text(out, id);
  key(out, "name");
  text(out, name);
  key(out, "buddy");
  text(out, buddy);
  key(out, "style");
  write_style(out, style);
}

void write_preview(std::string& out, const PetPreview& pet) {
  write_identity(out, pet.id, pet.name, pet.buddy, pet.style);
  out.push_back('}');
}

void write_discovery(std::string& out, const PetDiscovery& d) {
  out.push_back('{');
  key(out, "id", true);
  text(out, d.id);
  key(out, "kind");
  text(out, d.kind);
  key(out, "title_th");
  text(out, d.title_th);
  key(out, "title_en");
  text(out, d.title_en);
  key(out, "earned_at");
  text(out, d.earned_at);
  out.push_back('}');
}

void write_invitation(std::string& out, const PetInvitation& invitation) {
  out.push_back('{');
  key(out, "id", true);
  text(out, invitation.id);
  key(out, "pet");
  if (invitation.pet) {
    write_preview(out, *invitation.pet);
  } else {
    out.append("null");
  }
  key(out, "expires_at");
  text(out, invitation.expires_at);
  out.push_back('}');
}

void write_wave(std::string& out, const PetWave& wave) {
  out.push_back('{');
  key(out, "id", true);
  text(out, wave.id);
  key(out, "pet");
  write_public(out, wave.pet);
  key(out, "created_at");
  text(out, wave.created_at);
  out.push_back('}');
}

void write_one_blocked(std::string& out, const PetBlocked& blocked) {
  out.push_back('{');
  key(out, "id", true);
  text(out, blocked.id);
  key(out, "name");
  text(out, blocked.name);
  out.push_back('}');
}

void write_progress(std::string& out, const PetProgress& p) {
  out.push_back('{');
  key(out, "usage_ms", true);
  number(out, p.usage_ms);
  key(out, "usage_count");
  number(out, p.usage_count);
  key(out, "level");
  number(out, p.level);
  key(out, "level_progress_percent");
  number(out, p.level_progress_percent);
  write_discoveries(out, p.discoveries);
  out.push_back('}');
}

void write_social(std::string& out, const PetSocial& s) {
  out.push_back('{');
  key(out, "available", true);
  boolean(out, s.available);
  key(out, "enabled");
  boolean(out, s.enabled);
  key(out, "verified");
  boolean(out, s.verified);
  key(out, "code");
  if (s.code) {
    text(out, *s.code);
  } else {
    out.append("null");
  }
  write_friends(out, s.friends);
  write_invitations(out, "incoming", s.incoming);
  write_invitations(out, "outgoing", s.outgoing);
  write_waves(out, s.waves);
  write_blocked(out, s.blocked);
  out.push_back('}');
}

}  // namespace

void write_public(std::string& out, const PetPublic& pet) {
  write_identity(out, pet.id, pet.name, pet.buddy, pet.style);
  key(out, "level");
  number(out, pet.level);
  out.push_back('}');
}

void write_discoveries(std::string& out, const std::vector<PetDiscovery>& discoveries) {
  key(out, "discoveries");
  array(out, discoveries, write_discovery);
}

void write_friends(std::string& out, const std::vector<PetPublic>& friends) {
  key(out, "friends");
  array(out, friends, write_public);
}

void write_invitations(std::string& out, std::string_view name, const std::vector<PetInvitation>& invitations) {
  key(out, name);
  array(out, invitations, write_invitation);
}

void write_waves(std::string& out, const std::vector<PetWave>& waves) {
  key(out, "waves");
  array(out, waves, write_wave);
}

void write_blocked(std::string& out, const std::vector<PetBlocked>& blocked) {
  key(out, "blocked");
  array(out, blocked, write_one_blocked);
}

std::string serialize_snapshot(const PetSnapshot& snapshot) {
  std::string out;
  out.reserve(128);
  out.push_back('{');
  key(out, "pet", true);
  write_public(out, snapshot.pet);
  key(out, "progress");
  write_progress(out, snapshot.progress);
  key(out, "social");
  write_social(out, snapshot.social);
  key(out, "server_day");
  text(out, snapshot.server_day);
  out.push_back('}');
  return out;
}

}  // namespace pet
