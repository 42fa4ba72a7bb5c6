#include "shell/log_writer.hpp"

#include <glib.h>
#include <linux/close_range.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <utility>

#include "lib/child_process.hpp"
#include "lib/fatal_end.hpp"
#include "lib/host_env.hpp"
#include "lib/log_file.hpp"
#include "lib/sandbox.hpp"
#include "lib/text.hpp"
#include "shell/gobj.hpp"
#include "shell/single_instance.hpp"

namespace quorvale::shell {
namespace {

struct Restart {
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  std::string identifier;
};
// Written before the restart is allowed, read only after; never destroyed, since a fatal error
// may come while static objects are torn down.
Restart& restart() {
  static auto* r = new Restart;
  return *r;
}
std::atomic<bool> restart_allowed{false};

std::string_view message_of(const GLogField* fields, gsize count) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "MESSAGE") != 0 || !fields[i].value) continue;
    const char* text = static_cast<const char*>(fields[i].value);
    return fields[i].length < 0 ? std::string_view(text) : std::string_view(text, fields[i].length);
  }
  return {};
}

// This run's helpers (WebKit's network process, the proxy and bwrap) would end on their own once
// their descriptors to it close, but the next run does not know them and would keep them as
// zombies; they are ended and reaped here instead. The next run starts its own.
void end_children() {
  const pid_t self = ::getpid();
  std::vector<pid_t> children;
  const GDirPtr proc(g_dir_open("/proc", 0, nullptr));
  if (!proc) return;
  while (const char* name = g_dir_read_name(proc.get())) {
    char* end = nullptr;
    const long pid = std::strtol(name, &end, 10);
    if (*end || pid <= 0) continue;
    // The fields after the command's closing parenthesis: state, then the parent's id.
    std::ifstream stat(std::string("/proc/") + name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
      children.push_back(static_cast<pid_t>(pid));
  }
  for (pid_t child : children) ::kill(child, SIGKILL);
  for (pid_t child : children) (void)wait_child(child);
}

// Returns only when the program could not be started again.
void restart_without_sandbox(std::string_view failure) {
  const Restart& r = restart();
  log_note("the sandboxed web process could not be started: " + first_line_for_log(failure) +
           "; start-up stage: " + std::string(start_stage_name(current_start_stage())) +
           "; starting again without the sandbox");
  release_single_instance(r.identifier);
  end_children();
  // Nothing of this run may stay open in the next: GLib opens its descriptors close-on-exec,
  // and this makes sure of the rest.
  (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  const std::vector<std::string> environment = restart_environment(r.environment, failure);
  std::vector<char*> argv = c_entries(r.argv);
  std::vector<char*> envp = c_entries(environment);
  // By its own path, so that the new process bears this one's name; /proc/self/exe where the
  // file has been replaced since (an update) and only the running copy is left.
  const GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (exe && !g_str_has_suffix(exe.get(), " (deleted)")) ::execve(exe.get(), argv.data(), envp.data());
  ::execve("/proc/self/exe", argv.data(), envp.data());
  log_note(std::string("cannot start again without the sandbox: ") + std::strerror(errno));
}

void on_fatal(std::string_view message) {
  if (restart_allowed.exchange(false) && is_sandboxed_launch_failure(message))
    restart_without_sandbox(message);
  if (claim_end_line()) log_note(glib_end_line(message, current_start_stage()));
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
  if (level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) {
    try {
      on_fatal(message_of(fields, count));
    } catch (...) {
      // The program is ending with GLib's own message; nothing more to add.
    }
  }
  return written;
}

}  // namespace

void install_log_writer(std::vector<std::string> argv, std::vector<std::string> environment) {
  Restart& r = restart();
  r.argv = std::move(argv);
  r.environment = std::move(environment);
  g_log_set_writer_func(&write_log, nullptr, nullptr);
}

void allow_sandbox_restart(std::string identifier) {
  restart().identifier = std::move(identifier);
  restart_allowed.store(true);
}

}  // namespace quorvale::shell
