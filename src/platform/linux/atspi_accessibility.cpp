/*
 * Answers questions about other applications' interface elements by turning AT-SPI objects into
 * numbered handles and AX-named attributes. Focus events fill a per-application record of the last
 * focused element; focus queries match that record against the workspace's front application and
 * fall back to searching its active window. Objects given to callers enter a bounded table, and
 * later calls look them up there by id. Public reads pass through on_main, which joins the bus if
 * needed and runs them on the main thread. Only the time-outs are touched from other threads, so
 * they alone have a mutex.
 */
#include "platform/linux/atspi_accessibility.hpp"

#include <atspi/atspi.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "logging/log.hpp"
#include "platform/linux/atspi_roles.hpp"
#include "platform/linux/ewmh_workspace.hpp"
#include "utils/check.hpp"
#include "utils/unicode.hpp"

namespace platform::linux_impl {

namespace {

// Seconds allowed for one message, not for a whole query; use_timeout turns it into 800 ms.
constexpr double DEFAULT_TIMEOUT_S = 0.8;
// Bounds a whole posted query as seen by its caller. A query that sends several slow messages can
// outlast it: the caller then gets CannotComplete while the work still finishes on the main
// thread.
constexpr auto CALLER_WAIT = std::chrono::seconds(1);
// The table is trimmed by age of entry: remembering the 4097th element drops the first.
constexpr std::size_t MAX_ELEMENTS = 4096;
// Bounds the climb through parents in window_of, so a tree whose parents form a loop cannot hold
// the main thread.
constexpr int MAX_DEPTH = 64;
// The table's name for windows known only to the X server; no bus name looks like it.
constexpr const char* X_WINDOWS = "x11";

// Each smart pointer below owns exactly one GObject reference. A borrowed pointer has to go
// through share() first, or the release here would take a reference that belongs to another
// holder.
struct Unref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
using Ref = std::unique_ptr<AtspiAccessible, Unref>;
using StatesRef = std::unique_ptr<AtspiStateSet, Unref>;
using TextRef = std::unique_ptr<AtspiText, Unref>;

// Adds a reference of its own, so the result outlives the owner of the pointer passed in; null
// gives an empty Ref.
Ref share(AtspiAccessible* object) { return Ref(object ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr); }

// Every error of a call (no reply in time, the application gone, a broken message) means
// the call did not complete.
struct CallError {
  // GLib expects this to be null when a call starts. One CallError may serve several calls only
  // because the code stops at the first failure.
  GError* error = nullptr;
  ~CallError() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  bool failed() const { return error != nullptr; }
};

// False means either that the state is not set or that no state set was obtained; callers that
// must tell these apart need another read, such as role_of.
bool has_state(AtspiAccessible* object, AtspiStateType state) {
  StatesRef states(atspi_accessible_get_state_set(object));
  return states && atspi_state_set_contains(states.get(), state);
}

// An empty result compares unequal to every role, so callers may compare directly, but must test
// for it where a failed read is not the same as another role.
std::optional<AtspiRole> role_of(AtspiAccessible* object) {
  CallError error;
  const AtspiRole role = atspi_accessible_get_role(object, error.out());
  if (error.failed()) return std::nullopt;
  return role;
}

// Pid 0 is treated as unknown, so it can never match an application looked up by pid.
std::optional<int> pid_of(AtspiAccessible* object) {
  CallError error;
  const guint pid = atspi_accessible_get_process_id(object, error.out());
  if (error.failed() || pid == 0) return std::nullopt;
  return static_cast<int>(pid);
}

// The UTF-16 length of the first `characters` characters (AT-SPI counts characters).
std::int64_t utf16_offset(const std::string& text, gint characters) {
  // For the text "a😀b" and 2 characters the kept part is "a😀", which is 3 UTF-16 units. Negative
  // offsets stop here, before the cast to an unsigned size.
  if (characters <= 0) return 0;
  return static_cast<std::int64_t>(
      utils::count_utf16_units(utils::truncate_scalars(text, static_cast<std::size_t>(characters))));
}

struct TextState {
  std::string text;
  gint start = 0;  // characters
  gint end = 0;
};

// Reads the whole text and one range in characters. A non-empty first selection gives the range;
// otherwise the caret gives an empty one with start equal to end.
AxResult<TextState> read_text(AtspiText* text) {
  CallError error;
  // An end offset of -1 asks for everything up to the end of the text.
  gchar* all = atspi_text_get_text(text, 0, -1, error.out());
  if (error.failed()) return std::unexpected(AxError::CannotComplete);
  TextState state;
  if (all) {
    state.text = all;
    g_free(all);
  }
  const gint selections = atspi_text_get_n_selections(text, error.out());
  if (error.failed()) return std::unexpected(AxError::CannotComplete);
  if (selections > 0) {
    AtspiRange* range = atspi_text_get_selection(text, 0, error.out());
    if (error.failed()) return std::unexpected(AxError::CannotComplete);
    if (range) {
      // Ordering the two ends keeps start <= end even if they arrive reversed; text_attribute
      // relies on this when it subtracts them and cuts the selected part.
      state.start = std::min(range->start_offset, range->end_offset);
      state.end = std::max(range->start_offset, range->end_offset);
      g_free(range);
      // An empty selection is no answer yet; the caret offset read below decides the position.
      if (state.start != state.end) return state;
    }
  }
  const gint caret = atspi_text_get_caret_offset(text, error.out());
  if (error.failed()) return std::unexpected(AxError::CannotComplete);
  // A negative offset means there is no caret, so no position can be given.
  if (caret < 0) return std::unexpected(AxError::NoValue);
  state.start = state.end = caret;
  return state;
}

}  // namespace

struct AtspiAccessibility::Model {
  // An accessible object, or (object null) the active X window of an application that
  // offers no accessible focus, with the pid of its owner.
  struct Entry {
    // Null marks an X window entry. Every user of an entry must test this before calling AT-SPI,
    // and only then do window and pid carry meaning.
    Ref object;
    XId window = 0;
    int pid = 0;
  };

