#include "update/system_install.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_runner.hpp"
#include "minisign_fixture.hpp"

namespace quorvale::update {
namespace {

using namespace testing;
using Argv = std::vector<std::string>;

const std::string kDeb = std::string("!<arch>\ndebian-binary") + std::string(200, 'd');
const std::string kRpm = std::string("\xED\xAB\xEE\xDB", 4) + std::string(200, 'r');

// The downloaded package as the installer finds it: "package.<kind>" in a private directory.
std::string package_file(const ScratchDir& dir, const std::string& bytes, const std::string& kind) {
  const std::string path = dir / ("package." + kind);
  write_file(path, bytes);
  return path;
}

struct Attempt {
  const char* name;
  std::map<std::string, ProcessOutcome> script;
  std::vector<std::string> programs;  // argv[0] of each call, in order
  bool success;
};

TEST(SystemInstall, AttemptSequence) {
  const std::vector<Attempt> cases = {
      {"pkexec succeeds", {{"pkexec", exited(0)}}, {"pkexec"}, true},
      {"pkexec refused, zenity password, sudo -S",
       {{"pkexec", exited(126)}, {"zenity", exited(0, "  secret \n")}, {"sudo", exited(0)}},
       {"pkexec", "zenity", "sudo"},
       true},
      {"pkexec missing, zenity cancelled, kdialog missing, terminal sudo",
       {{"zenity", exited(1)}, {"sudo", exited(0)}},
       {"pkexec", "zenity", "kdialog", "sudo"},
       true},
      {"zenity missing, kdialog password",
       {{"kdialog", exited(0, "pw\n")}, {"sudo", exited(0)}},
       {"pkexec", "zenity", "kdialog", "sudo"},
       true},
      {"sudo -S fails, terminal sudo fails too",
       {{"zenity", exited(0, "wrong")}, {"sudo", exited(1)}},
       {"pkexec", "zenity", "sudo", "sudo"},
       false},
      {"nothing available", {}, {"pkexec", "zenity", "kdialog", "sudo"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    FakeRunner runner;
    for (const auto& [program, outcome] : c.script) runner.script(program, outcome);
    auto r = install_system_package(package_file(dir, kDeb, "deb"), PackageKind::Deb, runner);
    EXPECT_EQ(r.ok(), c.success);
    if (!r) {
      EXPECT_EQ(r.error().description, "Failed to install package");
    }
    std::vector<std::string> programs;
    for (const auto& call : runner.calls) programs.push_back(call.argv.at(0));
    EXPECT_EQ(programs, c.programs);
  }
}

TEST(SystemInstall, ExactArgumentsAndPasswordHandling) {
  ScratchDir dir;
  FakeRunner runner;
  runner.script("zenity", exited(1));
  runner.script("kdialog", exited(0, "\t pass word \n"));
  runner.script("sudo", exited(1));
  const std::string file = package_file(dir, kRpm, "rpm");
  auto r = install_system_package(file, PackageKind::Rpm, runner);
  ASSERT_FALSE(r);
  ASSERT_EQ(runner.calls.size(), 5u);
  EXPECT_EQ(runner.calls[0].argv, (Argv{"pkexec", "rpm", "-U", file}));
  EXPECT_EQ(runner.calls[1].argv, (Argv{"zenity", "--password", "--title=Authentication Required",
                                        "--text=Enter your password to install the update:"}));
  EXPECT_TRUE(runner.calls[1].captureStdout);
  EXPECT_EQ(runner.calls[2].argv,
            (Argv{"kdialog", "--password", "Enter your password to install the update:"}));
  EXPECT_EQ(runner.calls[3].argv, (Argv{"sudo", "-S", "rpm", "-U", file}));
  EXPECT_EQ(runner.calls[3].stdinText, "pass word\n");
  EXPECT_EQ(runner.calls[4].argv, (Argv{"sudo", "rpm", "-U", file}));
  EXPECT_FALSE(runner.calls[4].stdinText);
}

TEST(SystemInstall, PasswordReachesSudoOnlyOnStandardInput) {
  ScratchDir dir;
  FakeRunner runner;
  runner.script("zenity", exited(0, "  s3cr et \n"));
  runner.script("sudo", exited(0));
  ASSERT_TRUE(install_system_package(package_file(dir, kDeb, "deb"), PackageKind::Deb, runner));
  const ProcessRequest& sudo = runner.calls.back();
  EXPECT_EQ(sudo.argv, (Argv{"sudo", "-S", "dpkg", "-i", sudo.argv.back()}));
  EXPECT_EQ(sudo.stdinText, "s3cr et\n");
}

TEST(SystemInstall, RefusalsBeforeAnythingRuns) {
  ScratchDir dir;
  FakeRunner runner;
  auto r = install_system_package(package_file(dir, kRpm, "deb"), PackageKind::Deb, runner);
  EXPECT_EQ(r.error().description, "invalid updater binary format");
  // Root's tools get the path as an argument: a relative one could read as an option
  // ("-package.deb") or name a file elsewhere.
  package_file(dir, kDeb, "deb");
  char* old_cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  r = install_system_package("package.deb", PackageKind::Deb, runner);
  EXPECT_EQ(chdir(old_cwd), 0);
  free(old_cwd);
  EXPECT_EQ(r.error().description, "failed to create temporary directory");
  EXPECT_TRUE(runner.calls.empty());
}

}  // namespace
}  // namespace quorvale::update
