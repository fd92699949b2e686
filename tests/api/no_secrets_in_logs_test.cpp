// Every record logged while this test binary runs is captured, and after the last test
// none may contain a secret that a stand-in service handed out (device tokens, speech keys).
#include <memory>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "support/standins/web/web_standin.hpp"

namespace {

class NoSecretsInLogs : public ::testing::Environment {
 public:
  void SetUp() override { sink_ = std::make_unique<logging::CaptureSink>(); }

  void TearDown() override {
    const auto secrets = test_support::standins::WebStandin::all_issued_tokens();
    EXPECT_FALSE(secrets.empty()) << "the suite never talked to the stand-in";
    const auto records = sink_->records();
    EXPECT_FALSE(records.empty());
    for (const auto& secret : secrets) {
      EXPECT_EQ(sink_->count(secret), 0u) << "a log line holds an issued secret";
    }
    sink_.reset();
  }

 private:
  std::unique_ptr<logging::CaptureSink> sink_;
};

const auto* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new NoSecretsInLogs);

}  // namespace
