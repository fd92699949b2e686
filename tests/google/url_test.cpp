// Which sign-in addresses may reach the browser, and which code a redirect carries.
#include "google/url.hpp"

#include <gtest/gtest.h>

namespace google {
namespace {

// An address is judged by what it parses to, not by its spelling. Scheme case, missing slashes and
// outer spaces are tolerated, while control characters are refused wherever these rows put them.
TEST(GoogleUrl, OnlyAbsoluteHttpsAddressesPass) {
  struct Row {
    const char* name;
    std::string url;
    bool ok;
  };
  // Some rows sit right at a border. Port 65536 is one above the largest, 256 is one above the
  // largest IPv4 part, and the bad IPv6 literal has nine groups where eight fit. Host escapes are
  // decoded before the check: %67 gives a plain g, but %25 gives a percent sign, which a host may
  // not contain. A host whose last label is a number must be a whole IPv4 address, so a.b.12 fails
  // although 0x7f.1 passes.
  const std::vector<Row> rows = {
      {"google", "https://accounts.google.com/o/oauth2/v2/auth?client_id=x&state=y", true},
      {"capital scheme", "HTTPS://accounts.google.com/", true},
      {"mixed-case scheme", "HtTpS://accounts.google.com", true},
      {"loopback with port", "https://127.0.0.1:8443/start", true},
      {"ipv6 literal", "https://[::1]:443/", true},
      {"credentials", "https://user:pw@accounts.google.com/", true},
      {"hex ipv4", "https://0x7f.1/", true},
      {"international domain", "https://bücher.example/", true},
      {"escaped host letter", "https://accounts.goo%67le.com/", true},
      {"slashes missing", "https:accounts.google.com/x", true},
      {"space in the path", "https://accounts.google.com/a b", true},
      {"surrounding spaces", " https://accounts.google.com/ ", true},
      {"http", "http://accounts.google.com/", false},
      {"http on loopback", "http://127.0.0.1:9/", false},
      {"javascript", "javascript:alert(1)", false},
      {"relative path", "/o/oauth2/v2/auth", false},
      {"no scheme", "accounts.google.com/x", false},
      {"empty", "", false},
      {"no host", "https://", false},
      {"empty host before a query", "https://?q=1", false},
      {"empty host after credentials", "https://user@/x", false},
      {"space in the host", "https://accounts google.com/", false},
      {"forbidden host character", "https://a<b.com/", false},
      {"escaped percent in the host", "https://a%25b.com/", false},
      {"port too large", "https://accounts.google.com:65536/", false},
      {"port not a number", "https://accounts.google.com:44a/", false},
      {"unclosed ipv6", "https://[::1/", false},
      {"bad ipv6", "https://[1:2:3:4:5:6:7:8:9]/", false},
      {"ipv4 part too large", "https://1.2.3.256/", false},
      {"ends in a number but not an address", "https://a.b.12/", false},
      {"leading dash", "-https://accounts.google.com/", false},
      {"control character", "https://accounts.google.com/\x01x", false},
      {"line break", "https://accounts.google.com/\nx", false},
      {"C1 control", "https://accounts.google.com/\xC2\x85x", false},
      {"invalid UTF-8", "https://accounts.google.com/\xFF", false},
  };
  for (const auto& row : rows) EXPECT_EQ(google_url_ok(row.url), row.ok) << row.name << ": " << row.url;
}

TEST(GoogleUrl, QueryCodeReadsTheFirstFormEncodedCode) {
  struct Row {
    const char* name;
    std::string url;
    // nullopt means no code parameter was found; an empty string means one was there without text.
    std::optional<std::string> code;
  };
  // The fragment is cut off first, then the query is split at &, and names and values are decoded
  // last. That is why "100%" keeps its percent sign: the & after it already ended the value,
  // leaving no hex digits to decode. The replacement-character literal is split in two because a
  // following "a" would be read as another hex digit of \xBD.
  const std::vector<Row> rows = {
      {"escapes and plus", "http://x/mirn-auth?code=a%2Bb+c&state=x", "a+b c"},
      {"no code", "http://x/mirn-auth?error=access_denied", std::nullopt},
      {"first pair wins", "http://x/mirn-auth?code=&code=z", ""},
      {"name without value", "http://x/mirn-auth?code", ""},
      {"no query", "http://x/mirn-auth", std::nullopt},
      {"empty pieces and a fragment", "http://x/mirn-auth?state=1&&code=q#code=no", "q"},
      {"query inside the fragment", "http://x/mirn-auth#?code=q", std::nullopt},
      {"escaped name", "http://x/mirn-auth?c%6Fde=named", "named"},
      {"name case matters", "http://x/mirn-auth?Code=no&code=yes", "yes"},
      {"thai", "http://x/mirn-auth?code=%E0%B8%81", "ก"},
      {"invalid UTF-8 replaced", "http://x/mirn-auth?code=%FFa", "\xEF\xBF\xBD" "a"},
      {"stray percent kept", "http://x/mirn-auth?code=100%&x=%2", "100%"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row name in the message tells
  // which one failed.
  for (const auto& row : rows) EXPECT_EQ(query_code(row.url), row.code) << row.name << ": " << row.url;
}

}  // namespace
}  // namespace google
