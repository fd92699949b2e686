/*
 * Builds one JSON tree from a PetSnapshot and returns it as text. serialize_snapshot calls a
 * builder for each nested part, and those call the builders of the records inside them, with
 * `array` applying a builder to each list item. The order of the assignments is the order of the
 * keys in the output, so moving a line changes the text the main window gets.
 */
#include "pet/write.hpp"

#include <nlohmann/json.hpp>

#include "json/write.hpp"

namespace pet {
namespace {

// Every record keeps its fields in declaration order: the main window's tests and anyone
// comparing two answers read them in that order.
using Object = json::OrderedValue;

// Keeps the list's order; an empty list gives [] rather than null, since `out` starts as an array.
template <typename T, typename Build>
Object array(const std::vector<T>& list, Build build) {
  Object out = Object::array();
  for (const T& item : list) out.push_back(build(item));
  return out;
}

Object texts(const std::vector<std::string>& list) {
  return array(list, [](const std::string& s) { return Object(s); });
}

Object style_of(const PetStyle& style) {
  Object out = Object::object();
  out["body"] = style.body;
  out["accent"] = style.accent;
  out["accessories"] = texts(style.accessories);
  out["name"] = style.name;
  out["pixels"] = texts(style.pixels);
  // The two bytes are written as numbers: a face of 4 and 7 becomes [4, 7].
  out["face"] = Object::array({style.face[0], style.face[1]});
  return out;
}

// The fields a friend and a request's preview share.
Object identity_of(const std::string& id, const std::string& name, const std::string& buddy, const PetStyle& style) {
  Object out = Object::object();
  out["id"] = id;
  out["name"] = name;
  out["buddy"] = buddy;
  out["style"] = style_of(style);
  return out;
}

// level goes last, after the four shared keys, which matches PetPublic's declaration order.
Object public_of(const PetPublic& pet) {
  Object out = identity_of(pet.id, pet.name, pet.buddy, pet.style);
  out["level"] = pet.level;
  return out;
}

Object discovery_of(const PetDiscovery& d) {
  Object out = Object::object();
  out["id"] = d.id;
  out["kind"] = d.kind;
  out["title_th"] = d.title_th;
  out["title_en"] = d.title_en;
  out["earned_at"] = d.earned_at;
  return out;
}

Object invitation_of(const PetInvitation& invitation) {
  Object out = Object::object();
  out["id"] = invitation.id;
  // A preview has no level, so this uses identity_of and not public_of. Without a preview the key
  // is still written, with null.
  out["pet"] = invitation.pet
                   ? identity_of(invitation.pet->id, invitation.pet->name, invitation.pet->buddy, invitation.pet->style)
                   : Object(nullptr);
  out["expires_at"] = invitation.expires_at;
  return out;
}

Object wave_of(const PetWave& wave) {
  Object out = Object::object();
  out["id"] = wave.id;
  out["pet"] = public_of(wave.pet);
  out["created_at"] = wave.created_at;
  return out;
}

Object blocked_of(const PetBlocked& blocked) {
  Object out = Object::object();
  out["id"] = blocked.id;
  out["name"] = blocked.name;
  return out;
}

// This level is the one in PetProgress; public_of writes the buddy's own, and the two are not
// compared here.
Object progress_of(const PetProgress& p) {
  Object out = Object::object();
  out["usage_ms"] = p.usage_ms;
  out["usage_count"] = p.usage_count;
  out["level"] = p.level;
  out["level_progress_percent"] = p.level_progress_percent;
  out["discoveries"] = array(p.discoveries, discovery_of);
  return out;
}

Object social_of(const PetSocial& s) {
  Object out = Object::object();
  out["available"] = s.available;
  out["enabled"] = s.enabled;
  out["verified"] = s.verified;
  // Both branches are wrapped in Object because the conditional needs one common type.
  out["code"] = s.code ? Object(*s.code) : Object(nullptr);
  out["friends"] = array(s.friends, public_of);
  out["incoming"] = array(s.incoming, invitation_of);
  out["outgoing"] = array(s.outgoing, invitation_of);
  out["waves"] = array(s.waves, wave_of);
  out["blocked"] = array(s.blocked, blocked_of);
  return out;
}

}  // namespace

std::string serialize_snapshot(const PetSnapshot& snapshot) {
  Object out = Object::object();
  out["pet"] = public_of(snapshot.pet);
  out["progress"] = progress_of(snapshot.progress);
  out["social"] = social_of(snapshot.social);
  out["server_day"] = snapshot.server_day;
  return json::dump(out);
}

}  // namespace pet
