#pragma once
// The web process's bubblewrap sandbox: the trial of bwrap, started at once when the program
// starts so that it runs while GTK and the single-instance check do, and read when the web
// context is made, before any web process.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "lib/file_descriptor.hpp"
#include "lib/sandbox.hpp"

namespace quorvale::shell {

class SandboxTrial {
 public:
  // Far beyond what a working bwrap needs; one that takes longer hangs.
  static constexpr std::chrono::seconds kTrialLimit{1};

  // Starts bwrap's trial run in the background (nothing when the tools are missing or the player
  // switched the sandbox off).
  static SandboxTrial start();

  // Waits for the trial, kTrialLimit at most (it takes milliseconds), and says what was found.
  // Call once.
  SandboxFindings finish();

  SandboxTrial(SandboxTrial&& other) noexcept;
  SandboxTrial& operator=(SandboxTrial&&) = delete;
  SandboxTrial(const SandboxTrial&) = delete;
  ~SandboxTrial() = default;

 private:
  SandboxTrial() = default;
  SandboxFindings found_;
  pid_t pid_ = -1;
  Fd errors_;  // the read end of bwrap's standard error
};

}  // namespace quorvale::shell
