/*
 * Loads curl, libarchive and libsodium at run time with dlopen and fills a table of function
 * pointers for each. Each accessor builds its table once, in a function-local static. If the
 * library or any named symbol is missing, Loader throws a runtime_error naming the soname, and the
 * caller sees that exception.
 */
#include "update/core/libraries.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace quorvale::update {
namespace {

// The sonames the program was built against: a library of another major version has another
// interface, so it must not be taken instead.
constexpr const char* kCurl = "libcurl.so.4";
constexpr const char* kArchive = "libarchive.so.13";
constexpr const char* kSodium = "libsodium.so.23";

class Loader {
 public:
  // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than at a
  // later call. RTLD_LOCAL keeps its symbols out of the global namespace.
  explicit Loader(const char* soname) : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) fail(dlerror());
  }
  // Never unloaded: the functions stay in use for the rest of the run.
  template <class F>
  void bind(F& fn, const char* symbol) {
    // Clears any earlier error so the dlerror below describes only this lookup.
    dlerror();
    fn = reinterpret_cast<F>(dlsym(handle_, symbol));
    if (!fn) {
      const char* why = dlerror();
      // A null symbol with no dlerror text still gets a message. The temporary string lives until
      // the throw in fail has copied it.
      fail(why ? why : (std::string(symbol) + " is missing").c_str());
    }
  }

 private:
  [[noreturn]] void fail(const char* why) const {
    throw std::runtime_error(std::string("the updater cannot load ") + soname_ + ": " +
                             (why ? why : "unknown error"));
  }
  const char* soname_;
  // Never passed to dlclose.
  void* handle_;
};

}  // namespace

// A failed load is not kept: the next use tries again (the static is only set on success).
const CurlLib& curl_lib() {
  // Function-local static initialization runs once, even if several threads call at the same time.
  static const CurlLib lib = [] {
    Loader l(kCurl);
    // Value-initialized, so every pointer is null until it is bound.
    CurlLib c{};
    l.bind(c.global_init, "curl_global_init");
    l.bind(c.easy_init, "curl_easy_init");
    l.bind(c.easy_cleanup, "curl_easy_cleanup");
    l.bind(c.easy_setopt, "curl_easy_setopt");
    l.bind(c.easy_perform, "curl_easy_perform");
    l.bind(c.easy_getinfo, "curl_easy_getinfo");
    l.bind(c.easy_strerror, "curl_easy_strerror");
    l.bind(c.slist_append, "curl_slist_append");
    l.bind(c.slist_free_all, "curl_slist_free_all");
    return c;
  }();
  return lib;
}

const ArchiveLib& archive_lib() {
  static const ArchiveLib lib = [] {
    Loader l(kArchive);
    ArchiveLib a{};
    l.bind(a.read_new, "archive_read_new");
    l.bind(a.read_free, "archive_read_free");
    l.bind(a.error_string, "archive_error_string");
    l.bind(a.read_support_filter_gzip, "archive_read_support_filter_gzip");
    l.bind(a.read_support_format_tar, "archive_read_support_format_tar");
    l.bind(a.read_support_format_gnutar, "archive_read_support_format_gnutar");
    l.bind(a.read_open_fd, "archive_read_open_fd");
    l.bind(a.read_next_header, "archive_read_next_header");
    l.bind(a.read_data, "archive_read_data");
    l.bind(a.entry_pathname, "archive_entry_pathname");
    l.bind(a.entry_filetype, "archive_entry_filetype");
    return a;
  }();
  return lib;
}

const SodiumLib& sodium_lib() {
  static const SodiumLib lib = [] {
    Loader l(kSodium);
    SodiumLib s{};
    l.bind(s.init, "sodium_init");
    l.bind(s.memcmp, "sodium_memcmp");
    l.bind(s.base642bin, "sodium_base642bin");
    l.bind(s.sign_verify_detached, "crypto_sign_verify_detached");
    l.bind(s.generichash, "crypto_generichash");
    l.bind(s.generichash_init, "crypto_generichash_init");
    l.bind(s.generichash_update, "crypto_generichash_update");
    l.bind(s.generichash_final, "crypto_generichash_final");
    return s;
  }();
  return lib;
}

}  // namespace quorvale::update
