/*
 * Decides where the web views' pages come from: the embedded table, reached through serve_path, or
 * two placeholder pages built in memory from one template. The choice is made once, when the
 * provider is created; after that each request runs through the chosen function. Either way HTML
 * goes out with the configured security policy as a header, and an empty optional means the path
 * has no answer.
 */
#include "web_assets/pages.hpp"

#include <string>

#include "config/security_policy.hpp"
#include "web_assets/serve.hpp"

namespace web_assets {

namespace {

// The inline script must be refused by the policy; the module script reports whether it was.
constexpr const char* PAGE = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{title}</title>
<script type="module" src="/placeholder.js"></script></head>
<body style="background:transparent;font-family:sans-serif"><p>{title}</p>
<script>window.__inlineRan = true;</script></body></html>
)";

// `ask` turns both outcomes into a resolved promise, so a rejected report does not break the
// chain. The echo is emitted only after `listen` has resolved, so the handler is already
// registered when the event goes out. Pages other than the main one stop after
// 'placeholder_answered'.
constexpr const char* SCRIPT = R"(const ipc = window.__MIRN_IPC__;
if (ipc) {
  const ask = (name) => ipc.invoke(name, {}).then(() => 'resolved', () => 'rejected');
  const main = location.pathname === '/' || location.pathname === '/index.html';
  const handler = ipc.transformCallback(() => { ask('placeholder_echo_received'); });
  ipc.invoke('plugin:event|listen', { event: 'placeholder-echo', handler })
    .then(() => {
      ask(window.__inlineRan === true ? 'placeholder_inline_ran' : 'placeholder_inline_blocked');
      return ask('placeholder_loaded');
    })
    .then(() => {
      ask('placeholder_answered');
      if (!main) return;
      ipc.invoke('plugin:event|emit', { event: 'placeholder-echo', payload: null });
      // Calls the native side cannot read or refuses are answered all the same.
      const settles = (name, args, label) => ipc.invoke(name, args)
        .then(() => ask(label + '_resolved'), () => ask(label + '_rejected'));
      settles('change_theme_setting', { theme: '\ud800' }, 'placeholder_unreadable');
      settles('plugin:process|exit', { code: 'soon' }, 'placeholder_exit');
    });
}
)";

// `title` must not contain "{title}" itself: the search restarts from the beginning after each
// replacement and would never end.
std::string page(const std::string& title) {
  std::string html = PAGE;
  for (auto at = html.find("{title}"); at != std::string::npos; at = html.find("{title}")) {
    // 7 is the length of "{title}".
    html.replace(at, 7, title);
  }
  return html;
}

// Both serve errors, a missing UI and a corrupt entry, become an empty optional here; the
// provider's caller cannot tell them apart.
std::optional<platform::WebAsset> embedded_asset(std::string_view path) {
  auto response = serve_path(path);
  if (!response) return std::nullopt;
  platform::WebAsset asset{std::move(response->body), std::move(response->content_type), {}};
  if (response->security_policy) asset.headers.emplace_back("Content-Security-Policy", *response->security_policy);
  return asset;
}

// Matches exact names after dropping leading slashes: unlike the embedded UI there is no fallback,
// so "src/overlay/" without "index.html" gets no answer.
platform::AssetProvider placeholder_assets() {
  return [](std::string_view path) -> std::optional<platform::WebAsset> {
    while (path.starts_with('/')) path.remove_prefix(1);
    // Built inside the lambda, so each request reads the policy active at that moment.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy", config::policy_header(config::active_policy())}};
    if (path.empty() || path == "index.html")
      return platform::WebAsset{page("mirn"), "text/html; charset=utf-8", headers};
    if (path == "src/overlay/index.html") {
      return platform::WebAsset{page("Recording Overlay"), "text/html; charset=utf-8", headers};
    }
    if (path == "placeholder.js") return platform::WebAsset{SCRIPT, "text/javascript; charset=utf-8", {}};
    return std::nullopt;
  };
}

}  // namespace

platform::AssetProvider app_pages(bool placeholders) {
  // The probe decompresses the main page in full, so a corrupt entry also selects the
  // placeholders.
  bool built_ui = serve_path("/").has_value();
  return built_ui && !placeholders ? platform::AssetProvider(embedded_asset) : placeholder_assets();
}

}  // namespace web_assets
