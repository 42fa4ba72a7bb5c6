#include "update/core/install/appimage_install.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include "minisign_fixture.hpp"
#include "package_fixture.hpp"
#include "update/core/install/exit_hold.hpp"
#include "update/core/install/temp_location.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

unsigned mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Two real programs that tell each other apart by their exit status: the old one is false(1),
// the new one true(1) with padding after it (so that it takes several writes; the loader does
// not mind bytes after the ELF image).
const std::string kOld = read_file("/bin/false");
const std::string kNew = read_file("/bin/true") + std::string(300 * 1024, '\0');

class ReplaceAppImage : public ::testing::Test {
 protected:
  void SetUp() override {
    PosixProcessRunner().run(
        ProcessRequest{{"mkdir", "-p", dir / "app", dir / "tmp", dir / "cache", dir / "pkg"}});
    app = dir / "app/Quorvale.AppImage";
    write_file(app, kOld);
    chmod(app.c_str(), 0751);
    locations = {dir / "tmp", dir / "cache", dir / "app"};
  }
  // A tar.gz holding the new program, stored 0644 like a careless archive would.
  std::string targz_bytes() {
    write_file(dir / "pkg/Quorvale.AppImage", kNew);
    chmod((dir / "pkg/Quorvale.AppImage").c_str(), 0644);
    EXPECT_TRUE(
        PosixProcessRunner()
            .run(ProcessRequest{{"tar", "-C", dir / "pkg", "-czf", dir / "pkg/package", "Quorvale.AppImage"}})
            .success());
    return read_file(dir / "pkg/package");
  }
  TempDir dir;
  std::string app;
  std::vector<std::string> locations;
};

TEST_F(ReplaceAppImage, ElfAndTarGzTakeTheOldFilesModeAndCleanUp) {
  for (bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "tar.gz" : "ELF");
    write_file(app, kOld);
    auto r =
        replace_appimage(verified(archive ? targz_bytes() : kNew, PackageKind::AppImage), app, locations);
    ASSERT_TRUE(r) << r.error().description;
    EXPECT_EQ(read_file(app), kNew);
    EXPECT_EQ(mode_of(app), 0751u);  // not the archive entry's 0644
    EXPECT_EQ(entries_in(dir / "tmp"), 0u);
    EXPECT_EQ(entries_in(dir / "app"), 1u);
  }
}

TEST_F(ReplaceAppImage, FailuresLeaveTheOldFileInPlace) {
  PosixProcessRunner runner;
  write_file(dir / "notes.txt", "no appimage here");
  ASSERT_TRUE(
      runner.run(ProcessRequest{{"tar", "-C", dir.path(), "-czf", dir / "none.tgz", "notes.txt"}}).success());
  struct Case {
    const char* name;
    std::string package;
    UpdateErrorKind kind;
  } cases[] = {
      {"archive without an AppImage", read_file(dir / "none.tgz"), UpdateErrorKind::NoAppImageInArchive},
      {"cut-off archive", read_file(dir / "none.tgz").substr(0, 20), UpdateErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = replace_appimage(verified(c.package, PackageKind::AppImage), app, locations);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().description;
    EXPECT_EQ(read_file(app), kOld);
    EXPECT_EQ(mode_of(app), 0751u);
    EXPECT_EQ(entries_in(dir / "tmp"), 0u);
  }
}

TEST_F(ReplaceAppImage, AFailedWriteLeavesTheOldProgram) {
  // A file-size limit makes the write of the new file fail half-way, as a full disk would.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  const VerifiedPackage pkg = verified(kNew, PackageKind::AppImage);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  auto r = replace_appimage(pkg, app, locations);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::Io);
  EXPECT_NE(r.error().description.find("os error"), std::string::npos) << r.error().description;
  EXPECT_EQ(read_file(app), kOld);
  EXPECT_EQ(mode_of(app), 0751u);
  EXPECT_EQ(entries_in(dir / "tmp"), 0u);
}

TEST_F(ReplaceAppImage, TheNewFileIsWrittenOnTheInstallPathsFileSystem) {
  struct stat tmp {
  }, shm{};
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  // Neither candidate shares the install path's file system, so a rename could not work.
  std::vector<std::string> elsewhere = {"/dev/shm", "/proc"};
  const VerifiedPackage pkg = verified(kNew, PackageKind::AppImage);
  auto r = replace_appimage(pkg, app, elsewhere);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "temp directory is not on the same mount point as the app");
  EXPECT_EQ(read_file(app), kOld);

  // The directory holding the AppImage is the fallback.
  elsewhere.push_back(dir / "app");
  r = replace_appimage(pkg, app, elsewhere);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(read_file(app), kNew);
}

// Runs the install driver with `package` (of version 1.2.0) as its standard input, the key and
// signature that verify it, and `args`; `tracer`, when given, is attached to the installer.
ProcessOutcome driver(const std::string& package, const std::vector<std::string>& tracer,
                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QV_INSTALL_DRIVER};
  if (!tracer.empty()) {
    argv.push_back("--tracer");
    argv.insert(argv.end(), tracer.begin(), tracer.end());
    argv.push_back("--");
  }
  argv.insert(argv.end(), {test_pubkey(), signed_offer(package).signature});
  argv.insert(argv.end(), args.begin(), args.end());
  return PosixProcessRunner().run(ProcessRequest{argv, package});
}

