#pragma once
// The updater's libraries, loaded when the update task first needs them instead of linked.
// Linked, libcurl, libarchive and libsodium and the libraries they bring in are bound on every
// start before main() runs (10-15 ms here), on the way to the game, for a task that starts only
// after its start delay (update_flow.hpp). Each accessor loads its library once; when a library cannot be
// loaded or lacks a function (a broken installation) it throws std::runtime_error, which the
// update's callers report like any other failure.

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <sodium.h>

namespace quorvale::update {

struct CurlLib {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

struct ArchiveLib {
  decltype(&::archive_read_new) read_new;
  decltype(&::archive_read_free) read_free;
  decltype(&::archive_error_string) error_string;
  decltype(&::archive_read_support_filter_gzip) read_support_filter_gzip;
  decltype(&::archive_read_support_format_tar) read_support_format_tar;
  decltype(&::archive_read_support_format_gnutar) read_support_format_gnutar;
  decltype(&::archive_read_open_fd) read_open_fd;
  decltype(&::archive_read_next_header) read_next_header;
  decltype(&::archive_read_data) read_data;
  decltype(&::archive_entry_pathname) entry_pathname;
  decltype(&::archive_entry_filetype) entry_filetype;
};

struct SodiumLib {
  decltype(&::sodium_init) init;
  decltype(&::sodium_memcmp) memcmp;
  decltype(&::sodium_base642bin) base642bin;
  decltype(&::crypto_sign_verify_detached) sign_verify_detached;
  decltype(&::crypto_generichash) generichash;
  decltype(&::crypto_generichash_init) generichash_init;
  decltype(&::crypto_generichash_update) generichash_update;
  decltype(&::crypto_generichash_final) generichash_final;
};

const CurlLib& curl_lib();
const ArchiveLib& archive_lib();
const SodiumLib& sodium_lib();

}  // namespace quorvale::update
