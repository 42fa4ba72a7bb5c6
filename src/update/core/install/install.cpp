#include "update/core/install/install.hpp"

#include <optional>

#include "update/core/install/appimage_install.hpp"
#include "update/core/install/system_install.hpp"
#include "update/core/package/sealed_package.hpp"
#include "update/core/package/verified_package.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {

UpdateStatus download_and_install(const PendingUpdate& update, const Installer& installer) {
  const bool system = installer.kind == PackageKind::Deb || installer.kind == PackageKind::Rpm;
  auto package = SealedPackage::create();
  if (!package) {
    // For a system package this is the one place it could have been kept.
    if (system) return UpdateError{UpdateErrorKind::NoTempDir, std::string(text::kNoTempDir)};
    return UpdateError{UpdateErrorKind::Io, package.error().message};
  }
  auto report = [&](const InstallProgress& p) {
    if (installer.progress) installer.progress(p);
  };

  // Streamed into the package, never held in memory twice; no time limit (only the update task
  // waits for it, the game keeps running), but a size limit and the client's stall limit.
  std::optional<std::string> write_error;
  HttpRequest request{update.downloadUrl, {{"Accept", "application/octet-stream"}}, std::nullopt};
  request.maxBodyBytes = installer.maxPackageBytes;
  request.onBody = [&](std::string_view chunk) {
    auto w = package->append(chunk.data(), chunk.size());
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
  // Sealed first, then verified through opens made after the seals: the installers read the
  // very bytes that were checked (sealed_package.hpp says why nothing else will do).
  if (auto sealed = package->seal(); !sealed) return UpdateError{UpdateErrorKind::Io, sealed.error().message};
  auto verified = verify_package(std::move(*package), update, installer.pubkey, installer.kind);
  if (!verified) return verified.error();

  report(InstallProgress{InstallProgress::Stage::Installing, 0, std::nullopt});
  if (system) return install_system_package(*verified, installer.runner);
  return replace_appimage(*verified, installer.installPath,
                          temp_locations(installer.env, installer.installPath));
}

}  // namespace quorvale::update
