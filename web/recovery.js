// The page shown when the game's web process has ended. The shell chooses the language in the
// address (?lang=en or th) and usually reloads by itself; the button reloads through the
// launcher like F5.
(function () {
  "use strict";
  var english = /(^|[?&])lang=en(&|$)/.test(window.location.search);
  if (english) {
    document.documentElement.lang = "en";
    document.getElementById("h").textContent = "The game stopped unexpectedly";
    document.getElementById("b").textContent = "Reload";
  }
  document.getElementById("b").addEventListener("click", function () {
    var desk = window.__desk;
    if (desk && typeof desk.invoke === "function") {
      desk.invoke("desk_reload", {}).then(null, function () { window.location.href = "index.html"; });
    } else {
      window.location.href = "index.html";
    }
  });
})();
