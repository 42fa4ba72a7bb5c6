(function () {
  var H = [], TOK = "", PROBE = false, PMS = 0;
  var LS = "", LH = "";
  // The page glue script: run by the web view at the start of every main-frame document,
  // before the page's own scripts. On game pages and the launcher it turns the shell's
  // shortcuts into page-bridge calls; on game pages it also backs up the user agent's product
  // token, reports the game's stored language and, in probe mode, schedules the probe report.
  // Elsewhere it does nothing.
  //
  // The shell writes the values of the two statements above when it builds the script
  // (src/page/glue_script.cpp): H the game hosts, TOK the product token, PROBE and PMS probe
  // mode and its delay in milliseconds, LS and LH the launcher's scheme and host. As written
  // here they match no page, so the file run as it is does nothing.
  //
  // - The page is classified once, before any page script runs, so later changes a page makes
  //   to its globals cannot turn another site into a game page.
  // - The bridge object is looked up at each call: it is absent in an ordinary browser, and the
  //   shell may inject it after this script.
  // - Key listeners go on the window in the capture phase, ahead of every listener the page adds.
  // - Browsers run a timer of more than 2^31 - 1 ms at once; a longer probe delay is waited out
  //   in steps instead.
  var loc = window.location;
  var host = loc.hostname;
  var proto = loc.protocol;
  var game = false;
  // A game page: https and a host equal to an entry of H, as lib/origin's is_game_host decides
  // for the shell (location.hostname is already in lower case).
  if (proto === "https:") {
    for (var i = 0; i < H.length; i++) {
      if (H[i] === host) { game = true; break; }
    }
  }
  // The launcher's origin exactly: location.host carries a port only when it is not the default.
  var local = proto === LS + ":" && loc.host === LH;
  if (!game && !local) return;

  function inv(cmd, args) {
    try {
      var desk = window.__desk;
      if (!desk || typeof desk.invoke !== "function") return;
      var p = desk.invoke(cmd, args || {});
      if (p && typeof p.then === "function") p.then(null, function () {});
    } catch (e) {}
  }

  if (game) {
    try {
      var reported = navigator.userAgent;
      if (reported.indexOf(TOK) === -1) {
        var withToken = reported + " " + TOK;
        Object.defineProperty(Navigator.prototype, "userAgent", {
          get: function () { return withToken; },
          configurable: true,
          enumerable: true
        });
      }
    } catch (e) {}

    window.addEventListener("load", function () {
      try {
        var lang = window.localStorage.getItem("mmo.lang");
        if (lang === "en" || lang === "th") inv("desk_lang", { lang: lang });
      } catch (e) {}
    });

    if (PROBE) {
      var probe = function () {
        var ua = "";
        try { ua = String(navigator.userAgent); } catch (e) {}
        inv("desk_probe", {
          url: String(window.location.href),
          title: String(document.title),
          ua: ua,
          desk: /\bQuorvaleDesktop\/[0-9]/.test(ua)
        });
      };
      var wait = function (ms) {
        var step = 2147483647;
        if (ms > step) setTimeout(function () { wait(ms - step); }, step);
        else setTimeout(probe, ms);
      };
      wait(PMS);
    }
  }

  var altAlone = false;
  window.addEventListener("keydown", function (e) {
    var k = e.key;
    if (k === "F11" || (k === "Enter" && e.altKey && !e.ctrlKey && !e.metaKey)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      inv("desk_full");
      altAlone = false;
      return;
    }
    // On a layout without Latin letters (Thai: Ctrl+R gives "พ") the physical R key counts;
    // on a Latin layout the letter decides, so Dvorak's Ctrl+P (on the R key) stays Ctrl+P.
    var r = k === "r" || k === "R" || (e.code === "KeyR" && !/^[A-Za-z]$/.test(k));
    if (k === "F5" || ((e.ctrlKey || e.metaKey) && r)) {
      e.preventDefault();
      e.stopImmediatePropagation();
      inv("desk_reload");
      altAlone = false;
      return;
    }
    if (k === "Escape") inv("desk_full_off");
    altAlone = k === "Alt" && !e.repeat && !e.ctrlKey && !e.shiftKey && !e.metaKey;
  }, true);
  window.addEventListener("keyup", function (e) {
    if (e.key === "Alt" && altAlone) inv("desk_menu");
    altAlone = false;
  }, true);
  // The window takes F11 and F5 before the page sees them; it says so with this event, so
  // that Alt held across such a key is not a lone Alt.
  window.addEventListener("qv-key-taken", function () { altAlone = false; }, true);
})();
