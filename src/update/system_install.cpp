#include "update/system_install.hpp"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "lib/text.hpp"
#include "update/fs_util.hpp"
#include "update/package_format.hpp"
#include "update/texts.hpp"

namespace quorvale::update {
namespace {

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
      {"zenity", "--password", "--title=" + std::string(text::kPromptTitle),
       "--text=" + std::string(text::kPromptText)},
      {"kdialog", "--password", std::string(text::kPromptText)},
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

UpdateStatus install_system_package(const std::string& file, PackageKind kind, ProcessRunner& runner) {
  auto prefix = [&]() -> Result<std::vector<std::uint8_t>> {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{os_error_text(errno)};
    auto bytes = read_prefix(fd, kFormatPrefixBytes);
    close(fd);
    return bytes;
  }();
  if (!prefix) return UpdateError{UpdateErrorKind::Io, prefix.error().message};
  if (!accepted_format(kind, *prefix) || (kind != PackageKind::Deb && kind != PackageKind::Rpm)) {
    return UpdateError{UpdateErrorKind::BadPackageFormat, std::string(text::kBadPackageFormat)};
  }
  // The path goes to root's tools as their last argument: only an absolute one can never be
  // read as an option or depend on the tool's working directory.
  if (file.empty() || file.front() != '/') {
    return UpdateError{UpdateErrorKind::NoTempDir, std::string(text::kNoTempDir)};
  }

  const std::vector<std::string> tool = kind == PackageKind::Deb
                                            ? std::vector<std::string>{"dpkg", "-i", file}
                                            : std::vector<std::string>{"rpm", "-U", file};
  auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tool.begin(), tool.end());
    return head;
  };

  if (runner.run(ProcessRequest{with({"pkexec"})}).success()) return Ok{};
  {
    ProcessRequest sudo{with({"sudo", "-S"}), std::string()};
    sudo.stdinText->reserve(256);
    if (ask_password(runner, *sudo.stdinText)) {
      sudo.stdinText->push_back('\n');
      bool ok = runner.run(sudo).success();
      wipe(*sudo.stdinText);
      if (ok) return Ok{};
    }
  }
  if (runner.run(ProcessRequest{with({"sudo"})}).success()) return Ok{};
  return UpdateError{UpdateErrorKind::InstallFailed, std::string(text::kInstallFailed)};
}

}  // namespace quorvale::update
