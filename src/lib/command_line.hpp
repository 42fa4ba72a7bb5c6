#pragma once
// The two arguments the program answers itself: --version and --help. They are answered before
// the single-instance step, so asking for either never starts the game or raises its window.
// Every other argument is forwarded to a running instance, which discards it.

#include <string>
#include <string_view>
#include <vector>

namespace quorvale {

enum class CommandLineAction { Run, PrintVersion, PrintHelp };

// The first of --version or --help among the arguments (argv[0] excluded) decides.
CommandLineAction command_line_action(const std::vector<std::string>& args);

// "<name> <version>\n".
std::string version_text(std::string_view name, std::string_view version);

// A short usage: the program takes no options beyond these two; the environment switches.
std::string help_text(std::string_view program, std::string_view name, std::string_view version);

}  // namespace quorvale
