#include "update/core/install/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "fake_http.hpp"
#include "fake_runner.hpp"
#include "minisign_fixture.hpp"
#include "package_fixture.hpp"
#include "update/core/install/relaunch.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

const std::string kOld = std::string(
                             "\x7F"
                             "ELF",
                             4) +
                         std::string(100, 'o');
const std::string kNew = std::string(
                             "\x7F"
                             "ELF",
                             4) +
                         std::string(300, 'n');
constexpr const char* kPkgUrl = "https://dl.example/Quorvale.AppImage";

class DownloadAndInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    PosixProcessRunner().run(ProcessRequest{{"mkdir", "-p", dir / "app", dir / "tmp"}});
    app = dir / "app/Quorvale.AppImage";
    write_file(app, kOld);
    chmod(app.c_str(), 0755);
  }
  static PendingUpdate offer(const std::string& package) {
    PendingUpdate p = signed_offer(package);
    p.downloadUrl = kPkgUrl;
    return p;
  }
  Installer installer(PackageKind kind = PackageKind::AppImage, HttpTransport* via = nullptr) {
    return Installer{via ? *via : http,
                     runner,
                     test_pubkey(),
                     app,
                     kind,
                     InstallEnv{dir / "tmp", std::nullopt, std::nullopt},
                     kMaxPackage,
                     [this](const InstallProgress& p) { progress.push_back(p); }};
  }
  static constexpr std::uint64_t kMaxPackage = 10000;

  TempDir dir;
  std::string app;
  FakeHttp http;
  FakeRunner runner;
  std::vector<InstallProgress> progress;
};

TEST_F(DownloadAndInstall, InstallsASignedAppImage) {
  http.answer(kPkgUrl, 200, kNew);
  auto r = download_and_install(offer(kNew), installer());
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(read_file(app), kNew);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].headers, (HttpHeaders{{"Accept", "application/octet-stream"}}));
  EXPECT_FALSE(http.requests[0].timeout);
  EXPECT_EQ(http.requests[0].maxBodyBytes, kMaxPackage);
  // The player sees the download grow to its announced size, then the installation.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front().stage, InstallProgress::Stage::Downloading);
  const InstallProgress& last_piece = progress[progress.size() - 2];
  EXPECT_EQ(last_piece.received, kNew.size());
  EXPECT_EQ(last_piece.total, kNew.size());
  EXPECT_EQ(progress.back().stage, InstallProgress::Stage::Installing);
  EXPECT_EQ(entries_in(dir / "tmp"), 0u);  // the downloaded file went with its directory
}

TEST_F(DownloadAndInstall, NothingChangesOnDiskWhenDownloadOrSignatureFails) {
  const std::string html = "<!doctype html><html><body>maintenance</body></html>";
  struct Case {
    const char* name;
    std::function<void(FakeHttp&)> serve;
    std::string signedFor;  // what the signature in the offer covers
    std::string expected;
    PackageKind kind = PackageKind::AppImage;
  } cases[] = {
      {"404", [](FakeHttp& h) { h.answer(kPkgUrl, 404, "gone", "Nope"); }, kNew,
       "`Download request failed with status: 404 Not Found`"},
      {"unknown status keeps the server's reason", [](FakeHttp& h) { h.answer(kPkgUrl, 599, "", "Odd"); },
       kNew, "`Download request failed with status: 599 Odd`"},
      {"transport", [](FakeHttp& h) { h.fail(kPkgUrl, "connection reset"); }, kNew, "connection reset"},
      {"larger than the limit", [](FakeHttp& h) { h.answer(kPkgUrl, 200, kNew + std::string(20000, 'x')); },
       kNew + std::string(20000, 'x'), "the response body is larger than the limit of 10000 bytes"},
      {"signature of other bytes", [](FakeHttp& h) { h.answer(kPkgUrl, 200, kNew + "x"); }, kNew,
       "The signature verification failed"},
      {"signed html page", [&html](FakeHttp& h) { h.answer(kPkgUrl, 200, html); }, html,
       "invalid updater binary format"},
      {"signed rpm for a deb installation",
       [](FakeHttp& h) { h.answer(kPkgUrl, 200, kSystemPackages[1].bytes('r')); },
       kSystemPackages[1].bytes('r'), "invalid updater binary format", PackageKind::Deb},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttp fresh;
    c.serve(fresh);
    auto r = download_and_install(offer(c.signedFor), installer(c.kind, &fresh));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().description, c.expected);
    EXPECT_EQ(read_file(app), kOld);
    EXPECT_EQ(entries_in(dir / "tmp"), 0u);
    EXPECT_EQ(runner.calls.size(), 0u);  // nothing reached the package managers
  }
}

