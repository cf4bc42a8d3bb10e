#!/usr/bin/env python3
"""The side-by-side check: the same scenes on todayhost (our layer) and on the Win32 build
under Wine (TodayHost.exe), at 240 and 480 wide, compared.

    win32/sidebyside.py --todayhost BUILD/host/todayhost --win32 BUILD/win32 [--work DIR]
                        [--only NAME] [--keep]

For each scene both sides start from the same device (todayhost install, then the scene's
registry values and Days.txt) and run the same script. Compared:
- the event lines, exactly (`stats` lines left out: paint counts follow real time on Wine);
- the pixels of the item window, exactly: both sides draw text from the same TrueType
  file (the Win32 side's system font is the handheld's, win32/include). A differing pixel
  is excused only inside a box where one side's DrawTextW drew text (each side logs those
  boxes, KB_TEXT_LOG), never by its colour, and then the ink inside each such box (the
  pixels that are not the box's most common colour) must have the same bounding box and
  the same colours on both sides. The share of compared pixels excused is printed at the
  end;
- the item window's child windows (the editor's controls) at each shot, from the lines both
  hosts write to KB_WINDOW_LOG (host/TodayProtocol.h): class (without regard to case), id,
  rectangle in the item's client coordinates, visibility, which one has the focus, and text,
  top to bottom. Each platform draws its controls in its own style, so only their
  rectangles are left out of the item's pixels; the item's pixels around them are compared;
- the options program (`start`) at 240: the pixels of its window's client and the lines of
  its child windows, as for the editor (rectangles in the window's client coordinates, the
  logged ones left out of the pixels), but for the bottom 26 rows, where the stand-in puts
  its menu bar as child windows of the program's window (they are left out of Wine's lines).
  At 480 the two sides lay the program out differently (ours 240 units drawn twice the size,
  Wine 480 pixels), so only its events, files and settings are compared there;
- the bytes of Days.txt and the values of the settings key after the run.
Exit status 0 when every scene agrees, 1 otherwise; each difference is printed.

Wine runs in a prefix made once under the Win32 build folder, without a display of its own:
each width has an Xvfb screen of the device's size. The start time of each run is given to
the shell stand-in in KB_CLOCK (its GetLocalTime runs on from there). One wineserver serves
the whole check and is stopped at the end.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

# The settings the scenes start from (the install's own values, written out).
BASE_SETTINGS = {
    "ColorToday": "255 000 000",
    "ColorWend": "200 000 000",
    "ColorHol": "000 128 000",
    "ColorUser": "000 000 255",
}


# ---- Scenes -----------------------------------------------------------------------------
# Script coordinates are given for the 240-wide screen and scaled for 480. `shot NAME`
# takes the item's picture; `shot NAME editor` says that the editor is open then, `shot
# NAME today` that today's cell shows its rectangular marker (the full build marks today with
# a yearly mark by its colour alone).

MARKS_KINDS = "08.03.0000 Women's day\n20.03.2024 Dentist\n"

SCENES = [
    dict(name="kinds", days=MARKS_KINDS, script="""
wait 500ms
shot plain today
pixel 1 1
tap 200 70
wait 500ms
shot selected today
pixel 1 1
key right
wait 500ms
shot next-month
key left
key left
wait 500ms
shot previous-month
key action
wait 500ms
shot back today
quit
"""),
    dict(name="seconds", reg={"Seconds": 1}, days=MARKS_KINDS, script="""
wait 500ms
shot seconds today
quit
"""),
    dict(name="today-yearly", days="15.03.0000 Birthday\n", script="""
wait 500ms
shot today-yearly
tap 200 70
wait 500ms
shot today-yearly-selected
quit
"""),
    dict(name="reminder", days="15.03.2024 Call Anna\n20.03.2024 Dentist\n", script="""
wait 500ms
shot today-dated
quit
"""),
    dict(name="editor", days=MARKS_KINDS, script="""
wait 500ms
hold 170 50 2
wait 500ms
shot editor editor
type Lunch
shot typed editor
command 161
wait 500ms
shot saved today
quit
"""),
    dict(name="editor-delete", days=MARKS_KINDS, script="""
wait 500ms
hold 170 50 2
wait 500ms
shot editor-marked editor
command 163
wait 500ms
shot deleted today
quit
"""),
    dict(name="calendar-and-clock", days=MARKS_KINDS, script="""
