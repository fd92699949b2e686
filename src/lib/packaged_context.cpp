/*
 * Gathers the compiled-in identity, updater settings and web pages into one framework context.
 * Test builds can ask for the placeholder pages through the environment; other builds ignore the
 * variable.
 */
#include "lib/packaged_context.hpp"

#include <cstdlib>
#include <string>

#include "config/identity.hpp"
#include "config/updater_config.hpp"
#include "web_assets/pages.hpp"

namespace lib {

namespace {

bool placeholder_pages_forced() {
#ifdef MIRN_TEST_HOOKS
  const char* value = std::getenv("MIRN_TEST_PLACEHOLDER_PAGES");
  // Exactly "1" turns it on; unset, empty or "true" leaves it off.
  return value && std::string(value) == "1";
#else
  return false;
#endif
}

}  // namespace

framework::Context build_context() {
  framework::Context context;
  context.identifier = config::IDENTIFIER;
  context.product_name = config::PRODUCT_NAME;
  context.version = config::VERSION;
  context.updater_endpoint = config::UPDATER_ENDPOINT_PATH;
  context.updater_pubkey = config::updater_pubkey();
  context.assets = web_assets::app_pages(placeholder_pages_forced());
  return context;
}

}  // namespace lib