// Another process of the player gets its chance right after the check, while root's password
// prompt would be on screen: it renames a package of its own over every file in the temporary
// location (where a package kept by name would be) and writes to every memory file this
// process holds. The installer still gets the verified bytes:
// dpkg and rpm through stand-ins at their absolute paths that read the package argument
// ("/dev/stdin") as the real tools do, the AppImage at the install path.
TEST_F(DownloadAndInstall, APackageChangedAfterTheCheckIsNeverInstalled) {
  // pkexec's stand-in keeps its arguments and what it read from the package argument.
  write_file(dir / "pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat \"$3\" > \"$0.seen\"\n");
  chmod((dir / "pkexec").c_str(), 0755);
  struct StandIns : ProcessRunner {
    std::string pkexec;
    ProcessOutcome run(const ProcessRequest& request) override {
      ProcessRequest at_stand_in = request;
      if (request.argv.at(0) != "/usr/bin/pkexec") return ProcessOutcome{};
      at_stand_in.argv[0] = pkexec;
      return PosixProcessRunner().run(at_stand_in);
    }
  } stand_ins;
  stand_ins.pkexec = dir / "pkexec";

  std::vector<SystemPackage> kinds(std::begin(kSystemPackages), std::end(kSystemPackages));
  kinds.push_back({PackageKind::AppImage, kNew.substr(0, 4), {}});  // no package manager: the file itself
  for (const auto& kind : kinds) {
    SCOPED_TRACE(package_kind_name(kind.kind));
    const std::string package = kind.bytes('p'), evil = kind.bytes('E');
    FakeHttp fresh;
    fresh.answer(kPkgUrl, 200, package);
    Installer inst = installer(kind.kind, &fresh);
    Installer hostile{inst.http, stand_ins, inst.pubkey, inst.installPath,
                      inst.kind, inst.env,  kMaxPackage, {}};
    std::optional<Tampering> tampering;
    hostile.progress = [&](const InstallProgress& p) {
      if (p.stage == InstallProgress::Stage::Installing) tampering = tamper(dir / "tmp", evil);
    };
    write_file(app, kOld);
    std::filesystem::remove(dir / "pkexec.seen");
    auto r = download_and_install(offer(package), hostile);
    ASSERT_TRUE(r) << r.error().description;
    ASSERT_TRUE(tampering);
    EXPECT_EQ(tampering->memoryFiles, 1);  // the package, and it is all there is to attack
    EXPECT_EQ(tampering->succeeded, std::vector<std::string>{});
    EXPECT_EQ(tampering->filesReplaced, 0);  // no copy of it lay anywhere by name
    if (!kind.tool.empty()) {
      std::string args;
      for (const auto& a : kind.tool) args += a + "\n";
      EXPECT_EQ(read_file(dir / "pkexec.args"), args);
      EXPECT_EQ(read_file(dir / "pkexec.seen"), package);
    } else {
      EXPECT_EQ(read_file(app), package);
    }
  }
}

