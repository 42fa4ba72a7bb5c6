#pragma once
#include "lib/build_settings.hpp"

namespace quorvale {

// The whole process: configuration, the single-instance guard, the setup procedure and the
// main loop. Returns the process's exit status.
int run_application(int argc, char** argv, const BuildSettings& build);

}  // namespace quorvale
