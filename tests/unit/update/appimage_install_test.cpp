#include "update/appimage_install.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "minisign_fixture.hpp"
#include "update/fs_util.hpp"
#include "update/temp_location.hpp"
#include "update/texts.hpp"

namespace quorvale::update {
namespace {

using namespace testing;

std::vector<std::uint8_t> v(const std::string& s) { return {s.begin(), s.end()}; }
const std::string kOld = std::string(
                             "\x7F"
                             "ELF",
                             4) +
                         std::string(100, 'o');
const std::string kNew = std::string(
                             "\x7F"
                             "ELF",
                             4) +
                         std::string(4096, 'n');

unsigned mode_of(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ReplaceAppImage : public ::testing::Test {
 protected:
  void SetUp() override {
    PosixProcessRunner().run(ProcessSpec{{"mkdir", "-p", dir / "app", dir / "tmp", dir / "cache"}});
    app = dir / "app/Quorvale.AppImage";
    write_file(app, kOld);
    chmod(app.c_str(), 0751);
    locations = {dir / "tmp", dir / "cache", dir / "app"};
  }
  ScratchDir dir;
  std::string app;
  std::vector<std::string> locations;
};

TEST_F(ReplaceAppImage, ElfReplacesTheFileKeepsItsModeAndCleansUp) {
  auto r = replace_appimage(v(kNew), app, locations);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(read_file(app), kNew);
  EXPECT_EQ(mode_of(app), 0751u);
  EXPECT_EQ(entries_in(dir / "tmp"), 0u);  // the backup directory went with the old file
}

TEST_F(ReplaceAppImage, TarGzWritesTheAppImageEntry) {
  PosixProcessRunner runner;
  runner.run(ProcessSpec{{"mkdir", "-p", dir / "pkg"}});
  write_file(dir / "pkg/Quorvale.AppImage", kNew);
  chmod((dir / "pkg/Quorvale.AppImage").c_str(), 0755);
  ASSERT_TRUE(runner.run(ProcessSpec{{"tar", "-C", dir / "pkg", "-czf", dir / "p.tgz", "Quorvale.AppImage"}})
                  .success());
  auto r = replace_appimage(v(read_file(dir / "p.tgz")), app, locations);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(read_file(app), kNew);
  EXPECT_EQ(mode_of(app), 0755u);
}

TEST_F(ReplaceAppImage, FailuresLeaveTheOldFileInPlace) {
  PosixProcessRunner runner;
  write_file(dir / "notes.txt", "no appimage here");
  ASSERT_TRUE(
      runner.run(ProcessSpec{{"tar", "-C", dir.path(), "-czf", dir / "none.tgz", "notes.txt"}}).success());
  struct Case {
    const char* name;
    std::string package;
    UpdateErrorKind kind;
  } cases[] = {
      {"html page", "<!doctype html>" + std::string(100, ' '), UpdateErrorKind::BadPackageFormat},
      {"archive without an AppImage", read_file(dir / "none.tgz"), UpdateErrorKind::NoAppImageInArchive},
      {"cut-off archive", read_file(dir / "none.tgz").substr(0, 20), UpdateErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = replace_appimage(v(c.package), app, locations);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().description;
    EXPECT_EQ(read_file(app), kOld);
    EXPECT_EQ(mode_of(app), 0751u);
    EXPECT_EQ(entries_in(dir / "tmp"), 0u);
  }
  auto r = replace_appimage(v("<html>"), app, locations);
  EXPECT_EQ(r.error().description, "invalid updater binary format");
}

TEST_F(ReplaceAppImage, AFailedWriteIsRolledBack) {
  // A file-size limit makes the write of the new file fail half-way, as a full disk would.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  auto r = replace_appimage(v(kNew), app, locations);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, UpdateErrorKind::Io);
  EXPECT_NE(r.error().description.find("os error"), std::string::npos) << r.error().description;
  EXPECT_EQ(read_file(app), kOld);
  EXPECT_EQ(mode_of(app), 0751u);
}

TEST_F(ReplaceAppImage, BackupGoesToTheFirstLocationOnTheSameFileSystem) {
  struct stat tmp {
  }, shm{};
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  // Neither candidate shares the install path's file system, so a rename could not work.
  std::vector<std::string> elsewhere = {"/dev/shm", "/proc"};
  auto r = replace_appimage(v(kNew), app, elsewhere);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().description, "temp directory is not on the same mount point as the app");
  EXPECT_EQ(read_file(app), kOld);

  // The directory holding the AppImage is the fallback.
  elsewhere.push_back(dir / "app");
  r = replace_appimage(v(kNew), app, elsewhere);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(read_file(app), kNew);
}

TEST_F(ReplaceAppImage, PrivateDirectoriesIgnoreAPermissiveUmask) {
  mode_t old = umask(0);
  auto made = make_private_dir(dir / "tmp", "probe-");
  umask(old);
  ASSERT_TRUE(made);
  EXPECT_EQ(mode_of(*made), 0700u);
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
}

}  // namespace
}  // namespace quorvale::update
