#pragma once
// Replacing the single file of an AppImage (or of an unpackaged executable) with a new one.

#include <string>
#include <vector>

#include "update/core/error.hpp"
#include "update/core/package/verified_package.hpp"

namespace quorvale::update {

// Installs the verified package (the AppImage itself, or a tar.gz holding one) at
// `install_path` from the very bytes that were verified; nothing is read back by path. At
// every instant the install path holds either the complete old program or the complete new
// one, even if the process is killed: the new file is written in a private directory (0700)
// in the first of `locations` on the install path's file system, given the old file's
// permission bits, flushed to disk, and only then renamed over the install path; the folder's
// entry is flushed after that. The process's exit waits for the write (ExitHold). On any failure the old
// program has not been touched.
UpdateStatus replace_appimage(const VerifiedPackage& package, const std::string& install_path,
                              const std::vector<std::string>& locations);

}  // namespace quorvale::update
