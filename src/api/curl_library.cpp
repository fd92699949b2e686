// libcurl is opened on the first request instead of when the program loads: it brings a
// dozen libraries of its own (Kerberos, LDAP, SSH, ...), and resolving their symbols held up
// every start before the window showed. The functions the client uses are defined here and
// forward to the opened library; when it can't be opened, each fails as libcurl itself
// reports a failure, and the error text says why.

// The calls are defined here, so the header's type-checking macros must not stand in for them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <string>

#include "utils/shared_library.hpp"

namespace {

struct Library {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_share_init) share_init = nullptr;
  decltype(&::curl_share_setopt) share_setopt = nullptr;
  decltype(&::curl_share_cleanup) share_cleanup = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  bool loaded = false;
  std::string error;
};

const Library& library() {
  static const Library lib = [] {
    Library l;
    static utils::SharedLibrary so("libcurl.so.4");
    so.find("curl_global_init", l.global_init);
    so.find("curl_easy_init", l.easy_init);
    so.find("curl_easy_setopt", l.easy_setopt);
    so.find("curl_easy_getinfo", l.easy_getinfo);
    so.find("curl_easy_perform", l.easy_perform);
    so.find("curl_easy_cleanup", l.easy_cleanup);
    so.find("curl_easy_strerror", l.easy_strerror);
    so.find("curl_share_init", l.share_init);
    so.find("curl_share_setopt", l.share_setopt);
    so.find("curl_share_cleanup", l.share_cleanup);
    so.find("curl_slist_append", l.slist_append);
    so.find("curl_slist_free_all", l.slist_free_all);
    so.find("curl_url", l.url);
    so.find("curl_url_set", l.url_set);
    so.find("curl_url_get", l.url_get);
    so.find("curl_url_cleanup", l.url_cleanup);
    so.find("curl_free", l.free);
    l.loaded = so.ok();
    l.error = so.error();
    return l;
  }();
  return lib;
}

const Library* loaded() {
  const Library& lib = library();
  return lib.loaded ? &lib : nullptr;
}

// The variadic options take one argument whose type the option's number range gives, as in
// libcurl itself; it is read as that type and passed on.
CURLcode forward_option(decltype(&::curl_easy_setopt) set, CURL* handle, CURLoption option, va_list args) {
  if (option < CURLOPTTYPE_OBJECTPOINT) return set(handle, option, va_arg(args, long));
  if (option < CURLOPTTYPE_FUNCTIONPOINT) return set(handle, option, va_arg(args, void*));
  if (option < CURLOPTTYPE_OFF_T) return set(handle, option, va_arg(args, void (*)()));
  if (option < CURLOPTTYPE_BLOB) return set(handle, option, va_arg(args, curl_off_t));
  return set(handle, option, va_arg(args, void*));
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const Library* lib = loaded();
  if (lib == nullptr) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode code = forward_option(lib->easy_setopt, handle, option, args);
  va_end(args);
  return code;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  const Library* lib = loaded();
  if (lib == nullptr) return CURLE_FAILED_INIT;
  // Every piece of information is written through a pointer.
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return lib->easy_getinfo(handle, info, out);
}

CURLcode curl_easy_perform(CURL* handle) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
  if (const Library* lib = loaded()) lib->easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
  const Library& lib = library();
  return lib.loaded ? lib.easy_strerror(code) : lib.error.c_str();
}

CURLSH* curl_share_init(void) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->share_init() : nullptr;
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  const Library* lib = loaded();
  if (lib == nullptr) return CURLSHE_NOT_BUILT_IN;
  va_list args;
  va_start(args, option);
  CURLSHcode code;
  switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
      code = lib->share_setopt(share, option, va_arg(args, int));
      break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
      code = lib->share_setopt(share, option, va_arg(args, void (*)()));
      break;
    default:
      code = lib->share_setopt(share, option, va_arg(args, void*));
      break;
  }
  va_end(args);
  return code;
}

CURLSHcode curl_share_cleanup(CURLSH* share) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->share_cleanup(share) : CURLSHE_NOT_BUILT_IN;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const Library* lib = loaded()) lib->slist_free_all(list);
}

CURLU* curl_url(void) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->url_set(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
  const Library* lib = loaded();
  return lib != nullptr ? lib->url_get(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_url_cleanup(CURLU* url) {
  if (const Library* lib = loaded()) lib->url_cleanup(url);
}

void curl_free(void* p) {
  if (const Library* lib = loaded()) lib->free(p);
}

}  // extern "C"
