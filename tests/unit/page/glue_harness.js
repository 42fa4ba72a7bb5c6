// Runs the page glue script in a stand-in for a browser window and prints what it did.
//
//   node glue_harness.js <script file> <scenario JSON file>
//
// The file holds one scenario or an array of them, each run in a fresh window; the output is
// one result or an array of results to match. Scenario members (all optional):
//   url       the document's address (default "https://game.localhost/play")
//   ua        what the web view reports as navigator.userAgent
//   title     document.title
//   storage   local-storage items, or null for storage that throws when read
//   bridge    false: no window.__desk; "throw": invoke throws; otherwise invoke records the
//             call and returns a rejected promise (which the script must swallow)
//   keys      key events dispatched to the window in order: {type, key, code, alt, ctrl,
//             shift, meta, repeat}
//   load      true: fire the window's "load" event after the keys
//   timers    true: run the timers that were set (each once, in order)
// Output: {calls, timers, listeners, keys: [{prevented, stopped}], ua}
"use strict";
const fs = require("fs");
const vm = require("vm");

const script = fs.readFileSync(process.argv[2], "utf8");
const input = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));

function runScenario(sc) {
  const calls = [];
  const timers = [];
  const listeners = [];

  class Navigator {}
  const reportedUa = sc.ua !== undefined ? sc.ua : "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
  Object.defineProperty(Navigator.prototype, "userAgent", {
    get() { return reportedUa; }, configurable: true, enumerable: true,
  });

  const url = new URL(sc.url !== undefined ? sc.url : "https://game.localhost/play");
  const win = {
    location: { href: url.href, protocol: url.protocol, hostname: url.hostname, host: url.host },
    navigator: new Navigator(),
    Navigator,
    document: { title: sc.title !== undefined ? sc.title : "" },
    setTimeout(fn, ms) { timers.push({ fn, ms }); return timers.length; },
    addEventListener(type, fn, capture) { listeners.push({ type, fn, capture: capture === true }); },
  };
  if (sc.storage === null) {
    Object.defineProperty(win, "localStorage", { get() { throw new Error("SecurityError"); } });
  } else {
    const items = sc.storage || {};
    win.localStorage = { getItem(k) { return Object.prototype.hasOwnProperty.call(items, k) ? items[k] : null; } };
  }
  if (sc.bridge === "throw") {
    win.__desk = { invoke() { throw new Error("bridge failure"); } };
  } else if (sc.bridge !== false) {
    win.__desk = {
      invoke(cmd, args) {
        calls.push([cmd, JSON.parse(JSON.stringify(args))]);
        return Promise.reject(new Error("Command " + cmd + " not allowed by ACL"));
      },
    };
  }
  win.window = win;

  const ctx = vm.createContext(win);
  vm.runInContext(script, ctx, { filename: "glue.js" });

  function dispatch(type, init) {
    const ev = {
      type, key: init.key, code: init.code, altKey: !!init.alt, ctrlKey: !!init.ctrl, shiftKey: !!init.shift,
      metaKey: !!init.meta, repeat: !!init.repeat, prevented: false, stopped: false,
      preventDefault() { this.prevented = true; },
      stopImmediatePropagation() { this.stopped = true; },
      stopPropagation() { this.stopped = true; },
    };
    for (const l of listeners) {
      if (l.type !== type) continue;
      l.fn.call(win, ev);
      if (ev.stopped) break;
    }
    return { prevented: ev.prevented, stopped: ev.stopped };
  }

  const keys = (sc.keys || []).map((k) => dispatch(k.type || "keydown", k));
  if (sc.load) dispatch("load", {});
  if (sc.timers) for (const t of timers.slice()) t.fn();
  return {
    calls,
    timers: timers.map((t) => t.ms),
    listeners: listeners.map((l) => ({ type: l.type, capture: l.capture })),
    keys,
    ua: win.navigator.userAgent,
  };
}

const results = Array.isArray(input) ? input.map(runScenario) : runScenario(input);
// Printed after the microtasks, so that a rejected bridge call left unhandled ends the process
// with an error instead.
setImmediate(() => process.stdout.write(JSON.stringify(results)));
