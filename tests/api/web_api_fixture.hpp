#pragma once
// A client of the stand-in web service over real TLS on loopback, with a simulated
// keychain and identity and every log record captured.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api.hpp"
#include "logging/facility.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "runtime/async.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace api::testing {

class WebApiTest : public ::testing::Test {
 protected:
  // `origin`: the stand-in's when empty.
  std::unique_ptr<Api> make_api(std::string origin = {}) {
    return std::make_unique<Api>(ApiDeps{
        .rt = rt_,
        .keychain = keychain_,
        .identity = identity_,
        .private_dir = [this]() -> std::optional<std::filesystem::path> { return home_.path() / "private"; },
        .origin = origin.empty() ? web_.origin() : origin,
        .trust = {test_support::tls::TestPki::get().ca_file()},
        .unsettled = &book_,
    });
  }

  template <typename T>
  T run(runtime::Task<T> task) {
    return runtime::block_on(rt_, std::move(task));
  }

  // An Api whose device is registered already, so that a test sees only its own traffic.
  std::unique_ptr<Api> registered_api() {
    auto api = make_api();
    auto token = run(api->registered_snapshot(false));
    EXPECT_TRUE(token.has_value());
    return api;
  }

  std::vector<std::string> bodies(std::string_view path) const {
    std::vector<std::string> out;
    for (const auto& r : web_.requests(path)) out.push_back(r.body);
    return out;
  }

  test_support::TempDir home_;
  // The clients' book of unsettled sessions, empty for each test.
  test_support::TempDir book_dir_;
  unsettled::Book book_{book_dir_.path()};
  platform::sim::SimKeychain keychain_;
  platform::sim::SimIdentity identity_{
      {.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666", .computer_name = "Sim Mac", .os_version = "14.4.1"}};
  logging::CaptureSink logs_;
  test_support::standins::WebStandin web_;
  runtime::Runtime rt_;
};

}  // namespace api::testing
