// Runs one AppImage replacement, for the test that kills it part-way:
//   install_driver [--tracer <program> <argument>... --] <public key> <signature> <install path>
//                  <location>...
// with the package of version 1.2.0 on standard input. The driver takes the package as the
// program does (sealed, then verified against the signature) and installs it in a child process.
// A tracer (strace with its options) is attached to that child alone, with "-p <child>", before
// the child goes on: the system calls it sees and counts are the installer's, not those that
// took the package. The exit status is the installer's, or 128 and the signal that ended it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lib/child_process.hpp"
#include "update/core/install/appimage_install.hpp"
#include "update/core/package/verified_package.hpp"

using namespace quorvale;
using namespace quorvale::update;

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "install_driver: %s\n", why.c_str());
  return 2;
}

bool traced(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:")) return std::stoi(line.substr(10)) != 0;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc), tracer;
  if (!args.empty() && args.front() == "--tracer") {
    auto end = std::find(args.begin(), args.end(), "--");
    if (end == args.end()) return fail("--tracer without --");
    tracer.assign(args.begin() + 1, end);
    args.erase(args.begin(), end + 1);
  }
  if (args.size() < 4) return fail("expected <public key> <signature> <install path> <location>...");

  auto package = SealedPackage::create();
  if (!package) return fail(package.error().message);
  char buf[1 << 16];
  for (ssize_t n; (n = read(STDIN_FILENO, buf, sizeof buf)) > 0;) {
    if (auto w = package->append(buf, static_cast<std::size_t>(n)); !w) return fail(w.error().message);
  }
  if (auto s = package->seal(); !s) return fail(s.error().message);
  PendingUpdate offer;
  offer.version = "1.2.0";
  offer.signature = args[1];
  auto verified = verify_package(std::move(*package), offer, args[0], PackageKind::AppImage);
  if (!verified) return fail(verified.error().description);

  const pid_t child = fork();
  if (child < 0) return fail("cannot fork");
  if (child == 0) {
    if (!tracer.empty()) raise(SIGSTOP);  // until the tracer holds it
    auto r = replace_appimage(*verified, args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    if (!r) std::fprintf(stderr, "%s\n", r.error().description.c_str());
    _exit(r ? 0 : 1);
  }
  std::optional<pid_t> tracing;
  if (!tracer.empty()) {
    int stopped = 0;
    if (waitpid(child, &stopped, WUNTRACED) != child || !WIFSTOPPED(stopped))
      return fail("the installer did not stop");
    tracer.insert(tracer.end(), {"-p", std::to_string(child)});
    auto started = spawn_child(ChildLaunch{.program = tracer.front(), .argv = tracer});
    if (!started) return fail(started.error().message);
    tracing = *started;
    // Once attached, the tracer decides when the installer runs, so nothing escapes it.
    while (!traced(child)) {
      if (waitpid(*tracing, nullptr, WNOHANG) == *tracing) return fail("the tracer ended before attaching");
      usleep(1000);
    }
    kill(child, SIGCONT);
  }
  int status = 0;
  while (waitpid(child, &status, 0) != child) {
  }
  if (tracing) (void)wait_child(*tracing);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
