#pragma once
// A system library opened while the program runs rather than when it loads, for libraries
// that bring many of their own and are not needed before the first window shows.
#include <string>

namespace utils {

class SharedLibrary {
 public:
  // Opens `soname` at once; a library that can't be opened, or lacks a function asked of it,
  // leaves `ok()` false and `error()` saying why.
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Sets `out` to the function `name`, or to null (and the error) when there is none.
  template <typename F>
  void find(const char* name, F& out) {
    out = reinterpret_cast<F>(symbol(name));
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  void* symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace utils
