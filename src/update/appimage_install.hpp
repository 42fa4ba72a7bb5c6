#pragma once
// Replacing the single file of an AppImage (or of an unpackaged executable) with a new one.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "update/error.hpp"

namespace quorvale::update {

// The saved file's name inside the private backup directory.
inline constexpr const char* kSavedAppName = "current_app.AppImage";

// Moves the current file aside into a private directory (0700) in the first of `locations`
// on the same file system as `install_path`, writes the new file, and restores the saved one
// if anything fails. Only a rename ever touches the current file, so the running program is
// not disturbed. If even restoring fails, the backup directory is kept and the error names it.
UpdateStatus replace_appimage(std::span<const std::uint8_t> package, const std::string& install_path,
                              const std::vector<std::string>& locations);

}  // namespace quorvale::update
