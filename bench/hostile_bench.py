#!/usr/bin/env python3
"""Plays copies of the sample game that each hold one hostile file, as a user
would meet them: the release build in a real window under an X server in
memory, clicked with xdotool, its peak memory taken by /usr/bin/time -v.

    bench/hostile_bench.py                 every case
    bench/hostile_bench.py bmp_rle sparse  some cases
    bench/hostile_bench.py --list          the cases

Each copy's story is cut to the first event, its picture commands and then
">end", so that one run passes through every picture slot and the good
ending's movie. For each case it prints the peak resident memory of the
whole run (MiB), the longest a click waited for the window to change (ms:
the time from the click to the first frame that differs, through Xlib), the
most CPU time the player spent between a click and that frame (ms, all its
threads, from /proc/PID/task/*/schedstat: the wait on a free core), how long
the player took to end after SIGTERM (ms), the scenes it reached, and the
lines it wrote to standard error.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import play_bench as pb  # noqa: E402  (the X server, the screen reader, the build)

MIB = 1 << 20


# ---- Hostile files ------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(path, width, height, rgba=(40, 80, 160, 255)):
    """A PNG of one colour, written a row at a time (a picture of 256 MiB of
    pixels costs a few hundred kilobytes to write)."""
    packer = zlib.compressobj(9)
    row = b"\0" + bytes(rgba) * width
    parts = [packer.compress(row) for _ in range(height)] + [packer.flush()]
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(png_chunk(b"IDAT", b"".join(parts)) + png_chunk(b"IEND", b""))


def bmp_rle(path, width, height):
    """A BMP of run-length coded 8-bit pixels declaring width by height and
    ending at once: 1,080 bytes."""
    palette = b"".join(struct.pack("<I", i * 0x010101) for i in range(256))
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + 2, 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 2, 2835, 2835, 256, 0)
    Path(path).write_bytes(header + info + palette + b"\x00\x01")


def jpeg(path, width, height, progressive, full_chroma, declare=None, quality=92):
    """A real JPEG made by ImageMagick; `declare` then rewrites the size in its
    frame header (for sizes ImageMagick itself refuses to make)."""
    cmd = ["convert", "-size", f"{width}x{height}", "gradient:#c04020-#2040c0", "-quality", str(quality),
           "-sampling-factor", "1x1" if full_chroma else "2x2"]
    if progressive:
        cmd += ["-interlace", "JPEG"]
    subprocess.run(cmd + ["jpeg:" + str(path)], check=True)
    if declare:
        data = bytearray(Path(path).read_bytes())
        i = 2
        while i + 9 < len(data):
            if data[i + 1] in (0xC0, 0xC1, 0xC2):
                data[i + 5:i + 9] = struct.pack(">HH", declare[1], declare[0])
                break
            i += 2 + (data[i + 2] << 8 | data[i + 3])
        Path(path).write_bytes(bytes(data))


def sparse(path, size):
    path = Path(path)
    path.unlink(missing_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)


def link(path, target):
    path = Path(path)
    path.unlink(missing_ok=True)
    path.symlink_to(target)


def rezip(path, change):
    """Rewrites a bundle: `change(entries)` edits the (name, bytes or a
    callable writing the entry) list, and the archive is written again."""
    import zipfile
    with zipfile.ZipFile(path) as z:
        entries = [(i.filename, z.read(i)) for i in z.infolist()]
    entries = change(entries)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in entries:
            if callable(data):
                info = zipfile.ZipInfo(name)
                info.compress_type = zipfile.ZIP_DEFLATED
                with z.open(info, "w", force_zip64=True) as f:
                    data(f)
            else:
                z.writestr(name, data)


def filled(byte, size):
    def write(f):
        block = bytes([byte]) * MIB
        for _ in range(size // MIB):
            f.write(block)
    return write


def empty_frames(count):
    """Animation data whose one sprite has `count` empty frames."""
    def write(f):
        f.write(b'{"frameRate":24,"root":0,"symbols":[{"type":5,"id":0,"frames":[{}')
        block = b",{}" * 100000
        for _ in range(count // 100000):
            f.write(block)
        f.write(b"]}]}")
    return write


def many_stops(data, count):
    """The animation data with a square filled by a gradient of `count` stops
    (one colour, spread evenly) drawn first in its first shape."""
    text = data.decode("utf-8")
    at = text.index('"commands":[') + len('"commands":[')
    stops = "[" + ",".join(["16777215"] * count) + "],[" + ",".join(["1"] * count) + "],[" + \
        ",".join(str(255 * i // (count - 1)) for i in range(count)) + "]"
    square = "2,0," + stops + ",[1,0,0,1,0,0],0,0,0,8,0,0,7,2000,0,7,2000,2000,7,0,2000,5,"
    return (text[:at] + square + text[at:]).encode("utf-8")


def story(game, lines):
    """The first event plays `lines`, a line of text and then ends well; its
    pictures stay."""
    script = game / "data" / "all.dat"
    text = script.read_text(encoding="utf-8")
    rest = text.find("&intro_backimg=")
    script.write_text("intro=" + "\n\n".join(lines + ["Fin.", ">end"]) + "\n" + text[rest:], encoding="utf-8")


def img(game, name):
    return game / "data" / "img" / "0" / name


# name: (what it is, how to make it from a game copy)
CASES = {
    "plain": ("the sample game as it is", lambda g: None),
    "bmp_rle": ("character picture: a 1,080-byte RLE8 BMP declaring 16384 by 4096",
                lambda g: bmp_rle(img(g, "mado.pdat"), 16384, 4096)),
    "bmp_largest": ("character picture: a 1,080-byte RLE8 BMP declaring 8191 by 2048, the largest allowed",
                    lambda g: bmp_rle(img(g, "mado.pdat"), 8191, 2048)),
    "jpeg_huge": ("back picture: a progressive 4:4:4 JPEG declaring 16384 by 4096",
                  lambda g: jpeg(img(g, "hall.pdat"), 8192, 4096, True, True, declare=(16384, 4096))),
    "jpeg_memory": ("back picture: a progressive 4:4:4 JPEG of 8191 by 2047 (its coefficients take 96 MiB)",
                    lambda g: jpeg(img(g, "hall.pdat"), 8191, 2047, True, True)),
    "jpeg_largest": ("back picture: the largest progressive JPEG that decodes, 4:2:0, 8191 by 2048",
                     lambda g: jpeg(img(g, "hall.pdat"), 8191, 2048, True, False)),
    "png_8192_three": ("an 8192 by 8192 PNG as back picture, character and both pictures of >move",
                       lambda g: (png(img(g, "hall.pdat"), 8192, 8192),
                                  story(g, [">img:data/img/0/hall.pdat", ">move:hall:hall"]))),
    "png_largest_three": ("the largest PNG there may be, 4095 by 4097, as back picture, character and >move",
                          lambda g: (png(img(g, "hall.pdat"), 4095, 4097),
                                     story(g, [">img:data/img/0/hall.pdat", ">move:hall:hall"]))),
    "bundle_unused": ("the good ending's bundle with two unused entries of 250 MiB",
                      lambda g: rezip(g / "lib" / "goodend.zip", lambda e: e + [
                          ("unused1.bin", filled(0, 250 * MIB)), ("unused2.bin", filled(0, 250 * MIB))])),
    "bundle_spaces": ("the good ending's animation data: 250 MiB of spaces",
                      lambda g: rezip(g / "lib" / "goodend.zip", lambda e: [
                          (n, filled(32, 250 * MIB) if n == "goodend.json" else d) for n, d in e])),
    "anim_frames": ("the good ending's animation data: a sprite of 21 million empty frames (60 MiB, 60 KB zipped)",
                    lambda g: rezip(g / "lib" / "goodend.zip", lambda e: [
                        (n, empty_frames(21 * 1000 * 1000) if n == "goodend.json" else d) for n, d in e])),
    "gradient_stops": ("the loading animation's first shape: a square of a gradient of 500,000 stops drawn first",
                       lambda g: rezip(g / "lib" / "loading.zip", lambda e: [
                           (n, many_stops(d, 500000) if n == "loading.json" else d) for n, d in e])),
    "sparse": ("character picture: a sparse file of 1000 MB",
               lambda g: sparse(img(g, "mado.pdat"), 1000 * 1000 * 1000)),
    "pagemap": ("character picture: a link to /proc/self/pagemap",
                lambda g: link(img(g, "mado.pdat"), "/proc/self/pagemap")),
    "outside": ("the script shows /etc/passwd and ../../secret.png",
                lambda g: story(g, [">img:/etc/passwd", ">backimg:../../secret.png"])),
}


# ---- Pictures that cost time to decode -------------------------------------------

def png_rows(path, width, height, depth=8, interlaced=False, filter_type=4):
    """An RGBA PNG whose rows all repeat one another (a few hundred kilobytes
    however large), each row filtered by `filter_type`: 4, Paeth, is the
    dearest to undo."""
    passes = [(0, 8, 0, 8), (4, 8, 0, 8), (0, 4, 4, 8), (2, 4, 0, 4), (0, 2, 2, 4), (1, 2, 0, 2), (0, 1, 1, 2)] \
        if interlaced else [(0, 1, 0, 1)]
    packer = zlib.compressobj(9)
    parts = []
    for x0, dx, y0, dy in passes:
        row = bytes([filter_type]) + b"\1" * (len(range(x0, width, dx)) * 4 * depth // 8)
        parts += [packer.compress(row) for _ in range(y0, height, dy)] if x0 < width else []
    parts.append(packer.flush())
    header = struct.pack(">IIBBBBB", width, height, depth, 6, 0, 0, 1 if interlaced else 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header))
        f.write(png_chunk(b"IDAT", b"".join(parts)) + png_chunk(b"IEND", b""))


def jpeg_scans(path, width, height, total):
    """A progressive JPEG (ImageMagick's, of 10 scans) whose last scan is
    given again until the file holds `total` scans."""
    jpeg(path, width, height, True, False, quality=60)
    data = Path(path).read_bytes()
    i, last = 2, None
    while data[i + 1] != 0xD9:
        end = i + 2 + (data[i + 2] << 8 | data[i + 3])
        if data[i + 1] == 0xDA:   # the data runs to the next marker that is no restart
            while not (data[end] == 0xFF and data[end + 1] != 0 and not 0xD0 <= data[end + 1] <= 0xD7):
                end += 1
            last = (i, end)
        i = end
    scans = data.count(b"\xff\xda")
    Path(path).write_bytes(data[:last[1]] + data[last[0]:last[1]] * (total - scans) + data[last[1]:])


def jpeg_noise(path, side):
    """A progressive JPEG of noise at full quality and colour resolution
    (ImageMagick's): about 3 bytes a pixel, every one of them to decode."""
    subprocess.run(["convert", "-size", f"{side}x{side}", "xc:", "+noise", "Random", "-quality", "100",
                    "-sampling-factor", "1x1", "-interlace", "JPEG", "jpeg:" + str(path)], check=True)


def in_three_slots(game, name):
    """The click into the story reads the picture `name` and two copies of it
    (three files: nothing read once may serve twice): as the back picture and
    as both pictures of a fade on the character's slot."""
    for copy in (2, 3):
        shutil.copyfile(img(game, f"{name}.pdat"), img(game, f"{name}{copy}.pdat"))
    story(game, [f">move:{name}2:{name}3"])
    script = game / "data" / "all.dat"
    script.write_text(script.read_text(encoding="utf-8").replace("intro_backimg=hall", f"intro_backimg={name}"),
                      encoding="utf-8")


def bundle_pictures(game, make):
    """The good ending's bundle with both its pictures (the sprite's colours
    and its alpha) made by `make(path)`."""
    def change(entries):
        out = []
        for name, data in entries:
            if name.endswith(".png"):
                with tempfile.NamedTemporaryFile(suffix=".png") as f:
                    make(f.name)
                    data = Path(f.name).read_bytes()
            out.append((name, data))
        return out
    rezip(game / "lib" / "goodend.zip", change)


PICTURE_CASES = {
    "jpeg_scan_bomb": ("back picture: a progressive JPEG of 4096 by 4095 (112 KB) whose last scan comes again, "
                       "255 scans in all",
                       lambda g: jpeg_scans(img(g, "hall.pdat"), 4096, 4095, 255)),
    "jpeg_three": ("a progressive JPEG of 4096 by 4095 as back picture and both pictures of a fade, in one click",
                   lambda g: (jpeg(img(g, "hall.pdat"), 4096, 4095, True, False), in_three_slots(g, "hall"))),
    "jpeg_noise_three": ("a progressive JPEG of noise, 1400 by 1400 (5.8 MB, near the most work a JPEG may take), "
                         "as back picture and both pictures of a fade, in one click",
                         lambda g: (jpeg_noise(img(g, "hall.pdat"), 1400), in_three_slots(g, "hall"))),
    "png16_paeth": ("back picture: a 16-bit interlaced PNG of 4095 by 4097 (147 KB), every row Paeth-filtered",
                    lambda g: png_rows(img(g, "hall.pdat"), 4095, 4097, depth=16, interlaced=True)),
    "png_paeth_three": ("the largest PNG, every row Paeth-filtered, as back picture and both pictures of a fade, "
                        "in one click",
                        lambda g: (png_rows(img(g, "hall.pdat"), 4095, 4097), in_three_slots(g, "hall"))),
    "bundle_largest": ("the good ending's bundle: its sprite's colours and alpha two PNGs of 4095 by 4097",
                       lambda g: bundle_pictures(g, lambda p: png(p, 4095, 4097))),
}
CASES.update(PICTURE_CASES)


# ---- One run --------------------------------------------------------------------

def child_of(pid):
    """The process /usr/bin/time started."""
    for _ in range(200):
        try:
            kids = Path(f"/proc/{pid}/task/{pid}/children").read_text().split()
            if kids:
                return int(kids[0])
        except OSError:
            pass
        time.sleep(0.01)
    raise RuntimeError("the player did not start")


def run_case(player, name, x, screen, workdir):
    what, make = CASES[name]
    game = workdir / name
    shutil.copytree(pb.REPO / "game", game, ignore=shutil.ignore_patterns("Save", "bundles"))
    story(game, ["Hello."])
    make(game)
    env = dict(os.environ, DISPLAY=x.display, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
               NINE_TRACE_SCENES="1")
    env.pop("SDL_VIDEODRIVER", None)
    proc = subprocess.Popen(["/usr/bin/time", "-v", str(player), "--window-x=0", "--window-y=0"], cwd=game, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
    pid = child_of(proc.pid)
    scenes, said, peak = {}, [], [None]

    def read():
        for line in proc.stderr:
            m = re.match(r"scene (\w+)", line)
            if m:
                scenes.setdefault(m.group(1), time.monotonic())
            elif "Maximum resident set size" in line:
                peak[0] = int(line.split()[-1]) / 1024
            elif not line.startswith("\t"):
                said.append(line.rstrip())
    reader = threading.Thread(target=read, daemon=True)
    reader.start()

    def xdo(*args):
        return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                              timeout=30).stdout

    def grab():
        return screen.pixels(800, 600)

    waits = []  # (wall ms, the player's CPU ms) from a click to the window's change

    def cpu_ns():
        """Time on a CPU of all the player's threads (schedstat), in ns."""
        return sum(pb.thread_cpu(pid).values())

    def click_and_wait(limit=20):
        """Clicks the stage and waits for the window to change."""
        before = grab()
        # Counted from before the click: the player may take it and work
        # before xdotool has ended.
        t0, c0 = time.monotonic(), cpu_ns()
        xdo("mousemove", "--window", window, "400", "200", "click", "1")
        while time.monotonic() - t0 < limit:
            if proc.poll() is not None:
                break
            if grab() != before:
                waits.append(((time.monotonic() - t0) * 1000, (cpu_ns() - c0) / 1e6))
                return
            time.sleep(0.002)
        waits.append((float("inf"), (cpu_ns() - c0) / 1e6))

    end = time.monotonic() + 60
    while "LOADING_OK" not in scenes and time.monotonic() < end and proc.poll() is None:
        time.sleep(0.02)
    window = None
    if "LOADING_OK" in scenes:
        window = xdo("search", "--sync", "--onlyvisible", "--name", "^9mado$").split()[0]
        time.sleep(0.5)
        for _ in range(12):   # opening, title, the story's lines, the ending
            click_and_wait()
            time.sleep(0.4)
            if "ENDING" in scenes:
                time.sleep(2)   # some of the movie
                break
    else:
        time.sleep(3)   # stalled in the loading scene: let it be
    t0 = time.monotonic()
    if proc.poll() is None:
        os.kill(pid, 15)
    try:
        proc.wait(20)
    except subprocess.TimeoutExpired:
        proc.kill()
    quit_ms = (time.monotonic() - t0) * 1000
    reader.join(5)
    shutil.rmtree(game, ignore_errors=True)
    return {"case": name, "what": what, "peak": peak[0], "click": max(waits) if waits else None,
            "cpu": max(c for _, c in waits) if waits else None,
            "quit": quit_ms,
            "scenes": [s for s in ("LOADING", "LOADING_OK", "OPENING", "TITLE", "EVENT", "ENDING") if s in scenes],
            "said": said}


class Screen(pb.Screen):
    def pixels(self, width, height):
        image = self.x.XGetImage(self.dpy, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image:
            return b""
        im = image.contents
        data = pb.ctypes.string_at(im.data, im.bytes_per_line * im.height)
        self.x.XFree(im.data)
        self.x.XFree(image)
        return data


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cases", nargs="*", help="cases to play (all by default)")
    parser.add_argument("--list", action="store_true", help="list the cases")
    parser.add_argument("--player", type=Path, help="a player to measure instead of building build/9mado")
    args = parser.parse_args()
    if args.list:
        for name, (what, _) in CASES.items():
            print(f"{name:18} {what}")
        return
    cases = args.cases or list(CASES)
    unknown = [c for c in cases if c not in CASES]
    if unknown:
        parser.error("unknown cases: " + ", ".join(unknown))
    pb.install_tools()
    player = args.player.resolve() if args.player else pb.build_player()
    with tempfile.TemporaryDirectory(prefix="hostile-") as tmp:
        x = pb.XServer(1024, 768)
        screen = Screen(x.display)
        try:
            print(f"load {os.getloadavg()[0]:.1f}")
            for name in cases:
                r = run_case(player, name, x, screen, Path(tmp))
                click = "-" if r["click"] is None else f"{r['click'][0]:.0f}"
                cpu = "-" if r["cpu"] is None else f"{r['cpu']:.0f}"
                peak = "-" if r["peak"] is None else f"{r['peak']:.0f}"
                print(f"BENCH case={name} peak_mib={peak} longest_click_ms={click} most_click_cpu_ms={cpu} "
                      f"quit_ms={r['quit']:.0f} scenes={','.join(r['scenes'])} load={os.getloadavg()[0]:.1f}")
                print(f"  {r['what']}")
                for line in r["said"][:6]:
                    print(f"  stderr: {line}")
                sys.stdout.flush()
        finally:
            screen.close()
            x.close()


if __name__ == "__main__":
    main()
