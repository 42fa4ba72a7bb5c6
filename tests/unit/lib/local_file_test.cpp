/*
 * Checks the file helpers on awkward inputs. read_small_regular_file returns the contents only of
 * a regular file, reached directly or through a link, of at most a given number of bytes.
 * load_window_state gives the WinState defaults for a FIFO or for a file over
 * kWindowStateFileLimit. replace_file_contents swaps in new contents, with the file's mode
 * following the umask.
 */
#include "lib/local_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/window_state.hpp"
#include "temp_dir.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;

TEST(ReadSmallRegularFile, ReadsUpToTheLimitAndRefusesEverythingElse) {
  TempDir dir;
  std::ofstream(dir.path() / "exact") << std::string(100, 'a');
  std::ofstream(dir.path() / "over") << std::string(101, 'a');
  std::ofstream(dir.path() / "empty");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "dir");
  fs::create_symlink(dir.path() / "exact", dir.path() / "link");

  // The limit is inclusive: 100 bytes are read at a limit of 100, and the 101-byte file is
  // refused.
  EXPECT_EQ(read_small_regular_file(dir.path() / "exact", 100).value(), std::string(100, 'a'));
  EXPECT_EQ(read_small_regular_file(dir.path() / "empty", 100).value(), "");
  EXPECT_EQ(read_small_regular_file(dir.path() / "link", 100).value(), std::string(100, 'a'))
      << "a link to a regular file is the player's own arrangement";
  // These are refused for size, as a FIFO that could block a read, as a folder, and as a missing
  // path.
  for (const char* refused : {"over", "fifo", "dir", "missing"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(read_small_regular_file(dir.path() / refused, 100).ok());
  }
  // Devices: one endless, one that never ends a read.
  EXPECT_FALSE(read_small_regular_file("/dev/zero", 100).ok());
  // /dev/null reads as empty yet is refused, unlike the empty regular file above, so the file's
  // type decides and not what a read returns.
  EXPECT_FALSE(read_small_regular_file("/dev/null", 100).ok());
}

TEST(LoadWindowState, AFifoOrAnOversizedFileGivesTheDefaultsWithoutHanging) {
  TempDir dir;
  const fs::path path = dir.path() / "window.json";
  // A FIFO with no writer: a plain open would wait for one for ever.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(load_window_state(path, 800, 500, {{0, 0, 1920, 1080}}), WinState{});
  fs::remove(path);

  // Valid JSON padded with white space past the limit is still refused as a whole.
  const std::string doc = R"({"width":1000,"height":700,"lang":"en"})";
  // The padding brings the file to exactly kWindowStateFileLimit bytes, which is accepted. One
  // more space gives the defaults, though the JSON itself is unchanged.
  std::ofstream(path) << doc << std::string(kWindowStateFileLimit - doc.size(), ' ');
  EXPECT_EQ(load_window_state(path, 800, 500, {}).width, std::optional<double>(1000))
      << "exactly at the limit";
  std::ofstream(path, std::ios::app) << ' ';
  EXPECT_EQ(load_window_state(path, 800, 500, {}), WinState{});
}

TEST(ReplaceFileContents, ReplacesWholeFileAndHonoursUmask) {
  TempDir dir;
  auto p = dir.path() / "window.json";
  std::ofstream(p) << std::string(4096, 'x');
  // A known umask makes the expected mode 0644 whatever the process had; the old umask is put back
  // at once.
  mode_t old = ::umask(022);
  ASSERT_TRUE(replace_file_contents(p, "{}"));
  ::umask(old);
  EXPECT_EQ(read_text(p), "{}");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // A missing parent folder is not created, so the call fails.
  EXPECT_FALSE(replace_file_contents(dir.path() / "missing-dir" / "f", "{}"));
}

}  // namespace
}  // namespace quorvale
