// With QUORVALE_TRACE=1 only: the marks that a built-in page puts on its own performance timeline
// reach the shell, which prints them with its start-up milestones. A game's own marks are not
// ours to report, so the script does nothing on the game's pages.
(function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.quorvaleTrace;
  if (!handler || location.protocol !== "quorvale:" || typeof PerformanceObserver !== "function") {
    return;
  }
  new PerformanceObserver(function (list) {
    list.getEntries().forEach(function (entry) {
      handler.postMessage(entry.name + " " + (performance.timeOrigin + entry.startTime));
    });
  }).observe({ type: "mark", buffered: true });
})();