wait 500ms
hold 170 50 1
tap 50 40
tap 117 15
hold 140 40 2
wait 500ms
quit
"""),
    dict(name="refused", days=MARKS_KINDS, script="""
wait 500ms
hold 125 25 2
hold 155 25 2
wait 500ms
shot refused today
quit
"""),
    dict(name="view-only", view_only=True, days=MARKS_KINDS + "15.03.0000 Birthday\n", script="""
wait 500ms
shot view-only today
tap 200 70
hold 170 50 2
wait 500ms
shot view-only-selected today
quit
"""),
    dict(name="cadence", reg={"Seconds": 1}, days=MARKS_KINDS, script="""
wait 500ms
stats
wait 3s
stats
quit
"""),
    dict(name="options", program=True, script="""
wait 500ms
tap 12 81
tap 12 99
wait 500ms
shot options program
command 407
wait 500ms
quit
"""),
]


def all_scenes():
    """Every scene with the full build, then those of the item again with the view-only
    build (its own name ends in /view-only)."""
    out = list(SCENES)
    for scene in SCENES:
        if not scene.get("program") and not scene.get("view_only"):
            out.append(dict(scene, name=scene["name"] + "/view-only", view_only=True))
    return out


def scale_script(script, s):
    out = []
    for line in script.strip().splitlines():
        words = line.split()
        if words and words[0] in ("tap", "hold", "pixel"):
            for i in (1, 2):
                words[i] = str(int(words[i]) * s)
            line = " ".join(words)
        out.append(line)
    return out


# ---- Images -----------------------------------------------------------------------------

def read_rgb(path, top, height):
    """Rows top..top+height of an image, as lists of 0xRRGGBB (via ImageMagick)."""
    out = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    # P6 header: magic, width, height, maxval, each followed by whitespace.
    fields, i = [], 0
    while len(fields) < 4:
        while out[i:i + 1].isspace():
            i += 1
        j = i
        while not out[j:j + 1].isspace():
            j += 1
        fields.append(out[i:j])
        i = j
    i += 1
    w, h = int(fields[1]), int(fields[2])
    rows = []
    for y in range(top, min(top + height, h)):
        base = i + y * w * 3
        rows.append([(out[base + 3 * x] << 16) | (out[base + 3 * x + 1] << 8) | out[base + 3 * x + 2]
                     for x in range(w)])
    return rows


def read_text_boxes(path, width, height):
    """The boxes a side's DrawTextW drew text into on an image of width x height (the item's
    off-screen image), from its text log."""
    boxes = set()
    if not os.path.exists(path):
        return boxes
    for line in open(path, encoding="ascii", errors="replace").read().splitlines():
        f = line.split()
        if len(f) == 7 and f[0] == "text" and (int(f[5]), int(f[6])) == (width, height):
            boxes.add(tuple(int(v) for v in f[1:5]))
    return boxes


def read_window_lines(path):
    """The child windows of the item window at each shot, from a side's window log
    (KB_WINDOW_LOG): {shot path: [(class, id, (left, top, right, bottom), visible, focus,
    text)]}, top to bottom. Class names are compared without regard to case (the desktop
    platform names its controls Edit and Button)."""
    shots, current = {}, None
    if not os.path.exists(path):
        return shots
    for line in open(path, encoding="utf-8", errors="replace").read().splitlines():
        if line.startswith("shot "):
            current = shots.setdefault(line[5:], [])
        elif line.startswith("window ") and current is not None:
            f = line.split(" ", 9)
            if len(f) != 10 or not f[8].startswith("focus=") or not f[7].startswith("visible="):
                current.append(("unreadable line", line))
                continue
            current.append((f[1].lower(), int(f[2]), tuple(int(v) for v in f[3:7]),
                            f[7][8:] == "1", f[8][6:] == "1", json.loads(f[9])))
    return shots


def show_window(w):
    if len(w) != 6:
        return " ".join(str(v) for v in w)
    cls, ident, rect, visible, focus, text = w
    return "%s %d %s%s%s %s" % (cls, ident, rect, "" if visible else " hidden",
                                " focused" if focus else "", json.dumps(text, ensure_ascii=False))


def blank(image, rects):
    """Sets the pixels of image inside each (left, top, right, bottom) to one value that is
    no colour (0x1000000)."""
    for left, top, right, bottom in rects:
        for y in range(max(top, 0), min(bottom, len(image))):
            row = image[y]
            for x in range(max(left, 0), min(right, len(row))):
                row[x] = 0x1000000


def ink_box(image, box):
    """The bounding box of the pixels inside box that are not its most common colour, and
    the set of their colours."""
    left, top, right, bottom = box
    counts = {}
    for y in range(top, min(bottom, len(image))):
        for x in range(left, min(right, len(image[y]))):
            counts[image[y][x]] = counts.get(image[y][x], 0) + 1
    if not counts:
        return None
    background = max(counts, key=counts.get)
    xs, ys = [], []
    for y in range(top, min(bottom, len(image))):
        for x in range(left, min(right, len(image[y]))):
            if image[y][x] != background:
                xs.append(x)
                ys.append(y)
    colours = {image[y][x] for x, y in zip(xs, ys)}
    return ((min(xs), min(ys), max(xs) + 1, max(ys) + 1), colours) if xs else None


def points_of(rects):
    return {(x, y) for left, top, right, bottom in rects
            for y in range(top, bottom) for x in range(left, right)}


def compare_pixels(ours, theirs, text_boxes, skip_rows, left_out=()):
    """The differences outside text boxes, as (x, y, ours, theirs); how many differing pixels
    the text boxes excused; and how many pixels were compared. The rows skip_rows and the
    rectangles left_out are not compared."""
    wrong, excused, compared = [], 0, 0
    inside = points_of(text_boxes)
    skipped = points_of(left_out)
    for y, (a, b) in enumerate(zip(ours, theirs)):
        if y in skip_rows:
            continue
        for x, (pa, pb) in enumerate(zip(a, b)):
            if (x, y) in skipped:
                continue
            compared += 1
            if pa == pb:
                continue
            if (x, y) in inside:
                excused += 1
            else:
                wrong.append((x, y, pa, pb))
    if len(ours) != len(theirs) or (ours and len(ours[0]) != len(theirs[0])):
        wrong.append((-1, -1, len(ours), len(theirs)))
    return wrong, excused, compared


# ---- The two sides ------------------------------------------------------------------------

def paints_between_stats(events):
    """The paints counted between consecutive `stats` lines."""
    counts = []
    for line in events:
        if line.startswith("stats "):
            fields = dict(f.split("=", 1) for f in line.split()[1:] if "=" in f)
            counts.append(int(fields.get("paints", "0")))
    return [b - a for a, b in zip(counts, counts[1:])]


def too_many(x, y):
    """Whether x paints (ours) are more than y (Wine's) allow: one and a half of y and one."""
    return x > y * 3 // 2 + 1


def compare_cadence(a, b):
    """Paint counts between `stats` lines (paints_between_stats): ours run in the script's
    own time, Wine's in real time, where a busy machine makes it fewer (a late timer message
    is not repeated) and the host's refreshes may add one. So ours may neither fall below two
    thirds of Wine's (a timer at twice its interval gives half) nor rise above one and a half
    of it and one (a timer at half its interval gives twice)."""
    if len(a) != len(b):
        return ["stats lines differ in number: ours %d, win32 %d" % (len(a) + 1, len(b) + 1)]
    return ["paints between stats lines: ours %d, win32 %d" % (x, y)
            for x, y in zip(a, b) if 3 * x < 2 * y or too_many(x, y)]


def reg_lines(settings):
    lines = ["Windows Registry Editor Version 5.00", "", "[HKEY_LOCAL_MACHINE\\Software\\Ostravel\\Korbintal]"]
    for k, v in settings.items():
        if isinstance(v, int):
            lines.append('"%s"=dword:%08x' % (k, v))
        else:
            lines.append('"%s"="%s"' % (k, v.replace("\\", "\\\\").replace('"', '\\"')))
    return "\n".join(lines) + "\n"


def normalise_values(text):
    """The value lines of the settings key from a .reg text, continued hex lines joined, sorted."""
    lines, inside, pending = [], False, ""
    for raw in text.splitlines():
        line = pending + raw.strip() if pending else raw
        pending = ""
        if line.endswith("\\") and "=hex" in line:
            pending = line[:-1]
            continue
        if line.startswith("["):
            inside = line.lower() == "[hkey_local_machine\\software\\ostravel\\korbintal]"
            continue
        if inside and line.startswith('"'):
            lines.append(line)
    return sorted(lines)


def face_file():
    """The TrueType file our layer draws its text with (fontconfig's DejaVu Sans Book)."""
    r = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    path = r.stdout.decode().strip() if r.returncode == 0 else ""
    return path or "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, build, work):
        self.build = build
        self.prefix = os.path.join(build, "prefix")
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d")
        self.env.pop("DISPLAY", None)
        # The stand-in's system font comes from the file our layer draws with.
        self.env["KB_FONT_FILE"] = windows_path(face_file())
        self.displays = {}
        self.work = work

    def start_server(self):
        """One wineserver for the whole run."""
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def ensure_prefix(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            self.stop_server()
        # The prefix is never updated behind the test's back.
        with open(os.path.join(self.prefix, ".update-timestamp"), "w") as f:
            f.write("disable\n")

    def display(self, width, height):
        key = (width, height)
        if key not in self.displays:
            r, w = os.pipe()
            proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                     "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                                    pass_fds=(w,), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
            os.close(w)
            number = b""
            with os.fdopen(r, "rb") as f:
                while not number.endswith(b"\n"):
                    c = f.read(1)
                    if not c:
                        break
                    number += c
            self.displays[key] = (proc, ":" + number.decode().strip())
        return self.displays[key][1]

    def stop_server(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def close(self):
        self.stop_server()
        for proc, _ in self.displays.values():
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()

    def run(self, args, clock=None, display=None, events=None, text_log=None, window_log=None,
            timeout=120):
        env = dict(self.env)
        if text_log:
            env["KB_TEXT_LOG"] = windows_path(text_log)
        if window_log:
            env["KB_WINDOW_LOG"] = windows_path(window_log)
        if display:
            env["DISPLAY"] = display
        if events:
            env["KB_EVENT_LOG"] = windows_path(events)
        if clock:
            env["KB_CLOCK"] = clock
        cmd = ["wine", os.path.join(self.build, "TodayHost.exe")] + args
        # Files, not pipes: the processes Wine starts for a display (its desktop) keep the
        # first program's output handles open for as long as the server runs.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            try:
                r = subprocess.run(cmd, env=env, stdout=out, stderr=err, timeout=timeout)
                code = r.returncode
            except subprocess.TimeoutExpired:
                # Whatever hangs goes with the server; the next scene starts a new one.
                self.stop_server()
                self.start_server()
                code = 124
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(cmd, code, out.read(), err.read())


def install(todayhost, root, width, view_only):
    args = [todayhost, "install", "--root", root, "--width", str(width)]
    if view_only:
        args.append("--view-only")
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def win32_device(ours_root, root, build, view_only):
    """The Win32 device: our install's files, the Win32 modules in place of ours, and the
    start logger at every path the item starts but the real programs."""
    folder = os.path.join(root, "Program Files", "Korbintal")
    os.makedirs(folder)
    os.makedirs(os.path.join(root, "Windows"))
    src = os.path.join(ours_root, "Program Files", "Korbintal")
    for name in os.listdir(src):
        if name.endswith(".bmp") or name == "Days.txt":
            shutil.copy(os.path.join(src, name), folder)
    shutil.copy(os.path.join(build, "view-only" if view_only else "full", "Korbintal.dll"), folder)
    shutil.copy(os.path.join(build, "handheld.dll"), folder)
    logger = os.path.join(build, "StartLogger.exe")
    for path in ("Windows/clock.exe", "Windows/poutlook.exe"):
        shutil.copy(logger, os.path.join(root, path))


def run_scene(scene, width, args, wine, work, totals):
    s = 2 if width >= 480 else 1
    height = 640 if width >= 480 else 320
    clock = "2024-03-15 09:00:00"
    tag = "%s-%d" % (scene["name"].replace("/", "-"), width)
    base = os.path.join(work, tag)
    ours_root = os.path.join(base, "ours")
    win_root = os.path.join(base, "win32")
    os.makedirs(base)
    view_only = scene.get("view_only", False)
    install(args.todayhost, ours_root, width, view_only)
    settings = dict(BASE_SETTINGS)
    settings.update(scene.get("reg", {}))
    reg = os.path.join(base, "scene.reg")
    with open(reg, "w") as f:
        f.write(reg_lines(settings))
    subprocess.run([args.todayhost, "reg", "import", reg, "--root", ours_root], check=True)
    if "days" in scene:
        with open(os.path.join(ours_root, "Program Files", "Korbintal", "Days.txt"), "wb") as f:
            f.write(scene["days"].encode())
    full_reg = os.path.join(base, "device.reg")
    subprocess.run([args.todayhost, "reg", "export", full_reg, "--root", ours_root], check=True)
    win32_device(ours_root, win_root, args.win32, view_only)
    program = scene.get("program", False)
    if program:
        # The real options program, and the start logger nowhere.
        shutil.copy(os.path.join(args.win32, "Options.exe"),
                    os.path.join(win_root, "Program Files", "Korbintal"))
    else:
        shutil.copy(os.path.join(args.win32, "StartLogger.exe"),
                    os.path.join(win_root, "Program Files", "Korbintal", "Options.exe"))

    # A program without the high-resolution resource works in 240-wide units at 480 too.
    lines = scale_script(scene["script"], 1 if program else s)
    shots = []
    ours_script, win_script = [], []
    for line in lines:
        words = line.split()
        if words and words[0] == "shot":
            name = words[1]
            kind = words[2] if len(words) > 2 else ""
            shots.append((name, kind))
            ours_script.append("shot " + os.path.join(base, "ours-%s.png" % name))
            win_script.append("shot " + os.path.join(base, "win32-%s.bmp" % name))
        else:
            ours_script.append(line)
            win_script.append(line)
    with open(os.path.join(base, "ours.txt"), "w") as f:
        f.write("\n".join(ours_script) + "\n")
    with open(os.path.join(base, "win32.txt"), "w") as f:
        f.write("\n".join(win_script) + "\n")

    # Our side.
    if program:
        cmd = [args.todayhost, "start", "\\Program Files\\Korbintal\\Options.exe", "--root",
               ours_root, "--headless", "--script", os.path.join(base, "ours.txt")]
    else:
        cmd = [args.todayhost, "run", "--root", ours_root, "--headless", "--clock", clock,
               "--script", os.path.join(base, "ours.txt")]
    ours_text = os.path.join(base, "ours-text.txt")
    ours_windows = os.path.join(base, "ours-windows.txt")
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                       env=dict(os.environ, KB_TEXT_LOG=ours_text, KB_WINDOW_LOG=ours_windows))
    ours_events = r.stdout.decode().splitlines()
    if r.returncode != 0:
        return ["todayhost ended with %d: %s" % (r.returncode, r.stderr.decode().strip())]

    # The Win32 side, with the same registry values to start from.
    link = os.path.join(wine.prefix, "dosdevices", "k:")
    if os.path.islink(link) or os.path.exists(link):
        os.remove(link)
    os.symlink(win_root, link)
    display = wine.display(width, height)
    events = os.path.join(base, "win32-events.txt")
    values = os.path.join(base, "win32-values.txt")
    if program:
        host_args = ["start", "\\Program Files\\Korbintal\\Options.exe"]
    else:
        host_args = ["run"]
    host_args += ["--drive", "K:", "--script", os.path.join(base, "win32.txt"), "--import",
                  full_reg, "--values", "Software\\Ostravel\\Korbintal", values]
    win_text = os.path.join(base, "win32-text.txt")
    win_windows = os.path.join(base, "win32-windows.txt")
    r = wine.run(host_args, clock=clock, display=display, events=events, text_log=win_text,
                 window_log=win_windows)
    if r.returncode != 0:
        return ["TodayHost ended with %d: %s" % (r.returncode, r.stderr.decode(errors="replace").strip())]
    win_events = open(events, encoding="utf-8").read().splitlines() if os.path.exists(events) else []

    faults = []
    # Wine's paints follow real time, so a busy machine can only make them fewer: where ours
    # are more than Wine's allow, Wine's side runs again (twice at most, its events into files
    # of their own) and each interval takes the most paints of Wine's runs.
    ours_paints, win_paints = paints_between_stats(ours_events), paints_between_stats(win_events)
    for again in range(2):
        if len(ours_paints) != len(win_paints) or not any(
                too_many(x, y) for x, y in zip(ours_paints, win_paints)):
            break
        retry = os.path.join(base, "win32-events-again%d.txt" % again)
        r = wine.run(host_args, clock=clock, display=display, events=retry)
        more = paints_between_stats(open(retry, encoding="utf-8").read().splitlines()
                                    if r.returncode == 0 and os.path.exists(retry) else [])
        if len(more) != len(win_paints):
            break
        win_paints = [max(y, z) for y, z in zip(win_paints, more)]
    faults += compare_cadence(ours_paints, win_paints)
    keep = lambda ls: [l for l in ls if not l.startswith("stats ")]
    # The Win32 device has the start logger at the programs that ours lacks (clock.exe,
    # poutlook.exe), so our line for a start of one of them, with found=false, is the
    # logger's line there without that field.
    ours_kept = [l[:-len(" found=false")] if l.startswith("process start ") and
                 l.endswith(" found=false") else l for l in keep(ours_events)]
    if ours_kept != keep(win_events):
        faults.append("event lines differ:\n  ours:  %s\n  win32: %s" %
                      ("\n         ".join(ours_kept), "\n         ".join(keep(win_events))))

    # The item lies under the owner line (22 units); on our screen a navigation bar
    # (26 units) runs above it, the Win32 host has none.
    rows = 78 * s
    boxes_ours = read_text_boxes(ours_text, width, rows)
    boxes_win = read_text_boxes(win_text, width, rows)
    if boxes_ours != boxes_win:
        faults.append("text boxes differ: ours only %s, win32 only %s" %
                      (sorted(boxes_ours - boxes_win), sorted(boxes_win - boxes_ours)))
    boxes = boxes_ours | boxes_win
    windows_ours = read_window_lines(ours_windows)
    windows_win = read_window_lines(win_windows)
    if program:
        # The options window at 240: its client (240 x 268 under the navigation bar on
        # ours; the Win32 shot is the frameless window itself). At 480 the two are not laid
        # out alike: ours gives a program without the high-resolution resource a window 240
        # units wide, drawn twice the size; Wine gives it one 480 pixels wide.
        #
        # Its child windows are compared as the editor's are, in the window's client
        # coordinates on both sides, and their rectangles are left out of the pixels. The
        # stand-in's menu bar is a row of child windows over the window's bottom 26 rows
        # (ours is a top-level window below the program's): those rows are not compared,
        # and the windows whose top lies in them are left out of Wine's lines (a control of
        # the program's own there would still show, as a line of ours alone).
        if width == 240:
            bar = 242
            for name, kind in shots:
                a = read_rgb(os.path.join(base, "ours-%s.png" % name), 26, 268)
                b = read_rgb(os.path.join(base, "win32-%s.bmp" % name), 0, 268)
                text = read_text_boxes(ours_text, 240, 268) | read_text_boxes(win_text, 240, 268)
                wa = windows_ours.get(os.path.join(base, "ours-%s.png" % name), [])
                wb = [w for w in windows_win.get(os.path.join(base, "win32-%s.bmp" % name), [])
                      if len(w) != 6 or w[2][1] < bar]
                if wa != wb:
                    faults.append("shot %s: the options window's child windows differ:\n"
                                  "  ours:  %s\n  win32: %s" %
                                  (name, "\n         ".join(map(show_window, wa)) or "none",
                                   "\n         ".join(map(show_window, wb)) or "none"))
                if not wa:
                    faults.append("shot %s: the options window shows no controls on our side"
                                  % name)
                controls = [w[2] for w in wa + wb if len(w) == 6]
                wrong, excused, compared = compare_pixels(a, b, text, set(range(bar, 268)),
                                                          controls)
                totals["excused"] += excused
                totals["compared"] += compared
                if wrong:
                    first = wrong[0]
                    faults.append("shot %s: %d pixels of the options window differ; first at "
                                  "(%d, %d) ours %06X win32 %06X" % ((name, len(wrong)) + first))
                elif args.verbose:
                    print("  shot %s: the options window equal (%d of %d pixels excused as text)"
                          % (name, excused, compared))
        shots = []
    for name, kind in shots:
        a = read_rgb(os.path.join(base, "ours-%s.png" % name), (26 + 22) * s, rows)
        b = read_rgb(os.path.join(base, "win32-%s.bmp" % name), 22 * s, rows)
        # The item window's child windows (the editor's controls): each platform draws
        # them in its own style, so they are compared by what they are, where they lie,
        # which has the focus and what text they hold; their rectangles are left out of the
        # pixels on both sides, and the item's own pixels around them are compared.
        wa = windows_ours.get(os.path.join(base, "ours-%s.png" % name), [])
        wb = windows_win.get(os.path.join(base, "win32-%s.bmp" % name), [])
        if wa != wb:
            faults.append("shot %s: the item's child windows differ:\n  ours:  %s\n  win32: %s" %
                          (name, "\n         ".join(map(show_window, wa)) or "none",
                           "\n         ".join(map(show_window, wb)) or "none"))
        if "editor" in kind and not view_only and not wa:
            faults.append("shot %s: the editor shows no controls on our side" % name)
        controls = [w[2] for w in wa + wb if len(w) == 6]
        wrong, excused, compared = compare_pixels(a, b, boxes, set(), controls)
        totals["excused"] += excused
        totals["compared"] += compared
        # Where text pixels differ, each box's ink must still lie in the same place and have
        # the same colours; the child windows' pixels are the same blank on both sides there.
        if excused:
            blank(a, controls)
            blank(b, controls)
            for box in sorted(boxes):
                ia, ib = ink_box(a, box), ink_box(b, box)
                if ia != ib:
                    show = lambda i: "none" if i is None else "%s in %s" % (
                        i[0], " ".join("%06X" % c for c in sorted(i[1])))
                    faults.append("shot %s: the ink of the text box %s: ours %s, win32 %s" %
                                  (name, box, show(ia), show(ib)))
        if wrong:
            first = wrong[0]
            faults.append("shot %s: %d pixels differ outside text (%d text pixels differ); first "
                          "at (%d, %d) ours %06X win32 %06X" % ((name, len(wrong), excused) + first))
        elif args.verbose:
            print("  shot %s: equal outside text (%d of %d pixels excused as text)" %
                  (name, excused, compared))

    days_ours = os.path.join(ours_root, "Program Files", "Korbintal", "Days.txt")
    days_win = os.path.join(win_root, "Program Files", "Korbintal", "Days.txt")
    a = open(days_ours, "rb").read() if os.path.exists(days_ours) else None
    b = open(days_win, "rb").read() if os.path.exists(days_win) else None
    if a != b:
        faults.append("Days.txt differs:\n  ours:  %r\n  win32: %r" % (a, b))

    r = subprocess.run([args.todayhost, "reg", "export", "-", "--root", ours_root],
                       stdout=subprocess.PIPE, check=True)
    ours_values = normalise_values(r.stdout.decode())
    win_values = sorted(open(values, encoding="utf-8").read().splitlines())
    if ours_values != win_values:
        faults.append("settings differ:\n  ours:  %s\n  win32: %s" % (ours_values, win_values))
    return faults


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--todayhost", required=True)
    p.add_argument("--win32", required=True, help="the Win32 build folder (win32/build.sh)")
    p.add_argument("--work")
    p.add_argument("--only")
    p.add_argument("--keep", action="store_true")
    p.add_argument("--verbose", "-v", action="store_true")
    args = p.parse_args()
    args.todayhost = os.path.abspath(args.todayhost)
    args.win32 = os.path.abspath(args.win32)
    for tool in ("wine", "wineserver", "Xvfb", "convert"):
        if not shutil.which(tool):
            print("side by side: %s is missing (scripts/setup.sh installs it)" % tool)
            return 1
    # A test runner that gives up on the check sends SIGTERM: the displays and the server
    # still go.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = args.work or tempfile.mkdtemp(prefix="sidebyside-")
    if os.path.exists(work) and args.work:
        shutil.rmtree(work)
    os.makedirs(work, exist_ok=True)
    wine = Wine(args.win32, work)
    failed = 0
    total = 0
    totals = {"excused": 0, "compared": 0}
    try:
        wine.ensure_prefix()
        # Wine's desktop keeps the screen size of the first display it was started on:
        # each width has a server of its own.
        for width in (240, 480):
            wine.stop_server()
            wine.start_server()
            for scene in all_scenes():
                if args.only and not scene["name"].startswith(args.only):
                    continue
                total += 1
                faults = run_scene(scene, width, args, wine, work, totals)
                label = "%s at %d" % (scene["name"], width)
                if faults:
                    failed += 1
                    print("DIFF %s" % label)
                    for f in faults:
                        print("  " + f.replace("\n", "\n  "))
                else:
                    print("same %s" % label)
                sys.stdout.flush()
    finally:
        wine.close()
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)
    if totals["compared"]:
        print("side by side: %d of %d compared pixels (%.3f %%) excused as text" %
              (totals["excused"], totals["compared"], 100.0 * totals["excused"] / totals["compared"]))
    print("side by side: %d of %d scenes the same" % (total - failed, total))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
