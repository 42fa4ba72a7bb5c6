/*
 * Receives the page's bridge messages through WebKit's script-message-with-reply signal and
 * answers every one. install_page_bridge keeps the handler on the heap for the signal, registers
 * the handler in the isolated world and adds both scripts. on_message checks each message's shape,
 * passes a BridgeCall to the handler, and replies with ok and value whether the call was served,
 * malformed or failed.
 */
#include "shell/page_bridge.hpp"

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

#include "bridge_scripts.hpp"
#include "lib/c_boundary.hpp"
#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

// Must match the detail of the signal connected in install_page_bridge ("::desk"), or messages to
// this handler reach no callback.
constexpr const char* kHandler = "desk";

// Puts the std::function on the heap so that one pointer can travel as the signal's user data; the
// connection's destroy notify frees it.
struct HandlerState {
  BridgeHandler handler;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<HandlerState*>(data);
  // A call that fails on our side is answered with a rejection, never left pending.
  const BridgeAnswer failure = BridgeAnswer::reject("bridge failure");
  const BridgeAnswer answer = at_c_boundary("the page bridge", failure, [&] {
    if (!jsc_value_is_string(value)) return failure;
    GCharPtr text(jsc_value_to_string(value));
    // Only the isolated script posts here; still, nothing in the message is trusted.
    auto message = nlohmann::json::parse(text.get(), nullptr, false);
    // Parsing without exceptions gives a discarded value on bad JSON, which is not an object and
    // so fails here; a missing key reads as null and fails too.
    if (!message.is_object() || !message.value("command", nlohmann::json()).is_string() ||
        !message.value("args", nlohmann::json()).is_string() ||
        !message.value("url", nlohmann::json()).is_string())
      return failure;
    BridgeCall call{message["command"].get<std::string>(), message["args"].get<std::string>(),
                    message["url"].get<std::string>()};
    return state->handler(call);
  });
  at_c_boundary("the page bridge's reply", [&] {
    nlohmann::json envelope{{"ok", answer.ok}, {"value", answer.value}};
    // The replace handler turns invalid UTF-8 in the handler's value into replacement characters
    // instead of throwing, so the page still gets a reply.
    const std::string out = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), out.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
  });
  return TRUE;
}

}  // namespace

void add_top_frame_script(WebKitUserContentManager* content, const char* source, const char* world) {
  const WebKitUserScriptPtr script(
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                               nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

void install_page_bridge(WebKitUserContentManager* content, BridgeHandler handler) {
  auto* state = new HandlerState{std::move(handler)};
  g_signal_connect_data(
      content, "script-message-with-reply-received::desk", G_CALLBACK(on_message), state,
      [](gpointer p, GClosure*) { delete static_cast<HandlerState*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kBridgeWorld);
  // std::string gives the embedded text a terminated copy; the temporary lives until the call
  // returns.
  add_top_frame_script(content, std::string(embedded::kBridgeIsolatedScript).c_str(), kBridgeWorld);
  add_top_frame_script(content, std::string(embedded::kBridgeMainScript).c_str(), nullptr);
}

}  // namespace quorvale::shell