  explicit Model(const EwmhWorkspace& w) : workspace(w) {}
  ~Model() {
    if (listener) {
      // The listener holds a bare pointer to this Model, so both registrations must go before the
      // Model does.
      atspi_event_listener_deregister(listener, "object:state-changed:focused", nullptr);
      atspi_event_listener_deregister(listener, "focus:", nullptr);
      g_object_unref(listener);
    }
  }

  void start() {
    if (started) return;
    // Set before the attempt, so a failed join is not repeated; bus then stays false and reads
    // answer CannotComplete.
    started = true;
    const int status = atspi_init();
    // atspi_init returns 0 on success and 1 when it was already initialised; both are usable.
    bus = (status == 0 || status == 1) && atspi_get_a11y_bus() != nullptr;
    if (!bus) {
      LOG_INFO("accessibility: no accessibility bus, focused elements are unknown");
      return;
    }
    listener = atspi_event_listener_new(&Model::on_focus_event, this, nullptr);
    // Two separate errors, because the second registration must not be handed an error the first
    // has already set.
    CallError first, second;
    atspi_event_listener_register(listener, "object:state-changed:focused", first.out());
    atspi_event_listener_register(listener, "focus:", second.out());
    if (first.failed()) LOG_WARN("accessibility: focus events unavailable: {}", first.error->message);
  }

