/*
 * Creates a uniquely named folder under the system's temporary path and deletes it recursively on
 * destruction.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "mirn-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With the error code passed, a failed removal doesn't throw out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace test_support
