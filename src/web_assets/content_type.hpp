#pragma once
#include <string_view>

namespace web_assets {

// By extension. Text types carry charset=utf-8: without it the web view decodes Thai as
// Latin-1. Scripts are text/javascript.
std::string_view content_type_for(std::string_view path);

}  // namespace web_assets
