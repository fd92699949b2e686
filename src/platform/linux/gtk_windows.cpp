#include "platform/linux/gtk_windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "platform/error_codes.hpp"
#include "platform/linux/bridge_shim.hpp"
#include "platform/linux/heap_scavenger.hpp"
#include "utils/error_codes.hpp"

namespace platform::linux_impl {

namespace {

constexpr const char* SCHEME = "mirn";
constexpr std::string_view ORIGIN = "mirn://localhost/";

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PlatformError missing(const std::string& label) {
  return PlatformError{utils::NOT_FOUND, "no window " + label};
}

// `overridden_from`: the dark preference before a forced look replaced it, read instead of
// the app's own value while the override lasts.
bool system_prefers_dark(std::optional<bool> overridden_from) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return overridden_from.value_or(prefer_dark != FALSE) || name.find("dark") != std::string::npos;
}

bool external_scheme(std::string_view uri) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"}) {
    if (uri.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

struct GtkWindows::Shared {
  Shared(Opener& o, std::string version) : opener(o), os_version(std::move(version)) {}
  Opener& opener;
  std::string os_version;
  std::optional<std::filesystem::path> website_data;
  WebKitWebContext* context = nullptr;
  AssetProvider assets;
  InvokeHandler invoke;
  PageEventHandler page_event;
  std::map<int, std::function<void(const WindowEvent&)>> subscribers;
  int next_subscriber = 0;
  bool system_dark = false;
  // GTK's dark preference as it was before a forced look set it; empty while none does.
  std::optional<bool> prefer_dark_before;
  std::map<std::string, std::unique_ptr<View>>* views = nullptr;

  void fire(const WindowEvent& event) {
    auto targets = subscribers;
    for (const auto& [_, fn] : targets) fn(event);
  }
};

struct GtkWindows::View {
  Shared* shared;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  ThemeOverride theme = ThemeOverride::System;
  // The document on screen came from the app's origin. The view's URI cannot tell: it
  // names a requested page at once, while the blank document made with the view stays
  // until that page commits, and a script run there is lost with it.
  bool app_page = false;

  void run_script(const std::string& script) const {
    webkit_web_view_evaluate_javascript(web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

namespace {

using View = GtkWindows::View;
using Shared = GtkWindows::Shared;

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shared = static_cast<Shared*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<WebAsset> asset;
  if (uri.starts_with(ORIGIN) && shared->assets) asset = shared->assets(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    LOG_DEBUG("no asset for {}", uri);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  auto bare = asset->mime.substr(0, asset->mime.find(';'));
  webkit_uri_scheme_response_set_content_type(response, bare.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->mime.c_str());
  for (const auto& [name, value] : asset->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool from_app_page(const View& view) {
  return view.app_page;
}

// A member of the page's message, null when it is missing.
const nlohmann::json& field(const nlohmann::json& message, const char* key) {
  static const nlohmann::json none;
  auto it = message.find(key);
  return it == message.end() ? none : *it;
}

// The name arrives as a JSON string's text; nothing when it is not one.
std::optional<std::string> command_name(const nlohmann::json& field) {
  if (!field.is_string()) return std::nullopt;
  auto name = nlohmann::json::parse(field.get<std::string>(), nullptr, false);
  if (!name.is_string()) return std::nullopt;
  return name.get<std::string>();
}

void on_invoke(View& view, const nlohmann::json& message) {
  const auto& id_field = field(message, "id");
  if (!id_field.is_number_integer()) return;
  auto id = id_field.get<long long>();
  // The answer goes back to the view that asked, if it still shows an app page.
  auto* target = &view;
  auto reply = [target, id](bool resolved, const std::string& value_json) {
    if (!from_app_page(*target)) return;
    target->run_script("window.__MIRN_IPC__&&window.__MIRN_IPC__.__reply(" + std::to_string(id) + "," +
                       (resolved ? "true," : "false,") + value_json + ")");
  };
  auto name = command_name(field(message, "cmd"));
  const auto& args = field(message, "args");
  if (!name || !args.is_string()) return reply(false, dump("invalid invoke: unreadable command or arguments"));
  if (!view.shared->invoke) return reply(false, dump("no invoke handler"));
  // The argument text goes on as the page wrote it; the dispatch reads it with its own
  // limits and answers what it cannot read.
  view.shared->invoke(PageInvoke{view.label, *name, args.get<std::string>(), std::move(reply)});
}

// The GTK 3 API hands the message over as a JavaScript result.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& view = *static_cast<View*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only the app's own pages may talk to the native side.
  if (!from_app_page(view) || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  auto message = nlohmann::json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (!message.is_object() || !message["kind"].is_string()) return;
  if (message["kind"] == "invoke") return on_invoke(view, message);
  if (message["kind"] == "emit" && view.shared->page_event) {
    auto name = command_name(field(message, "event"));
    const auto& payload_field = field(message, "payload");
    // An event the page could not write out is dropped: nobody waits for an answer.
    if (!name || !payload_field.is_string()) return;
    const std::string payload = payload_field.get<std::string>();
    if (!nlohmann::json::accept(payload)) return;
    view.shared->page_event(PageEvent{view.label, *name, payload});
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& view = *static_cast<View*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(ORIGIN)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (external_scheme(uri)) {
    auto opened = view.shared->opener.open(uri);
    if (!opened) LOG_WARN("could not open a link from {}: {}", view.label, opened.error().detail);
  } else {
    LOG_DEBUG("refused navigation of {} off the app origin", view.label);
  }
  return TRUE;
}

void on_load_changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto& view = *static_cast<View*>(data);
  const char* uri = webkit_web_view_get_uri(web);
  if (event == WEBKIT_LOAD_COMMITTED) view.app_page = uri && std::string_view(uri).starts_with(ORIGIN);
  if (event == WEBKIT_LOAD_FINISHED) LOG_DEBUG("page loaded in {}: {}", view.label, uri ? uri : "");
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& view = *static_cast<View*>(data);
  // The page went with its process.
  view.app_page = false;
  LOG_ERROR("web process of {} ended ({})", view.label, static_cast<int>(reason));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& view = *static_cast<View*>(data);
  // The window is never destroyed by its close button; the app decides what a close does.
  view.shared->fire(WindowEvent{view.label, WindowEventKind::CloseRequested});
  return TRUE;
}

void on_theme_setting(GObject*, GParamSpec*, gpointer data) {
  auto& shared = *static_cast<Shared*>(data);
  bool dark = system_prefers_dark(shared.prefer_dark_before);
  if (dark == shared.system_dark) return;
  shared.system_dark = dark;
  std::vector<std::string> following;
  for (const auto& [label, view] : *shared.views) {
    if (view->theme == ThemeOverride::System) following.push_back(label);
  }
  for (const auto& label : following) {
    shared.fire(WindowEvent{label, WindowEventKind::ThemeChanged, dark ? Appearance::Dark : Appearance::Light});
  }
}

WebKitWebContext* make_context(Shared& shared) {
  WebKitWebsiteDataManager* data = nullptr;
  if (shared.website_data) {
    auto base = shared.website_data->string();
    auto cache = (*shared.website_data / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Each web process slows its heap scavenger too, through the module beside the program.
  if (gchar* program = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* folder = g_path_get_dirname(program);
    gchar* modules = g_build_filename(folder, "web-extensions", nullptr);
    if (g_file_test(modules, G_FILE_TEST_IS_DIR)) webkit_web_context_set_web_extensions_directory(context, modules);
    g_free(modules);
    g_free(folder);
    g_free(program);
  }
  webkit_web_context_register_uri_scheme(context, SCHEME, serve_request, &shared, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, SCHEME);
  return context;
}

GtkWidget* make_window(const WindowSpec& spec) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(spec.size.width),
                              static_cast<int>(spec.size.height));
  if (spec.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(spec.min_size->width);
    geometry.min_height = static_cast<int>(spec.min_size->height);
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(GTK_WINDOW(window), spec.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), spec.decorations);
  if (!spec.focusable) {
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
  }
  if (spec.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
      gtk_widget_set_visual(window, visual);
    }
    gtk_widget_set_app_paintable(window, TRUE);
  }
  if (spec.position)
    gtk_window_move(GTK_WINDOW(window), static_cast<int>(spec.position->x), static_cast<int>(spec.position->y));
  return window;
}

}  // namespace

GtkWindows::GtkWindows(std::optional<std::filesystem::path> website_data, Opener& opener, std::string os_version)
    : shared_(std::make_unique<Shared>(opener, std::move(os_version))) {
  // The web process's garbage collector starts one marker thread per core for each
  // collection, and they linger and wake for seconds afterwards. Our pages' heaps are a few
  // megabytes, marked in a few milliseconds by the collector's own thread, so the helpers
  // buy nothing but wake-ups while the window idles. A value the user set is kept; web
  // processes read it from the environment they inherit, so it must be in place before
  // the first one starts.
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
  slow_heap_scavenger();
  shared_->website_data = std::move(website_data);
  shared_->views = &views_;
  shared_->system_dark = system_prefers_dark(std::nullopt);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), shared_.get());
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting),
                     shared_.get());
  }
}

GtkWindows::~GtkWindows() {
  if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(settings, shared_.get());
  for (auto& [_, view] : views_) {
    g_signal_handlers_disconnect_by_data(view->window, view.get());
    g_signal_handlers_disconnect_by_data(view->web, view.get());
    gtk_widget_destroy(view->window);
  }
  if (shared_->context) g_object_unref(shared_->context);
}

void GtkWindows::set_asset_provider(AssetProvider provider) {
  shared_->assets = std::move(provider);
}
void GtkWindows::set_invoke_handler(InvokeHandler handler) {
  shared_->invoke = std::move(handler);
}
void GtkWindows::set_page_event_handler(PageEventHandler handler) {
  shared_->page_event = std::move(handler);
}

Subscription GtkWindows::subscribe(std::function<void(const WindowEvent&)> fn) {
  int id = shared_->next_subscriber++;
  shared_->subscribers[id] = std::move(fn);
  return Subscription([shared = shared_.get(), id] { shared->subscribers.erase(id); });
}

PResult<void> GtkWindows::create(const WindowSpec& spec) {
  if (views_.contains(spec.label))
    return std::unexpected(PlatformError{utils::EXISTS, "a window labelled " + spec.label});
  if (!shared_->context) shared_->context = make_context(*shared_);
  auto view = std::make_unique<View>();
  view->shared = shared_.get();
  view->label = spec.label;
  view->window = make_window(spec);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "mirn");
  g_signal_connect(content, "script-message-received::mirn", G_CALLBACK(on_script_message), view.get());
  auto shim = bridge_shim("macos", shared_->os_version);
  WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // Every window after the first is a related view of one already open: all share one
  // web process (and the context) while each keeps its own settings and content manager,
  // so a page's messages still reach only its own window's handler, under its own label.
  WebKitWebView* related = views_.empty() ? nullptr : views_.begin()->second->web;
  WebKitSettings* own_settings = webkit_settings_new();
  // A window's page stays on screen for hours, mostly still but for small changes such as
  // the buddy's blink. Composited, each change keeps the compositor and the display's frame
  // clock ticking for a stretch of frames afterwards (about ten frames a second for the
  // blink alone); painted directly, a change costs one paint. The see-through capsule
  // animates while shown and is hidden otherwise, so it stays composited.
  if (!spec.transparent) {
    webkit_settings_set_hardware_acceleration_policy(own_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  auto* web = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                     own_settings, "user-content-manager", content, nullptr)
                                      : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_->context, "settings",
                                                     own_settings, "user-content-manager", content, nullptr));
  g_object_unref(own_settings);
  g_object_unref(content);
  view->web = web;
  WebKitSettings* settings = webkit_web_view_get_settings(web);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (spec.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web, &clear);
  }
  g_signal_connect(web, "decide-policy", G_CALLBACK(on_decide_policy), view.get());
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), view.get());
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(on_web_process_terminated), view.get());
  g_signal_connect(view->window, "delete-event", G_CALLBACK(on_delete), view.get());
  gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(web));
  gtk_widget_show(GTK_WIDGET(web));

  std::string path = spec.path;
  while (path.starts_with('/')) path.erase(0, 1);
  webkit_web_view_load_uri(web, (std::string(ORIGIN) + path).c_str());
  if (spec.visible) gtk_widget_show(view->window);
  views_[spec.label] = std::move(view);
  return {};
}

