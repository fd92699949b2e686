#pragma once
// The garden's actions and the reduction of every failure to one of the codes the main
// window knows.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace pet {

// One of the twelve action names, exactly, with an object payload.
bool valid_action(std::string_view action, const json::Value& payload);

// A failed garden call as the web-service client reports it.
struct ServiceFailure {
  bool network = false;       // no answer came (connection, time-out)
  std::uint16_t status = 0;   // else the answer's status
  std::string_view code;      // and its code
};

// "pet_network", the service's own garden code, or by status "unauthorized" (401),
// "pet_limit" (429) and "pet_unavailable" (anything else).
std::string_view error_code(const ServiceFailure& failure);

}  // namespace pet
