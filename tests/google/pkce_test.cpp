// The PKCE pair: shape, the S256 relation, the UUID bits of the verifier's source, and a
// new pair every time.
#include "google/pkce.hpp"

#include <gtest/gtest.h>

#include "utils/base64.hpp"
#include "utils/crypto.hpp"

namespace google {
namespace {

bool url_safe(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(Pkce, VerifierIsTwoRandomUuidsAndTheChallengeItsSha256) {
  auto first = pkce();
  auto second = pkce();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  for (const auto& pair : {*first, *second}) {
    EXPECT_EQ(pair.verifier.size(), 43u);
    EXPECT_EQ(pair.challenge.size(), 43u);
    EXPECT_TRUE(url_safe(pair.verifier)) << pair.verifier;
    EXPECT_TRUE(url_safe(pair.challenge)) << pair.challenge;
    const auto digest = utils::sha256(pair.verifier);
    EXPECT_EQ(pair.challenge, utils::base64url_encode(std::span<const std::uint8_t>(digest)));

    auto source = utils::base64url_decode(pair.verifier);
    ASSERT_TRUE(source.has_value());
    ASSERT_EQ(source->size(), 32u);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>((*source)[i]); };
    EXPECT_EQ(byte(6) >> 4, 4);   // version nibble of the first UUID
    EXPECT_EQ(byte(22) >> 4, 4);  // and of the second
    EXPECT_EQ(byte(8) >> 6, 2);   // RFC 4122 variant bits
    EXPECT_EQ(byte(24) >> 6, 2);
  }
  EXPECT_NE(first->verifier, second->verifier);
  EXPECT_NE(first->challenge, second->challenge);
}

}  // namespace
}  // namespace google