TEST(SealedPackage, OnlySealedBytesAreHandedOut) {
  auto p = SealedPackage::create();
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->append("abc", 3));
  EXPECT_FALSE(p->open_read_only());
  ASSERT_TRUE(p->seal());
  EXPECT_FALSE(p->append("d", 1));
  auto in = p->open_read_only();
  ASSERT_TRUE(in);
  char buf[8];
  EXPECT_EQ(read(in->get(), buf, sizeof buf), 3);
  // Each open starts at the beginning, whatever another one read.
  auto again = p->open_read_only();
  ASSERT_TRUE(again);
  EXPECT_EQ(read(again->get(), buf, sizeof buf), 3);

  // Bytes that anything could still change are never verified, so never reach an installer.
  auto open = SealedPackage::create();
  ASSERT_TRUE(open);
  ASSERT_TRUE(open->append(kNew.data(), kNew.size()));
  auto unsealed = verify_package(std::move(*open), signed_offer(kNew), test_pubkey(), PackageKind::AppImage);
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error().kind, UpdateErrorKind::Io);
}

TEST(Relaunch, SamePathAndArguments) {
  auto cmd = relaunch_command("/home/p/Quorvale.AppImage", {"/tmp/.mount_x/usr/bin/quorvale", "--a", "b c"});
  EXPECT_EQ(cmd.path, "/home/p/Quorvale.AppImage");
  EXPECT_EQ(cmd.argv, (std::vector<std::string>{"/home/p/Quorvale.AppImage", "--a", "b c"}));
  EXPECT_EQ(relaunch_command("/usr/bin/quorvale", {}).argv, (std::vector<std::string>{"/usr/bin/quorvale"}));

  EXPECT_EQ(*program_path(std::string("/home/p/Q.AppImage"), "/elsewhere"), "/home/p/Q.AppImage");
  // A relative APPIMAGE is made absolute, so it can never read as an option to a root tool.
  EXPECT_EQ(*program_path(std::string("-x.AppImage"), "/home/p"), "/home/p/-x.AppImage");
  EXPECT_EQ(*program_path(std::string("a/Q.AppImage"), "/home/p/"), "/home/p/a/Q.AppImage");
  EXPECT_FALSE(program_path(std::string("Q.AppImage"), ""));
  auto self = program_path(std::string(), "/home/p");
  ASSERT_TRUE(self);
  EXPECT_EQ(*self, *resolved_executable_path());
  EXPECT_EQ(self->front(), '/');
  EXPECT_NE(self->find("unit_update"), std::string::npos);
}

TEST(PosixProcessRunner, RunsProgramsFromPathWithInputAndOutput) {
  TempDir dir;
  PosixProcessRunner runner;
  // A stub prompt that echoes its arguments, and a stub sudo that checks its input.
  write_file(dir / "prompt", "#!/bin/sh\nprintf '%s|' \"$@\"\n");
  write_file(dir / "check", "#!/bin/sh\nread -r pw\n[ \"$pw\" = \"open sesame\" ] && exit 0\nexit 3\n");
  write_file(dir / "quiet", "#!/bin/sh\nexit 0\n");
  for (const char* f : {"prompt", "check", "quiet"}) chmod((dir / f).c_str(), 0755);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);

  auto out = runner.run(ProcessRequest{{"prompt", "--text=a b", "x"}, std::nullopt, true});
  EXPECT_TRUE(out.success());
  EXPECT_EQ(out.stdoutText, "--text=a b|x|");
  EXPECT_TRUE(runner.run(ProcessRequest{{"check"}, std::string("open sesame\n")}).success());
  // Or from a descriptor of ours, which stays open.
  SealedPackage answer = sealed("open sesame\n");
  auto in = answer.open_read_only();
  ASSERT_TRUE(in);
  ProcessRequest from_fd{{"check"}};
  from_fd.stdinFd = in->get();
  EXPECT_TRUE(runner.run(from_fd).success());
  EXPECT_EQ(fcntl(in->get(), F_GETFD), FD_CLOEXEC);
  auto wrong = runner.run(ProcessRequest{{"check"}, std::string("guess\n")});
  EXPECT_TRUE(wrong.started);
  EXPECT_EQ(wrong.exitCode, 3);
  // A child that never reads its input must not take this process down with SIGPIPE.
  EXPECT_TRUE(runner.run(ProcessRequest{{"quiet"}, std::string(1 << 20, 'x')}).success());
  auto missing = runner.run(ProcessRequest{{"quorvale-no-such-program"}});
  EXPECT_FALSE(missing.started);
  EXPECT_FALSE(missing.success());
  // An absolute program is run as named, whatever of the same name PATH holds first.
  write_file(dir / "echo", "#!/bin/sh\necho planted\n");
  chmod((dir / "echo").c_str(), 0755);
  EXPECT_EQ(runner.run(ProcessRequest{{"echo", "x"}, std::nullopt, true}).stdoutText, "planted\n");
  EXPECT_EQ(runner.run(ProcessRequest{{"/bin/echo", "x"}, std::nullopt, true}).stdoutText, "x\n");

  setenv("PATH", old_path.c_str(), 1);
}

