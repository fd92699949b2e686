#include "utils/shared_library.hpp"

#include <dlfcn.h>

namespace utils {

// Never closed: the functions found in it are used until the process exits.
SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    error_ = soname_ + " could not be loaded: " + (why != nullptr ? why : "unknown error");
  }
}

void* SharedLibrary::symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (found == nullptr && error_.empty()) error_ = soname_ + " lacks " + name;
  return found;
}

}  // namespace utils
