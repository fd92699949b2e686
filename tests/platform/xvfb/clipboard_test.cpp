// The clipboard and the keyboard on a private X server, against another GTK application:
// its clipboard is read target by target and given back byte for byte, its reads of our
// promise are the read receipts, its taking the clipboard is our owner lost, and the paste
// chord we type lands in its focused text field (with Shift in a terminal).
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/x_pasteboard.hpp"
#include "platform/linux/xtest_keys.hpp"
#include "support/desktop_peer.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// X11's macros clash with names inside GoogleTest: included last.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using platform::PASTEBOARD_TEXT_TYPE;

using test_support::hex_of;

// The peer's clipboard, as desktop_peer offers it.
std::map<std::string, std::string> peer_clipboard() {
  // The peer computes the same formula, so both must change together. The i / 251 term keeps the
  // data from repeating every 256 bytes, so a lost or swapped piece shows up: byte 251 is (1757 +
  // 1) & 0xFF = 222, where i * 7 alone would give 221.
  std::string blob(700'000, '\0');
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return {{"UTF8_STRING", "ข้อความของผู้ใช้ user text"}, {"text/html", "<b>user</b> text"},
          {"application/x-peer-blob", blob}};
}

// The main loop turns while we wait: our owners answer the peer's reads there.
void turn_main_loop() { g_main_context_iteration(nullptr, FALSE); }

// Use this, not a plain sleep, for any condition that depends on the peer reading from us: without
// turns of the main loop its request would stay unanswered.
bool pump_until(const std::function<bool()>& done) { return test_support::wait_until(done, turn_main_loop); }

// The other application; its reads of our clipboard are answered while we wait for it.
class Peer {
 public:
  Peer(const test_support::TempDir& dir, const std::string& window_class) : peer_(DESKTOP_PEER, dir.path(), window_class) {}
  // The peer may have to read our clipboard before it can answer, and we serve that read on this
  // same thread. Turning the main loop while waiting keeps the two from waiting for each other.
  std::string ask(const std::string& line) { return peer_.ask(line, turn_main_loop); }

 private:
  test_support::DesktopPeer peer_;
};

// Our side of a reliable paste: answers reads of the text and counts them.
struct RecordingOwner final : platform::PasteboardOwner {
  explicit RecordingOwner(std::string t) : text(std::move(t)) {}
  std::string provide(const std::string& type) override {
    // The read is noted before the type is looked at, so a request for a marker type, answered
    // with no data, still counts as a receipt.
    reads.push_back(type);
    return type == PASTEBOARD_TEXT_TYPE ? text : std::string();
  }
  void owner_lost() override { ++lost; }
  std::string text;
  std::vector<std::string> reads;
  int lost = 0;
};

// Comparing as maps leaves the order in which targets were listed out of the result.
std::map<std::string, std::string> as_map(const platform::PasteboardItem& item) {
  return {item.entries.begin(), item.entries.end()};
}

class DesktopOnX : public ::testing::Test {
 protected:
  // One X server serves the whole suite and starts before the first fixture object is built, so
  // loop_ finds it running. The directory and the loop are new for each test, while state on the
  // server, such as the clipboard, can carry over from one test to the next.
  static void SetUpTestSuite() { xvfb_ = std::make_unique<test_support::Xvfb>(); }
  static void TearDownTestSuite() { xvfb_.reset(); }
  static inline std::unique_ptr<test_support::Xvfb> xvfb_;

  test_support::TempDir dir_;
  platform::linux_impl::GtkLoop loop_;
};

TEST_F(DesktopOnX, ClipboardIsSnapshottedLentAndGivenBack) {
  Peer peer(dir_, "PeerApp");
  platform::linux_impl::XClipboardPasteboard board(loop_);
  const std::int64_t at_start = board.change_count();
  ASSERT_EQ(peer.ask("own"), "owned");
  EXPECT_GT(board.change_count(), at_start) << "another program's copy moves the change count";

  const std::vector<platform::PasteboardItem> snapshot = board.items();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(as_map(snapshot[0]), peer_clipboard()) << "every target, the large one in INCR pieces";

  auto owner = std::make_shared<RecordingOwner>("ถอดความ transcript");
  // The new change count is returned, and it stands for our ownership: as long as change_count()
  // equals it, nobody has taken the clipboard since.
  const std::int64_t lent = board.declare_types({PASTEBOARD_TEXT_TYPE, "org.nspasteboard.TransientType"}, owner);
  ASSERT_GT(lent, 0);
  EXPECT_EQ(board.change_count(), lent);
  EXPECT_TRUE(pump_until([&] { return peer.ask("lost") == "lost 1"; })) << "the peer was told it lost the clipboard";
  EXPECT_TRUE(owner->reads.empty()) << "nothing is asked before a reader reads";

  EXPECT_EQ(peer.ask("read UTF8_STRING"), "data " + hex_of(owner->text));
  // This target was not declared by name; it is served from the text type, so the owner sees a
  // second read of PASTEBOARD_TEXT_TYPE.
  EXPECT_EQ(peer.ask("read text/plain;charset=utf-8"), "data " + hex_of(owner->text));
  // An empty answer is still an answer: a promised type without content gives "data " and nothing
  // after it, whereas a target that was not promised gives "none" below.
  EXPECT_EQ(peer.ask("read org.nspasteboard.TransientType"), "data ");
  EXPECT_EQ(owner->reads, (std::vector<std::string>{PASTEBOARD_TEXT_TYPE, PASTEBOARD_TEXT_TYPE,
                                                    "org.nspasteboard.TransientType"}))
      << "each read is a receipt";
  EXPECT_EQ(peer.ask("read image/png"), "none");

  // Giving the clipboard back, as a settled paste does.
  const std::int64_t restored = board.clear_contents();
  EXPECT_GT(restored, lent);
  EXPECT_EQ(owner->lost, 1);
  board.write_items(snapshot);
  for (const auto& [target, data] : peer_clipboard()) {
    EXPECT_EQ(peer.ask("read " + target), "data " + hex_of(data)) << target;
  }
  EXPECT_EQ(board.change_count(), restored) << "reads change nothing";

  auto second = std::make_shared<RecordingOwner>("second");
  ASSERT_GT(board.declare_types({PASTEBOARD_TEXT_TYPE}, second), 0);
  ASSERT_EQ(peer.ask("own"), "owned");
  EXPECT_TRUE(pump_until([&] { return second->lost == 1; })) << "the user's copy is our owner lost";
  // Two changes followed the restore, our second promise and the peer's copy, so the count has to
  // be beyond restored + 1.
  EXPECT_GT(board.change_count(), restored + 1);
  EXPECT_EQ(as_map(board.items().at(0)), peer_clipboard());
}

TEST_F(DesktopOnX, TheAppsOwnCopyIsServedAndSnapshottedWithoutAskingAnyone) {
  Peer peer(dir_, "PeerApp");
  platform::linux_impl::XClipboardPasteboard board(loop_);
  platform::linux_impl::XTextClipboard clipboard(board);
  ASSERT_TRUE(clipboard.write_text("café"));
  // The text is converted for this target: é is the two bytes C3 A9 in UTF-8 but the single byte
  // E9 in Latin-1.
  EXPECT_EQ(peer.ask("read STRING"), "data " + hex_of("caf\xe9")) << "STRING is Latin-1";
  ASSERT_TRUE(clipboard.write_text("คัดลอก copy"));
  EXPECT_EQ(peer.ask("read UTF8_STRING"), "data " + hex_of("คัดลอก copy"));
  EXPECT_EQ(peer.ask("read STRING"), "none") << "Thai has no Latin-1 form";
  // The snapshot holds the text once, under its own type, although readers may ask for it by
  // several target names.
  EXPECT_EQ(board.items(), (std::vector<platform::PasteboardItem>{{{{PASTEBOARD_TEXT_TYPE, "คัดลอก copy"}}}}));
}

// A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER and, asked to save,
// copies the clipboard's text before it answers.
class ClipboardManager {
 public:
  ClipboardManager() : display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    // Owning this selection is how a clipboard manager makes itself known on X. The XSync makes
    // sure the server has handled the request before the constructor returns, so a pasteboard
    // created next can find the manager. The thread starts last, and from then until the join it
    // alone uses this display connection.
    XSetSelectionOwner(display_, atom("CLIPBOARD_MANAGER"), window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { run(); });
  }
  ~ClipboardManager() {
    // The flag ends the polling loop, the join waits for the thread to leave Xlib, and only then
    // may the connection be closed.
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  std::string saved() {
    // The manager's thread writes the text while a test may be asking for it.
    std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  // XNextEvent blocks when the queue is empty and would never notice stop_, so it is called only
  // once XPending reports an event. A false result means that the manager is shutting down and
  // event was not filled.
  bool next_event(XEvent& event) {
    while (!stop_) {
      if (XPending(display_) > 0) {
        XNextEvent(display_, &event);
        return true;
      }
      std::this_thread::sleep_for(1ms);  // polling a real X server
    }
    return false;
  }

  void run() {
    XEvent event;
    while (next_event(event)) {
      if (event.type == SelectionRequest && event.xselectionrequest.target == atom("SAVE_TARGETS")) {
        save(event.xselectionrequest);
      }
    }
  }

  void save(const XSelectionRequestEvent request) {
    // Asks the clipboard's owner to put its text in the KEPT property of our window. The answer
    // arrives later as a SelectionNotify event, and other events that come in the meantime are
    // dropped.
    XConvertSelection(display_, atom("CLIPBOARD"), atom("UTF8_STRING"), atom("KEPT"), window_, CurrentTime);
    XEvent event;
    while (next_event(event) && event.type != SelectionNotify) {
    }
    // A property of None is the owner's refusal, in which case there is nothing to read.
    if (event.type == SelectionNotify && event.xselection.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      // The length is given in 32-bit units, so 1 << 20 allows up to 4 MiB, and True deletes the
      // property once it has been read in full. Xlib allocates data, which has to be released with
      // XFree. For 8-bit text, items is the number of bytes.
      XGetWindowProperty(display_, window_, atom("KEPT"), 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                         &after, &data);
      if (data) {
        std::lock_guard lock(mutex_);
        saved_.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
      }
    }
    // The reply comes after the copy because it tells the requestor that its data is kept and that
    // it may go. It repeats the fields of the request, by which the requestor recognises its
    // answer, and is sent even if no text could be copied.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = request.property;
    reply.xselection.time = request.time;
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
  }

  Display* display_;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string saved_;
  std::thread thread_;
};

TEST_F(DesktopOnX, OurCopyOutlivesUsWhereAClipboardManagerRuns) {
  // The manager has to own its selection before the pasteboard exists. The inner block then ends
  // both of our clipboard objects, so the text read after it can only come from the manager's own
  // copy.
  ClipboardManager manager;
  {
    platform::linux_impl::XClipboardPasteboard board(loop_);
    platform::linux_impl::XTextClipboard clipboard(board);
    ASSERT_TRUE(clipboard.write_text("เก็บไว้ kept"));
  }
  EXPECT_EQ(manager.saved(), "เก็บไว้ kept");
}

// Asks the server itself over a fresh connection, so the answer does not depend on what the
// synthesizer believes. The 32 bytes hold one bit for each of 256 key codes, and any byte other
// than zero means that a key is down.
bool all_keys_up() {
  Display* display = XOpenDisplay(nullptr);
  char keys[32] = {};
  XQueryKeymap(display, keys);
  XCloseDisplay(display);
  for (char k : keys) {
    if (k) return false;
  }
  return true;
}

TEST_F(DesktopOnX, PasteChordLandsInTheFocusedField) {
  struct Case {
    std::string window_class;
    std::vector<std::string> keys;  // as the field received them
    bool pasted;                    // a GTK field pastes on Control+V only
  };
  // X reports the modifiers as they were before the event, so Control_L itself carries no "ctrl+"
  // while the key after it does. For a terminal class Shift is added between Control and V, which
  // gives three presses instead of two.
  const std::vector<Case> cases = {
      {"PeerApp", {"Control_L", "ctrl+v"}, true},
      {"xterm", {"Control_L", "ctrl+Shift_L", "ctrl+shift+v"}, false},
  };
  platform::linux_impl::XClipboardPasteboard board(loop_);
  platform::linux_impl::XTestKeySynthesizer synthesizer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_class);
    Peer peer(dir_, c.window_class);
    // Synthetic keys go to whichever window has the focus, so the peer must confirm it before
    // anything is typed.
    ASSERT_EQ(peer.ask("focus"), "focused");
    auto owner = std::make_shared<RecordingOwner>("วางแล้ว pasted");
    ASSERT_GT(board.declare_types({PASTEBOARD_TEXT_TYPE}, owner), 0);
    auto keys = synthesizer.create();
    ASSERT_TRUE(keys);
    // The chord as delivery sends it: Command down, V clicked, Command up.
    ASSERT_TRUE((*keys)->press(55));
    ASSERT_TRUE((*keys)->click(9));
    ASSERT_TRUE((*keys)->release(55));
    EXPECT_TRUE(all_keys_up()) << "no modifier stays down";
    if (c.pasted) {
      // The chord only makes the peer ask for the text; the answer is given on our main loop,
      // which therefore has to turn before the entry can fill.
      EXPECT_TRUE(pump_until([&] { return !owner->reads.empty(); })) << "the paste read our promise";
      EXPECT_TRUE(pump_until([&] { return peer.ask("entry") == "entry " + hex_of(owner->text); }))
          << peer.ask("entry");
    }
    std::string keys_seen;
    // Builds the peer's answer line, for instance "keys Control_L,ctrl+v": the first name gets the
    // "keys " prefix and later ones a comma.
    for (const auto& k : c.keys) keys_seen += (keys_seen.empty() ? "keys " : ",") + k;
    EXPECT_TRUE(pump_until([&] { return peer.ask("keys") == keys_seen; })) << peer.ask("keys");
  }
}

