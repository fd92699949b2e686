/*
 * Owns or reads the X clipboard from one dedicated thread with its own connection. Public methods
 * hand that thread a job through call and wait a limited time; between jobs it answers other
 * programs' requests, counts owner changes and sends large data in pieces. Promised data is asked
 * of its owner on the application loop, and the answer returns to the thread as another job.
 * clear_contents or declare_types has to take the selection first, since set_string and
 * write_items add entries to a selection already held. The thread's state has no lock, so it must
 * be touched from jobs and event handling alone.
 */
#include "platform/linux/x_pasteboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "logging/log.hpp"
#include "platform/linux/x_errors.hpp"
#include "utils/error_codes.hpp"
#include "utils/threads.hpp"
#include "utils/utf8_decode.hpp"

namespace platform::linux_impl {

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// A short round trip to our own thread; a busy X server makes these late, never endless.
constexpr auto JOB_LIMIT = 500ms;
// Reading every target of another client's clipboard, all together.
constexpr auto SNAPSHOT_LIMIT = 2500ms;
// One target of another client; a client that never answers costs this much.
constexpr auto CONVERT_LIMIT = 1000ms;
// A reader that stops taking INCR pieces is given up after this long.
constexpr auto INCR_STALL_LIMIT = 5s;
constexpr std::size_t INCR_PIECE = 64 * 1024;
// A clipboard manager taking over our clipboard at exit.
constexpr auto MANAGER_LIMIT = 2000ms;

// Our text goes out under these targets, UTF-8 in each.
constexpr const char* TEXT_TARGETS[] = {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"};
// Targets that describe a selection or act on it; they carry no user data to keep.
const std::set<std::string> META_TARGETS = {"TARGETS",          "MULTIPLE",        "TIMESTAMP", "DELETE",
                                            "INSERT_SELECTION", "INSERT_PROPERTY", "SAVE_TARGETS"};

// One type on the clipboard. Absent and empty data differ: absent data sends the reader's request
// on to the owner, while an empty string is served as it is.
struct Entry {
  std::string type;                 // the type name callers gave or the target read
  std::optional<std::string> data;  // absent: promised, asked of the owner
  std::vector<Atom> targets;        // the targets that carry it
  Atom reply_type = None;           // the property type it goes out with
  bool text = false;                // our text type: also offered as Latin-1 STRING
};

struct Contents {
  bool owned = false;
  // CurrentTime here means that the server's time is not known; the age checks on requests and
  // clears are then skipped.
  Time since = CurrentTime;
  std::vector<Entry> entries;
  std::shared_ptr<PasteboardOwner> owner;
};

// One large transfer in progress. It holds its own copy of the data, so the reader gets one
// consistent value even when the clipboard changes before the last piece.
struct Outgoing {
  Window requestor;
  Atom property;
  Atom type;
  std::string data;
  std::size_t offset = 0;
  SteadyClock::time_point touched;
};

// What the main thread gets for a snapshot: another client's data, or our own contents
// whose promised entries it asks the owner for itself.
struct Snapshot {
  std::vector<Entry> entries;
  std::shared_ptr<PasteboardOwner> owner;
};

}  // namespace

// Has to live in a shared_ptr, because ask_owner hands the application loop a weak reference to
// it.
struct XClipboardPasteboard::Link : std::enable_shared_from_this<XClipboardPasteboard::Link> {
  AppLoop& loop;
  Display* display = nullptr;
  Window window = None;
  int wake_read = -1;
  int wake_write = -1;
  int fixes_event_base = 0;
  std::size_t incr_threshold = 0;
  // Atomic because change_count falls back to reading it from the caller's thread when the link is
  // late.
  std::atomic<std::int64_t> count{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  std::mutex jobs_mutex;
  std::deque<std::function<void()>> jobs;

  // The rest belongs to the link's thread.
  Contents contents;
  std::vector<Outgoing> outgoing;
  // The property type each target of the last snapshot came with, so that writing the
  // data back serves it as it was.
  std::map<Atom, Atom> read_types;
  Atom clipboard{}, targets{}, timestamp{}, incr{}, utf8{}, atom_pair{}, read_property{}, stamp_property{};

  explicit Link(AppLoop& l) : loop(l) {}

  // The thread uses the display and the pipe, so it is joined before either is closed. The stop
  // flag is set before the wake byte; the other way round the thread could wake, see no stop and
  // sleep again.
  ~Link() {
    if (thread.joinable()) {
      stop.store(true);
      wake();
      thread.join();
    }
    if (display) {
      XCloseDisplay(display);
      release_x_errors(display);
    }
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
  }

  bool open() {
    display = XOpenDisplay(nullptr);
    if (!display) return false;
    // Errors of our own connection (a reader that went away before its answer) are expected.
    own_x_errors(display, nullptr);
    int fixes_error_base = 0;
    if (!XFixesQueryExtension(display, &fixes_event_base, &fixes_error_base)) {
      LOG_WARN("X server lacks XFixes; clipboard changes by other programs are not counted");
      fixes_event_base = -1;
    }
    XSetWindowAttributes attributes{};
    // server_time and convert_incr wait for property events on this window, so its mask must keep
    // them.
    attributes.event_mask = PropertyChangeMask;
    window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    targets = XInternAtom(display, "TARGETS", False);
    timestamp = XInternAtom(display, "TIMESTAMP", False);
    incr = XInternAtom(display, "INCR", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    atom_pair = XInternAtom(display, "ATOM_PAIR", False);
    read_property = XInternAtom(display, "MIRN_SELECTION", False);
    stamp_property = XInternAtom(display, "MIRN_TIMESTAMP", False);
    if (fixes_event_base >= 0) {
      XFixesSelectSelectionInput(display, window, clipboard,
                                 XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                     XFixesSelectionClientCloseNotifyMask);
    }
    // XMaxRequestSize counts units of four bytes, and 256 bytes are held back for the request
    // around the data. A limit of 65535 units gives 261884 bytes.
    incr_threshold = static_cast<std::size_t>(XMaxRequestSize(display)) * 4 - 256;
    int pipe_ends[2];
    // Neither end may block: a full pipe already wakes the thread, and the draining loop in run
    // ends when a read of the empty pipe fails.
    if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wake_read = pipe_ends[0];
    wake_write = pipe_ends[1];
    XSync(display, False);
    // Started last, because from here the connection belongs to the thread until the destructor
    // has joined it. Setup that uses the display has to stay above this line.
    thread = utils::named_thread("mirn-x-clipbrd", [this] { run(); });
    return true;
  }

  void wake() { (void)!::write(wake_write, "w", 1); }

  void enqueue(std::function<void()> job) {
    {
      std::lock_guard lock(jobs_mutex);
      jobs.push_back(std::move(job));
    }
    wake();
  }

  // Runs `fn` on the link's thread; nothing when the link has no display or the answer
  // does not come within `limit` (the job then still runs, its answer unused).
  template <typename T>
  std::optional<T> call(std::function<T()> fn, std::chrono::milliseconds limit) {
    if (!display) return std::nullopt;
    // The promise is shared with the job because the job can outlive this call after a timeout.
    // The link's own thread must not come through here: it would wait for a job that only it can
    // run.
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    enqueue([promise, fn = std::move(fn)] { promise->set_value(fn()); });
    if (answer.wait_for(limit) != std::future_status::ready) {
      LOG_WARN("clipboard connection did not answer in time");
      return std::nullopt;
    }
    return answer.get();
  }

  // ---- the link's thread ----

  void run() {
    // Jobs make round trips that can pull events into Xlib's queue, where poll does not see them,
    // so the queue is drained after the jobs and before sleeping. The one-second timeout while
    // transfers are open lets expire_outgoing notice a reader that has gone quiet.
    while (!stop.load()) {
      run_jobs();
      drain_events();
      expire_outgoing();
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_read, POLLIN, 0}};
      if (::poll(fds, 2, outgoing.empty() ? -1 : 1000) < 0) continue;
      if (fds[0].revents & (POLLHUP | POLLERR)) return;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_read, drain, sizeof drain) > 0) {
        }
      }
    }
  }

  void run_jobs() {
    while (true) {
      std::function<void()> job;
      {
        // The lock covers just the queue and is dropped before the job runs, so other threads can
        // go on adding jobs during a slow one.
        std::lock_guard lock(jobs_mutex);
        if (jobs.empty()) break;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      try {
        job();
      } catch (const std::exception& e) {
        LOG_ERROR("clipboard job failed: {}", e.what());
      }
    }
    // poll does not send Xlib's buffered requests, so they are pushed out before the loop sleeps.
    XFlush(display);
  }

  void drain_events() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      dispatch(event);
    }
  }

  // Waits for an event `wanted` accepts, serving every other event meanwhile.
  bool wait_event(const std::function<bool(const XEvent&)>& wanted, SteadyClock::time_point deadline, XEvent& out) {
    // Queued jobs do not run during this wait, but other events are dispatched, so `contents` and
    // `outgoing` may have changed by the time it returns. On false, `out` may hold an unrelated
    // event that has already been served.
    XFlush(display);
    while (true) {
      while (XPending(display) > 0) {
        XNextEvent(display, &out);
        if (wanted(out)) return true;
        dispatch(out);
      }
      // The time left is worked out anew on each round, so neither served events nor an
      // interrupted poll stretches the deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    }
  }

  void dispatch(const XEvent& event) {
    if (fixes_event_base >= 0 && event.type == fixes_event_base + XFixesSelectionNotify) {
      const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
      // Our own ownership was counted when we took it.
      if (notify.selection == clipboard && notify.owner != window) count.fetch_add(1);
      return;
    }
    switch (event.type) {
      case SelectionRequest:
        serve(event.xselectionrequest);
        break;
      // With contents taken at 5000, a clear stamped 4800 is ignored, while one stamped 5000 or
      // later gives them up.
      case SelectionClear:
        // A clear older than our latest taking belongs to an ownership we already replaced.
        if (event.xselectionclear.selection == clipboard &&
            (contents.since == CurrentTime || event.xselectionclear.time >= contents.since)) {
          lose();
        }
        break;
      case PropertyNotify:
        // A reader deletes the property once it has read a piece, which is its way of asking for
        // the next.
        if (event.xproperty.state == PropertyDelete) send_next_piece(event.xproperty.window, event.xproperty.atom);
        break;
      default:
        break;
    }
  }

  void lose() {
    if (!contents.owned) return;
    // The owner is taken out before the contents are reset, and is told through the loop because
    // this runs on the link's thread. The count is left alone here: the XFixes event accounts for
    // the new owner.
    auto owner = std::move(contents.owner);
    contents = Contents{};
    if (!owner) return;
    (void)loop.post([owner] { owner->owner_lost(); });
  }

  std::string atom_name(Atom atom) {
    char* name = XGetAtomName(display, atom);
    if (!name) return {};
    std::string out(name);
    XFree(name);
    return out;
  }

  // A server timestamp for taking the selection, from a property change of our own.
  Time server_time() {
    // Appending zero bytes leaves the property as it was but still raises a PropertyNotify, which
    // carries the server's time. If that does not arrive within the limit, the caller gets
    // CurrentTime.
    XChangeProperty(display, window, stamp_property, stamp_property, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    const bool seen = wait_event(
        [this](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == stamp_property;
        },
        SteadyClock::now() + CONVERT_LIMIT, event);
    return seen ? event.xproperty.time : CurrentTime;
  }

  // Text is offered under four targets, while another type is its own single target. Passing no
  // data makes the entry a promise.
  Entry entry_for(const std::string& type, std::optional<std::string> data) {
    Entry entry{type, std::move(data), {}, None};
    if (type == PASTEBOARD_TEXT_TYPE) {
      for (const char* name : TEXT_TARGETS) entry.targets.push_back(XInternAtom(display, name, False));
      entry.targets.push_back(XA_STRING);
      entry.reply_type = utf8;
      entry.text = true;
      return entry;
    }
    const Atom atom = XInternAtom(display, type.c_str(), False);
    entry.targets.push_back(atom);
    auto known = read_types.find(atom);
    entry.reply_type = known != read_types.end() ? known->second : atom;
    return entry;
  }

  struct Taken {
    bool taken = false;
    std::int64_t count = 0;
    std::shared_ptr<PasteboardOwner> previous;  // ours, for the caller to tell
  };

  // Takes the selection with new contents; not taken when the server gave it to no one.
  Taken take(std::vector<Entry> entries, std::shared_ptr<PasteboardOwner> owner) {
    const Time now = server_time();
    // The server ignores a request older than the current ownership, so success is confirmed by
    // asking who owns the selection. The contents are replaced after that check, and a failed
    // attempt leaves the earlier ones in place.
    XSetSelectionOwner(display, clipboard, window, now);
    if (XGetSelectionOwner(display, clipboard) != window) return Taken{false, count.load(), nullptr};
    auto previous = std::move(contents.owner);
    contents = Contents{true, now, std::move(entries), std::move(owner)};
    // fetch_add returns the old value, so from 7 the caller gets 8. dispatch skips the XFixes
    // event that names our own window, and one taking therefore counts once.
    return Taken{true, count.fetch_add(1) + 1, std::move(previous)};
  }

  void add_entry(Entry entry) {
    for (Entry& existing : contents.entries) {
      // Replacing in place is how a declared type gets its data: set_string after declare_types
      // turns the promise into a filled entry and keeps its position.
      if (existing.type == entry.type) {
        existing = std::move(entry);
        return;
      }
    }
    contents.entries.push_back(std::move(entry));
  }

  // ---- serving readers ----

  void notify(const XSelectionRequestEvent& request, Atom property) {
    // Tells the reader that its request is settled, with None as the property for a refusal. Data
    // must be in the property before this is sent. The empty event mask directs the event to the
    // client that created the requestor window.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }

  void serve(const XSelectionRequestEvent& request) {
    // Obsolete clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    // A request stamped before our taking was meant for the earlier owner and is refused. A
    // missing time on either side lets it through.
    const bool ours = contents.owned && request.selection == clipboard &&
                      (request.time == CurrentTime || contents.since == CurrentTime || request.time >= contents.since);
    if (!ours) return notify(request, None);
    if (request.target == targets) {
      // Xlib takes items of format 32 as an array of longs, even where a long has eight bytes, so
      // an array of 32-bit integers would be misread. Entries can share a target, hence the
      // duplicate check.
      std::vector<long> list = {static_cast<long>(targets), static_cast<long>(timestamp)};
      for (const Entry& entry : contents.entries) {
        for (Atom target : entry.targets) {
          if (std::find(list.begin(), list.end(), static_cast<long>(target)) == list.end()) {
            list.push_back(static_cast<long>(target));
          }
        }
      }
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      return notify(request, property);
    }
    if (request.target == timestamp) {
      long since = static_cast<long>(contents.since);
      XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&since), 1);
      return notify(request, property);
    }
    const Entry* found = nullptr;
    for (const Entry& entry : contents.entries) {
      if (std::find(entry.targets.begin(), entry.targets.end(), request.target) != entry.targets.end()) {
        found = &entry;
        break;
      }
    }
    if (!found) return notify(request, None);
    if (found->data) return answer_entry(request, property, *found, *found->data);
    if (!contents.owner) return notify(request, None);
    // No reply goes out yet; the job queued after the owner's answer sends it.
    ask_owner(request, property, *found);
  }

  // STRING is Latin-1 by definition: text outside it is refused rather than garbled.
  void answer_entry(const XSelectionRequestEvent& request, Atom property, const Entry& entry, const std::string& data) {
    if (!entry.text || request.target != XA_STRING) return answer(request, property, entry.reply_type, data);
    auto latin1 = to_latin1(data);
    if (!latin1) return notify(request, None);
    answer(request, property, XA_STRING, *latin1);
  }

  static std::optional<std::string> to_latin1(const std::string& utf8_text) {
    std::string out;
    // Works one code point at a time: the bytes C3 A9 become the single byte E9, while U+20AC lies
    // above FF and refuses the whole text. A decoded length of zero refuses too, since the index
    // would otherwise stand still.
    for (std::size_t i = 0; i < utf8_text.size();) {
      char32_t cp = 0;
      const std::size_t n = utils::utf8_decode(utf8_text, i, cp);
      if (n == 0 || cp > 0xFF) return std::nullopt;
      out.push_back(static_cast<char>(cp));
      i += n;
    }
    return out;
  }

  // The owner answers on the main thread; the reader waits for our reply meanwhile.
  void ask_owner(const XSelectionRequestEvent& request, Atom property, const Entry& entry) {
    // The request and the entry's type are copied because the contents may be replaced before the
    // owner answers. The weak reference lets the link be destroyed in the meantime. The answer is
    // not stored in the contents, so each further request asks the owner again.
    std::weak_ptr<Link> weak = weak_from_this();
    auto owner = contents.owner;
    Entry promised{entry.type, std::nullopt, {}, entry.reply_type, entry.text};
    auto posted = loop.post([weak, owner, request, property, promised] {
      std::optional<std::string> data;
      try {
        data = owner->provide(promised.type);
      } catch (const std::exception& e) {
        LOG_ERROR("clipboard owner failed to provide data: {}", e.what());
      }
      auto link = weak.lock();
      if (!link) return;
      Link* raw = link.get();
      // The raw pointer is enough because the job sits in the link's own queue. A strong reference
      // in there could make the link's thread the last holder, which would then have to join
      // itself.
      raw->enqueue([raw, request, property, promised, data = std::move(data)] {
        if (data) {
          raw->answer_entry(request, property, promised, *data);
        } else {
          raw->notify(request, None);
        }
      });
    });
    if (!posted) notify(request, None);
  }

  // Data up to the threshold goes out in one property. Beyond it the reader first gets an INCR
  // marker holding the total size, and the data follows as it deletes each property. Property
  // events on its window are selected before it is notified, so its first deletion cannot be
  // missed.
  void answer(const XSelectionRequestEvent& request, Atom property, Atom type, const std::string& data) {
    if (data.size() <= incr_threshold) {
      XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
      return notify(request, property);
    }
    // Too large for one request: the reader takes it piece by piece, deleting the
    // property each time it has read one.
    XSelectInput(display, request.requestor, PropertyChangeMask);
    long size = static_cast<long>(data.size());
    XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    outgoing.push_back(Outgoing{request.requestor, property, type, data, 0, SteadyClock::now()});
    notify(request, property);
  }

  void send_next_piece(Window requestor, Atom property) {
    // Window and property together identify a transfer, since one window can have several running.
    // At 64 KiB a piece, 300 KiB goes out as four full pieces, one of 44 KiB and the empty one.
    auto it = std::find_if(outgoing.begin(), outgoing.end(), [&](const Outgoing& o) {
      return o.requestor == requestor && o.property == property;
    });
    if (it == outgoing.end()) return;
    const std::size_t n = std::min(INCR_PIECE, it->data.size() - it->offset);
    XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), static_cast<int>(n));
    it->touched = SteadyClock::now();
    // The empty piece after the last one ends the transfer.
    if (n == 0) {
      // The transfer is removed first, because forget_requestor looks through the list for others
      // to the same window.
      outgoing.erase(it);
      forget_requestor(requestor);
    } else {
      it->offset += n;
    }
    XFlush(display);
  }

  void forget_requestor(Window requestor) {
    const bool still = std::any_of(outgoing.begin(), outgoing.end(),
                                   [&](const Outgoing& o) { return o.requestor == requestor; });
    // Events stay selected while another transfer to that window is running. Our own window is
    // exempt, since clearing its mask would leave server_time and convert_incr without their
    // events.
    if (!still && requestor != window) XSelectInput(display, requestor, NoEventMask);
  }

  void expire_outgoing() {
    const auto now = SteadyClock::now();
    // The windows are collected here and forgotten afterwards, because forget_requestor reads the
    // list that erase_if is still rearranging.
    std::vector<Window> dropped;
    std::erase_if(outgoing, [&](const Outgoing& o) {
      if (now - o.touched < INCR_STALL_LIMIT) return false;
      dropped.push_back(o.requestor);
      return true;
    });
    for (Window w : dropped) forget_requestor(w);
  }

  // What we own would vanish with us: a clipboard manager, where one runs, copies it first.
  // Promised data is not handed over; its owner cannot be asked any more.
  void hand_to_manager() {
    if (!contents.owned || contents.entries.empty()) return;
    std::vector<long> saved;
    for (const Entry& entry : contents.entries) {
      // One promised entry cancels the whole handover, even when the other entries have their
      // data.
      if (!entry.data) return;
      for (Atom target : entry.targets) saved.push_back(static_cast<long>(target));
    }
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    if (XGetSelectionOwner(display, manager) == None) return;
    const Atom save = XInternAtom(display, "SAVE_TARGETS", False);
    XChangeProperty(display, window, read_property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
    // The manager now asks us for the saved targets. wait_event serves those requests through
    // dispatch, piecewise transfers included, until the manager's closing SelectionNotify arrives.
    XConvertSelection(display, manager, save, read_property, window, CurrentTime);
    XEvent event;
    if (!wait_event([&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.selection == manager; },
                    SteadyClock::now() + MANAGER_LIMIT, event)) {
      LOG_WARN("the clipboard manager did not take the clipboard in time");
    }
  }

  // ---- reading another client's clipboard ----

  struct Read {
    Atom type = None;
    int format = 0;
    std::string bytes;  // format 32 items as `long`s, as Xlib gives them
  };

  std::optional<Read> take_property(bool del) {
    Read read;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is given in units of four bytes and is large enough to fetch the property in one
    // go. A property that does not exist comes back as an empty Read, not as nullopt.
    if (XGetWindowProperty(display, window, read_property, 0, LONG_MAX / 4, del ? True : False, AnyPropertyType,
                           &read.type, &read.format, &items, &after, &data) != Success) {
      return std::nullopt;
    }
    // Xlib hands out items of format 32 as longs, so three atoms fill 24 bytes where a long has
    // eight.
    const std::size_t unit = read.format == 8 ? 1 : read.format == 16 ? sizeof(short) : sizeof(long);
    if (data) {
      read.bytes.assign(reinterpret_cast<const char*>(data), items * unit);
      XFree(data);
    }
    return read;
  }

  std::optional<Read> convert(Atom target, SteadyClock::time_point deadline) {
    // Removes what an earlier conversion may have left. Conversions share this one property, so
    // they have to run one after another.
    XDeleteProperty(display, window, read_property);
    XConvertSelection(display, clipboard, target, read_property, window, CurrentTime);
    XEvent event;
    const bool answered = wait_event(
        [this](const XEvent& e) {
          return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.selection == clipboard;
        },
        std::min(deadline, SteadyClock::now() + CONVERT_LIMIT), event);
    if (!answered || event.xselection.property == None) return std::nullopt;
    // Deleting the property while reading it also tells an INCR sender to supply the first piece.
    auto read = take_property(true);
    if (!read || read->type != incr) return read;
    return convert_incr(deadline);
  }

  std::optional<Read> convert_incr(SteadyClock::time_point deadline) {
    // Each piece has its own time limit within the overall deadline, and an empty piece marks the
    // end. A transfer that stalls is dropped whole rather than returned cut short.
    Read whole;
    while (true) {
      XEvent event;
      const bool arrived = wait_event(
          [this](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == read_property &&
                   e.xproperty.state == PropertyNewValue;
          },
          std::min(deadline, SteadyClock::now() + CONVERT_LIMIT), event);
      if (!arrived) return std::nullopt;
      auto piece = take_property(true);
      if (!piece) return std::nullopt;
      if (piece->bytes.empty()) return whole;
      whole.type = piece->type;
      whole.format = piece->format;
      whole.bytes += piece->bytes;
    }
  }

  Snapshot snapshot() {
    // Our own contents come straight from memory. Converting a promised entry would need another
    // job to deliver the answer, and none runs while this one does.
    if (contents.owned) return Snapshot{contents.entries, contents.owner};
    Snapshot out;
    if (XGetSelectionOwner(display, clipboard) == None) return out;
    // All targets share this deadline. After a quick target list, two silent targets cost one
    // second each and a third gets the remaining half second; the loop then stops and returns what
    // it has.
    const auto deadline = SteadyClock::now() + SNAPSHOT_LIMIT;
    std::vector<Atom> offered;
    if (auto list = convert(targets, deadline); list && list->format == 32) {
      const auto* atoms = reinterpret_cast<const long*>(list->bytes.data());
      for (std::size_t i = 0; i < list->bytes.size() / sizeof(long); ++i) offered.push_back(static_cast<Atom>(atoms[i]));
    } else {
      offered.push_back(utf8);  // an owner without a target list: its text at least
    }
    for (Atom target : offered) {
      if (SteadyClock::now() >= deadline) {
        LOG_WARN("clipboard owner too slow; some of its data was not read");
        break;
      }
      const std::string name = atom_name(target);
      if (name.empty() || META_TARGETS.contains(name)) continue;
      auto read = convert(target, deadline);
      // Only byte data is the user's; lists of atoms or numbers describe the selection.
      if (!read || read->format != 8) continue;
      read_types[target] = read->type;
      Entry entry{name, std::move(read->bytes), {target}, read->type};
      out.entries.push_back(std::move(entry));
    }
    return out;
  }
};

