/*
 * Checks resolve_log_path, which follows the XDG state rule, and RotatingLog. RotatingLog appends
 * each line with a line feed and moves the file to a .1 name before an append would pass its byte
 * limit. It can also keep a raw descriptor for writes from a signal handler.
 */
#include "lib/log_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "temp_dir.hpp"

namespace quorvale {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::TempDir;

TEST(LogPath, XdgStateRule) {
  EXPECT_EQ(resolve_log_path("/s", "/home/p", "com.quorvale.desktop"),
            fs::path("/s/com.quorvale.desktop/quorvale.log"));
  EXPECT_EQ(resolve_log_path("relative", "/home/p", "id"), fs::path("/home/p/.local/state/id/quorvale.log"));
  EXPECT_EQ(resolve_log_path(nullptr, "/home/p", "id"), fs::path("/home/p/.local/state/id/quorvale.log"));
  // With neither an absolute XDG_STATE_HOME nor a home folder, there is no log path.
  EXPECT_EQ(resolve_log_path("", "", "id"), std::nullopt);
}

TEST(RotatingLog, KeepsEarlierRunsAndRotatesBeforeTheLimitIsPassed) {
  TempDir dir;
  const fs::path path = dir.path() / "quorvale.log";
  {
    RotatingLog first_run(path, 40);
    first_run.append("run 1: start");  // 13 bytes with the line feed
  }
  RotatingLog log(path, 40);
  log.append("run 2: start");
  log.append("run 2: crash");
  EXPECT_EQ(read_text(path), "run 1: start\nrun 2: start\nrun 2: crash\n") << "39 bytes: still one file";
  // Traced: three 13-byte lines make 39 of the 40 bytes, and this 14-byte line would make 53. So
  // the file is first moved to .1, and the line starts a new file.
  log.append("run 2: reload");
  EXPECT_EQ(read_text(path), "run 2: reload\n");
  EXPECT_EQ(read_text(fs::path(path.string() + ".1")), "run 1: start\nrun 2: start\nrun 2: crash\n");
  // 61 bytes pass the limit on their own. The file rotates again, the old .1 is replaced, and the
  // line is written alone.
  log.append(std::string(60, 'x'));  // a line longer than the limit still gets written, alone
  EXPECT_EQ(read_text(path), std::string(60, 'x') + "\n");
  EXPECT_EQ(read_text(fs::path(path.string() + ".1")), "run 2: reload\n");
}

// The descriptor a signal handler writes to follows the log to its new file when it rotates.
TEST(RotatingLog, RawWritesGoToTheCurrentFile) {
  TempDir dir;
  const fs::path path = dir.path() / "quorvale.log";
  RotatingLog log(path, 30);
  // Until keep_raw_descriptor is called, raw writes are dropped.
  log.write_raw("lost\n", 5);  // nothing kept open yet
  log.keep_raw_descriptor();
  log.append("first line of the run");
  log.write_raw("raw 1\n", 6);
  EXPECT_EQ(read_text(path), "first line of the run\nraw 1\n");
  // The 28 bytes already there plus 8 for this line pass 30, so the file rotates. The kept
  // descriptor then writes to the new file.
  log.append("rotated");
  log.write_raw("raw 2\n", 6);
  EXPECT_EQ(read_text(path), "rotated\nraw 2\n");
  EXPECT_EQ(read_text(fs::path(path.string() + ".1")), "first line of the run\nraw 1\n");
}

TEST(RotatingLog, DoesNotWriteThroughALinkPlantedInItsPlace) {
  TempDir dir;
  const fs::path target = dir.path() / "elsewhere";
  std::ofstream(target) << "kept\n";
  fs::create_symlink(target, dir.path() / "quorvale.log");
  RotatingLog log(dir.path() / "quorvale.log", 1024);
  // The link's target keeps its contents after the append.
  log.append("line");
  EXPECT_EQ(read_text(target), "kept\n");
}

}  // namespace
}  // namespace quorvale
