/*
 * Supplies a Delivery that has no destination, hands out a default-constructed probe and only logs
 * a warning for a paste.
 */
#include "ax/delivery_standin.hpp"

#include <string>

#include "logging/log.hpp"

namespace ax {

namespace {

class NoDelivery final : public actions::Delivery {
 public:
  std::shared_ptr<CapturedDestination> new_destination() override { return nullptr; }
  std::shared_ptr<actions::DestinationProbe> start_probe(std::shared_ptr<CapturedDestination>) override {
    // Callers get a real object here, unlike the null destination above.
    return std::make_shared<actions::DestinationProbe>();
  }
  void paste_soon(std::string) override { LOG_WARN("No text delivery in this build: paste skipped"); }
};

}  // namespace

std::unique_ptr<actions::Delivery> install_dictation_delivery() {
  return std::make_unique<NoDelivery>();
}

}  // namespace ax
