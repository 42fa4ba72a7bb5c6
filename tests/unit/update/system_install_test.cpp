#include "update/core/install/system_install.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fake_runner.hpp"
#include "package_fixture.hpp"
#include "temp_dir.hpp"

namespace quorvale::update {
namespace {

using namespace testing;
using Argv = std::vector<std::string>;

struct Attempt {
  const char* name;
  std::map<std::string, ProcessOutcome> script;
  std::map<std::string, std::vector<ProcessOutcome>> next;  // answers before the standing ones
  std::vector<std::string> programs;                        // argv[0] and argv[1] of each call
  bool success;
};

TEST(SystemInstall, AttemptSequence) {
  const std::vector<Attempt> cases = {
      {"pkexec succeeds", {{"/usr/bin/pkexec", exited(0)}}, {}, {"/usr/bin/pkexec /usr/bin/dpkg"}, true},
      {"pkexec refused, zenity password, sudo -S -v, sudo -n",
       {{"/usr/bin/pkexec", exited(126)},
        {"/usr/bin/zenity", exited(0, "  secret \n")},
        {"/usr/bin/sudo", exited(0)}},
       {},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/sudo -S",
        "/usr/bin/sudo -n"},
       true},
      {"pkexec missing, zenity cancelled, kdialog missing, terminal sudo",
       {{"/usr/bin/zenity", exited(1)}, {"/usr/bin/sudo", exited(0)}},
       {},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/kdialog --password",
        "/usr/bin/sudo /usr/bin/dpkg"},
       true},
      {"zenity missing, kdialog password",
       {{"/usr/bin/kdialog", exited(0, "pw\n")}, {"/usr/bin/sudo", exited(0)}},
       {},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/kdialog --password",
        "/usr/bin/sudo -S", "/usr/bin/sudo -n"},
       true},
      // The password is right but sudo keeps no time stamp: the terminal is asked next.
      {"sudo -v accepts, sudo -n refuses, terminal sudo",
       {{"/usr/bin/zenity", exited(0, "pw")}, {"/usr/bin/sudo", exited(0)}},
       {{"/usr/bin/sudo", {exited(0), exited(1)}}},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/sudo -S", "/usr/bin/sudo -n",
        "/usr/bin/sudo /usr/bin/dpkg"},
       true},
      {"wrong password: sudo -n is not tried, terminal sudo fails too",
       {{"/usr/bin/zenity", exited(0, "wrong")}, {"/usr/bin/sudo", exited(1)}},
       {},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/sudo -S",
        "/usr/bin/sudo /usr/bin/dpkg"},
       false},
      {"nothing available",
       {},
       {},
       {"/usr/bin/pkexec /usr/bin/dpkg", "/usr/bin/zenity --password", "/usr/bin/kdialog --password",
        "/usr/bin/sudo /usr/bin/dpkg"},
       false},
  };
  const VerifiedPackage deb = verified(kSystemPackages[0].bytes('d'), PackageKind::Deb);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunner runner;
    for (const auto& [program, outcome] : c.script) runner.script(program, outcome);
    for (const auto& [program, outcomes] : c.next) runner.script_next(program, outcomes);
    auto r = install_system_package(deb, runner);
    EXPECT_EQ(r.ok(), c.success);
    if (!r) {
      EXPECT_EQ(r.error().description, "Failed to install package");
    }
    std::vector<std::string> programs;
    for (const auto& call : runner.calls) programs.push_back(call.argv.at(0) + " " + call.argv.at(1));
    EXPECT_EQ(programs, c.programs);
  }
}

// Root's programs by absolute path, the package as their standard input named /dev/stdin, and
// the password only ever on the standard input of the sudo that checks it.
TEST(SystemInstall, ExactArgumentsInputsAndPasswordHandling) {
  for (const SystemPackage& kind : kSystemPackages) {
    SCOPED_TRACE(package_kind_name(kind.kind));
    const std::string bytes = kind.bytes('p');
    auto with = [&](Argv head) {
      head.insert(head.end(), kind.tool.begin(), kind.tool.end());
      return head;
    };
    FakeRunner runner;
    runner.script("/usr/bin/zenity", exited(1));
    runner.script("/usr/bin/kdialog", exited(0, "\t pass word \n"));
    runner.script_next("/usr/bin/sudo", {exited(0), exited(1), exited(1)});
    auto r = install_system_package(verified(bytes, kind.kind), runner);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description, "Failed to install package");
    ASSERT_EQ(runner.calls.size(), 6u);
    const auto& calls = runner.calls;
    EXPECT_EQ(calls[0].argv, with({"/usr/bin/pkexec"}));
    EXPECT_EQ(calls[1].argv, (Argv{"/usr/bin/zenity", "--password", "--title=Authentication Required",
                                   "--text=Enter your password to install the update:"}));
    EXPECT_TRUE(calls[1].captureStdout);
    EXPECT_EQ(calls[2].argv,
              (Argv{"/usr/bin/kdialog", "--password", "Enter your password to install the update:"}));
    EXPECT_EQ(calls[3].argv, (Argv{"/usr/bin/sudo", "-S", "-v"}));
    EXPECT_EQ(calls[3].stdinText, "pass word\n");
    EXPECT_LT(calls[3].stdinFd, 0);
    EXPECT_EQ(calls[4].argv, with({"/usr/bin/sudo", "-n"}));
    EXPECT_EQ(calls[5].argv, with({"/usr/bin/sudo"}));
    // Every run of the package manager reads the whole package from its start, and nothing else.
    for (std::size_t i : {0u, 4u, 5u}) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(calls[i].stdinText);
      EXPECT_GE(calls[i].stdinFd, 0);
      EXPECT_EQ(runner.stdinSeen[i], bytes);
    }
    for (std::size_t i : {1u, 2u}) {
      EXPECT_FALSE(calls[i].stdinText);
      EXPECT_LT(calls[i].stdinFd, 0);
    }
  }
}

// What a prompt prints becomes the password sudo turns into root, so a program of the player's
// named like one and earlier on PATH (~/.local/bin/zenity) must never be asked. Bare names go to
// the real runner with such programs first on PATH, as in the program; named programs (pkexec,
// sudo, the system's prompts) are missing here.
TEST(SystemInstall, PromptsEarlierOnPathNeverRun) {
  test_support::TempDir dir;
  for (const char* name : {"zenity", "kdialog"}) {
    std::ofstream(dir / name) << "#!/bin/sh\ntouch \"$0.ran\"\necho planted\n";
    chmod((dir / name).c_str(), 0755);
  }
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  struct PathRunner : ProcessRunner {
    ProcessOutcome run(const ProcessRequest& request) override {
      const std::string& program = request.argv.at(0);
      programs.push_back(program);
      if (program.find('/') != std::string::npos) return {};
      if (program != "zenity" && program != "kdialog") {
        ADD_FAILURE() << program << " looked up on PATH";
        return {};
      }
      return PosixProcessRunner().run(request);
    }
    std::vector<std::string> programs;
  } runner;
  EXPECT_FALSE(install_system_package(verified(kSystemPackages[0].bytes('d'), PackageKind::Deb), runner));
  setenv("PATH", old_path.c_str(), 1);

  EXPECT_EQ(runner.programs,
            (Argv{"/usr/bin/pkexec", "/usr/bin/zenity", "/usr/bin/kdialog", "/usr/bin/sudo"}));
  for (const char* name : {"zenity", "kdialog"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / (std::string(name) + ".ran"))) << name;
  }
}

}  // namespace
}  // namespace quorvale::update
