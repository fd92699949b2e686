#pragma once
// The packaged configuration the application is built with: identity, version, the
// embedded pages and the updater's settings.
#include <string>

#include "platform/web_asset.hpp"

namespace framework {

inline constexpr const char* APP_IDENTIFIER = "app.mirn.mac";
inline constexpr const char* PRODUCT_NAME = "mirn";
inline constexpr const char* APP_VERSION = "4.0.0";

struct Context {
  std::string identifier = APP_IDENTIFIER;
  std::string product_name = PRODUCT_NAME;
  std::string version = APP_VERSION;
  platform::AssetProvider assets;  // serves mirn://localhost/<path>
  std::string updater_endpoint;
  std::string updater_pubkey;
};

}  // namespace framework