  static void on_focus_event(AtspiEvent* event, void* data) {
    auto* model = static_cast<Model*>(data);
    // A "focus:" event always reports a gain; a state change does so only with detail1 equal to 1,
    // since the same event type also reports the loss.
    const bool gained = event->type && (g_str_has_prefix(event->type, "focus:") || event->detail1 == 1);
    // A lost focus is not forgotten: the key grab makes the field report it lost while the
    // user still types there.
    auto* app = event->source ? ATSPI_OBJECT(event->source)->app : nullptr;
    // Replaces the application's earlier element. The pid is left empty and asked for later by
    // focused(), so the handler itself sends no message.
    if (gained && app && app->bus_name) model->tracked[app->bus_name] = Tracked{share(event->source), std::nullopt};
    // The callback owns the event and must free it; the source survives in the table because
    // share() took its own reference first.
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  // --- element table ----------------------------------------------------------------

  AxElement element_of(Ref object) {
    // Null becomes a default handle rather than an error.
    if (!object) return {};
    auto* base = ATSPI_OBJECT(object.get());
    // Bus name and object path together are the identity of a remote object; without both there is
    // no key to remember it by.
    if (!base->app || !base->app->bus_name || !base->path) return {};
    // The same remote object maps to the same id even when libatspi hands out another reference.
    // The raw base pointer stays usable while the arguments are built, since the moved reference
    // lives on in the Entry.
    return remember({base->app->bus_name, base->path}, Entry{std::move(object)});
  }

  // The server may give a closed window's id to a new one; with the owner's pid a new
  // application's window is never taken for the old one.
  AxElement window_element(const ActiveWindow& active) {
    // Window 62914561 owned by process 4242 gets the key {"x11", "62914561 4242"}.
    return remember({X_WINDOWS, std::to_string(active.window) + " " + std::to_string(active.app.pid)},
                    Entry{nullptr, active.window, active.app.pid});
  }

  AxElement remember(std::pair<std::string, std::string> key, Entry entry) {
    // A known key keeps its id and its stored entry; the new entry is dropped and the place in the
    // eviction order does not change.
    if (auto it = ids.find(key); it != ids.end()) return AxElement{it->second};
    // Ids only count up and are not reused, so a handle to an evicted element cannot come to mean
    // a different one.
    const std::uint64_t id = next_id++;
    ids.emplace(key, id);
    entries.emplace(id, std::move(entry));
    order.push_back({id, std::move(key)});
    // Old references are let go; an element still held by a caller then reads as invalid.
    if (order.size() > MAX_ELEMENTS) {
      {
        // The table itself belongs to the main thread, but set_timeout may be writing this map
        // from another one.
        std::lock_guard lock(timeout_mutex);
        timeouts.erase(order.front().first);
      }
      entries.erase(order.front().first);
      ids.erase(order.front().second);
      order.pop_front();
    }
    return AxElement{id};
  }

  // The pointer holds until the entry is erased, which remember() may do. Code that remembers new
  // elements must first take its own reference to the object.
  Entry* entry(AxElement element) {
    auto it = entries.find(element.id);
    return it == entries.end() ? nullptr : &it->second;
  }

  // Any thread.
  void set_timeout(AxElement element, double seconds) {
    // Written as a negated comparison so that NaN is ignored along with zero and negative values.
    if (!(seconds > 0)) return;
    std::lock_guard lock(timeout_mutex);
    if (element.id == SYSTEM_WIDE) {
      default_timeout_s = seconds;
    } else {
      timeouts[element.id] = seconds;
    }
  }

  // libatspi has one time-out for the process, so each query has to set it before its first
  // message or it would run with the one left by the query before.
  void use_timeout(AxElement element) {
    double seconds = 0;
    {
      std::lock_guard lock(timeout_mutex);
      auto it = timeouts.find(element.id);
      seconds = it != timeouts.end() ? it->second : default_timeout_s;
    }
    // Seconds become milliseconds with a floor of 1: 0.0004 s is 0.4 ms and would otherwise be cut
    // to 0. The second argument grants starting applications no extra time.
    atspi_set_timeout(static_cast<gint>(std::max(1.0, seconds * 1000.0)), 0);
  }

  // --- focus --------------------------------------------------------------------------

  Ref application_of_pid(int pid) {
    // Asks the desktop's children one by one for their pid. An application whose pid cannot be
    // read is passed over, while a failure to fetch a child ends the search with null.
    Ref desktop(atspi_get_desktop(0));
    if (!desktop) return nullptr;
    CallError error;
    const gint count = atspi_accessible_get_child_count(desktop.get(), error.out());
    for (gint i = 0; !error.failed() && i < count; ++i) {
      Ref app(atspi_accessible_get_child_at_index(desktop.get(), i, error.out()));
      if (app && pid_of(app.get()) == pid) return app;
    }
    return nullptr;
  }

  // Takes the first direct child in the active state. Null covers both no active window and a
  // failed call.
  Ref active_window(AtspiAccessible* app) {
    CallError error;
    const gint count = atspi_accessible_get_child_count(app, error.out());
    for (gint i = 0; !error.failed() && i < count; ++i) {
      Ref window(atspi_accessible_get_child_at_index(app, i, error.out()));
      if (window && has_state(window.get(), ATSPI_STATE_ACTIVE)) return window;
    }
    return nullptr;
  }

  Ref focused_within(AtspiAccessible* window) {
    // The application searches its own tree through the Collection interface, which takes one
    // request instead of a walk with messages for each node.
    AtspiCollection* collection = atspi_accessible_get_collection_iface(window);
    if (!collection) return nullptr;
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    // A named variable is needed because g_array_append_val takes its argument's address.
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    StatesRef states(atspi_state_set_new(wanted));
    g_array_free(wanted, TRUE);
    // Only the state set restricts the match; the null attributes, roles and interfaces leave
    // those open.
    AtspiMatchRule* rule = atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr,
                                                ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
                                                nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
    CallError error;
    GArray* matches =
        atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
    g_object_unref(rule);
    g_object_unref(collection);
    Ref found;
    if (matches) {
      for (guint i = 0; i < matches->len; ++i) {
        // Each returned reference is taken into a Ref, so any beyond the first is released here;
        // freeing the array would not do that.
        Ref match(g_array_index(matches, AtspiAccessible*, i));
        if (!found) found = std::move(match);
      }
      g_array_free(matches, TRUE);
    }
    return found;
  }

  // The focused element of the application owning the active window; where that
  // application offers none, the active window itself.
  AxResult<AxElement> focused_element() {
    // Application and window come from one snapshot, so the fallback window belongs to the
    // application that was searched. Any failure of the search leads to that fallback.
    const auto active = workspace.active();
    if (!active) return std::unexpected(AxError::NoValue);
    if (auto found = focused(active->app)) return element_of(std::move(*found));
    return window_element(*active);
  }

  AxResult<Ref> focused() {
    const auto front = workspace.frontmost();
    if (!front) return std::unexpected(AxError::NoValue);
    return focused(*front);
  }

  // The focused accessible object of the application `front`.
  AxResult<Ref> focused(const RunningApp& front) {
    // Scans for the front application's pid and drops dead records on the way, whichever
    // application they belong to.
    for (auto it = tracked.begin(); it != tracked.end();) {
      Tracked& last = it->second;
      // Asked once and then kept. If the question fails, the record is dropped below and the
      // search further down takes over.
      if (!last.pid) last.pid = pid_of(last.element.get());
      // An application that left the bus has nothing to track.
      if (!last.pid || has_state(last.element.get(), ATSPI_STATE_DEFUNCT)) {
        it = tracked.erase(it);
        continue;
      }
      if (*last.pid == front.pid) return share(last.element.get());
      ++it;
    }
    Ref app = application_of_pid(front.pid);
    if (!app) return std::unexpected(AxError::NoValue);
    Ref window = active_window(app.get());
    Ref found = window ? focused_within(window.get()) : nullptr;
    if (!found) return std::unexpected(AxError::NoValue);
    // An application focuses its field before it learns that anyone listens, so that
    // event never comes; what was found stands in for it.
    auto* base = ATSPI_OBJECT(found.get());
    // With the pid already known, the next query finds this record without searching again.
    if (base->app && base->app->bus_name) tracked[base->app->bus_name] = Tracked{share(found.get()), front.pid};
    return found;
  }

  // Climbs until the parent is the application and returns the object just below it: for entry,
  // panel, frame, application that is the frame. A frame passed in returns itself, an application
  // has no window.
  AxResult<Ref> window_of(AtspiAccessible* object) {
    if (role_of(object) == ATSPI_ROLE_APPLICATION) return std::unexpected(AxError::NoValue);
    Ref at = share(object);
    for (int depth = 0; depth < MAX_DEPTH; ++depth) {
      CallError error;
      Ref parent(atspi_accessible_get_parent(at.get(), error.out()));
      if (error.failed()) return std::unexpected(AxError::CannotComplete);
      if (!parent) return std::unexpected(AxError::NoValue);
      const auto role = role_of(parent.get());
      // An unread role might be the application's; climbing on could pass the window, so the walk
      // stops with an error.
      if (!role) return std::unexpected(AxError::CannotComplete);
      if (*role == ATSPI_ROLE_APPLICATION) return at;
      at = std::move(parent);
    }
    return std::unexpected(AxError::NoValue);
  }

  // Compares bus names rather than object pointers; a missing name on either side counts as
  // different.
  static bool same_application(AtspiAccessible* a, AtspiAccessible* b) {
    auto* x = ATSPI_OBJECT(a)->app;
    auto* y = ATSPI_OBJECT(b)->app;
    return x && y && x->bus_name && y->bus_name && g_str_equal(x->bus_name, y->bus_name);
  }

  // --- attributes ---------------------------------------------------------------------

  AxResult<AxValue> system_attribute(const std::string& name) {
    if (name == "AXFocusedUIElement") {
      auto found = focused_element();
      if (!found) return std::unexpected(found.error());
      return AxValue{*found};
    }
    if (name == "AXFocusedApplication") {
      auto found = focused();
      if (found) {
        CallError error;
        Ref app(atspi_accessible_get_application(found->get(), error.out()));
        if (app) return AxValue{element_of(std::move(app))};
      }
      // Reached when no focused element is known or it does not lead to its application; the front
      // process's pid then finds the application directly.
      const auto front = workspace.frontmost();
      Ref app = front ? application_of_pid(front->pid) : nullptr;
      if (!app) return std::unexpected(AxError::NoValue);
      return AxValue{element_of(std::move(app))};
    }
    return std::unexpected(AxError::AttributeUnsupported);
  }

  AxResult<AxValue> application_attribute(AtspiAccessible* app, const std::string& name) {
    // Focus is known for the front application only, so another application has no focused element
    // here, though its active window can still be found.
    auto found = focused();
    const bool ours = found && same_application(found->get(), app);
    if (name == "AXFocusedUIElement") {
      if (!ours) return std::unexpected(AxError::NoValue);
      return AxValue{element_of(std::move(*found))};
    }
    // "AXFocusedWindow"
    if (ours) {
      auto window = window_of(found->get());
      if (window) return AxValue{element_of(std::move(*window))};
    }
    Ref window = active_window(app);
    if (!window) return std::unexpected(AxError::NoValue);
    return AxValue{element_of(std::move(window))};
  }

  AxResult<AxValue> text_attribute(AtspiAccessible* object, const std::string& name) {
    // AttributeUnsupported is reserved for a missing Text interface; element_attribute relies on
    // that to try a numeric value next.
    TextRef text(atspi_accessible_get_text_iface(object));
    if (!text) return std::unexpected(AxError::AttributeUnsupported);
    auto state = read_text(text.get());
    if (!state) return std::unexpected(state.error());
    if (name == "AXValue") return AxValue{state->text};
    // In "😀 hi" with characters 2 to 4 selected, start is 3 and end is 5 in UTF-16 units, so the
    // range is {3, 2}.
    const std::int64_t start = utf16_offset(state->text, state->start);
    const std::int64_t end = utf16_offset(state->text, state->end);
    if (name == "AXSelectedTextRange") return AxValue{AxRange{start, end - start}};
    // "AXSelectedText"
    std::string_view head = utils::truncate_scalars(state->text, static_cast<std::size_t>(state->start));
    // Both views begin at the same text and start <= end, so head is a prefix of upto and its byte
    // length is where the selection begins. An empty selection gives an empty string.
    std::string_view upto = utils::truncate_scalars(state->text, static_cast<std::size_t>(state->end));
    return AxValue{std::string(upto.substr(head.size()))};
  }

  AxResult<AxValue> element_attribute(AtspiAccessible* object, const std::string& name) {
    // Read first for every attribute, so an application that does not answer gives CannotComplete
    // instead of a false from has_state.
    const auto role = role_of(object);
    if (!role) return std::unexpected(AxError::CannotComplete);
    if (name == "AXRole") return AxValue{ax_role_name(*role, traits(object))};
    if (name == "AXSubrole") {
      std::string subrole = ax_subrole_name(*role);
      if (subrole.empty()) return std::unexpected(AxError::NoValue);
      return AxValue{subrole};
    }
    // On other roles these two names fall through to AttributeUnsupported.
    if (*role == ATSPI_ROLE_APPLICATION && (name == "AXFocusedUIElement" || name == "AXFocusedWindow")) {
      return application_attribute(object, name);
    }
    if (name == "AXFocused") return AxValue{has_state(object, ATSPI_STATE_FOCUSED)};
    if (name == "AXEnabled") return AxValue{has_state(object, ATSPI_STATE_ENABLED)};
    if (name == "AXWindow") {
      auto window = window_of(object);
      if (!window) return std::unexpected(window.error());
      return AxValue{element_of(std::move(*window))};
    }
    if (name == "AXParent") return parent_attribute(object);
    if (name == "AXSelectedTextRange" || name == "AXSelectedText") return text_attribute(object, name);
    if (name == "AXValue") {
      // Text, or a failure while reading it, is final; only an object without the Text interface,
      // such as a plain slider, goes on to its number.
      if (auto text = text_attribute(object, name); text || text.error() != AxError::AttributeUnsupported) return text;
      return number_value(object);
    }
    return std::unexpected(AxError::AttributeUnsupported);
  }

  AxResult<AxValue> parent_attribute(AtspiAccessible* object) {
    CallError error;
    Ref parent(atspi_accessible_get_parent(object, error.out()));
    if (error.failed()) return std::unexpected(AxError::CannotComplete);
    // The desktop frame above applications is hidden, so an application reads as having no parent.
    if (!parent || role_of(parent.get()) == ATSPI_ROLE_DESKTOP_FRAME) return std::unexpected(AxError::NoValue);
    return AxValue{element_of(std::move(parent))};
  }

  AxResult<AxValue> number_value(AtspiAccessible* object) {
    AtspiValue* value = atspi_accessible_get_value_iface(object);
    if (!value) return std::unexpected(AxError::AttributeUnsupported);
    CallError error;
    const double current = atspi_value_get_current_value(value, error.out());
    // Released before the error test, so both ways out have given the interface back.
    g_object_unref(value);
    if (error.failed()) return std::unexpected(AxError::CannotComplete);
    return AxValue{current};
  }

  // A window known only to the X server: a window that is its own window, focused while
  // it is the active one, with nothing to read inside it.
  AxResult<AxValue> window_attribute(AxElement element, const Entry& window, const std::string& name) const {
    if (name == "AXRole") return AxValue{std::string("AXWindow")};
    if (name == "AXWindow") return AxValue{element};
    if (name == "AXFocused") {
      // Asked afresh each time, so a remembered window stops reading as focused once another
      // becomes active.
      const auto active = workspace.active();
      return AxValue{active && active->window == window.window};
    }
    if (name == "AXSubrole" || name == "AXParent") return std::unexpected(AxError::NoValue);
    return std::unexpected(AxError::AttributeUnsupported);
  }

  // Gathers what ax_role_name needs besides the role; states that cannot be read count as not set.
  static AtspiTraits traits(AtspiAccessible* object) {
    StatesRef states(atspi_accessible_get_state_set(object));
    AtspiTraits out;
    out.editable = states && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
    out.single_line = states && atspi_state_set_contains(states.get(), ATSPI_STATE_SINGLE_LINE);
    TextRef text(atspi_accessible_get_text_iface(object));
    out.has_text = text != nullptr;
    return out;
  }

  AxResult<AxValue> attribute(AxElement element, const std::string& name) {
    if (!bus) return std::unexpected(AxError::CannotComplete);
    if (element.id == SYSTEM_WIDE) {
      use_timeout(element);
      return system_attribute(name);
    }
    Entry* found = entry(element);
    if (!found) return std::unexpected(AxError::InvalidElement);
    // X windows are answered from the entry and the workspace, so no message time-out has to be
    // set.
    if (!found->object) return window_attribute(element, *found, name);
    use_timeout(element);
    Ref object = share(found->object.get());  // the table may drop it during the reads
    return element_attribute(object.get(), name);
  }

  AxResult<bool> is_settable(AxElement element, const std::string& name) {
    if (!bus) return std::unexpected(AxError::CannotComplete);
    if (element.id == SYSTEM_WIDE) return false;
    Entry* found = entry(element);
    if (!found) return std::unexpected(AxError::InvalidElement);
    if (!found->object) return false;
    use_timeout(element);
    // A borrowed pointer is enough here, because nothing in this method adds to the table and so
    // nothing can evict the entry.
    AtspiAccessible* object = found->object.get();
    if (name == "AXValue") {
      AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(object);
      if (!editable) return false;
      g_object_unref(editable);
      // Both the interface and the state are required: a field may offer EditableText and still be
      // read-only at the moment.
      return has_state(object, ATSPI_STATE_EDITABLE);
    }
    if (name == "AXFocused") return has_state(object, ATSPI_STATE_FOCUSABLE);
    return false;
  }

  AxResult<int> pid(AxElement element) {
    if (!bus) return std::unexpected(AxError::CannotComplete);
    if (element.id == SYSTEM_WIDE) return std::unexpected(AxError::IllegalArgument);
    Entry* found = entry(element);
    if (!found) return std::unexpected(AxError::InvalidElement);
    // The owner's pid was stored when the window was remembered, so no application is asked.
    if (!found->object) return found->pid;
    use_timeout(element);
    auto pid = pid_of(found->object.get());
    if (!pid) return std::unexpected(AxError::CannotComplete);
    return *pid;
  }

  // Held by reference: the workspace must outlive the Model, including one kept alive by a posted
  // job.
  const EwmhWorkspace& workspace;
  bool bus = false;
  bool started = false;
  AtspiEventListener* listener = nullptr;
  // Per application (bus name), the last element that gained the focus. Kept apart so that
  // a late event of one application cannot hide the field of another.
  struct Tracked {
    Ref element;
    // Empty until focused() has asked for it.
    std::optional<int> pid;
  };
  std::map<std::string, Tracked> tracked;
  // entries, ids and order describe the same elements and change together in remember(); order
  // keeps the key as well as the id so that eviction can clear both maps.
  std::unordered_map<std::uint64_t, Entry> entries;
  std::map<std::pair<std::string, std::string>, std::uint64_t> ids;
  std::deque<std::pair<std::uint64_t, std::pair<std::string, std::string>>> order;
  // Starts at 2, so no table entry shares the id of the system-wide element.
  std::uint64_t next_id = SYSTEM_WIDE + 1;
  std::mutex timeout_mutex;  // the time-outs are set from any thread
  std::unordered_map<std::uint64_t, double> timeouts;
  double default_timeout_s = DEFAULT_TIMEOUT_S;
};

namespace {

using Model = AtspiAccessibility::Model;

template <typename T>
struct Job {
  // The job is owned jointly by the waiting caller and the GLib source, and keeps the Model alive,
  // so it can still run after the caller gave up or the accessibility object is gone.
  std::shared_ptr<Model> model;
  std::function<AxResult<T>(Model&)> work;
  std::mutex mutex;
  std::condition_variable done;
  std::optional<AxResult<T>> result;

