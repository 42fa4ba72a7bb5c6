#pragma once
// What the progress window says while an accepted update is fetched and installed, in the
// interface language (lib/language.hpp, as every update text).

#include <optional>
#include <string>
#include <string_view>

#include "update/core/install/install.hpp"

namespace quorvale::update {

// "Downloading the update… 12.3 / 80.0 MB", without the total when the size is unknown;
// "Installing…" once the package is verified.
std::string progress_text(const InstallProgress& progress, std::string_view language);

// How full the bar is (0..1); none while the amount is unknown (the bar pulses instead).
std::optional<double> progress_fraction(const InstallProgress& progress);

}  // namespace quorvale::update
