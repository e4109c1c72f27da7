#!/usr/bin/env python3
"""Plays the sample game in a real window and measures it.

    bench/play_bench.py [--runs N] [--idle-seconds S] [--sizes 800x600,1600x1200]
                        [--player PATH] [--no-onscripter]

Installs what it lacks (Xvfb, xdotool, ImageMagick and the player's own
packages), builds the player, starts an X server in memory and plays copies of
game/ through fixed scripted periods, at each window size:

  start   from the start of the process to its first non-blank frame
  reveal  (c) a 99-character line being revealed at 30 ms a character
  idle    (a) that line fully shown, decorations running
  plain   (b) the same without decorations (both decoration files give no copies)
  movie   (d) the first four seconds of the good ending, its movie

For each period it reads the process's CPU time (utime + stime of
/proc/PID/stat, all threads) at both ends and divides by the period's length,
and reads the peak resident memory (VmHWM of /proc/PID/status), the peak being
reset at the start of the period (/proc/PID/clear_refs) so that it is the
period's own. When ONScripter (/usr/games/onscripter) is installed, the same
run plays bench/onscripter-game/, the same scene in that engine, and prints the
ratios. The medians of the runs go to standard output as one table and as one
"BENCH ..." line per figure; progress goes to standard error.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
PLAYER_TITLE = "^9mado$"
ONS_TITLE = "^ONScripter bench$"
ONSCRIPTER = "/usr/games/onscripter"
FONT = "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf"
# Debian packages the benchmark itself needs, with a file that tells each is there.
TOOLS = {"xvfb": "/usr/bin/Xvfb", "xdotool": "/usr/bin/xdotool", "imagemagick": "/usr/bin/convert"}

# The line both engines reveal: 99 characters, one UTF-16 unit each. The same
# text stands in bench/onscripter-game/0.txt.
LONG_LINE = ("窓のむこうに、季節がひとつずつ眠っている。春の花びら、夏の海、秋の落ち葉、冬の雪。"
             "マドはそのすべてを覚えていて、訪れる人にそっと問いかける。この窓の季節は、なに、と。"
             "答えを待つ広間には、光が満ちた。")
# The player's text field does not wrap, so its copy of the line breaks where
# ONScripter's 34-character rows do.
PLAYER_LINE = "\n".join(LONG_LINE[i:i + 34] for i in range(0, len(LONG_LINE), 34))
# The sample game's default text speed is 30 ms a character (ONScripter's !s30),
# but the player reveals at most one character a frame, 30 frames a second.
FRAME_MS = 1000 / 30
REVEAL_START, REVEAL_SECONDS = 0.5, 2.25   # the reveal window, from the click that starts the line
LINE_SHOWN = (len(PLAYER_LINE) + 1) * FRAME_MS / 1000 + 1.2   # after this the line stands whole
MOVIE_SECONDS = 4.0               # the good ending's movie: 100 frames at 24 a second
STAGE_POINT = (400, 200)          # a design point that only the stage button covers
SHOTS = None                      # a folder for screenshots of each period (--shots)

PERIODS = [  # key, label
    ("start", "start -> first frame (ms)"),
    ("reveal", "(c) revealing a long line"),
    ("idle", "(a) idle, decorations"),
    ("plain", "(b) idle, no decorations"),
    ("movie", "(d) good ending's movie"),
    ("run", "whole run (peak)"),
]


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---- Set-up -----------------------------------------------------------------

def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return "install ok installed" in r.stdout


def install_tools():
    missing = [p for p, path in TOOLS.items() if not os.path.exists(path) and not installed(p)]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    if sudo and not shutil.which("sudo"):
        # Neither root nor sudo: say what is missing and how root installs it.
        sys.exit(f"Missing Debian packages: {' '.join(missing)}\n"
                 "Install them as root with this command, then run this again:\n"
                 f"    apt-get update && apt-get install -y --no-install-recommends {' '.join(missing)}")
    log("Installing:", " ".join(missing))
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def build_player():
    """Builds the player (only its own target) and prepares game/, as play.sh does."""
    script = 'source tools/setup.sh && install_missing && NINE_TARGET=9mado build build && prepare_game'
    subprocess.run(["bash", "-c", script], cwd=REPO, check=True, stdout=sys.stderr)
    return REPO / "build" / "9mado"


class XServer:
    """An X server in memory with a black root, on a display number it picks itself."""

    def __init__(self, width, height):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-br", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def close(self):
        stop(self.proc)


class Screen:
    """Reads the screen's pixels through Xlib, fast enough to poll every few milliseconds."""

    class XImage(ctypes.Structure):
        _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + \
                   [("data", ctypes.c_void_p)] + \
                   [(name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order",
                                                      "bitmap_pad", "depth", "bytes_per_line")]

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(Screen.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open the display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)

    def blank(self, width, height):
        """True while the area at the top-left corner holds one colour only."""
        image = self.x.XGetImage(self.dpy, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return True
        im = image.contents
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XFree(im.data)
        self.x.XFree(image)
        return data == data[:4] * (len(data) // 4)

    def close(self):
        self.x.XCloseDisplay(self.dpy)


# ---- Game copies ------------------------------------------------------------

def game_copy(dest, decorations):
    """A copy of game/ whose story starts with the long line and then ends well;
    without decorations, both decoration files give no copies."""
    shutil.copytree(REPO / "game", dest, ignore=shutil.ignore_patterns("Save", "bundles"))
    script = dest / "data" / "all.dat"
    text = script.read_text(encoding="utf-8")
    rest = text.find("&intro_backimg=")
    if not text.startswith("intro=") or rest < 0:
        raise RuntimeError(f"{script}: the story no longer starts with the event intro")
    script.write_text(f"intro=>bgm:bgm1\n\n{PLAYER_LINE}\n\n>end\n" + text[rest:], encoding="utf-8")
    if not decorations:
        for name in ("item.dat", "item2.dat"):
            path = dest / "data" / name
            info = json.loads(path.read_text(encoding="utf-8"))
            info["kazari_max"] = 0
            path.write_text(json.dumps(info, indent=2), encoding="utf-8")
    return dest


def onscripter_copy(dest, scale):
    """bench/onscripter-game/ made playable: the script in Shift_JIS, the font, and
    the sample game's pictures and music; at scale 2 everything is doubled."""
    dest.mkdir()
    text = (REPO / "bench" / "onscripter-game" / "0.txt").read_text(encoding="utf-8")
    if LONG_LINE not in text:
        raise RuntimeError("bench/onscripter-game/0.txt does not hold the benchmark's long line")
    if scale != 1:
        text = scaled_script(text, scale)
    (dest / "0.txt").write_bytes(text.encode("shift_jis"))
    shutil.copy(FONT, dest / "default.ttf")
    shutil.copy(REPO / "game" / "data" / "audio" / "bgm1.ogg", dest)
    pictures = REPO / "game" / "data" / "img" / "0"
    for source, name in (("hall.pdat", "hall.png"), ("mado.pdat", "mado.png"),
                         ("stage_kazari.png", "stage_kazari.png")):
        subprocess.run(["convert", str(pictures / source), "-resize", f"{scale * 100}%", str(dest / name)],
                       check=True)
    return dest


def scaled_script(text, scale):
    """The ONScripter script on a screen `scale` times larger: the screen size in
    the header, and the positions and sizes of setwindow and lsp."""
    def times(values, indices):
        return [str(int(v) * scale) if i in indices and v.strip().lstrip("-").isdigit() else v
                for i, v in enumerate(values)]

    lines = []
    for line in text.split("\n"):
        if line.startswith(";mode800"):
            line = f";$S{800 * scale},{600 * scale}"
        elif line.startswith("setwindow "):
            # x, y, columns, rows, font width and height, pitch x and y, speed,
            # bold, shadow, window picture, its x and y
            values = line[len("setwindow "):].split(",")
            line = "setwindow " + ",".join(times(values, {0, 1, 4, 5, 6, 7, 12, 13}))
        elif line.startswith("lsp "):
            values = line[len("lsp "):].split(",")
            line = "lsp " + ",".join(times(values, {2, 3}))
        lines.append(line)
    return "\n".join(lines)


# ---- Processes --------------------------------------------------------------

def stop(proc, grace=5):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def cpu_seconds(pid):
    """utime + stime of the whole process (every thread), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def reset_peak(pid):
    """Sets the peak resident size to the current one (a kernel without it keeps
    the peak of the whole run, which then stands for the period's)."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass


class Game:
    """One engine process in the X server: its clock, its window and its figures."""

    def __init__(self, engine, cmd, cwd, env, xserver, title, size):
        self.engine, self.xserver, self.title, self.size = engine, xserver, title, size
        self.scale = size[0] // 800
        self.scenes = {}   # scene name -> time it was entered (the player's trace)
        self.said = []     # the last other lines of its standard error
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     text=True, errors="replace")
        threading.Thread(target=self._read_trace, daemon=True).start()
        self.window = None
        self.figures = {}
        self.peak = 0.0    # the peak of the whole run, gathered across the resets

    def _read_trace(self):
        for line in self.proc.stderr:
            m = re.match(r"scene (\w+)", line)
            if m:
                self.scenes.setdefault(m.group(1), time.monotonic())
            else:
                self.said = (self.said + [line.rstrip()])[-10:]

    def check_alive(self):
        if self.proc.poll() is not None:
            said = "".join("\n  " + line for line in self.said)
            raise RuntimeError(f"{self.engine}: the program ended early with code {self.proc.returncode}{said}")

    def first_frame(self, screen, timeout=30):
        """Milliseconds from the start of the process to the first frame that shows
        more than one colour where the window lies."""
        while time.monotonic() - self.started < timeout:
            self.check_alive()
            if not screen.blank(*self.size):
                ms = (time.monotonic() - self.started) * 1000
                self.figures["start"] = {"ms": ms}
                return ms
            time.sleep(0.003)
        raise RuntimeError(f"{self.engine}: nothing shown after {timeout} s")

    def wait_scene(self, scene, timeout=30):
        end = time.monotonic() + timeout
        while scene not in self.scenes:
            self.check_alive()
            if time.monotonic() > end:
                raise RuntimeError(f"the player never reached the scene {scene} (seen: {list(self.scenes)})")
            time.sleep(0.01)
        return self.scenes[scene]

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.xserver)
        return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                              timeout=15).stdout

    def find_window(self):
        self.window = self.xdotool("search", "--sync", "--onlyvisible", "--name", self.title).split()[0]

    def resize(self):
        self.xdotool("windowsize", self.window, str(self.size[0]), str(self.size[1]))

    def click(self, x, y):
        """A click at a design point; the stage is scaled to the window."""
        self.xdotool("mousemove", "--window", self.window, str(x * self.scale), str(y * self.scale), "click", "1")
        return time.monotonic()

    def measure(self, key, seconds, xserver_proc):
        self.check_alive()
        if SHOTS:
            self.screenshot(f"{key}-begin")
        pid = self.proc.pid
        self.peak = max(self.peak, peak_rss_mib(pid))
        reset_peak(pid)
        x0, c0, t0 = cpu_seconds(xserver_proc.pid), cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        x1, c1, t1 = cpu_seconds(xserver_proc.pid), cpu_seconds(pid), time.monotonic()
        self.check_alive()
        if SHOTS:
            self.screenshot(f"{key}-end")
        self.figures[key] = {"cpu": (c1 - c0) / (t1 - t0), "rss": peak_rss_mib(pid),
                             "xcpu": (x1 - x0) / (t1 - t0)}

    def screenshot(self, name):
        path = SHOTS / f"{self.engine}-{self.size[0]}x{self.size[1]}-{name}.png"
        subprocess.run(["import", "-window", "root", "-crop", f"{self.size[0]}x{self.size[1]}+0+0", str(path)],
                       env=dict(os.environ, DISPLAY=self.xserver), check=True)

    def finish(self, whole_run=True):
        """Ends the process; with `whole_run`, records the peak of its whole run."""
        self.check_alive()
        if whole_run:
            self.figures["run"] = {"rss": max(self.peak, peak_rss_mib(self.proc.pid))}
        stop(self.proc)


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.monotonic()))


