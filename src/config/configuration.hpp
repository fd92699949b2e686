#pragma once
// The one configuration record the framework reads at start. Read-only for the whole
// process; nothing here comes from disk.
#include <string_view>
#include <vector>

#include "config/security_policy.hpp"

namespace config {

struct FileScope {
  std::vector<std::string_view> allow;
  std::vector<std::string_view> deny;
  // A "*" also matches names that begin with a dot.
  bool require_literal_leading_dot = false;
};

struct Configuration {
  std::string_view product_name;
  std::string_view identifier;
  std::string_view version;
  std::string_view package_name;

  // Framework switches.
  bool macos_private_api = true;
  bool global_script_api = false;  // pages reach the native side only through their bridge module
  bool freeze_prototype = false;
  bool linux_app_id = false;

  // The local-file protocol is switched off and not served; its scope is kept as data.
  bool asset_protocol_enabled = false;
  FileScope asset_protocol_scope;

  std::string_view frontend_dist;  // relative to the configuration: what the asset table embeds
  std::string_view dev_url;        // used only by builds made for the development server

  std::vector<std::string_view> icons;
  std::string_view licence;
  std::string_view minimum_system_version;

  const SecurityPolicy* security_policy = nullptr;  // the policy in force
};

const Configuration& configuration();

}  // namespace config
