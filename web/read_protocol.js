// The protocol that the page which finished loading came over, as its navigation timing names it
// (an ALPN identifier such as "h2"), or "" when it cannot tell. The shell runs it in an isolated
// world, where the page's own scripts cannot stand in for `performance`; its value is the
// script's last expression.
(function () {
  "use strict";
  var n = performance.getEntriesByType("navigation")[0];
  return n && typeof n.nextHopProtocol === "string" ? n.nextHopProtocol : "";
})();
