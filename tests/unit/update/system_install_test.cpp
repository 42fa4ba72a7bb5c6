#include "update/system_install.hpp"

#include <gtest/gtest.h>

#include "fake_runner.hpp"
#include "minisign_fixture.hpp"

namespace quorvale::update {
namespace {

using namespace testing;
using Argv = std::vector<std::string>;

const std::string kDeb = std::string("!<arch>\ndebian-binary") + std::string(200, 'd');
const std::string kRpm = std::string("\xED\xAB\xEE\xDB", 4) + std::string(200, 'r');

std::vector<std::uint8_t> v(const std::string& s) { return {s.begin(), s.end()}; }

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
    auto r = install_system_package(v(kDeb), PackageKind::Deb, {dir.path()}, runner);
    EXPECT_EQ(r.ok(), c.success);
    if (!r) {
      EXPECT_EQ(r.error().description, "Failed to install package");
    }
    std::vector<std::string> programs;
    for (const auto& call : runner.calls) programs.push_back(call.argv.at(0));
    EXPECT_EQ(programs, c.programs);
    EXPECT_EQ(entries_in(dir.path()), 0u) << "the temporary directory is removed at the end";
  }
}

TEST(SystemInstall, ExactArgumentsAndPasswordHandling) {
  ScratchDir dir;
  FakeRunner runner;
  runner.script("zenity", exited(1));
  runner.script("kdialog", exited(0, "\t pass word \n"));
  runner.script("sudo", exited(1));
  auto r = install_system_package(v(kRpm), PackageKind::Rpm, {dir / "missing", dir.path()}, runner);
  ASSERT_FALSE(r);
  ASSERT_EQ(runner.calls.size(), 5u);
  const std::string file = runner.calls[0].argv.back();
  EXPECT_EQ(file.rfind(dir.path() + "/", 0), 0u);
  EXPECT_EQ(file.substr(file.size() - 12), "/package.rpm");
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
  ASSERT_TRUE(install_system_package(v(kDeb), PackageKind::Deb, {dir.path()}, runner));
  const ProcessSpec& sudo = runner.calls.back();
  EXPECT_EQ(sudo.argv, (Argv{"sudo", "-S", "dpkg", "-i", sudo.argv.back()}));
  EXPECT_EQ(sudo.stdinText, "s3cr et\n");
}

TEST(SystemInstall, PackageFileIsWrittenBeforeTheInstallerRuns) {
  ScratchDir dir;
  struct Reading : FakeRunner {
    ProcessOutcome run(const ProcessSpec& spec) override {
      content = read_file(spec.argv.back());
      return exited(0);
    }
    std::string content;
  } runner;
  ASSERT_TRUE(install_system_package(v(kDeb), PackageKind::Deb, {dir.path()}, runner));
  EXPECT_EQ(runner.content, kDeb);
}

TEST(SystemInstall, RefusalsBeforeAnythingRuns) {
  ScratchDir dir;
  FakeRunner runner;
  auto r = install_system_package(v(kRpm), PackageKind::Deb, {dir.path()}, runner);
  EXPECT_EQ(r.error().description, "invalid updater binary format");
  r = install_system_package(v(kDeb), PackageKind::Deb, {dir / "nope", "/proc"}, runner);
  EXPECT_EQ(r.error().description, "failed to create temporary directory");
  EXPECT_TRUE(runner.calls.empty());
}

}  // namespace
}  // namespace quorvale::update
