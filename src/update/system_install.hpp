#pragma once
// Installing a deb or rpm package with administrator rights.

#include <string>

#include "update/error.hpp"
#include "update/process.hpp"
#include "update/settings.hpp"

namespace quorvale::update {

// Installs the verified package `file` (an absolute path inside a private directory, named
// "package.<kind>") with administrator rights, asking in order: pkexec; a password from zenity
// or kdialog handed to `sudo -S`; and plain sudo on the terminal. `kind` must be Deb or Rpm.
UpdateStatus install_system_package(const std::string& file, PackageKind kind, ProcessRunner& runner);

}  // namespace quorvale::update
