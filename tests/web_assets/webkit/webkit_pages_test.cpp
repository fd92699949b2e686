// The embedded pages in WebKitGTK, served through a custom scheme the way the shell
// serves them: they render, decode as UTF-8 and run under the production policy, which
// WebKit enforces from the response header (an inline script is refused).
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/xvfb.hpp"
#include "web_assets/asset_table.hpp"
#include "web_assets/serve.hpp"

namespace {

// Answers one request of the custom scheme while the main loop in load() runs. Both branches
// finish the request exactly once; a request left unfinished would keep the page waiting.
void serve_request(WebKitURISchemeRequest* request, gpointer) {
  auto response = web_assets::serve(webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    GError* error = g_error_new_literal(g_quark_from_static_string("mirn"), 1, response.error().code.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // WebKit reads the stream after this function has returned, so the body moves to the heap
  // instead of staying in the local response.
  auto* body = new std::string(std::move(response->body));
  // The stream only borrows the bytes, hence the empty destroy callback; the string that owns them
  // is attached to the stream next.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
  // Deletes the string when the stream is finalized, so the bytes last as long as anything can
  // read them.
  g_object_set_data_full(G_OBJECT(stream), "body", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
  if (response->security_policy) {
    // The response takes ownership of the headers, so they are not released here.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", response->security_policy->c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, answer);
  // Drops only the references created here; the request holds its own for as long as it needs
  // them.
  g_object_unref(answer);
  g_object_unref(stream);
}

// Injected at document start, so the listener is in place before PROBE adds its script. The list
// hangs on window, where a later evaluation can read it.
constexpr const char* RECORD_VIOLATIONS =
    "window.__violations = [];"
    "document.addEventListener('securitypolicyviolation', e => window.__violations.push(e.effectiveDirective));";

// A bridge for the page in place of the shell's: a set-up app (onboarding done,
// Accessibility granted) whose settings choose the dark theme.
constexpr const char* FAKE_BRIDGE = R"((() => {
  let nextId = 1;
  const settings = {onboarding_completed: true, theme: 'dark', app_language: 'th', debug_mode: false,
                    bindings: {}, selected_microphone: null};
  const answers = {
    'get_app_settings': () => settings,
    'get_default_settings': () => settings,
    'plugin:macos-permissions|check_microphone_permission': () => true,
    'get_ax_state': () => ({trusted: true}),
    'get_account': () => ({me: null, online: true}),
    'plugin:app|version': () => '4.0.0',
    'plugin:os|locale': () => 'th-TH',
    'plugin:event|listen': () => nextId++,
    'get_available_microphones': () => [],
    'get_available_output_devices': () => [],
    'is_update_checks_locked': () => false,
    'check_custom_sounds': () => ({start: false, stop: false}),
  };
  window.__MIRN_IPC__ = {
    os: {platform: 'macos', version: '14.5'},
    invoke: (cmd) => Promise.resolve(answers[cmd] ? answers[cmd]() : null),
    transformCallback: () => nextId++,
    unregisterCallback: () => undefined,
  };
})();)";

// Runs once the page rendered its screen and applied the theme: tries an inline script,
// reports what it saw.
constexpr const char* PROBE = R"((() => {
  const root = document.getElementById('root');
  const screen = document.querySelector('nav') || document.querySelector('.capsule');
  if (!root || !screen || !document.documentElement.hasAttribute('data-theme')) return null;
  const script = document.createElement('script');
  script.textContent = 'window.__inlineRan = true;';
  document.head.append(script);
  const home = document.querySelector('button[data-route=home]');
  return JSON.stringify({title: document.title, charset: document.characterSet,
                         inlineRan: window.__inlineRan === true,
                         theme: document.documentElement.getAttribute('data-theme'),
                         background: getComputedStyle(document.body).backgroundColor,
                         home: home ? home.textContent : null});
})())";