// The install killed (SIGKILL, nothing to clean up) at each step: strace stops the installer
// when it enters the named system call and kills it there. Whatever the moment, the install
// path must hold a complete program that runs: the old one until the rename, the new one after.
TEST_F(ReplaceAppImage, AKillAtAnyStepLeavesARunnableProgram) {
  if (!PosixProcessRunner().run(ProcessRequest{{"strace", "-qq", "-o", "/dev/null", "true"}}).success()) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  struct Point {
    const char* syscall;
    int when;
    bool archive;
    int expected;  // exit status of the program found afterwards: 1 old, 0 new
  } points[] = {
      {"write", 1, false, 1},                      // nothing written yet
      {"write", 3, false, 1},                      // half-way
      {"write", 2, true, 1},                       // half-way through unpacking the archive
      {"fchmod", 1, false, 1},                     // written, not yet given the mode
      {"fsync", 1, false, 1},                      // not yet flushed
      {"rename,renameat,renameat2", 1, false, 1},  // about to replace
      {"fsync", 2, false, 0},                      // replaced, the folder not yet flushed
      {"fsync", 2, true, 0},
  };
  for (const auto& p : points) {
    const std::string what =
        std::string(p.syscall) + " #" + std::to_string(p.when) + (p.archive ? " tar.gz" : "");
    SCOPED_TRACE(what);
    write_file(app, kOld);
    chmod(app.c_str(), 0751);
    const std::string inject = std::string(p.syscall) + ":signal=KILL:when=" + std::to_string(p.when);
    ProcessOutcome run = driver(p.archive ? targz_bytes() : kNew,
                                {"strace", "-qq", "-o", "/dev/null", "-e", std::string("trace=") + p.syscall,
                                 "-e", "inject=" + inject},
                                {app, dir / "tmp", dir / "cache", dir / "app"});
    EXPECT_NE(run.exitCode, 0) << "the installer was not killed";
    const std::string found = read_file(app);
    EXPECT_TRUE(found == kOld || found == kNew) << found.size() << " bytes at the install path";
    EXPECT_EQ(mode_of(app), 0751u);
    ProcessOutcome started = PosixProcessRunner().run(ProcessRequest{{app}});
    EXPECT_TRUE(started.started);
    EXPECT_EQ(started.exitCode, p.expected);
    PosixProcessRunner().run(ProcessRequest{{"rm", "-rf", dir / "tmp", dir / "cache"}});
    PosixProcessRunner().run(ProcessRequest{{"mkdir", "-p", dir / "tmp", dir / "cache"}});
  }
  // And undisturbed, the driver installs the new program.
  write_file(app, kOld);
  ASSERT_TRUE(driver(kNew, {}, {app, dir / "tmp"}).success());
  EXPECT_EQ(PosixProcessRunner().run(ProcessRequest{{app}}).exitCode, 0);
}

TEST_F(ReplaceAppImage, PrivateDirectoriesIgnoreAPermissiveUmask) {
  mode_t old = umask(0);
  auto made = make_private_dir(dir / "tmp", "probe-");
  umask(old);
  ASSERT_TRUE(made);
  EXPECT_EQ(mode_of(*made), 0700u);
}

TEST(ExitHold, TheExitWaitsForAHoldToEnd) {
  auto hold = std::make_unique<ExitHold>();
  std::atomic<bool> exited{false};
  std::thread exit_path([&] {
    wait_for_exit_holds();
    exited = true;
  });
  // The exit path is blocked for as long as the hold exists; give it every chance to run on.
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(exited);
  hold.reset();
  exit_path.join();
  EXPECT_TRUE(exited);
  wait_for_exit_holds();  // no hold: returns at once
}

TEST(TempLocations, OrderAndFallbacks) {
  const std::string app = "/opt/apps/Quorvale.AppImage";
  EXPECT_EQ(temp_locations({"/var/tmp", "/home/p/.cache-x", "/home/p"}, app),
            (std::vector<std::string>{"/var/tmp", "/home/p/.cache-x", "/opt/apps"}));
  EXPECT_EQ(temp_locations({std::nullopt, std::nullopt, "/home/p"}, app),
            (std::vector<std::string>{"/tmp", "/home/p/.cache", "/opt/apps"}));
  EXPECT_EQ(temp_locations({"", "relative/cache", "/home/p"}, app),
            (std::vector<std::string>{"/tmp", "/home/p/.cache", "/opt/apps"}));
  EXPECT_EQ(temp_locations({std::nullopt, std::nullopt, std::nullopt}, "/Quorvale.AppImage"),
            (std::vector<std::string>{"/tmp", "/"}));
  // Nothing relative: it would depend on the folder the program runs in.
  EXPECT_EQ(temp_locations({"-rf", "--root=x", "rel/home"}, "rel/Quorvale.AppImage"),
            (std::vector<std::string>{"/tmp"}));
  EXPECT_EQ(temp_locations({"tmp", std::nullopt, "-home"}, app),
            (std::vector<std::string>{"/tmp", "/opt/apps"}));
}

}  // namespace
}  // namespace quorvale::update
