// The extras store against the stand-in web service over real TLS on loopback, with the
// breed folders in a temporary application data folder.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "roam/extras/store.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"
#include "utils/base64.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::standins::WebReply;

// A RIFF header whose length counts the form type and `payload`.
std::string webp(std::string_view payload) {
  // The length leaves out the eight bytes of the tag and the length itself: a payload of "one"
  // gives 4 + 3 = 7 in a file of 15 bytes.
  const auto length = static_cast<std::uint32_t>(4 + payload.size());
  std::string bytes = "RIFF";
  // RIFF stores the length with its lowest byte first, so 7 is written as 07 00 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xff));
  bytes += "WEBP";
  bytes += payload;
  return bytes;
}

WebReply strip_reply(std::string body) {
  return {.body = std::move(body), .content_type = "image/webp"};
}

// A file that cannot be opened reads as an empty string, so compare the result with content that
// is not empty, or a missing file goes unnoticed.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExtrasStore : public ::testing::Test {
 protected:
  roam::extras::ExtrasStore make_store(roam::extras::Limits limits = {}) {
    return roam::extras::ExtrasStore({
        .app_data = [this]() -> std::optional<fs::path> { return home_.path() / "data"; },
        .base = web_.origin(),
        .trust = {test_support::tls::TestPki::get().ca_file()},
        .emit =
            [this](std::string_view event, const std::string& payload) {
              // The test with two downloads emits from two threads, so the list is only touched
              // under the mutex.
              std::lock_guard lock(mutex_);
              events_.push_back(std::string(event) + " " + payload);
            },
        .limits = limits,
    });
  }
  fs::path breed(std::string_view id = "orange") const { return home_.path() / "data/pet-extras" / id; }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Directory iteration has no fixed order, hence the sort. It throws when the folder does not
  // exist, so an empty result also proves that the folder is there.
  std::vector<std::string> files_in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
  }
  std::string url(std::string_view file) const { return web_.origin() + "/pets/" + std::string(file); }

  test_support::TempDir home_;
  test_support::standins::WebStandin web_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

// Strips are fetched in the order asked: the first is stored, the second gets a 404 and ends the
// download, and the third is never requested.
TEST_F(ExtrasStore, AFailedStripKeepsTheOnesBeforeAndLeavesNoMarker) {
  auto store = make_store();
  web_.push("GET", "/pets/orange-sit~yawn.webp", strip_reply(webp("one")));
  web_.push("GET", "/pets/orange-sit~blep.webp", {.status = 404, .body = "missing"});
  auto answer = store.download("orange", {"orange-sit~yawn.webp", "orange-sit~blep.webp", "orange-walk~chibi.webp"});

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "orange-sit~blep.webp: HTTP status 404 for " + url("orange-sit~blep.webp"));
  EXPECT_EQ(files_in(breed()), std::vector<std::string>{"orange-sit~yawn.webp"});
  EXPECT_EQ(read_file(breed() / "orange-sit~yawn.webp"), webp("one"));
  // Progress was reported for the one stored strip out of three, and no change event follows a
  // failed download.
  EXPECT_EQ(events(), std::vector<std::string>{R"(pet-extras-progress {"id":"orange","done":1,"total":3})"});
  EXPECT_TRUE(web_.requests("/pets/orange-walk~chibi.webp").empty()) << "later strips are not tried";
  // The two listings differ here: `downloaded` needs the marker of a finished breed, while `have`
  // lists the strips that are on disk.
  EXPECT_TRUE(store.downloaded().empty());
  EXPECT_EQ(store.have("orange"), std::vector<std::string>{"orange-sit~yawn.webp"});
}

TEST_F(ExtrasStore, ABodyThatIsNoWebPImageIsNeverWritten) {
  struct Row {
    const char* name;
    std::string body;
  };
  // The last two rows break only the length. "cut off" makes 19 bytes with a header of 11, and the
  // cut to 16 leaves 8 after the length field; "whole" has a header of 9, but the tail makes it
  // 13.
  const Row rows[] = {
      {"a RIFX container", "RIFX\x10\x10\x10\x10WEBPdata"},
      {"three bytes", "RIF"},
      {"a RIFF file of another form", "RIFF\x10\x10\x10\x10WAVEfmt "},
      {"shorter than its header says", webp("cut off").substr(0, 16)},
      {"longer than its header says", webp("whole") + "tail"},
  };
  // One store serves all rows with the same file name. That works because a refused body leaves
  // nothing on disk, so the next row fetches again.
  auto store = make_store();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    web_.push("GET", "/pets/orange-sit~yawn.webp", strip_reply(row.body));
    auto answer = store.download("orange", {"orange-sit~yawn.webp"});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "orange-sit~yawn.webp: not a WebP image");
    EXPECT_TRUE(files_in(breed()).empty()) << "neither the strip nor a temporary";
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(ExtrasStore, AStalledServiceRunsIntoTheTimeOut) {
  // Only the time per file is shortened, so that the held reply ends the download after 300 ms and
  // not after the default limit.
  auto store = make_store({.per_file = 300ms});
  web_.push("GET", "/pets/orange-sit~yawn.webp", {.hold = true});
  auto answer = store.download("orange", {"orange-sit~yawn.webp"});
  ASSERT_FALSE(answer.has_value());
  // Only the start of the message is fixed; the reason after "failed: " is left open and printed
  // when the check fails.
  EXPECT_TRUE(answer.error().starts_with("orange-sit~yawn.webp: request for " + url("orange-sit~yawn.webp") +
                                         " failed: "))
      << answer.error();
  EXPECT_TRUE(files_in(breed()).empty());
}

