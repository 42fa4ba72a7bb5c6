// The launcher decides whether the live game can be reached: it asks the shell for the start
// URL and language, probes the game, and either replaces itself with the game or shows the
// offline message and keeps retrying. It must also work opened in a plain browser (no bridge).
(function () {
  "use strict";

  // Written in at build time; it is the same play URL as the shipped configuration's start.
  var target = "@QUORVALE_START@";
  var busy = false;

  var PROBE_TIMEOUT_MS = 10000;
  var RETRY_EVERY_MS = 30000;
  var ENGLISH = {
    h: "Cannot reach the game",
    t: "Check your internet connection, then press Try again. The game opens by itself when you are back online.",
    b: "Try again"
  };

  var box = document.getElementById("box");

  // Milestones on the page's own performance timeline, for finding where the start-up time
  // goes (the shell reads them when QUORVALE_TRACE=1); nothing else looks at them.
  function mark(name) {
    if (typeof performance === "object" && typeof performance.mark === "function") {
      performance.mark(name);
    }
  }
  mark("launcher-script-running");

  function bootInfo() {
    var desk = window.__desk;
    if (!desk) {
      return Promise.resolve({});
    }
    // A bridge that throws instead of rejecting is treated like one that rejects.
    return new Promise(function (resolve) {
      resolve(desk.invoke("desk_boot", {}));
    });
  }

  function applyBoot(info) {
    if (!info) {
      return;
    }
    // Only an https start URL is taken: anything else keeps the built-in target.
    if (typeof info.start === "string" && info.start.indexOf("https://") === 0) {
      target = info.start;
    }
    if (info.lang === "en") {
      document.documentElement.lang = "en";
      Object.keys(ENGLISH).forEach(function (id) {
        document.getElementById(id).textContent = ENGLISH[id];
      });
    }
  }

  function showOffline() {
    // Never added back: once shown, the message stays through later probes.
    box.classList.remove("wait");
  }

  function probe() {
    if (busy) {
      return;
    }
    busy = true;

    var controller = typeof AbortController === "function" ? new AbortController() : null;
    var timer = setTimeout(function () {
      if (controller) {
        controller.abort();
      }
    }, PROBE_TIMEOUT_MS);
    // HEAD: the answer alone decides, and a GET would download the whole game page only to
    // throw it away, keeping the connection busy so the game's own request needed another.
    var init = { method: "HEAD", mode: "no-cors", cache: "no-store", credentials: "omit" };
    if (controller) {
      init.signal = controller.signal;
    }

    function finish() {
      clearTimeout(timer);
      busy = false;
    }

    // An opaque no-cors answer of any status means the game's server is there; only a failed
    // connection, a timeout or a refusal by the content security policy rejects.
    mark("probe-sent");
    new Promise(function (resolve) {
      resolve(fetch(target, init));
    })
      .then(function () {
        mark("probe-answered");
        location.replace(target);
      }, showOffline)
      .then(finish, finish);
  }

  bootInfo()
    .then(function (info) {
      mark("desk-boot-answered");
      applyBoot(info);
    })
    .then(null, function () {})
    .then(probe);

  document.getElementById("b").addEventListener("click", probe);
  window.addEventListener("online", probe);
  setInterval(function () {
    if (navigator.onLine) {
      probe();
    }
  }, RETRY_EVERY_MS);
})();
