#include "update/install.hpp"

#include <cstdint>
#include <span>

#include "update/appimage_install.hpp"
#include "update/signature.hpp"
#include "update/system_install.hpp"
#include "update/texts.hpp"

namespace quorvale::update {

UpdateStatus download_and_install(const PendingUpdate& update, const Installer& installer) {
  // No time limit: only the update task waits for the package, the game keeps running.
  auto response =
      installer.http.get(HttpRequest{update.downloadUrl, {{"Accept", "application/octet-stream"}}, {}});
  if (!response) return UpdateError{UpdateErrorKind::Transport, response.error().message};
  if (response->status < 200 || response->status > 299) {
    return UpdateError{UpdateErrorKind::DownloadRefused, std::string(text::kDownloadRefusedPrefix) +
                                                             status_text(response->status, response->reason) +
                                                             std::string(text::kDownloadRefusedSuffix)};
  }
  std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(response->body.data()),
                                        response->body.size());
  if (auto verified = verify_package(package, update, installer.pubkey); !verified) return verified.error();

  const auto locations = temp_locations(installer.env, installer.installPath);
  switch (installer.kind) {
    case PackageKind::Deb:
    case PackageKind::Rpm:
      return install_system_package(package, installer.kind, locations, installer.runner);
    case PackageKind::AppImage:
    case PackageKind::None:
      break;
  }
  return replace_appimage(package, installer.installPath, locations);
}

}  // namespace quorvale::update
