// Which garden actions go out, and the one code every failure becomes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pet/garden.hpp"

namespace {

// An action needs both a listed name and an object as payload; an empty object is enough for all
// twelve.
TEST(GardenActions, TwelveNamesWithAnObjectPayload) {
  const json::Value object = json::Value::object();
  for (const char* action : {"profile", "social", "rotate_code", "request", "respond", "cancel", "wave", "read_wave",
                             "remove", "block", "unblock", "report"}) {
    SCOPED_TRACE(action);
    EXPECT_TRUE(pet::valid_action(action, object));
  }
  // Names match exactly: a capital letter or a trailing space is enough to refuse an otherwise
  // valid one.
  for (const char* action : {"Wave", "", "visit", "wave "}) {
    SCOPED_TRACE(action);
    EXPECT_FALSE(pet::valid_action(action, object));
  }
  // One payload of each other JSON kind, paired with a valid name so that the payload alone causes
  // the refusal.
  for (const auto& payload : {json::Value(nullptr), json::Value::array(), json::Value("x"), json::Value(1),
                              json::Value(true)}) {
    SCOPED_TRACE(payload.dump());
    EXPECT_FALSE(pet::valid_action("wave", payload));
  }
}

TEST(GardenActions, EveryFailureBecomesOneOfTenCodes) {
  struct Row {
    pet::ServiceFailure failure;
    std::string_view code;
  };
  // A recognised code passes through whatever the status: 401 with pet_invalid stays pet_invalid,
  // and even status 200 with suspended stays suspended. An unrecognised code falls back to the
  // status, so 429 gives pet_limit and 401 gives unauthorized, while 500 with "http" gives
  // pet_unavailable. Codes are case-sensitive: PET_LIMIT with 400 is unrecognised and ends as
  // pet_unavailable.
  const Row rows[] = {
      {{.network = true}, "pet_network"},
      {{.status = 403, .code = "pet_verification_required"}, "pet_verification_required"},
      {{.status = 401, .code = "pet_invalid"}, "pet_invalid"},
      {{.status = 429, .code = "slow_down"}, "pet_limit"},
      {{.status = 500, .code = "http"}, "pet_unavailable"},
      {{.status = 401, .code = "http"}, "unauthorized"},
      {{.status = 401, .code = "unauthorized"}, "unauthorized"},
      {{.status = 409, .code = "pet_account_changed"}, "pet_account_changed"},
      {{.status = 200, .code = "suspended"}, "suspended"},
      {{.status = 401, .code = "logged_out"}, "logged_out"},
      {{.status = 404, .code = "pet_disabled"}, "pet_disabled"},
      {{.status = 502, .code = "pet_unavailable"}, "pet_unavailable"},
      {{.status = 400, .code = "pet_limit"}, "pet_limit"},
      {{.status = 400, .code = "PET_LIMIT"}, "pet_unavailable"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.code) + " " + std::to_string(row.failure.status));
    EXPECT_EQ(pet::error_code(row.failure), row.code);
  }
}

}  // namespace
