#pragma once
// The two pages served until the web UI is embedded: they load under the production
// content-security policy and exercise the bridge once (an invoke, a page event).
#include "platform/web_asset.hpp"

namespace lib {

platform::AssetProvider placeholder_assets();

}  // namespace lib