# ---- The scripted plays -----------------------------------------------------

def play_player(player, game_dir, size, decorations, x, screen, idle_seconds):
    env = dict(os.environ, DISPLAY=x.display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
               NINE_TRACE_SCENES="1")
    env.pop("SDL_VIDEODRIVER", None)
    cmd = [str(player), "--window-x=0", "--window-y=0", f"--window-width={size[0]}", f"--window-height={size[1]}"]
    game = Game("9mado", cmd, game_dir, env, x.display, PLAYER_TITLE, size)
    try:
        game.first_frame(screen)
        game.wait_scene("LOADING_OK")
        game.find_window()
        if size != (800, 600):
            # The game takes its design size once loaded; the window is made large again.
            game.resize()
            time.sleep(0.5)
        for scene in ("OPENING", "TITLE"):
            game.click(*STAGE_POINT)
            game.wait_scene(scene, 5)
            time.sleep(0.5)
        clicked = game.click(*STAGE_POINT)
        game.wait_scene("EVENT", 5)
        if decorations:
            sleep_until(clicked + REVEAL_START)
            game.measure("reveal", REVEAL_SECONDS, x.proc)
        sleep_until(clicked + LINE_SHOWN)
        game.measure("idle" if decorations else "plain", idle_seconds, x.proc)
        if decorations:
            game.click(*STAGE_POINT)   # reads ">end": the good ending starts
            try:
                game.wait_scene("ENDING", 2)
            except RuntimeError:       # the line was still being revealed
                game.click(*STAGE_POINT)
                game.wait_scene("ENDING", 5)
            game.measure("movie", MOVIE_SECONDS, x.proc)
        game.finish(whole_run=decorations)
    finally:
        stop(game.proc)
    return game.figures


