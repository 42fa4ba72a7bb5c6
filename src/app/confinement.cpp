/*
 * Turns the finished sandbox trial into the web process's confinement and logs the choice. When
 * confined, it allows sandbox restarts and, inside an AppImage, also makes the running
 * executable's folder readable.
 */
#include "app/confinement.hpp"

#include <string>

#include "lib/log_file.hpp"
#include "lib/sandbox.hpp"
#include "shell/gobj.hpp"
#include "shell/log_writer.hpp"
#include "update/core/package/package_kind.hpp"

namespace quorvale {

shell::Confinement confine_web_process(shell::SandboxTrial& trial, std::string_view identifier) {
  const SandboxChoice choice = choose_sandbox(trial.finish());
  log_note(sandbox_log_line(choice));
  shell::Confinement c{.confined = choice.on};
  if (choice.on) shell::allow_sandbox_restart(std::string(identifier));
  if (choice.on && update::running_package_kind() == update::PackageKind::AppImage) {
    // If the link cannot be read, the confinement stays as it is, with nothing extra readable.
    shell::GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
    if (exe) c.also_readable = app_dir_of(exe.get());
  }
  return c;
}

}  // namespace quorvale
