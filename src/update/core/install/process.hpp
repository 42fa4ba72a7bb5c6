#pragma once
// Running outside programs (pkexec, zenity, kdialog, sudo) for the package installer, and
// starting the new version after an update, each with only the descriptors it is given
// (lib/child_process.hpp). Arguments are passed as a list, never through a shell. A bare program
// name is looked up on PATH; the installer names every program that runs as root, or hands it the
// password, by its absolute path, so nothing the player's PATH holds can stand in for it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/host_env.hpp"
#include "lib/result.hpp"

namespace quorvale::update {

struct ProcessRequest {
  std::vector<std::string> argv;         // argv[0] is the program, looked up on PATH unless absolute
  std::optional<std::string> stdinText;  // written to the child's standard input, then closed
  bool captureStdout = false;            // otherwise the child shares ours
  // When set (and stdinText is not), a descriptor of ours that becomes the child's standard
  // input; it stays ours, and stays open.
  int stdinFd = -1;
};

struct ProcessOutcome {
  bool started = false;  // false: the program could not be run (missing, not executable)
  int exitCode = -1;     // -1 when it ended by a signal
  std::string stdoutText;

  bool success() const { return started && exitCode == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program and waits for it to end.
  virtual ProcessOutcome run(const ProcessRequest& request) = 0;
};

// Children get the player's environment (lib/host_env.hpp), not the one AppRun made for us.
class PosixProcessRunner : public ProcessRunner {
 public:
  // Without a host environment (nothing recorded) children get this process's environment.
  explicit PosixProcessRunner(HostEnvironment host = {}) : host_(std::move(host)) {}
  ProcessOutcome run(const ProcessRequest& request) override;

 private:
  HostEnvironment host_;
};

// Starts `path` with `argv` (argv[0] included) without waiting for it, in the player's
// environment and working folder (when recorded; else this process's).
Status spawn_detached(const std::string& path, const std::vector<std::string>& argv,
                      const HostEnvironment& host);

}  // namespace quorvale::update