def play_onscripter(game_dir, size, x, screen, idle_seconds):
    env = dict(os.environ, DISPLAY=x.display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
               SDL_VIDEO_WINDOW_POS="0,0")
    env.pop("SDL_VIDEODRIVER", None)
    game = Game("onscripter", [ONSCRIPTER, "-r", str(game_dir)], game_dir, env, x.display, ONS_TITLE, size)
    try:
        shown = game.first_frame(screen)
        game.find_window()
        sleep_until(game.started + shown / 1000 + 1.0)
        clicked = game.click(*STAGE_POINT)   # its "click" command: the line starts
        sleep_until(clicked + REVEAL_START)
        game.measure("reveal", REVEAL_SECONDS, x.proc)
        sleep_until(clicked + LINE_SHOWN)
        game.measure("idle", idle_seconds, x.proc)
        game.figures["plain"] = game.figures["idle"]   # it has no decorations
        game.finish()
    finally:
        stop(game.proc)
    return game.figures


# ---- Report -----------------------------------------------------------------

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report(results, sizes, engines, runs, idle_seconds, load):
    """results[(engine, size, period, metric)] -> list of values over the runs."""
    fig = {k: median(v) for k, v in results.items()}
    ons = "onscripter" in engines

    def cell(v, fmt):
        return format(v, fmt) if v is not None else "-"

    def ratio(a, b):
        return a / b if a is not None and b else None

    head = f"{'period':<28} {'size':<9} {'9mado':>9}"
    head += f" {'ONScr.':>9} {'ratio':>6}" if ons else ""
    head += f" {'9mado MiB':>10}" + (f" {'ONScr. MiB':>10} {'ratio':>6}" if ons else "")
    print(f"Medians of {runs} run(s); CPU in CPU seconds per second of play, all threads; MiB = peak resident "
          f"memory (VmHWM) during the period; idle periods of {idle_seconds:g} s.")
    print(f"Load average (1 min) of the machine: {load[0]:.1f} at the start, {load[1]:.1f} at the end "
          f"({os.cpu_count()} cores); other work on the machine makes the figures vary.")
    print(head)
    print("-" * len(head))
    lines = []
    for size in sizes:
        sname = f"{size[0]}x{size[1]}"
        for key, label in PERIODS:
            metric = "ms" if key == "start" else "cpu"
            a = fig.get(("9mado", sname, key, metric))
            b = fig.get(("onscripter", sname, key, metric))
            ra = fig.get(("9mado", sname, key, "rss"))
            rb = fig.get(("onscripter", sname, key, "rss"))
            if a is None and ra is None:
                continue
            fmt = ".0f" if metric == "ms" else ".3f"
            row = f"{label:<28} {sname:<9} {cell(a, fmt):>9}"
            if ons:
                row += f" {cell(b, fmt):>9} {cell(ratio(a, b), '.2f'):>6}"
            row += f" {cell(ra, '.1f'):>10}"
            if ons:
                row += f" {cell(rb, '.1f'):>10} {cell(ratio(ra, rb), '.2f'):>6}"
            print(row)
        print()
    if ons:
        print("ONScripter has no decorations: its one idle figure stands in rows (a) and (b); it plays no movie.")
        print()
    names = {"ms": "first_frame_ms", "cpu": "cpu_s_per_s", "rss": "peak_rss_mib", "xcpu": "xserver_cpu_s_per_s"}
    for (engine, sname, key, metric), value in sorted(fig.items()):
        if value is None or (engine == "onscripter" and key == "plain"):
            continue
        print(f"BENCH engine={engine} size={sname} period={key} metric={names[metric]} value={value:.4g} "
              f"runs={len(results[(engine, sname, key, metric)])}")
    for (engine, sname, key, metric), value in sorted(fig.items()):
        other = fig.get(("onscripter", sname, key, metric))
        if engine == "9mado" and metric in ("ms", "cpu", "rss") and other and value is not None:
            print(f"BENCH engine=ratio size={sname} period={key} metric={names[metric]}_ratio "
                  f"value={value / other:.4g}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=3, help="runs whose median is reported (default 3)")
    ap.add_argument("--idle-seconds", type=float, default=8, help="length of each idle period (default 8)")
    ap.add_argument("--sizes", default="800x600,1600x1200", help="window sizes, multiples of 800x600")
    ap.add_argument("--player", help="a built player to measure instead of building build/9mado")
    ap.add_argument("--no-onscripter", action="store_true", help="leave ONScripter out even when installed")
    ap.add_argument("--shots", help="a folder to keep a screenshot of the start and end of each period in "
                                    "(taking them costs time outside the measured process)")
    args = ap.parse_args()
    if args.shots:
        global SHOTS
        SHOTS = Path(args.shots).resolve()
        SHOTS.mkdir(parents=True, exist_ok=True)
    sizes = []
    for s in args.sizes.split(","):
        w, h = (int(v) for v in s.lower().split("x"))
        if w % 800 or w * 3 != h * 4:
            ap.error(f"size {s}: the window must be a multiple of 800x600")
        sizes.append((w, h))

    install_tools()
    if args.player:
        player = Path(args.player).resolve()
        if not (REPO / "game" / "lib" / "goodend.zip").exists():
            subprocess.run(["bash", "-c", "source tools/setup.sh && prepare_game"], cwd=REPO, check=True,
                           stdout=sys.stderr)
    else:
        player = build_player()
    engines = ["9mado"]
    if not args.no_onscripter:
        if os.access(ONSCRIPTER, os.X_OK):
            engines.append("onscripter")
        else:
            log(f"{ONSCRIPTER} is not installed (apt-get install onscripter): no comparison")

    results = {}
    load_before = os.getloadavg()[0]
    work = Path(tempfile.mkdtemp(prefix="play_bench."))
    x = XServer(max(w for w, _ in sizes), max(h for _, h in sizes))
    screen = Screen(x.display)
    try:
        games = {True: game_copy(work / "game", True), False: game_copy(work / "game-plain", False)}
        ons_games = {}
        if "onscripter" in engines:
            for size in sizes:
                ons_games[size] = onscripter_copy(work / f"ons-{size[0]}", size[0] // 800)
        for run in range(args.runs):
            for size in sizes:
                sname = f"{size[0]}x{size[1]}"
                plays = [("9mado", lambda d=d: play_player(player, games[d], size, d, x, screen, args.idle_seconds))
                         for d in (True, False)]
                if "onscripter" in engines:
                    plays.append(("onscripter",
                                  lambda: play_onscripter(ons_games[size], size, x, screen, args.idle_seconds)))
                for engine, play in plays:
                    log(f"run {run + 1}/{args.runs}: {engine} at {sname}")
                    for key, values in play().items():
                        for metric, value in values.items():
                            results.setdefault((engine, sname, key, metric), []).append(value)
    finally:
        screen.close()
        x.close()
        shutil.rmtree(work, ignore_errors=True)
    report(results, sizes, engines, args.runs, args.idle_seconds, (load_before, os.getloadavg()[0]))


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.SubprocessError) as e:
        sys.exit(f"play_bench: {e}")
