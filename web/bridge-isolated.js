// The page bridge's private half, run in the shell's isolated script world of the top document,
// which the page cannot reach: it adds the document's own location, which the page cannot
// forge, and forwards each request to the shell's message handler "desk".
(function () {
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
})();
