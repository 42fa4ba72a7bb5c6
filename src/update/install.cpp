#include "update/install.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "update/appimage_install.hpp"
#include "update/fs_util.hpp"
#include "update/signature.hpp"
#include "update/system_install.hpp"
#include "update/texts.hpp"

namespace quorvale::update {
namespace {

// The downloaded package: a file in a private directory that goes away with this object.
struct PackageFile {
  std::optional<TempDirGuard> dir;
  std::string path;
  int fd = -1;

  PackageFile() = default;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile() {
    if (fd >= 0) close(fd);
  }
};

// In the first temporary location where a private directory and the file can be made. A deb
// or rpm is handed to the package manager right from there, so it gets the name the installer
// expects: "package.deb" in a directory named after the kind.
bool create_package_file(PackageFile& out, PackageKind kind, const std::vector<std::string>& locations) {
  const bool system = kind == PackageKind::Deb || kind == PackageKind::Rpm;
  const std::string name(package_kind_name(kind));
  for (const auto& loc : locations) {
    if (loc.empty() || loc.front() != '/') continue;
    auto made = make_private_dir(loc, system ? "quorvale-" + name + "-" : "quorvale-download-");
    if (!made) continue;
    out.dir.emplace(*made);
    out.path = *made + (system ? "/package." + name : "/package");
    out.fd = open(out.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out.fd >= 0) return true;
    out.dir.reset();
  }
  return false;
}

}  // namespace

UpdateStatus download_and_install(const PendingUpdate& update, const Installer& installer) {
  const auto locations = temp_locations(installer.env, installer.installPath);
  PackageFile package;
  if (!create_package_file(package, installer.kind, locations)) {
    return UpdateError{UpdateErrorKind::NoTempDir, std::string(text::kNoTempDir)};
  }
  auto report = [&](const InstallProgress& p) {
    if (installer.progress) installer.progress(p);
  };

  // Streamed to the file, never held in memory; no time limit (only the update task waits for
  // it, the game keeps running), but a size limit and the client's stall limit.
  std::optional<std::string> write_error;
  HttpRequest request{update.downloadUrl, {{"Accept", "application/octet-stream"}}, std::nullopt};
  request.maxBodyBytes = installer.maxPackageBytes;
  request.onBody = [&](std::string_view chunk) {
    auto w = write_all(package.fd, chunk.data(), chunk.size());
    if (!w) write_error = w.error().message;
    return w.ok();
  };
  request.onProgress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    report(InstallProgress{InstallProgress::Stage::Downloading, received, total});
  };
  auto response = installer.http.get(request);
  if (write_error) return UpdateError{UpdateErrorKind::Io, *write_error};
  if (!response) return UpdateError{UpdateErrorKind::Transport, response.error().message};
  if (response->status < 200 || response->status > 299) {
    return UpdateError{UpdateErrorKind::DownloadRefused, std::string(text::kDownloadRefusedPrefix) +
                                                             status_text(response->status, response->reason) +
                                                             std::string(text::kDownloadRefusedSuffix)};
  }
  if (auto verified = verify_package_file(package.fd, update, installer.pubkey); !verified) {
    return verified.error();
  }

  report(InstallProgress{InstallProgress::Stage::Installing, 0, std::nullopt});
  switch (installer.kind) {
    case PackageKind::Deb:
    case PackageKind::Rpm:
      return install_system_package(package.path, installer.kind, installer.runner);
    case PackageKind::AppImage:
    case PackageKind::None:
      break;
  }
  return replace_appimage(package.path, installer.installPath, locations);
}

}  // namespace quorvale::update
