#include "lib/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvale {
namespace {

TEST(Sandbox, OnOnlyWhenBothToolsAreThereAndBwrapWorks) {
  const SandboxFindings works{.bwrap_present = true, .proxy_present = true, .trial_status = 0};
  struct Case {
    const char* name;
    SandboxFindings found;
    std::string line;
  } cases[] = {
      {"works", works, "sandbox: on"},
      {"switched off by the player",
       {.switched_off = true, .bwrap_present = true, .proxy_present = true, .trial_status = 0},
       "sandbox: off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set)"},
      {"no bwrap", {.proxy_present = true}, "sandbox: off (/usr/bin/bwrap is not installed)"},
      {"no proxy",
       {.bwrap_present = true, .trial_status = 0},
       "sandbox: off (/usr/bin/xdg-dbus-proxy is not installed)"},
      {"bwrap never ended",
       {.bwrap_present = true, .proxy_present = true},
       "sandbox: off (bwrap could not be run)"},
      // A refusal's first line only, with what it could do to a log line taken out.
      {"user namespaces refused",
       {.bwrap_present = true,
        .proxy_present = true,
        .trial_status = 1,
        .trial_errors = "\n bwrap: setting up uid map: Permission denied\x1b[2J\nmore\n"},
       "sandbox: off (bwrap cannot make its namespaces: bwrap: setting up uid map: Permission denied [2J)"},
      {"refused without a word",
       {.bwrap_present = true, .proxy_present = true, .trial_status = 1},
       "sandbox: off (bwrap cannot make its namespaces)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SandboxChoice choice = choose_sandbox(c.found);
    EXPECT_EQ(sandbox_log_line(choice), c.line);
    EXPECT_EQ(choice.on, c.line == "sandbox: on");
  }
}

TEST(Sandbox, AppDirIsTheFolderAboveUsrBin) {
  struct Case {
    const char* exe;
    std::optional<std::string> dir;
  } cases[] = {
      {"/tmp/.mount_QuorvXYZ/usr/bin/quorvale", "/tmp/.mount_QuorvXYZ"},
      {"/opt/Games and more/Quorvale.AppDir/usr/bin/quorvale", "/opt/Games and more/Quorvale.AppDir"},
      // Installed from a package: the system's own folders are in the sandbox already.
      {"/usr/bin/quorvale", std::nullopt},
      {"/home/p/build/src/app/quorvale", std::nullopt},
      {"/x/usr/bin/", std::nullopt},
      {"quorvale", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(app_dir_of(c.exe), c.dir);
  }
}

}  // namespace
}  // namespace quorvale
