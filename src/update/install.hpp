#pragma once
// Fetching, proving and installing an accepted update.

#include <string>

#include "update/check.hpp"
#include "update/error.hpp"
#include "update/http.hpp"
#include "update/process.hpp"
#include "update/settings.hpp"
#include "update/temp_location.hpp"

namespace quorvale::update {

struct Installer {
  HttpTransport& http;
  ProcessRunner& runner;
  std::string pubkey;       // as in UpdateSettings
  std::string installPath;  // fixed at start: APPIMAGE, else the resolved executable path
  PackageKind kind = PackageKind::None;
  InstallEnv env;
};

// Downloads the package into memory, verifies it and installs it. On success the new version
// is on disk and this process is still the old one; any failure before installing leaves the
// disk untouched.
UpdateStatus download_and_install(const PendingUpdate& update, const Installer& installer);

}  // namespace quorvale::update
