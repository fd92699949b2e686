/*
 * Builds the process's configuration record from the identity constants, fixed literals and the
 * policy in force.
 */
#include "config/configuration.hpp"

#include "config/identity.hpp"

namespace config {

const Configuration& configuration() {
  // Built on the first call and shared by later ones; fields not named here keep the defaults of
  // their declaration.
  static const Configuration record{
      .product_name = PRODUCT_NAME,
      .identifier = IDENTIFIER,
      .version = VERSION,
      .package_name = PACKAGE_NAME,
      .asset_protocol_scope = {.allow = {"$APPDATA/recordings/*"}, .deny = {}},
      .frontend_dist = "../dist",
      .dev_url = "http://localhost:1420/",
      .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"},
      .licence = "MIT",
      .minimum_system_version = "14.0",
      .security_policy = &active_policy(),
  };
  return record;
}

}  // namespace config
