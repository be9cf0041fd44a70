#!/usr/bin/env python3
"""Time `play` itself from its start until the package's main movie is parsed and until its first
frame is on the screen (a pixel of the sample's backdrop colour read from the X server), with
packages of 1, 200 and 800 MB (the sample creative with media beside it), beside Debian's
Chromium opening a page that runs the same Ruffle files on the same movie (served from a local
HTTP server, a fresh profile each run) until that page reports the movie parsed.

`play` writes "parsed ..." into the file named by BRIGHTLOOM_REPORT_FILE once the movie is
parsed; the time runs from the spawn to that line, and to the first poll of the screen that
finds the backdrop's colour. After a warm-up round the sizes run interleaved, round after
round; the table shows the median with the lowest and highest time, and the memory of the
whole process tree at the first frame (the sum of the proportional set sizes, Pss, of every
process: WebEngine's and Chromium's helpers included), for play and Chromium alike.
With --compare, another build of `play` runs interleaved with this one. Without chromium on the
PATH (apt install chromium), or with --no-chromium, the anchor is left out.

    xvfb-run -a -s "-screen 0 1280x1024x24" bench/play_start/run_play.py [--build build] [--rounds 5]

Run it on an X server (QT_QPA_PLATFORM=xcb): that is where `play` runs, and headless is slower.
"""

import argparse
import functools
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import urllib.parse
import threading
import time
import xml.etree.ElementTree as ET

import ctypes

from run import memory_kib, stop  # the Flash view's bench beside this file
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def make_package(build, work, size_mb):
    creative = work / f"creative_{size_mb}"
    shutil.copytree(build / "sample" / "creative", creative)  # the sample as the build made it
    filler = size_mb * 2**20 - sum(f.stat().st_size for f in creative.rglob("*") if f.is_file())
    index = 0
    while filler > 0:
        size = min(filler, 8 * 2**20)
        (creative / "resource" / f"filler_{index}.mp3").write_bytes(os.urandom(size))
        filler -= size
        index += 1
    package = work / f"show_{size_mb}.qmf"
    subprocess.run(
        [build / "tools" / "make_package", creative, package, build / "bin" / "brightloom.conf"],
        check=True,
    )
    shutil.rmtree(creative)
    return package


# The sample movie's backdrop (assets/sample_movie/Main.hx); the stage's header colour is black.
BACKDROP = (0x1B, 0x24, 0x3A)


