/*
 * Checks command_line_action, which decides from the argument list whether to print help, print
 * the version or run, and checks the texts printed for the first two.
 */
#include "lib/command_line.hpp"

#include <gtest/gtest.h>

namespace quorvale {
namespace {

TEST(CommandLine, OnlyTheExactOptionsAreAnsweredHere) {
  using A = CommandLineAction;
  struct Case {
    std::vector<std::string> args;
    A expected;
  } cases[] = {
      {{"quorvale"}, A::Run},
      {{"quorvale", "--version"}, A::PrintVersion},
      {{"quorvale", "--help"}, A::PrintHelp},
      {{"quorvale", "x", "--help", "--version"}, A::PrintHelp},
      // Everything else is forwarded to a running instance as before.
      {{"quorvale", "-v"}, A::Run},
      {{"quorvale", "--Version"}, A::Run},
      {{"quorvale", "--version=1"}, A::Run},
      {{"quorvale", "https://game.example/"}, A::Run},
      // The program's own name is not an argument.
      {{"--version"}, A::Run},
      {{}, A::Run},
  };
  // --help wins over a --version that follows it; element 0 is the program name and is never
  // treated as an option.
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(command_line_action(c.args), c.expected);
  }
}

// The help text must start with the same name-and-version line as version_text and mention each
// environment switch and the log file's name.
TEST(CommandLine, TextsNameTheVersionAndTheSwitches) {
  EXPECT_EQ(version_text("Quorvale", "1.1.2"), "Quorvale 1.1.2\n");
  const std::string help = help_text("quorvale", "Quorvale", "1.1.2");
  EXPECT_EQ(help.rfind("Quorvale 1.1.2\n", 0), 0u);
  for (const char* name : {"QUORVALE_UPDATE=", "QUORVALE_RENDERING=", "QUORVALE_PROBE=", "quorvale.log"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quorvale
