#pragma once
// Only one instance runs per user session. The first owns a well-known name on the session
// bus; a later one hands its arguments to it over "org.SingleInstance.DBus" and leaves.
//
// A later instance that was started with an activation token (lib/activation_token.hpp) first
// calls the added method "ExecuteCallbackWithToken" of "org.SingleInstance.Activation" on the
// same object, with the same arguments and the token; a running instance of an older version
// answers that with D-Bus's UnknownMethod (or UnknownInterface) error, and the later instance
// then calls "ExecuteCallback" with the same arguments, which every version answers alike.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {

std::string single_instance_bus_name(std::string_view identifier);
std::string single_instance_object_path(std::string_view identifier);

// Gives the name up before this process ends, so that an instance started now (the new version
// after an update) becomes the first instead of handing its arguments to this one. Any thread.
void release_single_instance(std::string_view identifier);

class SingleInstance {
 public:
  // `token` is the later instance's activation token, empty when it had none (or an invalid one).
  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd, std::string token)>;

  // Claims the name. Returns an owning guard in the first instance; nullptr after forwarding
  // argv (and `token`, when not empty) to the running instance; an error when neither is
  // possible. The callback runs on the main thread, from the main loop. `cwd` is the folder
  // sent with the arguments, the player's (lib/host_env.hpp); none: this process's.
  static Result<std::unique_ptr<SingleInstance>> acquire(std::string_view identifier,
                                                         const std::vector<std::string>& argv,
                                                         const std::string& token,
                                                         const std::optional<std::string>& cwd,
                                                         Callback callback);
  ~SingleInstance();

 private:
  SingleInstance() = default;
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* params, GDBusMethodInvocation* invocation, gpointer self);

  GObjectPtr<GDBusConnection> bus_;
  guint registration_ = 0;
  guint token_registration_ = 0;
  Callback callback_;
};

}  // namespace quorvale::shell
