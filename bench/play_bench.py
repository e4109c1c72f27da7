#!/usr/bin/env python3
"""Plays the sample game in a real window and measures it.

    bench/play_bench.py [--runs N] [--idle-seconds S] [--sizes 800x600,1600x1200]
                        [--player PATH] [--no-onscripter] [--cores N]
                        [--movie-sizes 800x600,1600x1200,3840x2160]

With the defaults (3 runs) about 8 minutes without ONScripter and 12 with it;
--runs 1 takes a third of that.

Installs what it lacks (Xvfb, xdotool, ImageMagick and the player's own
packages), builds the player, starts an X server in memory and plays copies of
game/ through fixed scripted periods, at each window size:

  start   from the start of the process to its first non-blank frame
  reveal  (c) a 99-character line being revealed at 30 ms a character, five
          lines one after the other (a click starts the next once the last
          stands whole), 2.4 s of each
  idle    (a) the last line fully shown, decorations running
  plain   (b) the same without decorations (both decoration files give no copies)
  movie   (d) the first four seconds of the good ending, its movie

For each period it reads the CPU time of every thread of the process as the
scheduler counts it, in nanoseconds (/proc/PID/task/TID/schedstat), at both
ends and divides by the period's length; the peak resident memory (VmHWM of
/proc/PID/status), the peak being reset at the start of the period
(/proc/PID/clear_refs) so that it is the period's own; and the machine's load
(/proc/loadavg). Both engines play the game's own music file (22,050 Hz)
through a 44,100 Hz stereo device: SDL's "disk" driver writing into a pipe
that the benchmark empties at that device's rate, so both mix in real time,
as on a sound card, whatever their buffer sizes. When ONScripter
(/usr/games/onscripter) is installed, the same run plays
bench/onscripter-game/, the same scene in that engine, and prints the ratios,
each beside the load during its periods, both of the engine's own CPU and of
what it costs the machine: its CPU and the X server's during its periods.

Then the good ending's movie alone, at each of the movie sizes, with the
player held to --cores processors (2 by default) by taskset, in an X server
of its own: over its first four seconds from the click that starts the
ending (the click on the story's last line), the frames shown a second,
counted from the X server's damage reports on the window, the longest wait
for a frame from that click on, the CPU of the player and of the X server,
and the player's peak memory. Beside them, measured in the same run: one
full-window OVER composite by pixman (premultiplied ARGB32 onto ARGB32) and
one memcpy of the window, in ms of CPU, and the movie's CPU per frame shown
expressed in those composites.

The medians of the runs go to standard output as tables and as one
"BENCH ..." line per figure; progress goes to standard error.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import select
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
# Each line's reveal window, from the click that starts the line: inside both
# engines' reveals (ONScripter's takes 99 x 30 ms, the player's 101 frames).
REVEAL_START, REVEAL_SECONDS = 0.4, 2.4
REVEAL_LINES = 5                  # lines revealed one after the other
LINE_SHOWN = (len(PLAYER_LINE) + 1) * FRAME_MS / 1000 + 1.2   # after this the line stands whole
# The sound device both engines write to: 44,100 frames a second of 16-bit
# stereo (the game's music is 22,050 Hz: each engine converts it).
DEVICE_RATE = 44100
DEVICE_BYTES_PER_SECOND = DEVICE_RATE * 4
MOVIE_SECONDS = 4.0               # the good ending's movie: 100 frames at 24 a second
STAGE_POINT = (400, 200)          # a design point that only the stage button covers
SHOTS = None                      # a folder for screenshots of each period (--shots)
PERF = None                       # (period, folder): perf records the player in that period (--perf)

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


class DamageCounter:
    """Notes when a window's pixels change, from the X server's damage reports
    (the DAMAGE extension, through libXdamage): one report per rectangle drawn
    into the window, read by a thread of its own. Each report carries the
    server's time in ms, which is the system's monotonic clock, the one
    time.monotonic() reads: that time is kept, since the reports reach the
    reader up to tens of ms late on a busy machine. A frame the player shows
    is one or a few rectangles put in one go, which a busy server may spread
    over several ms (up to 13 ms seen at 3840 by 2160 with a load of 39);
    the stage's frames are 33 ms apart, so reports less than FRAME_GAP
    apart count as one frame shown."""

    FRAME_GAP = 0.015   # s
    XDamageReportRawRectangles = 0
    XDamageNotify = 0

    def __init__(self, display, window):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        d = ctypes.CDLL(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XPending", "XConnectionNumber", "XFlush", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        d.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int)]
        d.XDamageCreate.restype = ctypes.c_ulong
        d.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        d.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x, self.d = x, d
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open the display {display}")
        base, error = ctypes.c_int(), ctypes.c_int()
        if not d.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error)):
            x.XCloseDisplay(self.dpy)
            raise RuntimeError("the X server has no DAMAGE extension")
        self.notify = base.value + self.XDamageNotify
        self.damage = d.XDamageCreate(self.dpy, int(window), self.XDamageReportRawRectangles)
        x.XFlush(self.dpy)
        self.times = []      # time.monotonic() of each report
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        fd = self.x.XConnectionNumber(self.dpy)
        event = ctypes.create_string_buffer(192)   # sizeof(XEvent)
        while not self.stopped.is_set():
            if not self.x.XPending(self.dpy):
                select.select([fd], [], [], 0.05)
                continue
            self.x.XNextEvent(self.dpy, event)
            if ctypes.c_int.from_buffer(event).value & 0x7F == self.notify:
                # XDamageNotifyEvent's timestamp: after type, serial, send_event,
                # display, drawable, damage, level and more. The server's clock
                # in ms, cut to 32 bits.
                server = ctypes.c_ulong.from_buffer(event, 56).value & 0xFFFFFFFF
                now = time.monotonic() * 1000
                late = (int(now) - server) % 2 ** 32
                self.times.append((now - (late if late < 2 ** 31 else 0)) / 1000)

    def frames(self, start, end):
        """The times of the frames shown between `start` and `end`."""
        shown = []
        for t in self.times:
            if start <= t <= end and (not shown or t - last > self.FRAME_GAP):
                shown.append(t)
            last = t
        return shown

    def close(self):
        if not self.dpy:
            return
        self.stopped.set()
        self.thread.join()
        self.d.XDamageDestroy(self.dpy, self.damage)
        self.x.XCloseDisplay(self.dpy)
        self.dpy = None


def references(size, reps=15):
    """Milliseconds of CPU for one OVER composite of a whole window of `size`
    by pixman (premultiplied ARGB32, half transparent, onto ARGB32) and for
    one memcpy of it: the medians of `reps` after a few to warm up."""
    pixman = ctypes.CDLL(ctypes.util.find_library("pixman-1") or "libpixman-1.so.0")
    pixman.pixman_image_create_bits.restype = ctypes.c_void_p
    pixman.pixman_image_create_bits.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                                ctypes.c_int]
    pixman.pixman_image_composite32.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p] + \
                                               [ctypes.c_int32] * 8
    pixman.pixman_image_unref.argtypes = [ctypes.c_void_p]
    w, h = size
    n = w * h * 4
    # Every pixel half transparent (no shortcut for clear or opaque runs),
    # premultiplied: 0x80 alpha, colours at most that.
    src_bits = ctypes.create_string_buffer(bytes([0x40, 0x60, 0x20, 0x80]) * (w * h))
    dst_bits = ctypes.create_string_buffer(bytes([0x10, 0x90, 0xC0, 0xFF]) * (w * h))
    a8r8g8b8 = (32 << 24) | (2 << 16) | (8 << 12) | (8 << 8) | (8 << 4) | 8   # PIXMAN_FORMAT(32, ARGB, 8, 8, 8, 8)
    src = pixman.pixman_image_create_bits(a8r8g8b8, w, h, src_bits, w * 4)
    dst = pixman.pixman_image_create_bits(a8r8g8b8, w, h, dst_bits, w * 4)
    over, copy = [], []
    try:
        for i in range(reps + 3):
            t = time.thread_time_ns()
            pixman.pixman_image_composite32(3, src, None, dst, 0, 0, 0, 0, 0, 0, w, h)   # PIXMAN_OP_OVER
            t2 = time.thread_time_ns()
            ctypes.memmove(dst_bits, src_bits, n)
            t3 = time.thread_time_ns()
            if i >= 3:
                over.append((t2 - t) / 1e6)
                copy.append((t3 - t2) / 1e6)
    finally:
        pixman.pixman_image_unref(src)
        pixman.pixman_image_unref(dst)
    return {"over_ms": statistics.median(over), "memcpy_ms": statistics.median(copy)}


# ---- Game copies ------------------------------------------------------------

def game_copy(dest, decorations, lines):
    """A copy of game/ whose story starts with the long line `lines` times and
    then ends well; without decorations, both decoration files give no copies.
    The music is the game's own file, as the player plays it."""
    shutil.copytree(REPO / "game", dest, ignore=shutil.ignore_patterns("Save", "bundles"))
    script = dest / "data" / "all.dat"
    text = script.read_text(encoding="utf-8")
    rest = text.find("&intro_backimg=")
    if not text.startswith("intro=") or rest < 0:
        raise RuntimeError(f"{script}: the story no longer starts with the event intro")
    story = "\n\n".join([PLAYER_LINE] * lines)
    script.write_text(f"intro=>bgm:bgm1\n\n{story}\n\n>end\n" + text[rest:], encoding="utf-8")
    if not decorations:
        for name in ("item.dat", "item2.dat"):
            path = dest / "data" / name
            info = json.loads(path.read_text(encoding="utf-8"))
            info["kazari_max"] = 0
            path.write_text(json.dumps(info, indent=2), encoding="utf-8")
    return dest


