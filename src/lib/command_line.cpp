/*
 * Decides from the arguments whether to run or to print, and builds the version and help texts.
 * help_text starts with version_text, so both outputs open with the same line.
 */
#include "lib/command_line.hpp"

namespace quorvale {

CommandLineAction command_line_action(const std::vector<std::string>& args) {
  // Starts at 1 to skip argv[0], and the earliest match wins: "--help --version" gives PrintHelp.
  // Arguments must match exactly, so "--version=1" leads to Run.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--version") return CommandLineAction::PrintVersion;
    if (args[i] == "--help") return CommandLineAction::PrintHelp;
  }
  return CommandLineAction::Run;
}

std::string version_text(std::string_view name, std::string_view version) {
  return std::string(name) + " " + std::string(version) + "\n";
}

std::string help_text(std::string_view program, std::string_view name, std::string_view version) {
  std::string out = version_text(name, version);
  // program is the name shown in the usage line: help_text("quorvale", "Quorvale", "1.1.2") begins
  // "Quorvale 1.1.2", a blank line, then "Usage: quorvale [--version | --help]".
  out += "\nUsage: " + std::string(program) + " [--version | --help]\n\n";
  out +=
      "Starts the game, or brings its window to the front when it is already running.\n"
      "\n"
      "Environment:\n"
      "  QUORVALE_UPDATE=0          no update check at start-up\n"
      "  QUORVALE_UPDATE_FEED=URL   read updates from this feed instead of the built-in one\n"
      "  QUORVALE_RENDERING=MODE    auto (default), gpu (hardware acceleration as WebKit decides)\n"
      "                             or safe (no hardware acceleration: for a blank or flickering window)\n"
      "  QUORVALE_PROBE=1           probe mode: report the page's state on standard output\n"
      "  QUORVALE_PROBE_MS=N        probe delay in milliseconds (default 12000)\n"
      "  QUORVALE_PROBE_QUIT=1      quit after the probe report\n"
      "\n"
      "Log: $XDG_STATE_HOME/com.quorvale.desktop/quorvale.log (~/.local/state/...)\n";
  return out;
}

}  // namespace quorvale
