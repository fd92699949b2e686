/*
 * Opens the C library and a name that does not exist, to check that lookups yield callable
 * functions and that failures are kept as a readable message.
 */
#include "utils/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace utils {
namespace {

TEST(SharedLibrary, FindsTheFunctionsOfALibraryItOpened) {
  SharedLibrary libc("libc.so.6");
  decltype(&std::strlen) length = nullptr;
  libc.find("strlen", length);
  ASSERT_TRUE(libc.ok()) << libc.error();
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("mirn"), 4u);
}

TEST(SharedLibrary, SaysWhichLibraryOrFunctionIsMissing) {
  SharedLibrary absent("libmirn-absent.so.9");
  int (*none)() = nullptr;
  absent.find("anything", none);
  EXPECT_FALSE(absent.ok());
  EXPECT_EQ(none, nullptr);
  // Only the start is compared, since the loader supplies the rest of the text.
  EXPECT_TRUE(absent.error().starts_with("libmirn-absent.so.9 could not be loaded: ")) << absent.error();

  SharedLibrary libc("libc.so.6");
  libc.find("mirn_no_such_function", none);
  // A second miss on the same object, to show that it does not replace the first message.
  libc.find("mirn_nor_this_one", none);
  EXPECT_FALSE(libc.ok());
  // The first function found missing is the one named.
  EXPECT_EQ(libc.error(), "libc.so.6 lacks mirn_no_such_function");
}

}  // namespace
}  // namespace utils