def onscripter_copy(dest, scale, lines):
    """bench/onscripter-game/ made playable: the script in Shift_JIS with the
    long line `lines` times, the font, and the sample game's pictures and music
    (the very file the player plays); at scale 2 everything is doubled."""
    dest.mkdir()
    text = (REPO / "bench" / "onscripter-game" / "0.txt").read_text(encoding="utf-8")
    line = next((line for line in text.split("\n") if LONG_LINE in line), None)
    if line is None:
        raise RuntimeError("bench/onscripter-game/0.txt does not hold the benchmark's long line")
    text = text.replace(line, "\n".join([line] * lines), 1)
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


def thread_cpu(pid):
    """The CPU time of each thread of a process in nanoseconds, as the scheduler
    counts it (exact, where /proc/PID/stat counts 10 ms clock ticks)."""
    times = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return times
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                times[tid] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass   # the thread ended meanwhile
    return times


def cpu_between(before, after, who):
    """CPU seconds between two thread_cpu readings: threads alive at both ends by
    their difference, threads started in between in full. A thread that ended in
    between takes its time with it: that is reported."""
    ended = before.keys() - after.keys()
    if ended:
        log(f"{who}: {len(ended)} thread(s) ended during a period; their time in it is not counted")
    return sum(ns - before.get(tid, 0) for tid, ns in after.items()) / 1e9


