#pragma once
// The pages the app's web views load: the embedded web UI, or the two placeholder pages
// served until the web UI is embedded. The placeholders load under the production
// content-security policy and exercise the bridge once (an invoke, a page event).
#include "platform/web_asset.hpp"

namespace web_assets {

// The placeholders when `placeholders` is set or the build has no web UI (C++-only
// builds still show a page); otherwise the embedded UI.
platform::AssetProvider app_pages(bool placeholders);

}  // namespace web_assets
