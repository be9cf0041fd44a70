#!/usr/bin/env python3
"""Time from start until a movie is parsed: our FlashView (Qt WebEngine) against a bare headless
Chromium page running the same Ruffle files on the same movie, served from 127.0.0.1.

Each run starts a fresh process tree; the time runs from the spawn until the page reports the
movie parsed. Memory is read at that moment for every process of the tree: the sum of their peak
resident sets (VmHWM, which counts shared pages once per process) and the sum of their
proportional sets (Pss, shared pages split between processes).

    bench/play_start/run.py [--bench build/bin/bench_play_start] [--runs 7]

The bench program must be built first (target bench_play_start). QT_QPA_PLATFORM defaults to
offscreen; run under xvfb-run with QT_QPA_PLATFORM=xcb to time it on an X server.
"""

import argparse
import http.server
import os
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
RUFFLE = ROOT / "node_modules" / "@ruffle-rs" / "ruffle"

# The options FlashView gives Ruffle, so both sides do the same work.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8">
<style>html,body{margin:0;width:100%;height:100%;overflow:hidden;background:#000}
ruffle-player{display:block;width:100%;height:100%;background:#000}</style></head>
<body><script src="ruffle/ruffle.js"></script><script>
const player = window.RufflePlayer.newest().createPlayer();
document.body.appendChild(player);
player.addEventListener("loadedmetadata", () => fetch("/parsed"));
player.ruffle().load({url: "movie/main.swf", base: "movie/", autoplay: "on",
  unmuteOverlay: "hidden", splashScreen: false, quality: "high", scale: "showAll",
  letterbox: "off", contextMenu: "on", menu: true, allowFullscreen: true, allowNetworking: "all",
  wmode: "window", warnOnUnsupportedContent: false, logLevel: "error"});
</script></body></html>
"""


def movie(width=550, height=400, frame_rate=24, version=10, background=(0x20, 0xA0, 0x60)):
    """An uncompressed one-frame SWF that sets its background colour."""
    bits = format(16, "05b") + "".join(format(v, "016b") for v in (0, width * 20, 0, height * 20))
    bits += "0" * (-len(bits) % 8)
    stage = bytes(int(bits[i : i + 8], 2) for i in range(0, len(bits), 8))
    tags = struct.pack("<H", 9 << 6 | 3) + bytes(background)  # SetBackgroundColor
    tags += struct.pack("<HH", 1 << 6, 0)  # ShowFrame, End
    body = stage + struct.pack("<HH", int(frame_rate * 256), 1) + tags
    return b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body


def process_tree(root_pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2 :].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    tree, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def memory_kib(root_pid):
    """(sum of VmHWM, sum of Pss, VmHWM of the root) over the process tree, in KiB."""
    hwm_sum = pss_sum = root_hwm = 0
    for pid in process_tree(root_pid):
        try:
            status = Path(f"/proc/{pid}/status").read_text()
            rollup = Path(f"/proc/{pid}/smaps_rollup").read_text()
        except OSError:
            continue
        hwm = next((int(l.split()[1]) for l in status.splitlines() if l.startswith("VmHWM:")), 0)
        pss = next((int(l.split()[1]) for l in rollup.splitlines() if l.startswith("Pss:")), 0)
        hwm_sum += hwm
        pss_sum += pss
        if pid == root_pid:
            root_hwm = hwm
    return hwm_sum, pss_sum, root_hwm


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def run_flash_view(bench, swf, env):
    start = time.monotonic()
    process = subprocess.Popen(
        [bench, str(swf)],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        env=env,
        text=True,
        start_new_session=True,
    )
    try:
        line = process.stdout.readline().strip()
        elapsed = time.monotonic() - start
        if line != "parsed":
            raise RuntimeError(f"bench_play_start said {line!r}")
        return elapsed, memory_kib(process.pid)
    finally:
        stop(process)


class Site(http.server.SimpleHTTPRequestHandler):
    parsed = None  # threading.Event of the current run

    def do_GET(self):
        if self.path.startswith("/parsed"):
            Site.parsed.set()
            self.send_response(204)
            self.end_headers()
            return
        super().do_GET()

    def guess_type(self, path):
        return "application/wasm" if str(path).endswith(".wasm") else super().guess_type(path)

    def log_message(self, *args):
        pass


def run_chromium(chromium, url, work):
    profile = tempfile.mkdtemp(dir=work, prefix="profile-")
    args = [chromium, "--headless=new", f"--user-data-dir={profile}", "--no-first-run",
            "--disable-gpu", "--disable-background-networking", "--disable-component-update",
            "--autoplay-policy=no-user-gesture-required", "--window-size=800,600"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    Site.parsed = threading.Event()
    start = time.monotonic()
    process = subprocess.Popen(args + [url], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        if not Site.parsed.wait(60):
            raise RuntimeError("chromium never reported the movie parsed")
        elapsed = time.monotonic() - start
        return elapsed, memory_kib(process.pid)
    finally:
        stop(process)
        shutil.rmtree(profile, ignore_errors=True)


def report(name, results):
    times = [t for t, _ in results]
    hwm = [m[0] for _, m in results]
    pss = [m[1] for _, m in results]
    root = [m[2] for _, m in results]
    mib = lambda kib: kib / 1024
    print(f"{name}: {len(results)} runs")
    print(f"  start to parsed   median {statistics.median(times) * 1000:6.0f} ms"
          f"  (min {min(times) * 1000:.0f}, max {max(times) * 1000:.0f})")
    print(f"  sum of peak RSS   median {mib(statistics.median(hwm)):6.0f} MiB")
    print(f"  sum of PSS        median {mib(statistics.median(pss)):6.0f} MiB")
    print(f"  main process peak median {mib(statistics.median(root)):6.0f} MiB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    build = Path(os.environ.get("BUILD_DIR", ROOT / "build"))
    parser.add_argument("--bench", default=str(build / "bin" / "bench_play_start"))
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--runs", type=int, default=7)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="play_start-") as work:
        site = Path(work) / "site"
        (site / "movie").mkdir(parents=True)
        (site / "movie" / "main.swf").write_bytes(movie())
        (site / "index.html").write_text(PAGE)
        (site / "ruffle").symlink_to(RUFFLE)

        env = dict(os.environ)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        flash_view = [run_flash_view(options.bench, site / "movie" / "main.swf", env)
                      for _ in range(options.runs)]
        report(f"FlashView (Qt WebEngine, QT_QPA_PLATFORM={env['QT_QPA_PLATFORM']})", flash_view)

        handler = lambda *args: Site(*args, directory=str(site))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_port}/index.html"
        try:
            chromium = [run_chromium(options.chromium, url, work) for _ in range(options.runs)]
        finally:
            server.shutdown()
        version = subprocess.run([options.chromium, "--version"], capture_output=True, text=True)
        report(f"headless {version.stdout.strip() or 'Chromium'}", chromium)


if __name__ == "__main__":
    sys.exit(main())