// State shared by the asynchronous callbacks of one page load. They receive it as a raw pointer,
// so it must outlive each pending evaluation and timer.
struct Probe {
  WebKitWebView* view;
  GMainLoop* loop;
  // Empty until PROBE has returned its report.
  std::optional<nlohmann::json> seen;
  std::string violations;
  // Counts the reads that found no violation, so the wait has an end.
  int violation_reads = 0;
};

// The length -1 marks a zero-terminated script. The null world name selects the page's own script
// world, where window.__violations is visible. The result arrives later in done, with the probe as
// its data.
void evaluate(Probe* probe, const char* script, GAsyncReadyCallback done) {
  webkit_web_view_evaluate_javascript(probe->view, script, -1, nullptr, nullptr, nullptr, done, probe);
}

// Returns a reference the caller must release, or null when the evaluation failed; the error
// itself is dropped, as callers just try again or count the attempt.
JSCValue* finish(GObject* view, GAsyncResult* result) {
  return webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
}

void read_violations(Probe* probe);

// The violation event is dispatched asynchronously after the refused element; read
// until it arrived (or the page's own deadline ends the wait).
void on_violations(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  // A failed evaluation leaves the text empty and counts as one more read without a violation.
  if (JSCValue* value = finish(view, result)) {
    char* text = jsc_value_to_string(value);
    probe->violations = text;
    g_free(text);
    g_object_unref(value);
  }
  // Stops at the first violation or at the hundredth empty read, after 99 pauses of 20 ms, about
  // two seconds. In the second case the text stays empty and the test's comparison fails.
  if (!probe->violations.empty() || ++probe->violation_reads >= 100) {
    g_main_loop_quit(probe->loop);
    return;
  }
  // Waiting through a timer hands control back to the loop, which must run for WebKit to deliver
  // the event. The timer fires once; the next read sets its own if needed.
  g_timeout_add(
      20,
      [](gpointer p) -> gboolean {
        read_violations(static_cast<Probe*>(p));
        return G_SOURCE_REMOVE;
      },
      probe);
}

void read_violations(Probe* probe) {
  evaluate(probe, "window.__violations.join(',')", on_violations);
}

void poll_page(Probe* probe);

// PROBE returns null until the page is ready, so a string means the page has rendered, and reading
// the violations comes next. Anything else, including a failed evaluation, tries again after 50
// ms. PROBE adds its inline script only on the run that returns the report, so a page gets that
// script once.
void on_probe(GObject* view, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  JSCValue* value = finish(view, result);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    probe->seen = nlohmann::json::parse(text);
    g_free(text);
    read_violations(probe);
  } else {
    g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
          poll_page(static_cast<Probe*>(p));
          return G_SOURCE_REMOVE;
        },
        probe);
  }
  // Null after a failed evaluation, which g_object_unref does not accept.
  if (value) g_object_unref(value);
}

void poll_page(Probe* probe) {
  evaluate(probe, PROBE, on_probe);
}