bool GtkWindows::exists(const std::string& label) const {
  return views_.contains(label);
}

std::vector<std::string> GtkWindows::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, _] : views_) out.push_back(label);
  return out;
}

_GtkWidget* GtkWindows::toplevel(const std::string& label) const {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second->window;
}

PResult<void> GtkWindows::show(const std::string& label) {
  auto* window = toplevel(label);
  if (!window) return std::unexpected(missing(label));
  gtk_widget_show(window);
  // The request leaves now, not at the main loop's next turn: start-up may still be busy.
  gdk_display_flush(gtk_widget_get_display(window));
  return {};
}

PResult<void> GtkWindows::hide(const std::string& label) {
  auto* window = toplevel(label);
  if (!window) return std::unexpected(missing(label));
  gtk_widget_hide(window);
  return {};
}

PResult<void> GtkWindows::focus(const std::string& label) {
  auto* window = toplevel(label);
  if (!window) return std::unexpected(missing(label));
  gtk_window_present(GTK_WINDOW(window));
  return {};
}

PResult<void> GtkWindows::unminimize(const std::string& label) {
  auto* window = toplevel(label);
  if (!window) return std::unexpected(missing(label));
  gtk_window_deiconify(GTK_WINDOW(window));
  return {};
}

PResult<bool> GtkWindows::is_visible(const std::string& label) const {
  auto* window = toplevel(label);
  if (!window) return std::unexpected(missing(label));
  if (!gtk_widget_get_visible(window)) return false;
  GdkWindow* gdk = gtk_widget_get_window(window);
  return !(gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED));
}