def wakeups(pid):
    """How often the process's main thread has gone to sleep of its own accord."""
    try:
        with open(f"/proc/{pid}/task/{pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def load_average():
    """The machine's load average over the last minute."""
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class AudioSink:
    """A named pipe that SDL's "disk" audio driver writes into, emptied at the
    rate of a 44,100 Hz 16-bit stereo device. Left to itself that driver paces an
    engine by sleeping one buffer's length, as that engine computes it, after
    each buffer, and the ONScripter build then ran its sound at about two thirds
    of real time while the player ran its own in real time. Through the pipe
    both mix exactly in real time, as on a sound card, and the time an engine
    waits on a full pipe is sleep, as on a device."""

    TICK = 0.01

    def __init__(self, path):
        os.mkfifo(path)
        self.path = path
        # Open before the engine starts, so that its driver's open goes through.
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.consumed = 0   # bytes
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self._drain, daemon=True)
        self.thread.start()

    def env(self):
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": str(self.path), "SDL_DISKAUDIODELAY": "0"}

    def _drain(self):
        last, allowance = time.monotonic(), 0.0
        while not self.stopped.wait(self.TICK):
            now = time.monotonic()
            # A device does not wait for sound that comes late: beyond a
            # quarter of a second, what an engine misses is not made up.
            allowance = min(allowance + (now - last) * DEVICE_BYTES_PER_SECOND, DEVICE_BYTES_PER_SECOND / 4)
            last = now
            want = int(allowance) & ~3
            got = 0
            while got < want:
                try:
                    chunk = os.read(self.fd, want - got)
                except BlockingIOError:
                    break
                if not chunk:
                    break
                got += len(chunk)
            allowance -= got
            self.consumed += got

    def close(self):
        self.stopped.set()
        self.thread.join()
        os.close(self.fd)
        os.unlink(self.path)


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
        # Where the player shows the 800 by 600 stage: its width fits a window
        # taller than wide, its height any other, centred.
        w, h = size
        self.scale = w / 800 if h > w else h / 600
        self.origin = ((w - 800 * self.scale) / 2, (h - 600 * self.scale) / 2)
        self.scenes = {}   # scene name -> time it was entered (the player's trace)
        self.said = []     # the last other lines of its standard error
        self.sink = AudioSink(Path(tempfile.mkdtemp(prefix="play_bench.audio.")) / "sound")
        self.started = time.monotonic()
        try:
            self.proc = subprocess.Popen(cmd, cwd=cwd, env=dict(env, **self.sink.env()), stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE, text=True, errors="replace")
        except OSError:
            self.close_sink()
            raise
        threading.Thread(target=self._read_trace, daemon=True).start()
        self.window = None
        self.figures = {}
        self.sums = {}     # period -> its windows' figures added up
        self.window_start = None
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
                self.figures["start"] = {"ms": ms, "load": load_average()}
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
        self.xdotool("mousemove", "--window", self.window, str(round(self.origin[0] + x * self.scale)),
                     str(round(self.origin[1] + y * self.scale)), "click", "1")
        return time.monotonic()

    def reading(self, xserver_proc):
        return {"t": time.monotonic(), "cpu": thread_cpu(self.proc.pid), "xcpu": thread_cpu(xserver_proc.pid),
                "wakes": wakeups(self.proc.pid), "audio": self.sink.consumed, "load": load_average()}

    def measure(self, key, seconds, xserver_proc):
        """One window of the period `key`: a period measured in several windows
        gets the figures of all of them together."""
        self.check_alive()
        n = len(self.sums.get(key, {}).get("load", [])) // 2
        if SHOTS:
            self.screenshot(f"{key}{n or ''}-begin")
        pid = self.proc.pid
        self.peak = max(self.peak, peak_rss_mib(pid))
        reset_peak(pid)
        recorder = None
        if PERF and PERF[0] == key and self.engine == "9mado":
            out = PERF[1] / f"{key}-{self.size[0]}x{self.size[1]}-{n}.data"
            recorder = subprocess.Popen(["perf", "record", "-q", "--call-graph", os.environ.get("PLAY_BENCH_CALL_GRAPH", "fp"), "-p", str(pid), "-o", str(out)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        a = self.reading(xserver_proc)
        time.sleep(seconds)
        b = self.reading(xserver_proc)
        if recorder:
            recorder.send_signal(signal.SIGINT)
            recorder.wait()
        self.check_alive()
        if SHOTS:
            self.screenshot(f"{key}{n or ''}-end")
        acc = self.sums.setdefault(key, {"seconds": 0.0, "cpu": 0.0, "xcpu": 0.0, "wakes": 0, "audio": 0,
                                         "load": [], "rss": 0.0})
        acc["seconds"] += b["t"] - a["t"]
        acc["cpu"] += cpu_between(a["cpu"], b["cpu"], self.engine)
        acc["xcpu"] += cpu_between(a["xcpu"], b["xcpu"], "Xvfb")
        acc["wakes"] += b["wakes"] - a["wakes"]
        acc["audio"] += b["audio"] - a["audio"]
        acc["load"] += [a["load"], b["load"]]
        acc["rss"] = max(acc["rss"], peak_rss_mib(pid))
        t = acc["seconds"]
        self.figures[key] = {"cpu": acc["cpu"] / t, "rss": acc["rss"], "xcpu": acc["xcpu"] / t,
                             "wakes": acc["wakes"] / t, "audio": acc["audio"] / 4 / t,
                             "load": statistics.mean(acc["load"])}

    def screenshot(self, name):
        path = SHOTS / f"{self.engine}-{self.size[0]}x{self.size[1]}-{name}.png"
        subprocess.run(["import", "-window", "root", "-crop", f"{self.size[0]}x{self.size[1]}+0+0", str(path)],
                       env=dict(os.environ, DISPLAY=self.xserver), check=True)

    def finish(self, whole_run=True):
        """Ends the process; with `whole_run`, records the peak of its whole run."""
        self.check_alive()
        if whole_run:
            self.figures["run"] = {"rss": max(self.peak, peak_rss_mib(self.proc.pid)), "load": load_average()}
        self.close()

    def close(self):
        stop(self.proc)
        self.close_sink()

    def close_sink(self):
        if self.sink:
            self.sink.close()
            os.rmdir(self.sink.path.parent)
            self.sink = None


def sleep_until(moment):
    time.sleep(max(0.0, moment - time.monotonic()))


# ---- The scripted plays -----------------------------------------------------

def start_player(player, game_dir, size, x, screen, runner=()):
    """The player started in `game_dir` (by the command `runner`, if any),
    loaded, its window at `size`, clicked through the opening to the title.
    The caller closes the returned game."""
    env = dict(os.environ, DISPLAY=x.display, NINE_TRACE_SCENES="1")
    env.pop("SDL_VIDEODRIVER", None)
    cmd = [*runner, str(player), "--window-x=0", "--window-y=0", f"--window-width={size[0]}",
           f"--window-height={size[1]}"]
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
    except BaseException:
        game.close()
        raise
    return game


def play_player(player, game_dir, size, decorations, x, screen, idle_seconds):
    game = start_player(player, game_dir, size, x, screen)
    try:
        clicked = game.click(*STAGE_POINT)
        game.wait_scene("EVENT", 5)
        if decorations:
            clicked = reveal_lines(game, clicked, x)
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
        game.close()
    return game.figures


def reveal_lines(game, clicked, x):
    """Measures the reveal of each of the REVEAL_LINES lines, the first started by
    the click at `clicked`, each next one by a click once the last stands whole.
    Returns the time of the last line's click."""
    for line in range(REVEAL_LINES):
        if line:
            sleep_until(clicked + LINE_SHOWN)
            clicked = game.click(*STAGE_POINT)
        sleep_until(clicked + REVEAL_START)
        game.measure("reveal", REVEAL_SECONDS, x.proc)
    return clicked


def play_movie(player, game_dir, size, x, screen, cpus):
    """The good ending's movie, the player held to the processors `cpus` (by
    taskset): from the click on the story's last line, which starts the
    ending, for MOVIE_SECONDS, the frames shown (from the X server's damage
    reports on the window), the longest wait for a frame, the CPU of the
    player and of the X server, and the player's peak memory."""
    game = start_player(player, game_dir, size, x, screen, ["taskset", "-c", ",".join(map(str, cpus))])
    damage = None
    try:
        clicked = game.click(*STAGE_POINT)
        game.wait_scene("EVENT", 5)
        sleep_until(clicked + LINE_SHOWN)   # the one line stands whole: the next click reads ">end"
        damage = DamageCounter(x.display, game.window)
        game.check_alive()
        pid = game.proc.pid
        reset_peak(pid)
        time.sleep(0.2)
        a = game.reading(x.proc)
        clicked = game.click(*STAGE_POINT)
        ending = game.wait_scene("ENDING", 2)
        if ending - clicked > 1:
            raise RuntimeError(f"the ending started {ending - clicked:.1f} s after the click that reads its line")
        sleep_until(clicked + MOVIE_SECONDS)
        b = game.reading(x.proc)
        peak = peak_rss_mib(pid)   # the period's, before what follows the movie adds to it
        game.check_alive()
        damage.close()   # while the window is there
        shown = damage.frames(clicked, clicked + MOVIE_SECONDS)
        gaps = [t - s for s, t in zip([clicked] + shown, shown + [clicked + MOVIE_SECONDS])]
        seconds = b["t"] - a["t"]
        game.figures["movie_pinned"] = {
            "frames": len(shown) / MOVIE_SECONDS, "gap": max(gaps) * 1000,
            "cpu": cpu_between(a["cpu"], b["cpu"], game.engine) / seconds,
            "xcpu": cpu_between(a["xcpu"], b["xcpu"], "Xvfb") / seconds,
            "rss": peak, "load": statistics.mean([a["load"], b["load"]])}
        game.finish(whole_run=False)
    finally:
        if damage:
            damage.close()
        game.close()
    return game.figures


def play_onscripter(game_dir, size, x, screen, idle_seconds):
    env = dict(os.environ, DISPLAY=x.display, SDL_VIDEO_WINDOW_POS="0,0")
    env.pop("SDL_VIDEODRIVER", None)
    game = Game("onscripter", [ONSCRIPTER, "-r", str(game_dir)], game_dir, env, x.display, ONS_TITLE, size)
    try:
        shown = game.first_frame(screen)
        game.find_window()
        sleep_until(game.started + shown / 1000 + 1.0)
        clicked = game.click(*STAGE_POINT)   # its "click" command: the first line starts
        clicked = reveal_lines(game, clicked, x)
        sleep_until(clicked + LINE_SHOWN)
        game.measure("idle", idle_seconds, x.proc)
        game.figures["plain"] = game.figures["idle"]   # it has no decorations
        game.finish()
    finally:
        game.close()
    return game.figures


# ---- Report -----------------------------------------------------------------

def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def report_movie(fig, results, movie):
    """The table of the movie held to a few processors, with the references."""
    if not movie:
        return
    key, cpus, sizes = movie
    print(f"The good ending's movie, the player held to {len(cpus)} processor(s) (taskset -c "
          f"{','.join(map(str, cpus))}), over its first {MOVIE_SECONDS:g} s from the click that starts it: frames "
          f"shown a second (from the X server's damage reports on the window), the longest wait for a frame, CPU "
          f"seconds per second of the player and of the X server, the player's peak memory; its CPU per frame shown, "
          f"in ms and in full-window OVER composites (pixman, premultiplied ARGB32 onto ARGB32) of that size, "
          f"measured in the same run, as is a memcpy of the window (CPU ms, medians).")
    head = (f"{'size':<10} {'frames/s':>8} {'gap ms':>7} {'CPU':>6} {'X CPU':>6} {'MiB':>6} {'ms/frame':>8} "
            f"{'OVER ms':>8} {'memcpy':>7} {'in OVERs':>8} {'load':>5}")
    print(head)
    print("-" * len(head))

    def cell(v, fmt, width):
        return format(format(v, fmt) if v is not None else "-", f">{width}")

    for size in sizes:
        sname = f"{size[0]}x{size[1]}"
        got = {m: fig.get(("9mado", sname, key, m)) for m in
               ("frames", "gap", "cpu", "xcpu", "rss", "cpu_ms_per_frame", "in_overs", "load")}
        over, copy = (fig.get(("reference", sname, "window", m)) for m in ("over_ms", "memcpy_ms"))
        print(f"{sname:<10} {cell(got['frames'], '.1f', 8)} {cell(got['gap'], '.0f', 7)} {cell(got['cpu'], '.3f', 6)} "
              f"{cell(got['xcpu'], '.3f', 6)} {cell(got['rss'], '.1f', 6)} {cell(got['cpu_ms_per_frame'], '.2f', 8)} "
              f"{cell(over, '.2f', 8)} {cell(copy, '.2f', 7)} {cell(got['in_overs'], '.1f', 8)} "
              f"{cell(got['load'], '.1f', 5)}")
    print()


def report(results, sizes, engines, runs, idle_seconds, load, movie=None):
    """results[(engine, size, period, metric)] -> list of values over the runs."""
    fig = {k: median(v) for k, v in results.items()}
    ons = "onscripter" in engines

    def cell(v, fmt):
        return format(v, fmt) if v is not None else "-"

    def ratio(a, b):
        return a / b if a is not None and b else None

    def load_of(sname, key):
        """The mean load average during a row's periods, both engines, all runs."""
        values = [v for engine in engines for v in results.get((engine, sname, key, "load"), [])]
        return statistics.mean(values) if values else None

    head = f"{'period':<28} {'size':<9} {'9mado':>9}"
    head += f" {'ONScr.':>9} {'ratio':>6} {'+X rat.':>7}" if ons else ""
    head += f" {'9mado MiB':>10}" + (f" {'ONScr. MiB':>10} {'ratio':>6}" if ons else "") + f" {'load':>5}"
    print(f"Medians of {runs} run(s); CPU in CPU seconds per second of play, all threads, as the scheduler counts "
          f"them; MiB = peak resident memory (VmHWM) during the period; reveal periods of "
          f"{REVEAL_LINES} x {REVEAL_SECONDS:g} s, idle periods of {idle_seconds:g} s; load = the machine's load "
          f"average (1 min) during the row's periods.")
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
                machine = ratio(fig.get(("9mado", sname, key, "machine")), fig.get(("onscripter", sname, key, "machine")))
                row += f" {cell(b, fmt):>9} {cell(ratio(a, b), '.2f'):>6} {cell(machine, '.2f'):>7}"
            row += f" {cell(ra, '.1f'):>10}"
            if ons:
                row += f" {cell(rb, '.1f'):>10} {cell(ratio(ra, rb), '.2f'):>6}"
            row += f" {cell(load_of(sname, key), '.1f'):>5}"
            print(row)
        print()
    if ons:
        print("ONScripter has no decorations: its one idle figure stands in rows (a) and (b); it plays no movie. "
              "+X rat. = the ratio of what each engine costs the machine: its own CPU plus the X server's during "
              "its periods.")
        print()
    report_movie(fig, results, movie)
    names = {"ms": "first_frame_ms", "cpu": "cpu_s_per_s", "rss": "peak_rss_mib", "xcpu": "xserver_cpu_s_per_s",
             "wakes": "main_thread_wakeups_per_s", "audio": "audio_frames_per_s", "load": "load_average",
             "machine": "machine_cpu_s_per_s", "frames": "frames_shown_per_s", "gap": "longest_gap_ms",
             "cpu_ms_per_frame": "cpu_ms_per_frame", "in_overs": "cpu_per_frame_in_over_composites",
             "over_ms": "over_composite_ms", "memcpy_ms": "memcpy_ms"}
    for (engine, sname, key, metric), value in sorted(fig.items()):
        if value is None or (engine == "onscripter" and key == "plain"):
            continue
        print(f"BENCH engine={engine} size={sname} period={key} metric={names[metric]} value={value:.4g} "
              f"runs={len(results[(engine, sname, key, metric)])}"
              + (f" load={fig[(engine, sname, key, 'load')]:.1f}"
                 if metric != "load" and fig.get((engine, sname, key, "load")) is not None else ""))
    for (engine, sname, key, metric), value in sorted(fig.items()):
        other = fig.get(("onscripter", sname, key, metric))
        if engine == "9mado" and metric in ("ms", "cpu", "rss", "machine") and other and value is not None:
            print(f"BENCH engine=ratio size={sname} period={key} metric={names[metric]}_ratio "
                  f"value={value / other:.4g} load={cell(load_of(sname, key), '.1f')}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0] + " With the defaults (3 runs) about 8 "
                                             "minutes without ONScripter and 12 with it; --runs 1 takes a third.")
    ap.add_argument("--runs", type=int, default=3, help="runs whose median is reported (default 3)")
    ap.add_argument("--idle-seconds", type=float, default=8, help="length of each idle period (default 8)")
    ap.add_argument("--sizes", default="800x600,1600x1200", help="window sizes, multiples of 800x600")
    ap.add_argument("--player", help="a built player to measure instead of building build/9mado")
    ap.add_argument("--no-onscripter", action="store_true", help="leave ONScripter out even when installed")
    ap.add_argument("--cores", type=int, default=2,
                    help="processors the player is held to (taskset) for the movie table (default 2)")
    ap.add_argument("--movie-sizes", default="800x600,1600x1200,3840x2160",
                    help="window sizes of the movie table, at least 800x600 ('' leaves it out)")
    ap.add_argument("--shots", help="a folder to keep a screenshot of the start and end of each period in "
                                    "(taking them costs time outside the measured process)")
    ap.add_argument("--perf", metavar="PERIOD:FOLDER",
                    help="record the player with perf during one period (e.g. movie:/tmp/perf); "
                         "recording costs time, so the figures of that period are not comparable")
    args = ap.parse_args()
    if args.perf:
        global PERF
        period, _, folder = args.perf.partition(":")
        PERF = (period, Path(folder or ".").resolve())
        PERF[1].mkdir(parents=True, exist_ok=True)
    if args.shots:
        global SHOTS
        SHOTS = Path(args.shots).resolve()
        SHOTS.mkdir(parents=True, exist_ok=True)
    def parse_sizes(text, multiples):
        sizes = []
        for s in filter(None, text.split(",")):
            w, h = (int(v) for v in s.lower().split("x"))
            if multiples and (w % 800 or w * 3 != h * 4):
                ap.error(f"size {s}: the window must be a multiple of 800x600")
            if w < 800 or h < 600:
                ap.error(f"size {s}: the window must be at least 800x600")
            sizes.append((w, h))
        return sizes

    sizes = parse_sizes(args.sizes, True)
    movie_sizes = parse_sizes(args.movie_sizes, False)
    allowed = sorted(os.sched_getaffinity(0))
    if not 1 <= args.cores <= len(allowed):
        ap.error(f"--cores {args.cores}: this process may use {len(allowed)} processor(s)")
    cpus = allowed[:args.cores]
    movie_key = f"movie_cores{args.cores}"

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
    load_before = load_average()
    work = Path(tempfile.mkdtemp(prefix="play_bench."))
    x = XServer(max(w for w, _ in sizes), max(h for _, h in sizes))
    screen = Screen(x.display)
    # The movie's own X server, as large as its largest window.
    mx = XServer(max(w for w, _ in movie_sizes), max(h for _, h in movie_sizes)) if movie_sizes else None
    mscreen = Screen(mx.display) if mx else None
    try:
        games = {True: game_copy(work / "game", True, REVEAL_LINES), False: game_copy(work / "game-plain", False, 1)}
        movie_game = game_copy(work / "game-movie", True, 1)
        ons_games = {}
        if "onscripter" in engines:
            for size in sizes:
                ons_games[size] = onscripter_copy(work / f"ons-{size[0]}", size[0] // 800, REVEAL_LINES)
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
                    keep(results, engine, sname, play())
            for size in movie_sizes:
                sname = f"{size[0]}x{size[1]}"
                log(f"run {run + 1}/{args.runs}: 9mado's movie at {sname} on {args.cores} processor(s)")
                ref = references(size)
                keep(results, "reference", sname, {"window": dict(ref, load=load_average())})
                figures = play_movie(player, movie_game, size, mx, mscreen, cpus)["movie_pinned"]
                if figures["frames"]:
                    figures["cpu_ms_per_frame"] = figures["cpu"] / figures["frames"] * 1000
                    figures["in_overs"] = figures["cpu_ms_per_frame"] / ref["over_ms"]
                keep(results, "9mado", sname, {movie_key: figures})
    finally:
        screen.close()
        x.close()
        if mx:
            mscreen.close()
            mx.close()
        shutil.rmtree(work, ignore_errors=True)
    report(results, sizes, engines, args.runs, args.idle_seconds, (load_before, load_average()),
           (movie_key, cpus, movie_sizes))


def keep(results, engine, sname, figures):
    """Adds one play's figures (period -> metric -> value) to the runs' lists,
    with what the engine cost the machine: its own CPU and the X server's."""
    for key, values in figures.items():
        if "cpu" in values and "xcpu" in values:
            values = dict(values, machine=values["cpu"] + values["xcpu"])
        for metric, value in values.items():
            results.setdefault((engine, sname, key, metric), []).append(value)


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, subprocess.SubprocessError) as e:
        sys.exit(f"play_bench: {e}")
