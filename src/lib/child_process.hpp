#pragma once
// Starting another program with exactly the descriptors it is meant to have. A child inherits
// every descriptor that is not close-on-exec, and not every library opens its own that way; a
// long-lived child (the new version after an update, a package manager run as root) would keep
// whatever they refer to open and reachable. So a child gets its three standard streams as asked
// and nothing else: every other descriptor is closed in it before the program starts.
// Arguments are passed as a list, never through a shell.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

namespace quorvale {

// What one standard stream of a child is.
class ChildStream {
 public:
  // This process's stream of the same number.
  static ChildStream inherited() { return ChildStream(kInherited); }
  // /dev/null.
  static ChildStream null() { return ChildStream(kNull); }
  // A descriptor of ours, which stays ours and stays open; none (a negative one) is inherited().
  static ChildStream from(int fd) { return ChildStream(fd >= 0 ? fd : kInherited); }

  bool is_inherited() const { return fd_ == kInherited; }
  bool is_null() const { return fd_ == kNull; }
  int fd() const { return fd_; }

 private:
  static constexpr int kInherited = -1;
  static constexpr int kNull = -2;
  explicit ChildStream(int fd) : fd_(fd) {}
  int fd_;
};

// What to start, where, and with which standard streams.
struct ChildLaunch {
  std::string program;            // an absolute path, or a bare name looked up on this process's PATH
  std::vector<std::string> argv;  // argv[0] included
  // "NAME=value" entries; none: this process's environment as it is.
  std::optional<std::vector<std::string>> env;
  std::optional<std::string> folder;  // the working folder; none: this process's
  ChildStream in = ChildStream::inherited();
  ChildStream out = ChildStream::inherited();
  ChildStream err = ChildStream::inherited();
};

// The child's process id, or why it could not be started (a program that is missing or not
// executable, a working folder that is gone).
Result<pid_t> spawn_child(const ChildLaunch& launch);

// Waits for the child to end: its exit status; none when a signal ended it or it cannot be
// waited for.
std::optional<int> wait_child(pid_t pid);

}  // namespace quorvale