PResult<void> GtkWindows::set_theme(const std::string& label, ThemeOverride theme) {
  auto it = views_.find(label);
  if (it == views_.end()) return std::unexpected(missing(label));
  const std::optional<Appearance> before = appearance(label);
  it->second->theme = theme;
  // GTK 3 themes the whole app at once: a forced appearance of a window applies to all, and
  // following the system again gives GTK back the preference it had before, once no
  // window forces one.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    auto& before_override = shared_->prefer_dark_before;
    if (theme != ThemeOverride::System) {
      if (!before_override) {
        gboolean prefer_dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
        before_override = prefer_dark != FALSE;
      }
      g_object_set(settings, "gtk-application-prefer-dark-theme", theme == ThemeOverride::Dark, nullptr);
    } else if (before_override && std::ranges::none_of(views_, [](const auto& entry) {
                 return entry.second->theme != ThemeOverride::System;
               })) {
      const gboolean restored = *std::exchange(before_override, std::nullopt) ? TRUE : FALSE;
      g_object_set(settings, "gtk-application-prefer-dark-theme", restored, nullptr);
    }
  }
  // The window's own look flipped with its override: say so, as a system change would.
  const std::optional<Appearance> after = appearance(label);
  if (after && after != before) shared_->fire(WindowEvent{label, WindowEventKind::ThemeChanged, *after});
  return {};
}