XClipboardPasteboard::XClipboardPasteboard(AppLoop& loop) : link_(std::make_shared<Link>(loop)) {
  // The object stays usable without a display: call then returns at once with nothing, and each
  // method falls back to its own answer for failure.
  if (!link_->open()) {
    LOG_WARN("no X display for the clipboard; clipboard writes are refused");
  }
}

XClipboardPasteboard::~XClipboardPasteboard() {
  // The limit below is longer than the manager's own, so the handover can give up by itself first.
  // The link's thread is still running at this point and is joined when the link is destroyed.
  Link* link = link_.get();
  (void)link->call<bool>(
      [link] {
        link->hand_to_manager();
        return true;
      },
      MANAGER_LIMIT + JOB_LIMIT);
}

std::int64_t XClipboardPasteboard::change_count() const {
  Link* link = link_.get();
  auto fresh = link->call<std::int64_t>(
      [link] {
        // Owner changes the server has already made are counted before answering.
        XSync(link->display, False);
        link->drain_events();
        return link->count.load();
      },
      JOB_LIMIT);
  // A late link yields the last known count, which may lack the most recent changes.
  return fresh.value_or(link->count.load());
}

std::vector<PasteboardItem> XClipboardPasteboard::items() {
  Link* link = link_.get();
  auto taken = link->call<Snapshot>([link] { return link->snapshot(); }, SNAPSHOT_LIMIT + JOB_LIMIT);
  if (!taken || taken->entries.empty()) return {};
  PasteboardItem item;
  // Promised entries are asked of the owner directly on the calling thread, once the job is over,
  // so the link's thread never waits for the owner here.
  for (const Entry& entry : taken->entries) {
    if (entry.data) {
      item.entries.emplace_back(entry.type, *entry.data);
    } else if (taken->owner) {
      item.entries.emplace_back(entry.type, taken->owner->provide(entry.type));
    }
  }
  return {std::move(item)};
}

