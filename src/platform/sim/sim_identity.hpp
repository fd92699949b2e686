/*
 * Holds one set of identity facts that tests replace as a whole and callers read one at a time.
 */
#pragma once
// The simulated machine identity: answers what the test set. Thread-safe.
#include <mutex>

#include "platform/identity.hpp"

namespace platform::sim {

// Each fact starts with a usable default; a test empties one to simulate a machine that cannot
// answer it.
struct IdentityFacts {
  std::optional<std::string> platform_uuid = "5C1D9E2A-7B3F-4E21-9A6D-0F8E7C6B5A49";
  std::optional<std::string> computer_name = "Sim Mac";
  std::optional<std::string> os_version = "14.4.1";
  std::optional<std::string> os_locale = "th-TH";
};

class SimIdentity final : public Identity {
 public:
  SimIdentity() = default;
  explicit SimIdentity(IdentityFacts facts) : facts_(std::move(facts)) {}

  std::optional<std::string> platform_uuid() const override;
  std::optional<std::string> computer_name() const override;
  std::optional<std::string> os_version() const override;
  std::optional<std::string> os_locale() const override;

  void set(IdentityFacts facts);

 private:
  // Mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  IdentityFacts facts_;
};

}  // namespace platform::sim
