#pragma once
// Certificates for loopback TLS servers in tests: a test CA and leaf certificates made
// with OpenSSL once per test process (nothing is committed). Clients are pointed at the
// CA through `ca_file()` (a library test puts it into its `utils::NetConfig`; the built
// program reads it from MIRN_TEST_CA_FILE in test builds), servers load a leaf into their
// context with `use_identity`.
//
//   const auto& pki = test_support::tls::TestPki::get();
//   boost::asio::ssl::context ctx(boost::asio::ssl::context::tls_server);
//   test_support::tls::use_identity(ctx, pki.leaf());
//   ... client config: ca_file = pki.ca_file()
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace boost::asio::ssl {
class context;
}

namespace test_support::tls {

struct Identity {
  std::string cert_pem;  // the leaf, then the CA that issued it
  std::string key_pem;
};

class TestPki {
 public:
  // The process-wide set, made on first use; thread-safe.
  static const TestPki& get();

  // The trusted test CA as PEM, and as a file in a private temporary folder.
  const std::string& ca_pem() const { return ca_pem_; }
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // For 127.0.0.1, ::1 and localhost, issued by the test CA.
  const Identity& leaf() const { return leaf_; }
  // Issued by the test CA, but for "wrong.invalid" only: a host-name mismatch on loopback.
  const Identity& wrong_name_leaf() const { return wrong_name_; }
  // For the loopback names, but issued by a second CA that nobody trusts.
  const Identity& untrusted_leaf() const { return untrusted_; }

 private:
  TestPki();
  std::string ca_pem_;
  TempDir dir_;
  std::filesystem::path ca_file_;
  Identity leaf_;
  Identity wrong_name_;
  Identity untrusted_;
};

// Loads the identity's certificate chain and key into a server context.
void use_identity(boost::asio::ssl::context& ctx, const Identity& identity);

}  // namespace test_support::tls