// Started from AppRun, the installers and the new version get the player's environment and
// the new version the player's working folder, never the AppDir's.
TEST(PosixProcessRunner, ChildrenGetThePlayersEnvironmentAndFolder) {
  TempDir dir;
  const std::string player_dir = dir / "player games";
  std::filesystem::create_directory(player_dir);
  setenv("QV_TEST_BUNDLED", "/app/usr/lib/gio/modules", 1);
  setenv("QV_TEST_SCHEMAS", "/app/usr/share/schemas", 1);
  setenv("QUORVALE_HOST_ENV", "QV_TEST_BUNDLED QV_TEST_SCHEMAS", 1);
  setenv("QUORVALE_HOST_ENV_QV_TEST_SCHEMAS", "/home/p/my schemas=x", 1);
  setenv("QUORVALE_HOST_CWD", player_dir.c_str(), 1);
  // The record stays in this process's environment: the children must not get it either.
  const HostEnvironment host = HostEnvironment::from_process();

  const std::string show = "env | grep -E '^(QV_TEST|QUORVALE_HOST)' | sort; pwd";
  auto out = PosixProcessRunner(host).run(ProcessRequest{{"sh", "-c", show}, std::nullopt, true});
  ASSERT_TRUE(out.success());
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(out.stdoutText, "QV_TEST_SCHEMAS=/home/p/my schemas=x\n" + here + "\n");

  // What a relaunched program sees, written whole once it has looked.
  const std::string log = dir / "relaunched";
  auto relaunch = [&] {
    std::filesystem::remove(log);
    const std::string script =
        "{ " + show + "; } > '" + log + ".part' && mv '" + log + ".part' '" + log + "'";
    EXPECT_TRUE(spawn_detached("/bin/sh", {"sh", "-c", script}, host));
    for (int i = 0; i < 500 && !std::filesystem::exists(log); ++i) usleep(10000);
    return read_file(log);
  };
  EXPECT_EQ(relaunch(), "QV_TEST_SCHEMAS=/home/p/my schemas=x\n" + player_dir + "\n");
  // The player's folder is gone by the time of the relaunch: the new version still starts.
  std::filesystem::remove(player_dir);
  EXPECT_EQ(relaunch(), "QV_TEST_SCHEMAS=/home/p/my schemas=x\n" + here + "\n");
  for (const char* name : {"QV_TEST_BUNDLED", "QV_TEST_SCHEMAS", "QUORVALE_HOST_ENV",
                           "QUORVALE_HOST_ENV_QV_TEST_SCHEMAS", "QUORVALE_HOST_CWD"}) {
    unsetenv(name);
  }
}

}  // namespace
}  // namespace quorvale::update