TEST_F(ExtrasStore, AStripOverTheCapIsRefused) {
  auto store = make_store();
  // The payload alone is as large as the cap, and the 12 header bytes put the body over it. The
  // image is well formed, so size is the only ground for refusal.
  web_.push("GET", "/pets/orange-sit~yawn.webp", strip_reply(webp(std::string(roam::extras::MAX_STRIP_BYTES, 'x'))));
  auto answer = store.download("orange", {"orange-sit~yawn.webp"});
  ASSERT_FALSE(answer.has_value());
  // The cap shows up as a failed request, not as "not a WebP image": it stops the transfer before
  // the body is examined.
  EXPECT_TRUE(answer.error().starts_with("orange-sit~yawn.webp: request for ")) << answer.error();
  EXPECT_TRUE(files_in(breed()).empty());
}

TEST_F(ExtrasStore, TwoDownloadsOfOneBreedLeaveWholeStrips) {
  const std::vector<std::string> files = {"orange-sit~yawn.webp", "orange-sit~blep~chibi.webp"};
  // The 50 ms delay keeps one download busy while the other thread starts, so that the two
  // overlap.
  web_.set("GET", "/pets/orange-sit~yawn.webp", {.body = webp("yawn"), .delay = 50ms});
  web_.set("GET", "/pets/orange-sit~blep~chibi.webp", {.body = webp("blep"), .delay = 50ms});
  auto store = make_store();
  // Each thread fills a variable of its own, read only after both joins, so these need no lock.
  std::optional<roam::extras::Answer<void>> first;
  std::optional<roam::extras::Answer<void>> second;
  std::thread a([&] { first = store.download("orange", files); });
  std::thread b([&] { second = store.download("orange", files); });
  a.join();
  b.join();

  EXPECT_TRUE(first->has_value() && second->has_value());
  // The marker sorts first because a dot comes before letters; no temporary file may remain beside
  // the strips.
  EXPECT_EQ(files_in(breed()), (std::vector<std::string>{".done", "orange-sit~blep~chibi.webp", "orange-sit~yawn.webp"}));
  EXPECT_EQ(read_file(breed() / "orange-sit~yawn.webp"), webp("yawn"));
  EXPECT_EQ(read_file(breed() / "orange-sit~blep~chibi.webp"), webp("blep"));
  // The marker holds the names in the order they were asked for, not sorted, with no line break
  // after the last.
  EXPECT_EQ(read_file(breed() / ".done"), "orange-sit~yawn.webp\norange-sit~blep~chibi.webp");
  EXPECT_EQ(web_.requests().size(), 2u) << "the second download found both strips present";
  EXPECT_EQ(store.downloaded(), std::vector<std::string>{"orange"});
}

TEST_F(ExtrasStore, StripsOnDiskAreNotFetchedAgain) {
  fs::create_directories(breed());
  // The stream is a temporary that closes at the end of the statement, so the strip is fully
  // written before the store looks for it.
  std::ofstream(breed() / "orange-sit~yawn.webp") << webp("old");
  auto store = make_store();
  // The same name twice counts as two strips, so progress runs to 2 of 2 and the marker repeats
  // the name, all without a request.
  ASSERT_TRUE(store.download("orange", {"orange-sit~yawn.webp", "orange-sit~yawn.webp"}).has_value());
  EXPECT_TRUE(web_.requests().empty());
  EXPECT_EQ(events(), (std::vector<std::string>{R"(pet-extras-progress {"id":"orange","done":1,"total":2})",
                                                R"(pet-extras-progress {"id":"orange","done":2,"total":2})",
                                                R"(pet-extras-changed "orange")"}));
  EXPECT_EQ(read_file(breed() / ".done"), "orange-sit~yawn.webp\norange-sit~yawn.webp");
}

