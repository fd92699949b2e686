/*
 * Drives the updater through check, download and install against a fake service and a real bundle
 * directory in a temporary folder. The fixture puts a 4.0.0 binary in the bundle and can publish a
 * signed 4.1.0 package; each test then builds an updater with a chosen public key. Results are
 * read from the file on disk, the list of requests and the captured log as well as from return
 * values. The fake looks up its answers at request time, so a test may change them after the
 * updater exists.
 */
#include "updater/updater.hpp"

#include <fstream>
#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "config/updater_config.hpp"
#include "logging/facility.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"
#include "support/ustar.hpp"
#include "updater/error_codes.hpp"
#include "updater/minisign.hpp"
#include "utils/base64.hpp"
#include "utils/error_codes.hpp"

namespace {

namespace fs = std::filesystem;

// Also a key into FakeService::answers, as is PACKAGE_URL, so a request must match it to the
// character or the fetch fails with "network".
constexpr const char* ENDPOINT = "https://api.test/api/desktop/update/linux/x86_64/4.0.0";
constexpr const char* PACKAGE_URL = "https://dl.test/mirn-4.1.0.tar";

// A file that cannot be opened gives an empty string, so a missing binary shows up as a failed
// comparison with the build text.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The update service as the updater sees it: answers by address, with a log of requests.
struct FakeService {
  std::map<std::string, updater::HttpAnswer> answers;
  std::vector<std::string> requested;

  updater::Fetch fetch() {
    // Captures `this`, so the service must outlive the updater that holds the function. A request
    // is logged before the lookup, so failed ones count too, and the size limit is tested before
    // any progress is reported. The body is reported as one chunk; `finished` is not called here,
    // so the "Finished" a test sees comes from the updater.
    return [this](const std::string& url, std::size_t max_bytes,
                  const updater::DownloadProgress& progress) -> utils::Result<updater::HttpAnswer> {
      requested.push_back(url);
      auto it = answers.find(url);
      if (it == answers.end()) return utils::fail("network", "no route");
      if (it->second.body.size() > max_bytes) return utils::fail(utils::TOO_LARGE);
      if (progress.started) progress.started(it->second.body.size());
      if (progress.chunk) progress.chunk(it->second.body.size());
      return it->second;
    };
  }
};

class UpdaterTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bundle_ / "Contents/MacOS");
    std::ofstream(bundle_ / "Contents/MacOS/mirn") << "4.0.0 build";
  }

  // Publishes version 4.1.0 signed by `signer`.
  void publish(const test_support::MinisignSigner& signer) {
    // Replaces both answers, so a test that wants one of them different has to set it after this
    // call. The signed comment and the JSON must name the same version, or verification refuses
    // the package.
    service_.answers[PACKAGE_URL] = {200, package_};
    const std::string signature = utils::base64_encode(signer.sign(package_, "timestamp:1 version=4.1.0"));
    service_.answers[ENDPOINT] = {200, R"({"version":"4.1.0","notes":"Faster","pub_date":"2026-02-01T00:00:00Z",)"
                                       R"("url":")" +
                                           std::string(PACKAGE_URL) + R"(","signature":")" + signature + R"("})"};
  }

  updater::Updater make(std::string pubkey) {
    return updater::Updater(service_.fetch(), {ENDPOINT, std::move(pubkey), *utils::parse_semver("4.0.0"), bundle_});
  }

  // Has to stay above bundle_, whose initialiser uses its path: members are built in declaration
  // order.
  test_support::TempDir dir_;
  fs::path bundle_ = dir_.path() / "mirn.app";
  FakeService service_;
  test_support::MinisignSigner release_key_;
  // One regular file (ustar type '0') with mode 0755, under the same relative path that SetUp
  // writes to, so an install replaces that binary.
  const std::string package_ = test_support::ustar({{"mirn.app/Contents/MacOS/mirn", '0', "4.1.0 build", 0755}});
};

TEST_F(UpdaterTest, InstallsAnUpdateSignedWithTheConfiguredKey) {
  publish(release_key_);
  auto updater = make(release_key_.public_key_base64());
  auto found = updater.check();
  ASSERT_TRUE(found) << found.error().detail;
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->version, "4.1.0");
  EXPECT_EQ((*found)->notes, "Faster");

  // All three callbacks append to one list, so the comparison below checks their order as well as
  // their arguments.
  std::vector<std::string> progress;
  updater::DownloadProgress report{
      [&](std::optional<std::uint64_t> length) { progress.push_back("Started " + std::to_string(length.value_or(0))); },
      [&](std::size_t chunk) { progress.push_back("Progress " + std::to_string(chunk)); },
      [&] { progress.push_back("Finished"); }};
  auto installed = updater.download_and_install(**found, report);
  ASSERT_TRUE(installed) << installed.error().detail;

  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "4.1.0 build");
  const auto size = std::to_string(package_.size());
  EXPECT_EQ(progress, (std::vector<std::string>{"Started " + size, "Progress " + size, "Finished"}));
  // Exactly two requests: check asks the endpoint alone, and the package is fetched only by
  // download_and_install.
  EXPECT_EQ(service_.requested, (std::vector<std::string>{ENDPOINT, PACKAGE_URL}));
}

TEST_F(UpdaterTest, RefusesAnUpdateSignedWithAnotherKeyAndChangesNothing) {
  test_support::MinisignSigner other_key;
  publish(other_key);
  logging::CaptureSink logs;
  auto updater = make(release_key_.public_key_base64());
  auto found = updater.check();
  // The offer is still made, because check does not verify the package's signature; the wrong key
  // comes to light after the download.
  ASSERT_TRUE(found && found->has_value());

  bool finished = false;
  auto installed = updater.download_and_install(**found, {nullptr, nullptr, [&] { finished = true; }});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, updater::KEY_MISMATCH);
  // The fake delivered the whole body, yet `finished` stays silent because the package was
  // refused.
  EXPECT_FALSE(finished);
  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "4.0.0 build");
  // The one entry is mirn.app itself, so the refused package left no download or unpacked copy
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(logs.contains("update 4.1.0 refused: key_mismatch"));

  // A package held from an earlier download is checked again before it is installed.
  auto direct = updater.install(**found, package_);
  ASSERT_FALSE(direct);
  EXPECT_EQ(read(bundle_ / "Contents/MacOS/mirn"), "4.0.0 build");
}

TEST_F(UpdaterTest, ShippedPlaceholderKeyOffersNoUpdate) {
  publish(release_key_);
  logging::CaptureSink logs;
  auto updater = make(std::string(config::UPDATER_PUBKEY));
  auto found = updater.check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().code, updater::INVALID_KEY);
  EXPECT_EQ(logs.count("the configured update key is not usable"), 1u);
  // The key is tested before any traffic: an unusable one ends check without a single request.
  EXPECT_TRUE(service_.requested.empty());
}

// One updater is kept while the fake's answers change, so each check has to ask the service again.
// An address without an answer is a failed fetch, whereas a 404 is a fetch that succeeded and that
// download itself turns into a STATUS error.
TEST_F(UpdaterTest, PassesOnTheEndpointsAnswers) {
  auto updater = make(release_key_.public_key_base64());
  service_.answers[ENDPOINT] = {204, ""};
  auto none = updater.check();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  service_.answers.erase(ENDPOINT);
  EXPECT_EQ(updater.check().error().code, "network");

  publish(release_key_);
  service_.answers[PACKAGE_URL] = {404, ""};
  auto found = updater.check();
  ASSERT_TRUE(found && found->has_value());
  EXPECT_EQ(updater.download(**found, {}).error().code, updater::STATUS);
}

}  // namespace