std::optional<Appearance> GtkWindows::appearance(const std::string& label) const {
  auto it = views_.find(label);
  if (it == views_.end()) return std::nullopt;
  switch (it->second->theme) {
    case ThemeOverride::Light:
      return Appearance::Light;
    case ThemeOverride::Dark:
      return Appearance::Dark;
    case ThemeOverride::System:
      break;
  }
  return shared_->system_dark ? Appearance::Dark : Appearance::Light;
}

PResult<void> GtkWindows::emit(const std::string& label, const std::string& name, const std::string& payload_json) {
  auto it = views_.find(label);
  if (it == views_.end()) return std::unexpected(missing(label));
  if (!from_app_page(*it->second)) return std::unexpected(PlatformError{NOT_READY, "no app page in " + label});
  it->second->run_script("window.__MIRN_IPC__&&window.__MIRN_IPC__.__dispatch(" + dump(name) + "," + payload_json +
                         ")");
  return {};
}

#ifdef MIRN_TEST_HOOKS
void GtkWindows::run_page_script(const std::string& label, const std::string& body, ScriptDone done) {
  auto it = views_.find(label);
  if (it == views_.end()) return done(false, "no window " + label);
  if (!from_app_page(*it->second)) return done(false, "no app page in " + label);
  auto* pending = new ScriptDone(std::move(done));
  webkit_web_view_call_async_javascript_function(
      it->second->web, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptDone> finish(static_cast<ScriptDone*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!value) {
          std::string text = error ? error->message : "script failed";
          if (error) g_error_free(error);
          return (*finish)(false, text);
        }
        // Undefined has no JSON form; it reads as null.
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*finish)(true, text);
      },
      pending);
}
#endif

PResult<void> GtkWindows::send_channel(const std::string& label, std::uint32_t channel, const std::string& frame_json) {
  auto it = views_.find(label);
  if (it == views_.end()) return std::unexpected(missing(label));
  if (!from_app_page(*it->second)) return std::unexpected(PlatformError{NOT_READY, "no app page in " + label});
  it->second->run_script("window.__MIRN_IPC__&&window.__MIRN_IPC__.__channel(" + std::to_string(channel) + "," +
                         frame_json + ")");
  return {};
}

}  // namespace platform::linux_impl