TEST_F(ExtrasStore, BadNamesTouchNothing) {
  auto store = make_store();
  // The rows are an empty list, an upper-case id, an id with a hyphen, and a good name followed by
  // one that climbs out of the folder. The last shows that all names are checked before the first
  // is fetched.
  for (const auto& [id, files] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"orange", {}},
           {"Orange", {"Orange-sit~yawn.webp"}},
           {"real-orange", {"real-orange-sit~yawn.webp"}},
           {"orange", {"orange-sit~yawn.webp", "../x-sit~yawn.webp"}}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(store.download(id, files), std::unexpected(std::string("bad pet or file name")));
    // `remove` takes only an id, and "orange" is a valid one, so those rows try "pug2", which its
    // digit rules out.
    EXPECT_EQ(store.remove(id == "orange" ? "pug2" : id), std::unexpected(std::string("bad pet name")));
    // Calling `back()` on an empty list is undefined, so the first row uses a temporary's name,
    // which is no valid strip name either.
    EXPECT_EQ(store.strip(id, files.empty() ? "orange-sit~yawn.webp.part" : files.back()),
              std::unexpected(std::string("bad pet or file name")));
    EXPECT_TRUE(store.have(id).empty());
  }
  // Not even the data folder was created, so the names are checked before the disk is touched.
  EXPECT_FALSE(fs::exists(home_.path() / "data"));
  EXPECT_TRUE(web_.requests().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(ExtrasStore, ListingsServingAndRemovalReadTheDisk) {
  fs::create_directories(breed());
  fs::create_directories(breed("golden"));
  fs::create_directories(breed("Orange"));
  std::ofstream(breed() / "orange-sit~yawn.webp") << webp("a");
  // A leftover temporary is a strip name with 16 hex digits and ".part" added; `have` must pass
  // over it.
  std::ofstream(breed() / "orange-sit~yawn.webp.0123456789abcdef.part") << "x";
  std::ofstream(breed() / "orange-walk~chibi.webp") << webp("b");
  std::ofstream(breed("golden") / ".done") << "";
  std::ofstream(breed("Orange") / ".done") << "";
  auto store = make_store();

  EXPECT_EQ(store.have("orange"), (std::vector<std::string>{"orange-sit~yawn.webp", "orange-walk~chibi.webp"}));
  // The marker alone decides: "orange" has strips but no marker, "golden" has an empty marker and
  // no strips, and "Orange" has a marker but is not a valid id.
  EXPECT_EQ(store.downloaded(), std::vector<std::string>{"golden"});
  EXPECT_EQ(store.strip("orange", "orange-walk~chibi.webp"),
            "data:image/webp;base64," + utils::base64_encode(webp("b")));
  auto missing = store.strip("orange", "orange-sit~blep.webp");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().ends_with("No such file or directory (errno 2)")) << missing.error();

  // The whole folder goes, the leftover temporary included.
  EXPECT_TRUE(store.remove("orange").has_value());
  EXPECT_FALSE(fs::exists(breed()));
  EXPECT_TRUE(store.remove("siamese").has_value()) << "nothing to delete is no failure";
  // Removing a breed that has no folder still sends the change event.
  EXPECT_EQ(events(), (std::vector<std::string>{R"(pet-extras-changed "orange")", R"(pet-extras-changed "siamese")"}));
}

TEST_F(ExtrasStore, TheIndexIsPassedOnWhenItIsSmallJson) {
  const std::size_t limit = roam::extras::MAX_INDEX_BYTES;
  // The two quotes count towards the size, so this JSON string is exactly `limit` bytes long.
  const std::string at_limit = "\"" + std::string(limit - 2, 'a') + "\"";
  struct Row {
    const char* name;
    std::string body;
    roam::extras::Answer<std::string> answer;
  };
  // The extra space in the second row would be legal JSON, so only the size can refuse it. In "{}
  // x" the braces and the space take columns 1 to 3, which puts the error at column 4. An accepted
  // body comes back byte for byte, line breaks included.
  const Row rows[] = {
      {"exactly at the limit", at_limit, at_limit},
      {"one byte more", at_limit + " ", std::unexpected(std::string("index too big"))},
      {"white space after the value", "{}  \n\n", "{}  \n\n"},
      {"anything else after it", "{} x", std::unexpected(std::string("trailing characters at line 1 column 4"))},
      {"not JSON", "<html>", std::unexpected(std::string("expected value at line 1 column 1"))},
  };
  auto store = make_store();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    web_.push("GET", "/pets/index.json", {.body = row.body});
    EXPECT_EQ(store.index(), row.answer);
  }
  // The body is valid JSON, so the status alone must cause the failure.
  web_.push("GET", "/pets/index.json", {.status = 500, .body = "{}"});
  EXPECT_EQ(store.index(), std::unexpected("HTTP status 500 for " + url("index.json")));
  for (const auto& request : web_.requests("/pets/index.json")) EXPECT_EQ(request.authorization, "");
}

}  // namespace
