#pragma once
// The program's GLib log writer. Every message goes out as GLib's default writer puts it; a fatal
// one (g_error, or a level made fatal) also leaves the program's end line in its log file
// (lib/fatal_end.hpp) before GLib ends the program.
//
// WebKit ends the program with g_error when it cannot start a web process in its sandbox. Where
// that happens, the program starts again in its own place (the same process, arguments and
// environment), once, with the sandbox off and the reason in the environment for the new start to
// log (lib/sandbox.hpp). The single-instance name is given up first and every descriptor closes on
// the way, the session bus connection among them, so the new start is the first instance again.

#include <string>
#include <vector>

namespace quorvale::shell {

// Installs the writer; a program has one. Before anything logs. `argv` and `environment` ("NAME=
// value" entries) are the process's own as it started, for the restart.
void install_log_writer(std::vector<std::string> argv, std::vector<std::string> environment);

// WebKit may start web processes in the sandbox from now on: its fatal launch errors restart the
// program without it. `identifier`: the application's, whose single-instance name is given up.
void allow_sandbox_restart(std::string identifier);

}  // namespace quorvale::shell
