#include "shell/page_bridge.hpp"

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

#include "shell/gobj.hpp"

namespace quorvale::shell {
namespace {

constexpr const char* kWorld = "quorvale-bridge";
constexpr const char* kHandler = "desk";

// Main world: the public API. Requests and answers cross to the isolated world as DOM events
// whose details are strings, the one kind of value both worlds see alike.
constexpr const char* kMainWorldScript = R"JS((function () {
  "use strict";
  var pending = new Map();
  var next = 1;
  window.addEventListener("__qv_desk_answer", function (e) {
    if (typeof e.detail !== "string") return;
    var a;
    try { a = JSON.parse(e.detail); } catch (_) { return; }
    var p = pending.get(a.id);
    if (!p) return;
    pending.delete(a.id);
    if (a.ok) {
      var v;
      try { v = JSON.parse(a.value); } catch (_) { v = null; }
      p.resolve(v);
    } else {
      p.reject(a.value);
    }
  });
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      var text;
      try {
        text = JSON.stringify({ id: id, command: String(command), args: args === undefined ? {} : args });
      } catch (err) {
        reject(String(err));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      window.dispatchEvent(new CustomEvent("__qv_desk_request", { detail: text }));
    });
  }
  Object.defineProperty(window, "__desk", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();)JS";

// Isolated world: adds the document's own location and forwards to the native handler.
constexpr const char* kIsolatedWorldScript = R"JS((function () {
  "use strict";
  var post = window.webkit.messageHandlers.desk;
  function answer(id, ok, value) {
    window.dispatchEvent(new CustomEvent("__qv_desk_answer",
      { detail: JSON.stringify({ id: id, ok: ok, value: value }) }));
  }
  window.addEventListener("__qv_desk_request", function (e) {
    if (typeof e.detail !== "string") return;
    var req;
    try { req = JSON.parse(e.detail); } catch (_) { return; }
    if (typeof req !== "object" || req === null) return;
    var message = JSON.stringify({
      command: String(req.command), args: JSON.stringify(req.args === undefined ? {} : req.args),
      url: String(location.href)
    });
    post.postMessage(message).then(function (reply) {
      var r;
      try { r = JSON.parse(reply); } catch (_) { r = { ok: false, value: "bridge failure" }; }
      answer(req.id, !!r.ok, String(r.value));
    }, function (err) {
      answer(req.id, false, String(err && err.message !== undefined ? err.message : err));
    });
  });
})();)JS";

struct HandlerState {
  BridgeHandler handler;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<HandlerState*>(data);
  BridgeAnswer answer = BridgeAnswer::reject("bridge failure");
  try {
    if (jsc_value_is_string(value)) {
      GCharPtr text(jsc_value_to_string(value));
      // Only the isolated script posts here; still, nothing in the message is trusted.
      auto message = nlohmann::json::parse(text.get(), nullptr, false);
      if (message.is_object() && message.value("command", nlohmann::json()).is_string() &&
          message.value("args", nlohmann::json()).is_string() &&
          message.value("url", nlohmann::json()).is_string()) {
        BridgeCall call{message["command"].get<std::string>(), message["args"].get<std::string>(),
                        message["url"].get<std::string>()};
        answer = state->handler(call);
      }
    }
  } catch (...) {
    answer = BridgeAnswer::reject("bridge failure");
  }
  nlohmann::json envelope{{"ok", answer.ok}, {"value", answer.value}};
  const std::string out = envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  GObjectPtr<JSCValue> result(jsc_value_new_string(jsc_value_get_context(value), out.c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                               nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void install_page_bridge(WebKitUserContentManager* content, BridgeHandler handler) {
  auto* state = new HandlerState{std::move(handler)};
  g_signal_connect_data(
      content, "script-message-with-reply-received::desk", G_CALLBACK(on_message), state,
      [](gpointer p, GClosure*) { delete static_cast<HandlerState*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kWorld);
  add_script(content, kIsolatedWorldScript, kWorld);
  add_script(content, kMainWorldScript, nullptr);
}

}  // namespace quorvale::shell
