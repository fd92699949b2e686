/*
 * Serves two small built-in pages and the script they share. The provider matches the requested
 * path, fills in the page title and attaches the active security policy to the HTML. Once loaded,
 * the script reports back by invoking commands whose names say what happened, so the native side
 * can follow its progress.
 */
#include "lib/placeholder_pages.hpp"

#include <string>

#include "config/security_policy.hpp"

namespace lib {

namespace {

// The inline script must be refused by the policy; the module script reports whether it was.
constexpr const char* PAGE = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>{title}</title>
<script type="module" src="/placeholder.js"></script></head>
<body style="background:transparent;font-family:sans-serif"><p>{title}</p>
<script>window.__inlineRan = true;</script></body></html>
)";

// A module script runs after the document is parsed, so the inline script has had its chance
// before __inlineRan is read. ask turns a rejection into a plain value, so a refused command does
// not break the chain. Both pages listen for the echo, but only the main page emits it and makes
// the two bad calls.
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

std::string page(const std::string& title) {
  std::string html = PAGE;
  // Replaces each {title}, seven characters long; the page has two. The search restarts at the
  // beginning, so a title must not contain {title} itself or the loop would never end.
  for (auto at = html.find("{title}"); at != std::string::npos; at = html.find("{title}")) {
    html.replace(at, 7, title);
  }
  return html;
}

}  // namespace

platform::AssetProvider placeholder_assets() {
  return [](std::string_view path) -> std::optional<platform::WebAsset> {
    while (path.starts_with('/')) path.remove_prefix(1);
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy", config::policy_header(config::active_policy())}};
    // Leading slashes are gone by now, so "/", "/index.html" and "//index.html" all give the main
    // page.
    if (path.empty() || path == "index.html")
      return platform::WebAsset{page("mirn"), "text/html; charset=utf-8", headers};
    if (path == "src/overlay/index.html") {
      return platform::WebAsset{page("Recording Overlay"), "text/html; charset=utf-8", headers};
    }
    if (path == "placeholder.js") return platform::WebAsset{SCRIPT, "text/javascript; charset=utf-8", {}};
    // Any other path is reported as not found, not answered with the main page.
    return std::nullopt;
  };
}

}  // namespace lib