class Screen:
    """Reads a few rows of the X screen: whether any pixel shows a colour."""

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no X display: run under xvfb-run")
        self.root = self.x.XDefaultRootWindow(self.display)
        self.x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.width = self.x.XDisplayWidth(self.display, 0)
        self.height = self.x.XDisplayHeight(self.display, 0)
        self.free = ctypes.CDLL("libX11.so.6").XFree

    def shows(self, colour, tolerance=3):
        for y in range(self.height // 8, self.height, self.height // 8):
            image = self.x.XGetImage(self.display, self.root, 0, y, self.width, 1, 0xFFFFFFFF, 2)
            if not image:
                continue
            try:
                for x in range(0, self.width, 4):
                    p = self.x.XGetPixel(image, x, 0)
                    rgb = ((p >> 16) & 255, (p >> 8) & 255, p & 255)
                    if all(abs(a - b) <= tolerance for a, b in zip(rgb, colour)):
                        return True
            finally:
                self.free(ctypes.c_void_p(image))
        return False


def vm_hwm_kib(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_play(play, package, temp, screen, timeout=60):
    """(seconds to parsed, seconds to the first frame on screen, Pss of the tree in KiB)."""
    report = temp / "report.txt"
    report.unlink(missing_ok=True)
    env = dict(os.environ, BRIGHTLOOM_REPORT_FILE=str(report), TMPDIR=str(temp))
    env.setdefault("QT_QPA_PLATFORM", "xcb")
    start = time.monotonic()
    process = subprocess.Popen(
        [play, str(package)],
        env=env,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    parsed = None
    try:
        while time.monotonic() - start < timeout:
            text = report.read_text() if report.exists() else ""
            if parsed is None and "\nparsed " in "\n" + text:
                parsed = time.monotonic() - start
            if "message " in text or process.poll() is not None:
                raise RuntimeError(f"play did not parse the movie: {text!r}")
            if screen.shows(BACKDROP):
                shown = time.monotonic() - start
                return parsed or shown, shown, memory_kib(process.pid)[1]
            time.sleep(0.002)
        raise RuntimeError("play timed out")
    finally:
        stop(process)
        shutil.rmtree(temp / "crypt_sys2", ignore_errors=True)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve_site(build, work):
    """Our page, the Ruffle files and the sample creative, on a local HTTP server."""
    site = work / "site"
    site.mkdir()
    for name in ("view.html", "view.js", "fetch_shim.js"):
        shutil.copy(ROOT / "platform" / "flash" / "page" / name, site / name)
    shutil.copytree(ROOT / "node_modules" / "@ruffle-rs" / "ruffle", site / "ruffle")
    shutil.copytree(build / "sample" / "creative", site / "movie")
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    main_swf = ET.parse(site / "movie" / "config.xml").getroot().findtext("main_swf")
    root = f"http://127.0.0.1:{server.server_address[1]}/"
    # The options the Flash view gives the runtime (flash_view.cpp).
    options = {
        "token": 1, "preferredRenderer": "wgpu-webgl", "url": root + "movie/" + main_swf,
        "base": root + "movie/", "autoplay": "on", "unmuteOverlay": "hidden",
        "splashScreen": False, "quality": "high", "scale": "showAll", "letterbox": "off",
        "contextMenu": "on", "menu": True, "allowFullscreen": True, "allowNetworking": "all",
        "wmode": "window", "warnOnUnsupportedContent": False, "logLevel": "error",
    }
    return root + "view.html?options=" + urllib.parse.quote(json.dumps(options))


def run_chromium(url, work, screen, timeout=60):
    profile = Path(tempfile.mkdtemp(prefix="profile.", dir=work))
    command = [
        "chromium", f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
        "--disable-background-networking", "--disable-component-update", "--password-store=basic",
        "--ignore-gpu-blocklist", "--autoplay-policy=no-user-gesture-required",
        "--enable-logging=stderr", "--log-level=0", "--window-size=1280,1024", url,
    ]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, errors="replace", start_new_session=True)
    parsed = threading.Event()

    def watch():
        for line in process.stderr:
            if "brightloom:" in line and '"kind":"parsed"' in line:
                parsed.set()
                return

    threading.Thread(target=watch, daemon=True).start()
    try:
        if not parsed.wait(timeout):
            raise RuntimeError("chromium did not parse the movie")
        at_parsed = time.monotonic() - start
        while time.monotonic() - start < timeout:
            if screen.shows(BACKDROP):
                return at_parsed, time.monotonic() - start, memory_kib(process.pid)[1]
            time.sleep(0.002)
        raise RuntimeError("chromium never showed the movie")
    finally:
        stop(process)
        shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="1,200,800")
    parser.add_argument("--compare", help="another play binary, run interleaved with ours")
    parser.add_argument("--no-chromium", action="store_true", help="leave the Chromium anchor out")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    sizes = [int(s) for s in args.sizes.split(",")]
    plays = {"play": build / "bin" / "play"}
    if args.compare:
        plays["other"] = Path(args.compare).resolve()

    with tempfile.TemporaryDirectory(prefix="bench_play.") as tmp:
        work = Path(tmp)
        temp = work / "temp"
        temp.mkdir()
        packages = {size: make_package(build, work, size) for size in sizes}
        steps = [(name, size) for size in sizes for name in plays]
        chromium_url = None
        if not args.no_chromium and shutil.which("chromium"):
            chromium_url = serve_site(build, work)
            steps.append(("chromium", None))
        elif not args.no_chromium:
            print("chromium is not installed: the Chromium anchor is left out")
        screen = Screen()
        times = {step: [] for step in steps}
        frames = {step: [] for step in steps}
        pss = {step: [] for step in steps}
        for round_ in range(-1, args.rounds):
            for name, size in steps:
                if name == "chromium":
                    seconds, frame, kib = run_chromium(chromium_url, work, screen)
                else:
                    seconds, frame, kib = run_play(plays[name], packages[size], temp, screen)
                if round_ >= 0:
                    times[name, size].append(seconds)
                    frames[name, size].append(frame)
                    pss[name, size].append(kib)

        print(f"start to movie parsed and to its first frame on screen; median of {args.rounds} "
              "interleaved rounds after a warm-up; page cache warm (nothing is dropped)")
        print(f"{'program':>8} {'package':>10} {'parsed s':>9} {'frame s':>8} {'min - max (s)':>15} "
              f"{'tree Pss MB':>12}")
        for name, size in steps:
            t, f = times[name, size], frames[name, size]
            package = f"{size:>7} MB" if size else f"{'page':>10}"
            print(f"{name:>8} {package} {statistics.median(t):9.3f} {statistics.median(f):8.3f} "
                  f"{min(f):7.3f} - {max(f):5.3f} {statistics.median(pss[name, size]) / 1024:12.1f}")
        for name in plays:
            base = statistics.median(frames[name, sizes[0]])
            for size in sizes[1:]:
                ratio = statistics.median(frames[name, size]) / base
                target = f"  (target <= 1.1: {'met' if ratio <= 1.1 else 'NOT met'})" if size == 200 else ""
                print(f"  {name}: {size} MB / {sizes[0]} MB = {ratio:.2f}{target}")
            if chromium_url:
                ratios = [a / b for a, b in zip(frames[name, sizes[0]], frames["chromium", None])]
                print(f"  {name}: {sizes[0]} MB / the Chromium page, to the first frame, per round "
                      f"= {statistics.median(ratios):.2f} ({min(ratios):.2f} - {max(ratios):.2f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
