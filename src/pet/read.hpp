#pragma once
// The strict reader of the service's garden answer. Keys match exactly; undeclared keys
// are skipped; every field but an invitation's `pet` and the friend `code` is required;
// values are typed strictly (integers without fraction or sign, within their width); a
// record may also come as an array of its fields in order. A key named twice in one
// object, or one bad field anywhere, refuses the whole answer.
#include <string_view>

#include "pet/records.hpp"
#include "utils/error.hpp"

namespace pet {

// The snapshot in an answer body; the error's detail says what did not read.
[[nodiscard]] utils::Result<PetSnapshot> parse_snapshot(std::string_view body);

}  // namespace pet
