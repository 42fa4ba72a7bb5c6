/*
 * Keeps one running instance per identifier on the D-Bus session bus. acquire registers an object
 * with two interfaces at a path made from the identifier, then requests the matching bus name
 * without queueing. The owner keeps the object and gets each later launch's arguments, folder and
 * activation token through on_method_call and its callback. A launch that does not get the name
 * drops its object and forwards its own arguments to the owner, trying the token method before the
 * plain one. The name is given back by release_single_instance, not by the destructor.
 */
#include "shell/single_instance.hpp"

#include <algorithm>

#include "lib/activation_token.hpp"
#include "lib/c_boundary.hpp"

namespace quorvale::shell {
namespace {

constexpr const char* kInterface = "org.SingleInstance.DBus";
constexpr const char* kTokenInterface = "org.SingleInstance.Activation";
constexpr const char* kTokenMethod = "ExecuteCallbackWithToken";
// Interface order matters: interface_info(0) is the plain interface and interface_info(1) the
// token one.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.SingleInstance.DBus">
    <method name="ExecuteCallback">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
    </method>
  </interface>
  <interface name="org.SingleInstance.Activation">
    <method name="ExecuteCallbackWithToken">
      <arg name="argv" type="as" direction="in"/>
      <arg name="cwd" type="s" direction="in"/>
      <arg name="token" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// Reply codes of org.freedesktop.DBus.RequestName.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// RequestName's ALREADY_OWNER reply and its DO_NOT_QUEUE flag share the value 4 but are separate
// constants of the D-Bus specification.
constexpr guint32 kDoNotQueue = 4;

GDBusInterfaceInfo* interface_info(int i) {
  // Parsed once, on first use, and kept for the life of the process; node is used without a check,
  // so the XML above must stay well-formed.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[i];
}

// D-Bus strings must be UTF-8, and arguments and folders are bytes: one that is not UTF-8 is sent
// with its invalid bytes replaced (U+FFFD) rather than making the call fail.
std::string as_utf8(const char* bytes) {
  GCharPtr valid(g_utf8_make_valid(bytes, -1));
  return valid.get();
}

GVariant* call_params(const std::vector<std::string>& argv, const char* cwd, const std::string* token) {
  std::vector<std::string> args;
  // strv points into args, so args must outlive the g_variant_new call below, which copies the
  // strings; the trailing null ends the ^as array.
  for (const auto& a : argv) args.push_back(as_utf8(a.c_str()));
  std::vector<const char*> strv;
  for (const auto& a : args) strv.push_back(a.c_str());
  strv.push_back(nullptr);
  const std::string folder = as_utf8(cwd);
  return token ? g_variant_new("(^asss)", strv.data(), folder.c_str(), token->c_str())
               : g_variant_new("(^ass)", strv.data(), folder.c_str());
}

}  // namespace

std::string single_instance_bus_name(std::string_view identifier) {
  return std::string(identifier) + ".SingleInstance";
}

std::string single_instance_object_path(std::string_view identifier) {
  // Example: identifier "a.b-c" gives "a.b-c.SingleInstance", then "/a/b_c/SingleInstance"; object
  // path elements allow only letters, digits and underscores.
  std::string path = single_instance_bus_name(identifier);
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return "/" + path;
}

void release_single_instance(std::string_view identifier) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  const std::string name = single_instance_bus_name(identifier);
  // The reply is held only so that it is freed; whether the name was released is not looked at.
  GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

void SingleInstance::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                                    gpointer self) {
  at_c_boundary("the single-instance call", [&] {
    // GDBus has already checked the signature against the introspection data.
    const bool with_token = g_strcmp0(method, kTokenMethod) == 0;
    if (!with_token && g_strcmp0(method, "ExecuteCallback") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "unknown method");
      return;
    }
    const gchar** strv = nullptr;
    const gchar* cwd = nullptr;
    const gchar* token = nullptr;
    if (with_token)
      g_variant_get(params, "(^a&s&s&s)", &strv, &cwd, &token);
    else
      g_variant_get(params, "(^a&s&s)", &strv, &cwd);
    const GBorrowedStrvPtr strv_owned(strv);
    std::vector<std::string> argv;
    for (const gchar** p = strv; p && *p; ++p) argv.emplace_back(*p);
    std::string dir = cwd ? cwd : "";
    // Any program on the session bus can call this: a token that is not one is dropped, and
    // the window is still brought forward as without a token.
    std::string kept = token && valid_activation_token(token) ? token : "";
    // Answered before the callback runs, so the forwarding process's blocking call returns without
    // waiting for the callback's work.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    auto* guard = static_cast<SingleInstance*>(self);
    // With an empty callback_ the call is still answered and nothing else happens.
    if (guard->callback_) guard->callback_(std::move(argv), std::move(dir), std::move(kept));
  });
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::acquire(std::string_view identifier,
                                                                const std::vector<std::string>& argv,
                                                                const std::string& token,
                                                                const std::optional<std::string>& cwd_to_send,
                                                                Callback callback) {
  const std::string name = single_instance_bus_name(identifier);
  const std::string path = single_instance_object_path(identifier);

  GErrorPtr error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
  if (!bus) return Error{"failed to connect to the session bus: " + message_of(error)};

  // guard is the user data of both registrations, so it must outlive them; the destructor
  // unregisters.
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  guard->callback_ = std::move(callback);
  // The object exists before the name is owned, so a second instance never finds the name
  // without its method.
  static const GDBusInterfaceVTable vtable{&SingleInstance::on_method_call, nullptr, nullptr, {}};
  guard->registration_ = g_dbus_connection_register_object(bus.get(), path.c_str(), interface_info(0),
                                                           &vtable, guard.get(), nullptr, out(error));
  if (guard->registration_ == 0)
    return Error{"failed to register the single-instance object: " + message_of(error)};
  guard->token_registration_ = g_dbus_connection_register_object(bus.get(), path.c_str(), interface_info(1),
                                                                 &vtable, guard.get(), nullptr, out(error));
  if (guard->token_registration_ == 0) {
    g_dbus_connection_unregister_object(bus.get(), guard->registration_);
    guard->registration_ = 0;
    return Error{"failed to register the single-instance object: " + message_of(error)};
  }
  auto unregister = [&] {
    g_dbus_connection_unregister_object(bus.get(), guard->registration_);
    g_dbus_connection_unregister_object(bus.get(), guard->token_registration_);
    guard->registration_ = guard->token_registration_ = 0;
  };

  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, out(error)));
  if (!reply) {
    unregister();
    return Error{"failed to request the name " + name + ": " + message_of(error)};
  }
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  // Code 4 means this connection already owned the name; any other code, such as 3 (the name
  // exists, and queueing was refused), means another instance holds it.
  if (code == kPrimaryOwner || code == kAlreadyOwner) {
    guard->bus_ = std::move(bus);
    return guard;
  }

  unregister();
  // The folder the owner is told about: the given one, or this process's current folder.
  GCharPtr cwd(cwd_to_send ? g_strdup(cwd_to_send->c_str()) : g_get_current_dir());
  GVariantPtr forwarded;
  if (!token.empty()) {
    // A running instance of an older version lacks the added method; whatever the reason it
    // fails, ExecuteCallback, which every version serves, follows, so the window is brought forward.
    forwarded.reset(g_dbus_connection_call_sync(bus.get(), name.c_str(), path.c_str(), kTokenInterface,
                                                kTokenMethod, call_params(argv, cwd.get(), &token), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
    // The first call's error is dropped so that out(error) can be reused, and a final failure
    // reports the fallback's error.
    error.reset();
  }
  if (!forwarded) {
    forwarded.reset(g_dbus_connection_call_sync(bus.get(), name.c_str(), path.c_str(), kInterface,
                                                "ExecuteCallback", call_params(argv, cwd.get(), nullptr),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(error)));
  }
  if (!forwarded) return Error{"failed to forward arguments to the running instance: " + message_of(error)};
  // Flushes so the sent messages have left the connection before the caller goes on.
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  // An empty pointer, not an Error, marks a launch whose arguments reached the running instance.
  return std::unique_ptr<SingleInstance>();
}

SingleInstance::~SingleInstance() {
  // bus_ is set only when the name was owned, so a guard that never owned it unregisters nothing
  // here.
  if (bus_ && registration_) g_dbus_connection_unregister_object(bus_.get(), registration_);
  if (bus_ && token_registration_) g_dbus_connection_unregister_object(bus_.get(), token_registration_);
}

}  // namespace quorvale::shell
