#pragma once
// Fetching, proving and installing an accepted update.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/core/error.hpp"
#include "update/core/feed/check.hpp"
#include "update/core/feed/http.hpp"
#include "update/core/install/process.hpp"
#include "update/core/install/temp_location.hpp"
#include "update/core/settings.hpp"

namespace quorvale::update {

// What the player is shown while an accepted update is fetched and installed.
struct InstallProgress {
  enum class Stage { Downloading, Installing } stage = Stage::Downloading;
  std::uint64_t received = 0;          // bytes so far, while downloading
  std::optional<std::uint64_t> total;  // the announced size, when the server gave one
};

struct Installer {
  HttpTransport& http;
  ProcessRunner& runner;
  std::string pubkey;       // as in UpdateSettings
  std::string installPath;  // fixed at start: APPIMAGE, else the resolved executable path
  PackageKind kind = PackageKind::None;
  InstallEnv env;
  std::uint64_t maxPackageBytes = 0;                     // a larger package is refused while it downloads
  std::function<void(const InstallProgress&)> progress;  // optional; called on the update's thread
};

// Downloads the package into a sealed memory file, verifies the sealed bytes (signature and
// format) and installs exactly those. On success the new version is on disk and this process is
// still the old one; any failure before installing leaves the installation untouched.
// `progress` hears of the installation after the check and before anything is installed.
UpdateStatus download_and_install(const PendingUpdate& update, const Installer& installer);

}  // namespace quorvale::update
