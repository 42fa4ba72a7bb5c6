#pragma once
// Installing a deb or rpm package with administrator rights.

#include "update/core/error.hpp"
#include "update/core/install/process.hpp"
#include "update/core/package/verified_package.hpp"

namespace quorvale::update {

// Installs a deb or rpm package with administrator rights, asking in order: pkexec; a password
// from zenity or kdialog that `sudo -S -v` checks, then `sudo -n`; and plain sudo on the
// terminal. The package manager reads the verified bytes as its standard input, named
// "/dev/stdin": pkexec and sudo close every other descriptor, and no file by a name the player
// could replace is ever handed to root.
UpdateStatus install_system_package(const VerifiedPackage& package, ProcessRunner& runner);

}  // namespace quorvale::update
