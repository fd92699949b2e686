#include "lib/packaged_context.hpp"

#include <cstdlib>
#include <string>

#include "config/identity.hpp"
#include "config/updater_config.hpp"
#include "lib/placeholder_pages.hpp"
#include "web_assets/serve.hpp"

namespace lib {

namespace {

bool placeholder_pages_forced() {
#ifdef MIRN_TEST_HOOKS
  const char* value = std::getenv("MIRN_TEST_PLACEHOLDER_PAGES");
  return value && std::string(value) == "1";
#else
  return false;
#endif
}

std::optional<platform::WebAsset> embedded_asset(std::string_view path) {
  auto response = web_assets::serve_path(path);
  if (!response) return std::nullopt;
  platform::WebAsset asset{std::move(response->body), std::move(response->content_type), {}};
  if (response->security_policy) asset.headers.emplace_back("Content-Security-Policy", *response->security_policy);
  return asset;
}

}  // namespace

framework::Context build_context() {
  framework::Context context;
  context.identifier = config::IDENTIFIER;
  context.product_name = config::PRODUCT_NAME;
  context.version = config::VERSION;
  context.updater_endpoint = config::UPDATER_ENDPOINT_PATH;
  context.updater_pubkey = config::updater_pubkey();
  // A build without the web UI (C++-only builds) still shows a page.
  bool built_ui = web_assets::serve_path("/").has_value();
  context.assets =
      built_ui && !placeholder_pages_forced() ? platform::AssetProvider(embedded_asset) : placeholder_assets();
  return context;
}

}  // namespace lib
