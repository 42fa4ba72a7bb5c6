// The page bridge's public half, run in the page's own (main) world of the top document before
// the page's scripts: window.__desk.invoke(command, args) returns a promise. Requests and
// answers cross to the isolated world (bridge-isolated.js) as DOM events whose details are
// strings, the one kind of value both worlds see alike.
(function () {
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
})();
