"""The game server's routes for the benchmarks: the current run's page, its beacons and reports."""

import json
import threading

import harness
from harness import Response

from pages import assets


class Site:
    """The game server's routes: /play answers the current run's page; beacons and reports are
    kept per run with their arrival time, and a report's arrival also samples the CPU time of
    whatever `on_report` returns, so frame counts and CPU time are read at the same moment."""

    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.page = ("", "")
        self.headers = {}
        self.beacons = {}
        self.reports = {}
        self.on_report = None
        server.route("/play", handler=self._play)
        server.route("/beacon", method="POST", handler=self._beacon)
        server.route("/report", method="POST", handler=self._report)
        server.route("/favicon.ico", status=404, body="")
        server.route("/assets/", prefix=True, handler=self._asset)

    @staticmethod
    def _asset(req):
        found = assets().get(req.path)
        if found is None:
            return Response(status=404, body="")
        return Response(body=found[1], content_type=found[0])

    def serve(self, run, html, headers=None):
        with self.lock:
            self.page = (run, html)
            self.headers = dict(headers or {})

    def _play(self, req):
        with self.lock:
            _, html = self.page
            headers = dict(self.headers)
        return Response(body=html, content_type="text/html; charset=utf-8", headers=headers)

    @staticmethod
    def _query(req):
        return dict(p.partition("=")[::2] for p in req.query.split("&") if p)

    def _beacon(self, req):
        q = self._query(req)
        try:
            body = json.loads(req.body.decode("utf-8")) if req.body else None
        except ValueError:
            body = None
        with self.lock:
            self.beacons.setdefault(q.get("run"), {}).setdefault(q.get("ev"), req.time)
            if body is not None:
                self.beacons[q.get("run")].setdefault(q.get("ev") + ":body", body)
        return Response(status=204)

    def _report(self, req):
        q = self._query(req)
        sample = self.on_report() if self.on_report else None
        try:
            body = json.loads(req.body.decode("utf-8"))
        except ValueError:
            body = {"error": "unreadable report"}
        with self.lock:
            self.reports.setdefault(q.get("run"), []).append({"time": req.time, "body": body, "sample": sample})
        return Response(status=204)

    def beacon(self, run, ev, timeout=60):
        def seen():
            with self.lock:
                return self.beacons.get(run, {}).get(ev)
        return harness.wait_until(seen, timeout, what=f"beacon {ev} of {run}")

    def beacon_body(self, run, ev):
        with self.lock:
            return self.beacons.get(run, {}).get(ev + ":body")

    def run_reports(self, run):
        with self.lock:
            return list(self.reports.get(run, []))

    def play_requests(self, since):
        return [r for r in self.server.requests if r.path == "/play" and r.time >= since]
