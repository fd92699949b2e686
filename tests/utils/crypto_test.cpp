/*
 * Checks the SHA-256 and random-byte helpers by their results alone: digests against fixed hex
 * text, random output by its length, alphabet and lack of repeats.
 */
#include "utils/crypto.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(Sha256, KnownVectors) {
  struct Row {
    const char* name;
    std::string input;
    const char* hex;
  };
  // "two blocks" has 56 bytes, so its padding no longer fits in one 64-byte block. "embedded zero"
  // passes its length, because a string built from the bare literal would end after "a".
  const Row rows[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"embedded zero", std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(utils::sha256_hex(row.input), row.hex);
  }
}

TEST(Sha256, DigestBytes) {
  auto digest = utils::sha256(std::string_view("abc"));
  // First and last hex pair of the "abc" row, which ties the raw byte order to the hex text.
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
}

TEST(RandomBytes, FillsAndDiffersBetweenCalls) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    auto hex = utils::random_hex(16);
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 32u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(*hex);
  }
  // With 16 random bytes per draw, a repeat by chance is negligible.
  EXPECT_EQ(seen.size(), 16u);

  std::vector<std::uint8_t> empty;
  EXPECT_TRUE(utils::random_bytes(empty));
}

}  // namespace
