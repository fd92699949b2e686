/*
 * Compares the JSON of the account status and Google sign-in answers as exact text, so a changed
 * member order or a dropped null fails here.
 */
#include "commands/account/account_records.hpp"

#include <gtest/gtest.h>

namespace commands::account {
namespace {

api::Me sample() {
  // Leaves email and heard empty so that null and [] both appear in the output.
  return api::Me{.now = "2026-12-16T04:00:00Z",
                 .email = std::nullopt,
                 .dictionary = {{.term = "ไทย", .heard = {}}},
                 .min_version = "3.0.0",
                 .email_verified = false};
}

TEST(AccountAnswers, AreWrittenInFieldOrderWithNullsKept) {
  EXPECT_EQ(serialize_account_status({.me = std::nullopt, .online = true}), R"({"me":null,"online":true})");
  EXPECT_EQ(serialize_account_status({.me = sample(), .online = false}),
            R"({"me":{"now":"2026-12-16T04:00:00Z","email":null,"dictionary":[{"term":"ไทย","heard":[]}],)"
            R"("min_version":"3.0.0","email_verified":false},"online":false})");
  // Covers the opposite values: a present email is quoted, and an emptied dictionary is still
  // written as [].
  auto me = sample();
  me.email = "a@b.th";
  me.email_verified = true;
  me.dictionary.clear();
  EXPECT_EQ(serialize_google_result({.me = me, .attached = true}),
            R"({"me":{"now":"2026-12-16T04:00:00Z","email":"a@b.th","dictionary":[],"min_version":"3.0.0",)"
            R"("email_verified":true},"attached":true})");
}

}  // namespace
}  // namespace commands::account
