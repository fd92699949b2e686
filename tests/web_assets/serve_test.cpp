/*
 * Checks how an address of the page scheme becomes a response from the embedded asset table. An
 * address is first reduced to a name without query, fragment or outer slashes; a page name or
 * directory then resolves to its HTML entry, and an unknown name to the main page. HTML carries
 * the security policy, scripts do not. Tests that need the table use the fixture and are skipped
 * when it is empty, while the address rules and the error code are tested in any case.
 */
#include "web_assets/serve.hpp"

#include <gtest/gtest.h>

#include "config/security_policy.hpp"
#include "web_assets/asset_table.hpp"
#include "web_assets/error_codes.hpp"

namespace {

// The titles tell the two pages apart by their decompressed bodies, so a right path with the wrong
// content still fails.
constexpr std::string_view MAIN_TITLE = "<title>mirn</title>";
constexpr std::string_view OVERLAY_TITLE = "<title>Recording Overlay</title>";

class ServeTest : public testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests below may rely on a filled
  // table.
  void SetUp() override {
    if (web_assets::asset_records().empty()) GTEST_SKIP() << "web UI not built (run npm run build in web/)";
  }
};

TEST(RequestPath, NormalisesTheAddress) {
  struct Row {
    const char* address;
    const char* path;
  };
  // An empty path means the main page. Escapes are decoded and then repaired, so %FF becomes
  // U+FFFD, while the malformed %zz stays as written. In the last row the host merely begins with
  // "localhost"; its x.js is not taken as a path.
  const Row rows[] = {
      {"mirn://localhost/index.html", "index.html"},
      {"mirn://localhost/", "index.html"},
      {"mirn://localhost", "index.html"},
      {"mirn://localhost/src/overlay/?mode=x#top", "src/overlay"},
      {"mirn://localhost/a%20b.js", "a b.js"},
      {"mirn://localhost/%E0%B8%81.js", "\xE0\xB8\x81.js"},
      {"mirn://localhost/%FF.js", "\xEF\xBF\xBD.js"},
      {"mirn://localhost/%zz", "%zz"},
      {"https://example.com/index.html", "index.html"},
      {"mirn://localhostevil/x.js", "index.html"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(web_assets::request_path(row.address), row.path) << row.address;
  }
}

TEST_F(ServeTest, MainPageForItsNamesQueriesAndFragments) {
  // The third address has no extension and must still reach the HTML entry.
  for (const char* address : {"mirn://localhost/index.html", "mirn://localhost/", "mirn://localhost/index",
                              "mirn://localhost/index.html?x=1", "mirn://localhost/index.html#top"}) {
    auto response = web_assets::serve(address);
    ASSERT_TRUE(response) << address;
    EXPECT_EQ(response->path, "/index.html") << address;
    EXPECT_NE(response->body.find(MAIN_TITLE), std::string::npos) << address;
  }
}

TEST_F(ServeTest, OverlayPageWithOrWithoutTrailingSlash) {
  for (const char* address :
       {"mirn://localhost/src/overlay/", "mirn://localhost/src/overlay", "mirn://localhost/src/overlay/index.html"}) {
    auto response = web_assets::serve(address);
    ASSERT_TRUE(response) << address;
    EXPECT_EQ(response->path, "/src/overlay/index.html") << address;
    EXPECT_NE(response->body.find(OVERLAY_TITLE), std::string::npos) << address;
  }
}

TEST_F(ServeTest, PathOnlyRequestsFollowTheSameRules) {
  struct Row {
    const char* path;
    const char* served;
  };
  // serve_path takes a path without scheme or host. "%2F" is decoded before the lookup and so
  // works as a separator, and the missing script ends at the main page just as it does through
  // serve.
  const Row rows[] = {{"/", "/index.html"},
                      {"", "/index.html"},
                      {"/src/overlay/", "/src/overlay/index.html"},
                      {"/src%2Foverlay", "/src/overlay/index.html"},
                      {"/assets/missing.js", "/index.html"}};
  for (const auto& row : rows) {
    auto response = web_assets::serve_path(row.path);
    ASSERT_TRUE(response) << row.path;
    EXPECT_EQ(response->path, row.served) << row.path;
  }
}

TEST_F(ServeTest, PagesCarryTheProductionPolicyAndUtf8) {
  for (const char* address : {"mirn://localhost/index.html", "mirn://localhost/src/overlay/"}) {
    auto response = web_assets::serve(address);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
    ASSERT_TRUE(response->security_policy);
    // The comparison with policy_header shows that the policy is passed on unchanged. The literal
    // checks below it guard the policy itself, which both sides of this line would otherwise
    // change together.
    EXPECT_EQ(*response->security_policy, config::policy_header(config::production_policy()));
    // The semicolon right after 'self' matters: it proves that no further script source follows.
    EXPECT_NE(response->security_policy->find("script-src 'self';"), std::string::npos);
    EXPECT_NE(response->security_policy->find("style-src 'self' 'unsafe-inline'"), std::string::npos);
  }
}

TEST_F(ServeTest, EveryScriptAndStyleSheetDecompressesWithItsType) {
  int scripts = 0;
  for (const auto& record : web_assets::asset_records()) {
    std::string_view path = record.path;
    // Record paths begin with a slash, so they can be appended to the host directly.
    auto response = web_assets::serve("mirn://localhost" + std::string(path));
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->path, path);
    // The recorded uncompressed size shows that the whole body came out, without a second copy of
    // the asset to compare.
    EXPECT_EQ(response->body.size(), record.plain_size) << path;
    if (path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(response->content_type, "text/javascript; charset=utf-8") << path;
      EXPECT_FALSE(response->security_policy) << path;
    } else if (path.ends_with(".css")) {
      EXPECT_EQ(response->content_type, "text/css; charset=utf-8") << path;
    }
  }
  // Also keeps the loop from passing on a table that holds no scripts.
  EXPECT_GE(scripts, 3);  // two pages and their shared chunk
}

TEST_F(ServeTest, MissingScriptFallsBackToTheMainPageWithItsPolicy) {
  auto response = web_assets::serve("mirn://localhost/assets/missing-00000000.js");
  // A missing asset is no error here: the caller gets a successful HTML answer, even for a name
  // ending in .js.
  ASSERT_TRUE(response);
  EXPECT_EQ(response->path, "/index.html");
  EXPECT_EQ(response->content_type, "text/html; charset=utf-8");
  EXPECT_TRUE(response->security_policy);
}

TEST_F(ServeTest, LookupIsExactIncludingTheLeadingSlash) {
  // The table lookup neither adds a slash nor folds case. request_path returns names without the
  // slash, so its result does not match a record as it stands.
  EXPECT_TRUE(web_assets::find_asset("/index.html"));
  EXPECT_FALSE(web_assets::find_asset("index.html"));
  EXPECT_FALSE(web_assets::find_asset("/INDEX.html"));
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(WebAssetsErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(web_assets::CORRUPT, "corrupt");
}
