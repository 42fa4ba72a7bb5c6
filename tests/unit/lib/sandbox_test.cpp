/*
 * Checks the choice of whether WebKit's sandbox stays on. choose_sandbox reads SandboxFindings
 * into a SandboxChoice: the player's switch, whether bwrap and xdg-dbus-proxy are installed, a
 * trial run's exit status and error text, the runtime folder and any problem with it, and the
 * reason an earlier start failed. sandbox_log_line turns that choice into one log line naming why
 * the sandbox is off. is_sandboxed_launch_failure, restart_environment and app_dir_of cover the
 * restart without the sandbox and the bundle's folder.
 */
#include "lib/sandbox.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvale {
namespace {

TEST(Sandbox, OnOnlyWhenBothToolsAreThereAndBwrapWorks) {
  // Fields left out keep their defaults, so each case sets only what it needs. A case with no
  // trial_status counts as bwrap never having run.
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
    // In the refusal case, only the first non-empty line of the trial's errors is used, trimmed,
    // with the escape byte turned into a space. choice.on holds only when the line is exactly
    // sandbox: on.
    EXPECT_EQ(choice.on, c.line == "sandbox: on");
  }
}

// The longer proxy socket is "<runtime folder>/webkitgtk/a11y-proxy-XXXXXX": 28 bytes after the
// folder, and a socket address holds 107 bytes before its terminating zero. So a runtime folder
// of up to 79 bytes keeps the sandbox; from 80 on, WebKit would end the program.
TEST(Sandbox, OffWhereTheProxySocketsPathDoesNotFitASocketAddress) {
  // folder(n) is a path of exactly n bytes: the 21-byte prefix plus n - 21 letters. With the 28
  // bytes the socket adds, folder(79) makes 107 bytes and folder(80) makes 108.
  auto folder = [](std::size_t bytes) { return "/home/ad.example.com/" + std::string(bytes - 21, 'p'); };
  struct Case {
    std::string runtime_dir;
    bool on;
  } cases[] = {
      {"/run/user/1000", true},
      {folder(78), true},
      {folder(79), true},
      {folder(79) + "/", true},  // joined as GLib joins, without a second separator
      {folder(79) + "//", true},
      {folder(80), false},
      {folder(81), false},
      {folder(84), false},
      {folder(90), false},
      {folder(200), false},
      {"/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtime_dir);
    // Only the runtime folder differs between cases; everything else is as in a working sandbox.
    const SandboxFindings found{
        .bwrap_present = true, .proxy_present = true, .trial_status = 0, .runtime_dir = c.runtime_dir};
    EXPECT_EQ(choose_sandbox(found).on, c.on);
  }
  // One separator joins the folder and the socket's name, so a root folder gives the 28 bytes
  // alone.
  EXPECT_EQ(proxy_socket_path(folder(79)), folder(79) + "/webkitgtk/a11y-proxy-XXXXXX");
  EXPECT_EQ(proxy_socket_path(folder(79)).size(), 107u);
  EXPECT_EQ(proxy_socket_path("/"), "/webkitgtk/a11y-proxy-XXXXXX");
  // The off line gives the 108 bytes against the 107 allowed and names the folder.
  EXPECT_EQ(
      sandbox_log_line(choose_sandbox(
          {.bwrap_present = true, .proxy_present = true, .trial_status = 0, .runtime_dir = folder(80)})),
      "sandbox: off (the runtime folder's path is too long for WebKit's D-Bus proxy sockets (108 bytes "
      "with a socket's name, at most 107): " +
          folder(80) + ")");
}

TEST(Sandbox, OffWhereTheRuntimeFolderCannotHoldTheSocketOrTheSandboxFailedBefore) {
  const SandboxFindings works{
      .bwrap_present = true, .proxy_present = true, .trial_status = 0, .runtime_dir = "/run/user/1000"};
  struct Case {
    const char* name;
    SandboxFindings found;
    std::string line;
  } cases[] = {
      {"read-only runtime folder",
       [&] {
         // This is a working setup with only the folder problem added; the line names runtime_dir
         // plus /webkitgtk.
         SandboxFindings f = works;
         f.runtime_dir_problem = "cannot create its folder: Read-only file system";
         return f;
       }(),
       "sandbox: off (WebKit's D-Bus proxy sockets cannot be made in /run/user/1000/webkitgtk: "
       "cannot create its folder: Read-only file system)"},
      {"restarted after a launch failure, in a start where bwrap was not even tried",
       {.failed_before = "readPIDFromPeer: Unexpected short read from PID socket.\nmore"},
       "sandbox: off (the sandboxed web process could not be started: readPIDFromPeer: Unexpected short "
       "read from PID socket.)"},
      {"the player's switch names the player's reason first",
       {.switched_off = true, .failed_before = "readPIDFromPeer: x"},
       "sandbox: off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set)"},
  };
  // failed_before turns the sandbox off even with no tools found, and only its first line is
  // logged. The player's switch is still named ahead of it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sandbox_log_line(choose_sandbox(c.found)), c.line);
  }
}

TEST(Sandbox, RestartsOnlyForWebKitsSandboxedLaunchFailures) {
  struct Case {
    const char* message;
    bool restart;
  } cases[] = {
      {"readPIDFromPeer: Unexpected short read from PID socket. (This usually means the auxiliary process "
       "crashed immediately. Investigate that instead!)",
       true},
      {"readPIDFromPeer: No pid returned on PID socket", true},
      {"Failed to fully launch dbus-proxy: Child process exited with code 1", true},
      {"Failed to start dbus proxy: Failed to execute child process \u201c/usr/bin/bwrap\u201d", true},
      {"Unable to spawn a new child process: Permission denied", true},
      // Fatal, but not the sandbox's: starting again without it would change nothing.
      {"Failed to write memfd", false},
      {"Failed to create GBM buffer of size 10x10: x", false},
      {"", false},
      {" readPIDFromPeer: indented is someone else's text", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A leading space is enough to lose a match, and an empty message or another fatal error gives
    // no restart either.
    EXPECT_EQ(is_sandboxed_launch_failure(c.message), c.restart);
  }
}

TEST(Sandbox, RestartEnvironmentCarriesTheReasonOnce) {
  const std::vector<std::string> started{"HOME=/home/p", "QUORVALE_SANDBOX_FAILED=old", "DISPLAY=:0",
                                         "QUORVALE_SANDBOX_FAILEDX=kept"};
  // Any earlier QUORVALE_SANDBOX_FAILED is dropped, by exact name only, so FAILEDX stays. The new
  // entry comes last with the reason's first line, and a reason with no text becomes unknown.
  EXPECT_EQ(restart_environment(started, "readPIDFromPeer: short read\n(details)"),
            (std::vector<std::string>{"HOME=/home/p", "DISPLAY=:0", "QUORVALE_SANDBOX_FAILEDX=kept",
                                      "QUORVALE_SANDBOX_FAILED=readPIDFromPeer: short read"}));
  EXPECT_EQ(restart_environment({}, "\n").back(), "QUORVALE_SANDBOX_FAILED=unknown");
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
