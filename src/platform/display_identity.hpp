#pragma once
// Which displays are connected, whether any of them mirrors another, and a stable id for
// each external one.
#include <string>
#include <vector>

namespace platform {

struct DisplaySet {
  bool mirrored = false;  // some active display belongs to a mirror set
  // One id per active display that is not built in, in the system's order: vendor,
  // model and serial numbers in lower-case hexadecimal without leading zeros, joined
  // by "-" ("610-a032-0").
  std::vector<std::string> external;
  bool operator==(const DisplaySet&) const = default;
};

// Any thread.
class DisplayIdentity {
 public:
  virtual ~DisplayIdentity() = default;
  // At most 16 active displays. Never fails: a list that cannot be read is no mirroring
  // and no external ids.
  virtual DisplaySet read_display_set() const = 0;
};

// "610-a032-0" from vendor 0x610, model 0xa032 and serial 0.
std::string display_id(unsigned vendor, unsigned model, unsigned serial);

}  // namespace platform