std::int64_t XClipboardPasteboard::clear_contents() {
  Link* link = link_.get();
  // The limit includes CONVERT_LIMIT because take can wait that long for the server's time, which
  // makes 1500 ms in all. If the selection is not taken, the count comes back unchanged.
  auto taken = link->call<Link::Taken>([link] { return link->take({}, nullptr); }, JOB_LIMIT + CONVERT_LIMIT);
  if (!taken) return link->count.load();
  if (taken->previous) taken->previous->owner_lost();
  return taken->count;
}

bool XClipboardPasteboard::set_string(const std::string& text, const std::string& type) {
  Link* link = link_.get();
  // The job holds copies of the arguments because it can still run after the wait has timed out.
  // False therefore does not prove that the text was left off the clipboard.
  auto done = link->call<bool>(
      [link, text, type] {
        if (!link->contents.owned) return false;
        link->add_entry(link->entry_for(type, text));
        return true;
      },
      JOB_LIMIT);
  return done.value_or(false);
}

std::int64_t XClipboardPasteboard::declare_types(const std::vector<std::string>& types,
                                                 std::shared_ptr<PasteboardOwner> owner) {
  Link* link = link_.get();
  auto taken = link->call<Link::Taken>(
      [link, types, owner] {
        std::vector<Entry> entries;
        // Types are declared without data. Until set_string or write_items fills one in, a request
        // for it goes to the owner, or is refused when there is none.
        for (const std::string& type : types) entries.push_back(link->entry_for(type, std::nullopt));
        return link->take(std::move(entries), owner);
      },
      JOB_LIMIT + CONVERT_LIMIT);
  // Failure is reported as 0 here, whereas clear_contents answers with the current count.
  if (!taken || !taken->taken) return 0;
  if (taken->previous) taken->previous->owner_lost();
  return taken->count;
}

void XClipboardPasteboard::write_items(const std::vector<PasteboardItem>& items) {
  Link* link = link_.get();
  (void)link->call<bool>(
      [link, items] {
        if (!link->contents.owned) return false;
        // The selection holds one item: later items add only types the first lacks.
        std::set<std::string> seen;
        // Items {A: 1, B: 2} and {A: 3, C: 4} give A: 1, B: 2 and C: 4. The set spans this call
        // alone, so a type already on the clipboard from before is overwritten.
        for (const PasteboardItem& item : items) {
          for (const auto& [type, data] : item.entries) {
            if (!seen.insert(type).second) continue;
            link->add_entry(link->entry_for(type, data));
          }
        }
        return true;
      },
      JOB_LIMIT);
}

// Clearing comes first because set_string refuses while the selection is not ours. The two waits
// add up, so this can block for about two seconds.
PResult<void> XTextClipboard::write_text(const std::string& text) {
  (void)pasteboard_.clear_contents();
  if (!pasteboard_.set_string(text, PASTEBOARD_TEXT_TYPE)) {
    return std::unexpected(PlatformError(utils::IO, "the clipboard could not be taken"));
  }
  return {};
}

}  // namespace platform::linux_impl
