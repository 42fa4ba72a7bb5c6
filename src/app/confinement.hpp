#pragma once
// The web process in WebKit's sandbox wherever bwrap works; the game starts either way, and the
// log says which.

#include <string_view>

#include "shell/sandbox.hpp"
#include "shell/web_context.hpp"

namespace quorvale {

// From the trial started with the process. An AppImage's web process and the libraries and
// plugins it loads are in the AppImage's own folder, which the sandbox must then show.
shell::Confinement confine_web_process(shell::SandboxTrial& trial, std::string_view identifier);

}  // namespace quorvale
