// The page shown in place of the game when something went wrong: the game's web process ended
// (kind=crashed; the shell usually reloads by itself), or a page could not be loaded (offline,
// certificate, other). The shell chooses the language (lang=en or th) and the kind in the
// address; after a failed load it also gives the address that failed (url) and whether loading
// it again is the way back (again=1, an ordinary page load) or the launcher is. The shell serves
// this page only at an address it issued itself, once (the ticket in the address), so what the
// address says is the shell's.
//
// After a failed load the page probes the failed address's server as the launcher does (any
// HTTP answer means it is there): at once on Reload, on the "online" event, and on a timer that
// backs off, never two probes at once. When it answers, the game comes back by itself.
(function () {
  "use strict";

  var TEXTS = {
    th: {
      crashed: ["เกมหยุดทำงานโดยไม่คาดคิด", ""],
      offline: ["เชื่อมต่อเกมไม่ได้",
        "การเชื่อมต่ออินเทอร์เน็ตหลุด หรือเซิร์ฟเวอร์ของเกมไม่ตอบ เกมจะกลับมาเองเมื่อเชื่อมต่อได้อีกครั้ง หรือกดโหลดใหม่"],
      certificate: ["การเชื่อมต่อนี้ไม่ปลอดภัย",
        "เครือข่ายนี้ตอบด้วยใบรับรองที่เชื่อถือไม่ได้แทนเซิร์ฟเวอร์ของเกม มักเกิดกับ Wi-Fi ของโรงแรมหรือร้านกาแฟที่ให้ลงชื่อเข้าใช้ก่อน: " +
        "เปิดเว็บเบราว์เซอร์ ลงชื่อเข้าใช้เครือข่าย แล้วกดโหลดใหม่"],
      other: ["โหลดหน้าเกมไม่สำเร็จ", "เกิดข้อผิดพลาดระหว่างโหลดหน้า กดโหลดใหม่เพื่อลองอีกครั้ง"],
      button: "โหลดใหม่"
    },
    en: {
      crashed: ["The game stopped unexpectedly", ""],
      offline: ["Cannot reach the game",
        "Your internet connection dropped or the game's server is not answering. The game comes back by itself " +
        "as soon as it can be reached, or press Reload."],
      certificate: ["This connection is not secure",
        "This network answered with a certificate that cannot be trusted instead of the game's server. That " +
        "usually happens on hotel or café Wi-Fi that asks you to sign in first: open your web browser, sign in " +
        "to the network, then press Reload."],
      other: ["The game page could not be loaded", "Something went wrong while loading the page. Press Reload to try again."],
      button: "Reload"
    }
  };
  // Waits between probes after a failed load: short at first, then every 30 s.
  var BACKOFF_MS = [2000, 5000, 10000, 30000];
  var PROBE_TIMEOUT_MS = 10000;

  var query = new URLSearchParams(window.location.search);
  var lang = query.get("lang") === "en" ? "en" : "th";
  var kind = query.get("kind");
  if (!Object.prototype.hasOwnProperty.call(TEXTS.th, kind) || kind === "button") {
    kind = "crashed";
  }
  // Only a web address is probed and gone back to.
  var failed = query.get("url");
  if (kind === "crashed" || !failed || !/^https?:\/\//.test(failed)) {
    failed = null;
  }
  var again = query.get("again") === "1";

  var texts = TEXTS[lang];
  document.documentElement.lang = lang;
  document.getElementById("h").textContent = texts[kind][0];
  document.getElementById("t").textContent = texts[kind][1];
  document.getElementById("b").textContent = texts.button;

  function throughLauncher() {
    var desk = window.__desk;
    if (desk && typeof desk.invoke === "function") {
      desk.invoke("desk_reload", {}).then(null, function () { window.location.href = "index.html"; });
    } else {
      window.location.href = "index.html";
    }
  }

  if (!failed) {
    document.getElementById("b").addEventListener("click", throughLauncher);
    return;
  }

  var busy = false;
  var attempts = 0;
  var timer = null;

  function goBack() {
    if (again) {
      window.location.replace(failed);
    } else {
      throughLauncher();  // the shell loads the launcher, which goes to the start
    }
  }

  function schedule() {
    clearTimeout(timer);
    var wait = BACKOFF_MS[Math.min(attempts, BACKOFF_MS.length - 1)];
    timer = setTimeout(probe, wait);
  }

  function probe() {
    if (busy) {
      return;
    }
    busy = true;
    clearTimeout(timer);
    attempts += 1;
    var controller = typeof AbortController === "function" ? new AbortController() : null;
    var limit = setTimeout(function () {
      if (controller) {
        controller.abort();
      }
    }, PROBE_TIMEOUT_MS);
    var init = { method: "HEAD", mode: "no-cors", cache: "no-store", credentials: "omit" };
    if (controller) {
      init.signal = controller.signal;
    }
    new Promise(function (resolve) {
      resolve(fetch(failed, init));
    }).then(function () {
      clearTimeout(limit);
      goBack();
    }, function () {
      clearTimeout(limit);
      busy = false;
      schedule();
    });
  }

  document.getElementById("b").addEventListener("click", probe);
  window.addEventListener("online", probe);
  schedule();
})();
