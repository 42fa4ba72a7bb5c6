#pragma once
// Installing a deb or rpm package with administrator rights.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "update/error.hpp"
#include "update/process.hpp"
#include "update/settings.hpp"

namespace quorvale::update {

// Writes the package as "package.<kind>" into a private directory in the first of
// `locations` that works, then asks, in order, pkexec; a password from zenity or kdialog
// handed to `sudo -S`; and plain sudo on the terminal. The directory is removed at the end.
// `kind` must be Deb or Rpm.
UpdateStatus install_system_package(std::span<const std::uint8_t> package, PackageKind kind,
                                    const std::vector<std::string>& locations, ProcessRunner& runner);

}  // namespace quorvale::update
