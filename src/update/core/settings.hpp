#pragma once
// What the update machinery is configured with, and how this machine names itself to the
// update server.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvale::update {

struct UpdateSettings {
  std::vector<std::string> endpoints;  // feed URLs, tried in order; may hold template markers
  std::string pubkey;                  // base64 of a whole minisign public key file
  // Limit for the whole feed request; the package download has none.
  std::optional<std::chrono::milliseconds> timeout = std::chrono::seconds(20);
  std::string installerMode = "passive";  // only meaningful on another operating system
};

// How the running program was packaged; none when the executable was not packaged.
enum class PackageKind { None, AppImage, Deb, Rpm };

inline constexpr std::string_view kOsName = "linux";
// The architecture this program was compiled for, so that a build for one machine never asks
// the feed for another machine's package. The names are those of `uname -m`.
#if defined(__x86_64__)
inline constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchName = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kArchName = "i686";
#elif defined(__arm__)
inline constexpr std::string_view kArchName = "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr std::string_view kArchName = "riscv64";
#else
#error "no update platform name for this architecture: add one here and in docs/releasing.md"
#endif

// "appimage", "deb", "rpm"; "" for None.
std::string_view package_kind_name(PackageKind kind);
// The {{bundle_type}} value: the kind's name, or "unknown" for None.
std::string_view bundle_type(PackageKind kind);
// Reads a kind's name back; anything else (the empty string included) is None.
PackageKind package_kind_from_name(std::string_view name);

// Keys of the feed's "platforms" object that fit this machine, most specific first.
std::vector<std::string> platform_keys(PackageKind kind);

}  // namespace quorvale::update