// Loads the embedded pages in real web views. The display and the web context are set up once and
// shared by the suite; each load has its own view, main loop and probe.
class WebKitPages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves context_ null. SetUp skips on the same condition, so load() is not reached without a
    // context.
    if (web_assets::asset_records().empty()) return;
    // Has to come before gtk_init, which opens the display and ends the process when there is
    // none.
    xvfb_ = std::make_unique<test_support::Xvfb>();
    gtk_init(nullptr, nullptr);
    // An ephemeral context keeps its data in memory, so no cache or storage from an earlier run
    // can affect the pages.
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context_, "mirn", serve_request, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context_);
    // Marks the scheme as secure, so that WebKit does not treat its content as insecure; the next
    // line allows requests made in CORS mode, as module scripts are.
    webkit_security_manager_register_uri_scheme_as_secure(security, "mirn");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "mirn");
  }

  void SetUp() override {
    if (web_assets::asset_records().empty()) GTEST_SKIP() << "web UI not built (run npm run build in web/)";
  }

  // What the page showed; nothing when it did not finish within the deadline.
  std::optional<Probe> load(const char* address) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    // A new widget starts with a floating reference. Sinking it makes this function an owner,
    // which the unref at the end balances.
    g_object_ref_sink(view);
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(view),
        webkit_user_script_new(RECORD_VIOLATIONS, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // Also at document start: the bridge must exist before the page's own scripts look for it.
    webkit_user_content_manager_add_script(
        webkit_web_view_get_user_content_manager(view),
        webkit_user_script_new(FAKE_BRIDGE, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    // On the heap, so that ownership can be given up when the deadline passes with callbacks still
    // pending.
    auto probe = std::make_unique<Probe>(Probe{view, g_main_loop_new(nullptr, FALSE), std::nullopt, {}, 0});
    webkit_web_view_load_uri(view, address);
    // Polling starts before the page has loaded; early runs find no root element and simply try
    // again.
    poll_page(probe.get());
    // The timer points at this local object. That holds because the timer either fires while the
    // loop below runs, or is removed before the function returns.
    struct Deadline {
      GMainLoop* loop;
      bool hit = false;
    } deadline{probe->loop};
    // A hung page fails the test instead of hanging it.
    guint source = g_timeout_add_seconds(
        30,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<Deadline*>(data);
          d->hit = true;
          g_main_loop_quit(d->loop);
          return G_SOURCE_REMOVE;
        },
        &deadline);
    // Blocks until on_violations or the deadline quits the loop.
    g_main_loop_run(probe->loop);
    if (deadline.hit) {
      // Callbacks of the page may still be queued: leave them a live probe and view.
      probe.release();
      return std::nullopt;
    }
    // Needed on this path only: after a hit the timer has already removed itself. Left in place,
    // it would later write to a dead stack frame.
    g_source_remove(source);
    g_main_loop_unref(probe->loop);
    g_object_unref(view);
    // The loop and view have been released, so the caller may read only seen and violations from
    // the result.
    return std::move(*probe);
  }

  static inline std::unique_ptr<test_support::Xvfb> xvfb_;
  static inline WebKitWebContext* context_ = nullptr;
};

TEST_F(WebKitPages, BothPagesRenderUnderTheProductionPolicy) {
  struct Row {
    const char* address;
    const char* title;
    // A JSON value, so that nullptr can stand for null: PROBE reports null for a page without a
    // home button, as expected of the overlay.
    nlohmann::json home;
    const char* background;
  };
  // The main page reaches its sidebar in Thai; both follow the settings' dark theme.
  const Row rows[] = {{"mirn://localhost/index.html", "mirn", "หน้าแรก", "rgb(44, 43, 41)"},
                      {"mirn://localhost/src/overlay/", "Recording Overlay", nullptr, "rgba(0, 0, 0, 0)"}};
  for (const auto& row : rows) {
    auto probe = load(row.address);
    // Covers a missed deadline, where load returns nothing; the lines below dereference both
    // levels.
    ASSERT_TRUE(probe && probe->seen) << row.address << " did not render";
    EXPECT_EQ(probe->seen->at("title"), row.title);
    EXPECT_EQ(probe->seen->at("charset"), "UTF-8");
    // Read together with the violations check: the script did not run, and the policy is what
    // stopped it.
    EXPECT_EQ(probe->seen->at("inlineRan"), false) << row.address;
    EXPECT_EQ(probe->seen->at("theme"), "dark") << row.address;
    EXPECT_EQ(probe->seen->at("home"), row.home) << row.address;
    EXPECT_EQ(probe->seen->at("background"), row.background) << row.address;
    // The violations are joined by commas, so equality also proves there was just one. The event
    // names script-src-elem, the directive in effect for script elements, although the policy
    // spells it script-src.
    EXPECT_EQ(probe->violations, "script-src-elem") << row.address;
  }
}

}  // namespace
