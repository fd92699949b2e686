/*
 * Signs a short text with keys made at run time and feeds the results to the updater's minisign
 * parsers and verifier. Key and signature are parsed first; verify then joins them with the
 * package bytes and returns the trusted comment or an error code. The refusals at verify start
 * from well-formed signatures, so they come from checking and not from parsing.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "support/minisign_signer.hpp"

namespace {

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::string_view PACKAGE = "mirn.app package bytes";

TEST(Minisign, AcceptsBothSignatureFormsFromTheKeyItWasMadeWith) {
  test_support::MinisignSigner signer;
  auto key = updater::decode_public_key(signer.public_key_base64());
  ASSERT_TRUE(key) << key.error().detail;
  // The prehashed form signs a hash of the package, the other form the package itself; verify must
  // tell them apart without a hint from the caller.
  for (bool prehashed : {true, false}) {
    auto signature = updater::parse_signature(signer.sign(PACKAGE, "timestamp:1 version=4.1.0", prehashed));
    ASSERT_TRUE(signature) << signature.error().detail;
    auto comment = updater::verify(bytes(PACKAGE), *signature, *key);
    ASSERT_TRUE(comment) << comment.error().detail;
    EXPECT_EQ(*comment, "timestamp:1 version=4.1.0");
  }
}

TEST(Minisign, RefusesWhatAnotherKeyOrChangedBytesProduced) {
  test_support::MinisignSigner signer;
  test_support::MinisignSigner stranger;
  auto key = updater::parse_public_key(signer.public_key_file());
  ASSERT_TRUE(key);

  auto foreign = updater::parse_signature(stranger.sign(PACKAGE, "version=4.1.0"));
  ASSERT_TRUE(foreign);
  // The key ids are compared before the signature, hence KEY_MISMATCH here rather than
  // BAD_SIGNATURE.
  EXPECT_EQ(updater::verify(bytes(PACKAGE), *foreign, *key).error().code, updater::KEY_MISMATCH);

  // Another key that claims our key id still fails on the signature itself.
  foreign->key_id = key->key_id;
  EXPECT_EQ(updater::verify(bytes(PACKAGE), *foreign, *key).error().code, updater::BAD_SIGNATURE);

  auto ours = updater::parse_signature(signer.sign(PACKAGE, "version=4.1.0"));
  ASSERT_TRUE(ours);
  EXPECT_EQ(updater::verify(bytes("mirn.app package bytes!"), *ours, *key).error().code, updater::BAD_SIGNATURE);

  // The trusted comment is itself signed: the package and its own signature still match here, and
  // the edit alone must fail.
  auto edited = *ours;
  edited.trusted_comment = "version=9.9.9";
  EXPECT_EQ(updater::verify(bytes(PACKAGE), edited, *key).error().code, updater::BAD_SIGNATURE);
}

TEST(Minisign, ShippedPlaceholderKeyIsNotAKey) {
  auto key = updater::decode_public_key(
      "UXVpbGxGZWF0aGVyU3RhdGlvbkJyb29rTW9vbkxhbnRlcm5SaXZlclN0b25lR2FyZGVuTGFkZGVyV2luZG93Q2Fu"
      "ZGxlRm9yZXN0TWVhZG93QnJpZGdlSGFyYm9yTGlnaHRob3VzZVdoZWF0RmllbGQ=");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().code, updater::INVALID_KEY);
}

TEST(Minisign, RefusesMalformedFiles) {
  test_support::MinisignSigner signer;
  const std::string good = signer.sign(PACKAGE, "version=4.1.0");
  const auto second_line_start = good.find('\n') + 1;
  struct Row {
    const char* name;
    std::string text;
  };
  // Searching back from size - 2 steps over the final newline and finds the end of the third line,
  // which drops the fourth. The last row swaps the second line's text but keeps its line break, so
  // the line count stays right.
  const Row rows[] = {
      {"empty", ""},
      {"three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1)},
      {"no untrusted comment", "x" + good},
      {"signature not base64",
       good.substr(0, second_line_start) + "%%%%" + good.substr(good.find('\n', second_line_start))},
  };
  for (const auto& row : rows) {
    auto parsed = updater::parse_signature(row.text);
    ASSERT_FALSE(parsed) << row.name;
    EXPECT_EQ(parsed.error().code, updater::INVALID_SIGNATURE) << row.name;
  }
  EXPECT_EQ(updater::decode_signature("not base64!").error().code, updater::INVALID_SIGNATURE);
  // AAAA is valid base64 but decodes to three bytes, too few for a key.
  EXPECT_EQ(updater::parse_public_key("untrusted comment: k\nAAAA\n").error().code, updater::INVALID_KEY);
}

}  // namespace