TEST_F(DesktopOnX, CharactersWithoutAKeyAreStillTyped) {
  Peer peer(dir_, "PeerApp");
  ASSERT_EQ(peer.ask("focus"), "focused");
  platform::linux_impl::XTestKeySynthesizer synthesizer;
  auto keys = synthesizer.create();
  ASSERT_TRUE(keys);
  // This must equal the characters of the loop below joined in order, since the entry is compared
  // as a whole and a late or swapped character would fail it.
  const std::string text = "aZ1ก€é";
  for (const char* ch : {"a", "Z", "1", "ก", "€", "é"}) ASSERT_TRUE((*keys)->unicode_click(ch)) << ch;
  EXPECT_TRUE(pump_until([&] { return peer.ask("entry") == "entry " + hex_of(text); })) << peer.ask("entry");
  EXPECT_TRUE(all_keys_up());
}

TEST_F(DesktopOnX, LayoutTellsWhatAKeyTypes) {
  struct Case {
    std::uint16_t key_code;
    std::u16string typed;
  };
  // Code 9 is the V that the paste chord clicks, and 0x37 is 55, the key it holds as Command. A
  // key that types nothing must still give a value, not an error, because each row goes through
  // ASSERT_TRUE.
  const std::vector<Case> cases = {{9, u"v"}, {0, u"a"}, {0x12, u"1"}, {0x2F, u"."}, {0x37, u""}, {0x7F, u""}};
  platform::linux_impl::XkbKeyboardLayout layout;
  for (const Case& c : cases) {
    auto typed = layout.translate(c.key_code, true);
    ASSERT_TRUE(typed) << c.key_code;
    EXPECT_EQ(*typed, c.typed) << c.key_code;
  }
}

}  // namespace
