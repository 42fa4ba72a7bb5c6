#include "page/glue_script.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/origin.hpp"

namespace quorvale {
namespace {

// The four parameters are declared by the script's first statement, the launcher's origin
// (LS, LH) by its second; build_glue_script puts their literals in front of this body.
//
// Notes on the body:
// - The page is classified once, before any page script runs, so later changes a page makes
//   to its globals cannot turn another site into a game page.
// - The bridge object is looked up at each call: it is absent in an ordinary browser, and the
//   shell may inject it after this script.
// - Key listeners go on the window in the capture phase, ahead of every listener the page adds.
// - Browsers run a timer of more than 2^31 - 1 ms at once; a longer probe delay is waited out
//   in steps instead.
constexpr const char* kBody = R"JS(
  var loc = window.location;
  var host = loc.hostname;
  var proto = loc.protocol;
  var game = false;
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
    if (k === "F5" || ((e.ctrlKey || e.metaKey) && (k === "r" || k === "R"))) {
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
})();
)JS";

std::string literal(const nlohmann::json& value) {
  // Configuration strings are valid UTF-8; should one not be, a replacement character is
  // better than a script that fails to build.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string build_glue_script(std::span<const std::string> hosts, const std::string& token, bool probe,
                              std::uint64_t probe_ms) {
  std::string out = "(function () {\n  var H = ";
  out += literal(nlohmann::json(std::vector<std::string>(hosts.begin(), hosts.end())));
  out += ", TOK = ";
  out += literal(nlohmann::json(token));
  out += ", PROBE = ";
  out += probe ? "true" : "false";
  out += ", PMS = ";
  out += std::to_string(probe_ms);
  out += ";\n  var LS = ";
  out += literal(nlohmann::json(std::string(kLauncherScheme)));
  out += ", LH = ";
  out += literal(nlohmann::json(std::string(kLauncherHost)));
  out += ";";
  out += kBody;
  return out;
}

}  // namespace quorvale
