#include "update/core/install/system_install.hpp"

#include <string.h>

#include <optional>

#include "lib/text.hpp"
#include "update/core/texts.hpp"

namespace quorvale::update {
namespace {

// Whatever runs as root is named by its absolute path: a program of the same name earlier on
// the player's PATH must not be run in its place. So are the password prompts: they run as the
// player, but what they print is the password that sudo turns into root.
const std::string kPkexec = "/usr/bin/pkexec";
const std::string kSudo = "/usr/bin/sudo";
const std::string kDpkg = "/usr/bin/dpkg";
const std::string kRpm = "/usr/bin/rpm";
const std::string kZenity = "/usr/bin/zenity";
const std::string kKdialog = "/usr/bin/kdialog";

void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

// Appends `s` without its surrounding white space to `out`.
void append_trimmed(std::string& out, const std::string& s) { out += trim(s); }

// Puts the password from a graphical prompt into `password`; false when no prompt could run
// or it was cancelled. The password never passes through an argument list or the log, and
// copies of it are wiped once used.
bool ask_password(ProcessRunner& runner, std::string& password) {
  const std::vector<std::vector<std::string>> prompts = {
      {kZenity, "--password", "--title=" + std::string(text::kPromptTitle),
       "--text=" + std::string(text::kPromptText)},
      {kKdialog, "--password", std::string(text::kPromptText)},
  };
  for (const auto& argv : prompts) {
    ProcessOutcome out = runner.run(ProcessRequest{argv, std::nullopt, true});
    bool ok = out.success();
    if (ok) append_trimmed(password, out.stdoutText);
    wipe(out.stdoutText);
    if (ok) return true;
  }
  return false;
}

}  // namespace

UpdateStatus install_system_package(const VerifiedPackage& package, ProcessRunner& runner) {
  // dpkg and rpm open "/dev/stdin" like any file: reopening a memory file through
  // /proc/self/fd/0 gives a fresh, seekable open of the same sealed bytes (dpkg's dpkg-deb
  // children inherit it too).
  std::vector<std::string> tool;
  switch (package.format()) {
    case PackageFormat::Deb:
      tool = {kDpkg, "-i", "/dev/stdin"};
      break;
    case PackageFormat::Rpm:
      tool = {kRpm, "-U", "/dev/stdin"};
      break;
    case PackageFormat::Elf:
    case PackageFormat::TarGz:
      return UpdateError{UpdateErrorKind::BadPackageFormat, std::string(text::kBadPackageFormat)};
  }
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tool.begin(), tool.end());
    return head;
  };
  // Each attempt reads from the start, whatever an earlier one consumed.
  auto as_root = [&](std::vector<std::string> argv) {
    auto in = package.open_read_only();
    if (!in) return false;
    ProcessRequest request{std::move(argv)};
    request.stdinFd = in->get();
    return runner.run(request).success();
  };

  if (as_root(with({kPkexec}))) return Ok{};
  {
    // Standard input carries the package, so it cannot carry the password too: `sudo -S -v`
    // checks the password and records the player's sudo time stamp, and `sudo -n` then runs the
    // package manager without asking. Where sudo keeps no time stamp, -n fails and the terminal
    // is asked next.
    ProcessRequest validate{{kSudo, "-S", "-v"}, std::string()};
    validate.stdinText->reserve(256);
    if (ask_password(runner, *validate.stdinText)) {
      validate.stdinText->push_back('\n');
      bool ok = runner.run(validate).success();
      wipe(*validate.stdinText);
      if (ok && as_root(with({kSudo, "-n"}))) return Ok{};
    }
  }
  if (as_root(with({kSudo}))) return Ok{};
  return UpdateError{UpdateErrorKind::InstallFailed, std::string(text::kInstallFailed)};
}

}  // namespace quorvale::update