  static gboolean run(gpointer data) {
    auto& job = **static_cast<std::shared_ptr<Job>*>(data);
    // Runs without the mutex: wait_for has to take it again before returning, so holding it here
    // would stretch the caller's bounded wait to the length of the work.
    AxResult<T> result = job.work(*job.model);
    {
      std::lock_guard lock(job.mutex);
      job.result = std::move(result);
    }
    job.done.notify_all();
    // Removes the source after one run; GLib then calls release().
    return G_SOURCE_REMOVE;
  }
  // Frees only the source's share of the job; a caller still waiting has its own.
  static void release(gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); }
};

// Runs `work` on the main thread: inline there, else posted to the main loop with a
// bounded wait, so a busy or stalled main loop gives CannotComplete instead of a hang.
template <typename T>
AxResult<T> on_main(const std::shared_ptr<Model>& model, std::thread::id main_thread,
                    std::function<AxResult<T>(Model&)> inner) {
  // A call that comes before the planned start joins the bus itself.
  std::function<AxResult<T>(Model&)> work = [inner = std::move(inner)](Model& m) {
    m.start();
    return inner(m);
  };
  // Posting from the main thread would wait for a loop that this very wait is blocking.
  if (std::this_thread::get_id() == main_thread) return work(*model);
  auto job = std::make_shared<Job<T>>();
  job->model = model;
  job->work = std::move(work);
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where steady main loop traffic could keep the job from
  // running within the caller's wait.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &Job<T>::run, new std::shared_ptr<Job<T>>(job), &Job<T>::release);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  std::unique_lock lock(job->mutex);
  // The predicate covers a job that finished before the wait began as well as spurious wake-ups.
  if (!job->done.wait_for(lock, CALLER_WAIT, [&] { return job->result.has_value(); })) {
    return std::unexpected(AxError::CannotComplete);
  }
  return std::move(*job->result);
}

}  // namespace

// The constructing thread is recorded as the main thread, which decides between inline and posted
// calls from then on.
AtspiAccessibility::AtspiAccessibility(const EwmhWorkspace& workspace, Start when)
    : model_(std::make_shared<Model>(workspace)), main_thread_(std::this_thread::get_id()) {
  if (when == Start::Now) model_->start();
}

void AtspiAccessibility::start() {
  MIRN_CHECK(std::this_thread::get_id() == main_thread_);
  model_->start();
}

// Lets go of this object's share of the Model; jobs still queued hold their own.
AtspiAccessibility::~AtspiAccessibility() = default;

AxElement AtspiAccessibility::application(int pid) {
  auto found = on_main<AxElement>(model_, main_thread_, [pid](Model& m) -> AxResult<AxElement> {
    if (!m.bus) return AxElement{};
    // No element exists yet to carry its own time-out, so the default applies.
    m.use_timeout(AxElement{SYSTEM_WIDE});
    return m.element_of(m.application_of_pid(pid));
  });
  // A time-out, a missing bus and an unknown pid all come back as the same default handle.
  return found ? *found : AxElement{};
}

void AtspiAccessibility::set_messaging_timeout(AxElement element, double seconds) {
  // Goes straight to the Model without on_main, so it never waits for the main loop.
  model_->set_timeout(element, seconds);
}

AxResult<AxValue> AtspiAccessibility::attribute(AxElement element, const std::string& name) {
  // The name is captured by value, since the job may run after the caller has timed out and its
  // string is gone.
  return on_main<AxValue>(model_, main_thread_, [element, name](Model& m) { return m.attribute(element, name); });
}

AxResult<bool> AtspiAccessibility::is_settable(AxElement element, const std::string& name) {
  return on_main<bool>(model_, main_thread_, [element, name](Model& m) { return m.is_settable(element, name); });
}

// Nothing here corresponds to asking an application to build its tree; saying so lets
// the caller take its own way.
AxResult<void> AtspiAccessibility::set_bool(AxElement element, const std::string&, bool) {
  return on_main<void>(model_, main_thread_, [element](Model& m) -> AxResult<void> {
    if (!m.bus) return std::unexpected(AxError::CannotComplete);
    // A dropped handle is reported as invalid before the general refusal, so the caller can tell
    // the two apart.
    if (element.id != SYSTEM_WIDE && !m.entry(element)) return std::unexpected(AxError::InvalidElement);
    return std::unexpected(AxError::AttributeUnsupported);
  });
}

AxResult<int> AtspiAccessibility::pid(AxElement element) {
  return on_main<int>(model_, main_thread_, [element](Model& m) { return m.pid(element); });
}

}  // namespace platform::linux_impl
