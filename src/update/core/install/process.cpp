#include "update/core/install/process.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "lib/child_process.hpp"
#include "lib/file_descriptor.hpp"

namespace quorvale::update {
namespace {

// A stream between us and a child: our end, and the one the child gets as a standard stream.
struct Channel {
  Fd ours;
  Fd child;
};

}  // namespace

ProcessOutcome PosixProcessRunner::run(const ProcessRequest& request) {
  ProcessOutcome outcome;
  if (request.argv.empty()) return outcome;
  ChildLaunch child{.program = request.argv.front(), .argv = request.argv, .env = host_.child_entries()};
  // A socket pair instead of a pipe for standard input: a child that ends without reading
  // (sudo with cached credentials) must not kill us with SIGPIPE; send() can say MSG_NOSIGNAL.
  Channel input, output;
  if (request.stdinText) {
    auto pair = make_socket_pair();
    if (!pair) return outcome;
    input = {std::move(pair->first), std::move(pair->second)};
  }
  if (request.captureStdout) {
    auto pipe = make_pipe();
    if (!pipe) return outcome;
    output = {std::move(pipe->read), std::move(pipe->write)};
  }
  child.in = ChildStream::from(request.stdinText ? input.child.get() : request.stdinFd);
  child.out = ChildStream::from(output.child.get());
  auto pid = spawn_child(child);
  // The child has its own copies: with ours open, the reader below would never see the end.
  input.child.reset();
  output.child.reset();
  if (!pid) return outcome;
  outcome.started = true;

  if (input.ours.get() >= 0) {
    shutdown(input.ours.get(), SHUT_RD);
    // A child that stops reading early is its own business: what it got is all it gets.
    const std::string& text = *request.stdinText;
    (void)write_all(input.ours.get(), text.data(), text.size(), FdKind::socket);
    input.ours.reset();
  }
  if (output.ours.get() >= 0) {
    char buf[4096];
    while (true) {
      ssize_t n = read(output.ours.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.stdoutText.append(buf, static_cast<std::size_t>(n));
    }
  }
  if (auto code = wait_child(*pid)) outcome.exitCode = *code;
  return outcome;
}

Status spawn_detached(const std::string& path, const std::vector<std::string>& argv,
                      const HostEnvironment& host) {
  // The new version starts where the player started this one: a relaunched AppImage must not
  // sit in the old image's folder, which goes away when this process ends.
  ChildLaunch child{
      .program = path, .argv = argv, .env = host.child_entries(), .folder = host.working_folder()};
  auto pid = spawn_child(child);
  // A folder that went away meanwhile must not cost the player the new version: then it starts
  // where this one is.
  if (!pid && child.folder) {
    child.folder.reset();
    pid = spawn_child(child);
  }
  if (!pid) return pid.error();
  return Ok{};
}

}  // namespace quorvale::update
