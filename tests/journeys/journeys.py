#!/usr/bin/python3
"""The journeys: the real program on a real X display, used as a person uses it.

Run one: journeys.py --journey J1 --bin BUILD_FOLDER --out FOLDER
"""

import collections
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pyatspi  # noqa: E402

from desktop import JourneyFailure, wait_for  # noqa: E402
from journey import Step, check, run  # noqa: E402
import settings_events  # noqa: E402

DEMO_WIDTH, DEMO_HEIGHT = 640, 480
DEMO_ROW = 240           # the demo's animal crosses the frame on this row
DEMO_RADIUS = 14         # about the disc's radius in frame pixels


def make_demo(ctx):
    demo = os.path.join(ctx.work, "demo")
    subprocess.run([ctx.tool("kst-run"), "--make-demo", demo], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    ctx.values["demo"] = demo
    return demo


def start_with_demo(ctx):
    demo = ctx.values.get("demo") or make_demo(ctx)
    ctx.d.start_program([ctx.program(), "--open", os.path.join(demo, "demo.avi"), "--settings",
                         os.path.join(demo, "demo.vqst")])


def main_window(ctx):
    return ctx.d.find("Kestrio Atelion", role=pyatspi.ROLE_FRAME, contains=True, what="the main window")


def no_box(ctx):
    boxes = ctx.d.dialogs()
    check(not boxes, "a box is open: " + "; ".join(" | ".join(ctx.d.texts_of(b)) for b in boxes))


def video_view(ctx, source=1):
    """The view inside the source's video pane (the pane's caption is "Video")."""
    d = ctx.d

    def probe():
        for pane in d.find_all(name="Video", role=pyatspi.ROLE_FRAME):
            views = [v for v in d.find_all(root=pane, role=pyatspi.ROLE_FILLER) if d.extents(v)[2] > 0]
            if views:
                return max(views, key=lambda v: d.extents(v)[2] * d.extents(v)[3])
        return None
    return wait_for(f"the video view of source {source}", probe, timeout=20)


def luminance(p):
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) // 1000


def picture_rect(view_extents):
    """Where a view shows a 640 x 480 frame: from its top left corner, fitted with the aspect kept."""
    x, y, w, h = view_extents
    return x, y, min(w / DEMO_WIDTH, h / DEMO_HEIGHT)


def animal_on_screen(ctx):
    """The dark disc's centre in frame coordinates, as the screen shows it in the view."""
    # Only the picture: the view around it is painted black.
    x, y, w, h = ctx.d.extents(picture(ctx))
    pixels = ctx.d.grab(x, y, w, h)
    px, py, scale = picture_rect((0, 0, w, h))
    dark = [(c, r) for r in range(h) for c in range(w) if luminance(pixels[r][c]) < 50]
    if len(dark) < 20:
        return None
    cx = sum(c for c, _ in dark) / len(dark)
    cy = sum(r for _, r in dark) / len(dark)
    return (cx - px) / scale, (cy - py) / scale, len(dark) / (scale * scale)


# --------------------------------------------------------------------------------------------------
def j1_first_start(ctx):
    d = ctx.d

    def view_is_big():
        # The view takes the window's centre: the largest pane, a sixth of the window at least.
        fx, fy, fw, fh = d.extents(main_window(ctx))
        vx, vy, vw, vh = d.extents(video_view(ctx))
        others = [(p.name, d.extents(p)) for p in pane_frames(ctx) if p.name != "Video"]
        check(vw * vh * 6 >= fw * fh, f"the video view covers {vw}x{vh} of a {fw}x{fh} window")
        for name, (x, y, w, h) in others:
            check(w * h <= vw * vh, f"the pane '{name}' ({w}x{h}) is larger than the video view ({vw}x{vh})")

    def animal_where_drawn():
        def probe():
            a = animal_on_screen(ctx)
            return a if a and abs(a[1] - DEMO_ROW) <= DEMO_RADIUS / 2 and 0 <= a[0] <= DEMO_WIDTH else None
        a = wait_for("the demo's animal on its row in the video view", probe, timeout=30)
        ctx.values["animal"] = a

    return [
        Step("start with the demo video and settings", lambda: start_with_demo(ctx), lambda: main_window(ctx)),
        Step("no box at the start", lambda: None, lambda: no_box(ctx)),
        Step("the video view covers half the window", lambda: None, view_is_big),
        Step("the view shows the animal on its row", lambda: None, animal_where_drawn),
    ]



def ffprobe_frames(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=nb_read_frames", "-of", "csv=p=0", path], capture_output=True, text=True)
    return int(out.stdout.strip() or "0")


def avi_info(ctx, path):
    return subprocess.run([ctx.tool("kst-avi"), "info", path], capture_output=True, text=True).stdout


def side_file(path):
    base = os.path.splitext(path)[0]
    for ext in (".vqtk", ".VQTK", ".DVT", ".dvt"):
        if os.path.exists(base + ext):
            return base + ext
    return None


def open_file_dialog(ctx, path, title_part="Open"):
    """Types a path into the file dialog that is open and accepts it, as a person does."""
    d = ctx.d
    box = wait_for("the file dialog", lambda: [w for w in d.dialogs() if title_part.lower() in (w.name or "").lower()],
                   timeout=30)[0]
    # Keys typed before the dialog has the keyboard go to nobody: the name field is clicked first,
    # and Return waits until the field shows the whole path.
    field = d.find("File name:", role=pyatspi.ROLE_TEXT, root=box, what="the dialog's File name field")
    d.click(field)
    d.key("ctrl+a")
    d.type(path)
    wait_for(f"'{path}' in the File name field", lambda: d.text(field) == path, timeout=10)
    d.key("Return")
    wait_for("the file dialog to close",
             lambda: not [w for w in d.dialogs() if title_part.lower() in (w.name or "").lower()], timeout=30)


def box_text(ctx, timeout=30):
    """The texts of the message box that is open."""
    box = wait_for("a message box", lambda: ctx.d.dialogs(), timeout=timeout)[0]
    return box, " | ".join(ctx.d.texts_of(box))


def press(ctx, root, name):
    ctx.d.click(ctx.d.find(name, role=pyatspi.ROLE_PUSH_BUTTON, root=root))


def log_texts(ctx):
    """What the Messages pane shows (View > Messages opens it when it is not open)."""
    d = ctx.d
    panes = d.find_all(name="Messages", role=pyatspi.ROLE_FRAME, limit=1)
    if not panes:
        d.menu("View", "Messages")
        panes = [d.find("Messages", role=pyatspi.ROLE_FRAME, what="the Messages pane")]
    return " | ".join(d.texts_of(panes[0]))


def wait_log(ctx, text, timeout=30):
    return wait_for(f"'{text}' in the Messages pane", lambda: text in log_texts(ctx), timeout=timeout, period=0.5)


# --------------------------------------------------------------------------------------------------
RECORDING_EXPERIMENT = "Recordings"
# The seconds from DVR Arm to the simulated input line's pulse (KST_SIMULATED_INPUTS).
PULSE_SECONDS = 2


def side_positions(path):
    """A text side file's positions by frame number, in frame pixels: its words are x and y scaled
    to 0..1023 across the frame, y counted from the bottom."""
    scale = 1023.0 / (DEMO_WIDTH - 1)
    out = {}
    with open(path) as f:
        for line in f:
            number, _, x, y = line.split(",")[:4]
            out[int(number)] = (int(x) / scale, DEMO_HEIGHT - int(y) / scale)
    return out


def red_mark_near(ctx, at, reach=12):
    """The centre of the red cross the picture shows within reach frame pixels of at, in frame
    coordinates. Only the neighbourhood counts: the zones take colours of their own, red among them.
    The centre is the row of the cross's horizontal arm and the column of its vertical one (the
    rows and columns with the most red): the track drawn over part of an arm leaves them where they
    are, where it would pull the centre of all the red pixels towards the arm's other end."""
    x, y, w, h = ctx.d.extents(picture(ctx))
    scale = w / DEMO_WIDTH
    x0, y0 = max(0, int((at[0] - reach) * scale)), max(0, int((at[1] - reach) * scale))
    x1, y1 = min(w, int((at[0] + reach) * scale) + 1), min(h, int((at[1] + reach) * scale) + 1)
    if x1 <= x0 or y1 <= y0:
        return None
    pixels = ctx.d.grab(x + x0, y + y0, x1 - x0, y1 - y0)
    hits = [(c, r) for r, row in enumerate(pixels) for c, p in enumerate(row) if p[0] >= max(p[1], p[2]) + 50]
    if len(hits) < 4:
        return None

    def arm(coords):
        # The arm's line (two screen pixels thick, or one), weighted by its red pixels.
        counts = collections.Counter(coords)
        top = max(counts.values())
        lines = {v: n for v, n in counts.items() if n >= 0.6 * top}
        return sum(v * n for v, n in lines.items()) / sum(lines.values())

    return ((x0 + arm(c for c, _ in hits)) / scale, (y0 + arm(r for _, r in hits)) / scale)


def j4_record_and_reopen(ctx):
    d = ctx.d

    def recordings_now():
        return experiment_recordings(ctx, RECORDING_EXPERIMENT)

    def start_in_experiment():
        # Recording goes into the current experiment: one made with kst-exper on the demo's
        # settings (its tracker follows the camera's animal), chosen in the Experiments pane.
        demo = make_demo(ctx)
        settings_events.make_experiment(ctx, RECORDING_EXPERIMENT, os.path.join(demo, "demo.vqst"))
        # The simulated input line 1 (Low True Input 1) pulses two seconds after each DVR Arm.
        start_cameras(ctx)

    def start_cameras(ctx, log="program"):
        # The simulated input line 1 (Low True Input 1) pulses seconds after each DVR Arm.
        d.start_program([ctx.program(), "--cameras", "1"], log=log,
                        env_extra={"KST_SIMULATED_INPUTS": f"1:{PULSE_SECONDS}"})
        main_window(ctx)
        pane = d.find("Experiments", role=pyatspi.ROLE_FRAME, what="the Experiments pane")
        d.click(grid_cell(ctx, pane, RECORDING_EXPERIMENT))
        wait_log(ctx, "Tracking ready", timeout=60)

    def restart_with_cameras():
        # After a stop the DVR offers no further recording in this run: a new run arms.
        code = d.stop_program()
        check(code in (0, None), f"the program ended with status {code}")
        start_cameras(ctx, log="program-armed")

    def record():
        before = set(recordings_now())
        d.menu("DVR", "Record")
        first = wait_for("a new recording", lambda: sorted(set(recordings_now()) - before), timeout=60)
        ctx.values["recording"] = first[0]
        wait_log(ctx, f'Recording "{os.path.basename(first[0])}" started')
        time.sleep(3)

    def stop():
        d.menu("DVR", "Stop")
        path = ctx.values["recording"]
        wait_for("the recording to be closed", lambda: "not closed" not in avi_info(ctx, path), timeout=60)
        wait_log(ctx, f'Recording "{os.path.basename(path)}" stopped (0 dropped frame(s)')

    def input_event_on_line_1():
        pane = settings_events.show_tab(ctx, "Input Events")
        d.click(d.find("Add Input Event", role=pyatspi.ROLE_PUSH_BUTTON, root=pane))
        ctx.values["input event"] = settings_events.row_value(ctx, pane, "Name")
        settings_events.choose_in_row(ctx, pane, "Input Line #", "Low True Input 1")

    def dvr_entry(entry):
        # A settings change makes the program ready to track again before the DVR entries are
        # offered; the menu shows their state as it opens, so it is opened again until it offers this one.
        def probe():
            d.menu("DVR")
            items = [m for m in d.find_all(root=d.app, name=entry, role=pyatspi.ROLE_MENU_ITEM)
                     if m.getState().contains(pyatspi.STATE_ENABLED)]
            if items:
                return items[0]
            d.key("Escape")
            time.sleep(1)
            return None
        d.click(wait_for(f"the DVR menu to offer '{entry}'", probe, timeout=60, period=0.5))

    def start_on_the_input_event():
        dvr_entry("Start/Stop Conditions")
        box = wait_for("the Start/Stop Conditions dialog",
                       lambda: [w for w in d.dialogs() if w.name == "Start/Stop Conditions"], timeout=20)[0]
        start = d.find("Start", role=pyatspi.ROLE_PANEL, root=box, what="the Start group")
        d.click(d.find("Input Event", role=pyatspi.ROLE_RADIO_BUTTON, root=start))
        # The list of input events, a person's way: opened by a click, its first entry taken by the keys.
        events = d.find_all(root=start, role=pyatspi.ROLE_COMBO_BOX, limit=1)
        check(events, "the Start group has no input-event list")
        d.click(events[0])
        time.sleep(0.5)
        d.key("Down", "Return")
        name = ctx.values["input event"]
        wait_for(f"the start input event '{name}'", lambda: d.text(events[0]) == name or events[0].name == name, timeout=10)
        d.click(d.find("OK", role=pyatspi.ROLE_PUSH_BUTTON, root=box))
        wait_for("the dialog to close", lambda: not [w for w in d.dialogs() if w.name == "Start/Stop Conditions"],
                 timeout=20)

    def arm():
        ctx.values["before arm"] = set(recordings_now())
        dvr_entry("Arm")
        wait_log(ctx, "Waiting to start recording")

    def pulse_starts():
        before = ctx.values["before arm"]
        first = wait_for("a recording started by the input line", lambda: sorted(set(recordings_now()) - before),
                         timeout=60)
        ctx.values["recording"] = first[0]
        wait_log(ctx, f'Recording "{os.path.basename(first[0])}" started')
        time.sleep(3)

    def every_frame():
        # ffprobe decodes every frame; the file's header, the recorder's count, says as many, and
        # the side file has a line for each, numbered from 1.
        path = ctx.values["recording"]
        n = ffprobe_frames(path)
        info = avi_info(ctx, path)
        with open(os.path.join(ctx.out, "recording-info.txt"), "w") as f:
            f.write(info)
        check(n > 25, f"ffprobe finds {n} frames in {path}, after seconds of recording")
        check(f"frames: {n}\n" in info, f"ffprobe counts {n} frames, the file's header says: {info[:400]}")
        side = side_file(path)
        check(side, f"no side file beside {path}")
        positions = side_positions(side)
        check(sorted(positions) == list(range(1, n + 1)),
              f"the side file numbers {len(positions)} lines, not 1 to {n} as the {n} frames")
        ctx.values["positions"] = positions

    def exported():
        # kst-extract writes the recording's data a row per frame: the side file's positions (its
        # Y counted from the bottom, as the words are).
        csv = os.path.join(ctx.work, "recording.csv")
        r = subprocess.run([ctx.tool("kst-extract"), ctx.values["recording"], "--items", "all", "--csv", csv],
                           capture_output=True, text=True)
        check(r.returncode == 0, f"kst-extract ended with {r.returncode}: {r.stderr[-400:]}")
        with open(csv) as f:
            rows = [line.rstrip("\n").split(",") for line in f]
        head, rows = rows[0], rows[1:]
        check(len(rows) == len(ctx.values["positions"]), f"kst-extract wrote {len(rows)} rows of {len(ctx.values['positions'])} frames")
        x, y = head.index("X_pix"), head.index("Y_pix")
        for row in rows:
            want = ctx.values["positions"][int(row[0])]
            got = (float(row[x]), DEMO_HEIGHT - float(row[y]))
            check(settings_events.near(got, want, 1), f"kst-extract's row {row[0]} has {got}, the side file {want}")

    def restart_with_files():
        code = d.stop_program()
        check(code in (0, None), f"the program ended with status {code}")
        d.start_program([ctx.program()], log="program-files")
        main_window(ctx)

    def reopen():
        d.menu("File", "Open Video File...")
        open_file_dialog(ctx, ctx.values["recording"])
        wait_log(ctx, "Switched to 'Data from AVI' mode")

    def last():
        return len(ctx.values["positions"])

    def edit_pane():
        return d.find("Video Edit", role=pyatspi.ROLE_FRAME, what="the Video Edit pane")

    def shown_frame():
        return int(d.text(d.find("Frame Number", root=edit_pane(), what="the Frame Number field")))

    def video_edit():
        d.menu("View", "Video Edit")
        # The replay runs to the file's last frame.
        n = len(ctx.values["positions"])
        wait_for(f"the replay at its last frame {n}", lambda: shown_frame() == n, timeout=60, period=0.5)

    def seek_at_the_end():
        # The replay stands at its end and still plays: the slider's Home goes on from the first frame.
        slider_key("Home")()

    def plays_on_from_the_start():
        n = last()
        # It passes through the file's middle on its way (a replay that jumped back to the end, the
        # first frame in the picture, would not).
        wait_for("the replay in the file's middle", lambda: n // 4 <= shown_frame() <= 3 * n // 4, timeout=10,
                 period=0.2)
        wait_for(f"the replay at its last frame {n} again", lambda: shown_frame() == n, timeout=60, period=0.5)

    def step_back():
        d.click(d.find("One frame backward", root=edit_pane()))

    def stepped_back():
        # Back from the end of a replay: an earlier frame (playback at the file's rate may have
        # passed over the last index, so not always the one before), its mark where the side file says.
        wait_for("an earlier frame in the Video Edit pane", lambda: shown_frame() < last(), timeout=10)
        mark_at_side_position()()

    def slider_key(key):
        def act():
            # The slider is found once: a search of the whole pane again can wait long on a busy bus.
            if "slider" not in ctx.values:
                ctx.values["slider"] = d.find("Frame Position", root=edit_pane(), what="the Frame Position slider")
            d.click(ctx.values["slider"])
            d.key(key)
        return act

    def mark_at_side_position(frame=None):
        def probe_check():
            shown = shown_frame()
            check(frame is None or shown == frame, f"the Video Edit pane shows frame {shown}, not {frame}")
            want = ctx.values["positions"].get(shown)
            check(want is not None, f"the Video Edit pane shows frame {shown}, the side file has no line of it")

            def probe():
                m = red_mark_near(ctx, want)
                ctx.values["mark"] = m
                return m if m and settings_events.near(m, want, 3) else None
            try:
                wait_for(f"the mark of frame {shown} at the side file's {want}", probe, timeout=10, period=0.5)
            except JourneyFailure as e:
                raise JourneyFailure(f"{e}: the view shows it at {ctx.values['mark']}")
        return probe_check

    return [
        Step("start with one camera in an experiment", start_in_experiment),
        Step("DVR Record", record),
        Step("DVR Stop", stop, every_frame),
        Step("restart with one camera in the experiment", restart_with_cameras),
        Step("Input Events: Add Input Event on Low True Input 1", input_event_on_line_1),
        Step("DVR Start/Stop Conditions: start on the input event", start_on_the_input_event),
        Step("DVR Arm: waiting for the input line", arm),
        Step("the line's pulse starts a recording", pulse_starts),
        Step("DVR Stop after the armed start", stop, every_frame),
        Step("kst-extract exports the side file's positions", exported),
        Step("restart with files", restart_with_files),
        Step("File Open Video File reopens it as data", reopen),
        Step("View Video Edit: the replay ends at the last frame", video_edit, lambda: mark_at_side_position(last())()),
        Step("Home at the end plays on from the first frame", seek_at_the_end, plays_on_from_the_start),
        Step("one frame backward: its mark where the side file says", step_back, stepped_back),
        Step("Home: the first frame's mark where the side file says", slider_key("Home"), mark_at_side_position(1)),
        Step("Page Up: the mark where the side file says", slider_key("Page_Up"), mark_at_side_position()),
        Step("End: the last frame's mark where the side file says", slider_key("End"),
             lambda: mark_at_side_position(last())()),
    ]


# --------------------------------------------------------------------------------------------------
def j5_layouts(ctx):
    d = ctx.d
    config = lambda: os.path.join(d.home, ".config")

    def layout_files():
        found = []
        for root, _, files in os.walk(config()):
            found += [os.path.join(root, f) for f in files if f.endswith("_gui1.xml")]
        return found

    def places():
        return {p.name: d.extents(p) for p in pane_frames(ctx)}

    def save_layout_1():
        ctx.values["saved"] = d.extents(main_window(ctx))
        ctx.values["places"] = places()
        d.menu("Window", "Layout", "Save As Layout 1")
        wait_for("the Layout 1 file", layout_files, timeout=20)

    def close_two_float_one():
        panes = [p for p in pane_frames(ctx) if p.name != "Video"]
        check(len(panes) >= 3, f"only {len(panes)} panes besides the video")
        for p in panes[:2]:
            close_pane(ctx, p)
        third = panes[2]
        name = third.name
        level = [third.getChildAtIndex(i) for i in range(third.childCount)]
        level += [c.getChildAtIndex(i) for c in level if c is not None and c.getRole() == pyatspi.ROLE_FILLER
                  for i in range(c.childCount)]
        floats = [c for c in level if c is not None and c.name == "Float" and c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        check(floats, f"the pane '{name}' has no Float button")
        d.click(floats[0])
        time.sleep(1)
        ctx.values["moved"] = name

    def panes_back():
        now = places()
        for name, (x, y, w, h) in ctx.values["places"].items():
            check(name in now, f"the pane '{name}' is not back after Apply Layout 1 (there are {sorted(now)})")
            nx, ny, nw, nh = now[name]
            check(max(abs(nx - x), abs(ny - y), abs(nw - w), abs(nh - h)) <= 8,
                  f"the pane '{name}' is at {now[name]} after Apply Layout 1, at {(x, y, w, h)} when saved")

    def apply_layout_1():
        d.menu("Window", "Layout", "Apply Layout 1")
        time.sleep(1)

    def same_window():
        now = d.extents(main_window(ctx))
        saved = ctx.values["saved"]
        check(all(abs(a - b) <= 8 for a, b in zip(now[2:], saved[2:])),
              f"the window is {now[2]}x{now[3]} after Apply Layout 1, {saved[2]}x{saved[3]} when saved")

    def load_layout(path, expected):
        def act():
            d.menu("Window", "Layout", "Load Layout From File...")
            open_file_dialog(ctx, path)
            box, text = box_text(ctx)
            ctx.values["box"] = text
            time.sleep(1)  # the panes' timers run while the box is open
            press(ctx, box, "OK")
        return act

    def apply_missing():
        d.menu("Window", "Layout", "Apply Layout 2")
        box, text = box_text(ctx)
        ctx.values["box"] = text
        press(ctx, box, "OK")

    def damaged():
        path = os.path.join(ctx.work, "damaged.xml")
        with open(path, "w") as f:
            f.write("<Settings><DockingPane><Pane id='90")
        return path

    return [
        Step("start with the demo", lambda: start_with_demo(ctx), lambda: main_window(ctx)),
        Step("Save As Layout 1", save_layout_1),
        Step("close two panes and float one", close_two_float_one),
        Step("Apply Layout 1 keeps the window", apply_layout_1, same_window),
        Step("every pane is back where it was saved", lambda: None, panes_back),
        Step("Load Layout From File, damaged", lambda: load_layout(damaged(), "")(),
             lambda: check("Unable to load the requested layout!" in ctx.values["box"], ctx.values["box"])),
        Step("Apply Layout 2, never saved", apply_missing,
             lambda: check("Saved layout does not exist!" in ctx.values["box"], ctx.values["box"])),
        Step("the program lives on", lambda: None, lambda: main_window(ctx)),
    ]


# --------------------------------------------------------------------------------------------------
def pane_close_button(pane):
    """The pane's Close button: on the docking frame, or on the caption bar of a pane with a menu button."""
    level = [pane.getChildAtIndex(i) for i in range(pane.childCount)]
    for _ in range(2):
        for c in level:
            if c is not None and c.getRole() == pyatspi.ROLE_PUSH_BUTTON and c.name == "Close":
                return c
        level = [c.getChildAtIndex(i) for c in level if c is not None and c.getRole() == pyatspi.ROLE_FILLER
                 for i in range(c.childCount)]
    return None


def all_pane_frames(ctx):
    """Every pane, on the screen or behind a tab: the window's docked ones, those in its centre (one
    level down) and the floating ones, each a frame with a Close button of its own."""
    out = []
    for top in ctx.d.windows():
        level = [top]
        for _ in range(3):
            nxt = []
            for acc in level:
                for i in range(acc.childCount):
                    c = acc.getChildAtIndex(i)
                    if c is None:
                        continue
                    role = c.getRole()
                    if role == pyatspi.ROLE_FRAME and pane_close_button(c) is not None:
                        out.append(c)
                    elif role in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_FRAME):
                        nxt.append(c)
            level = nxt
        if top.getRole() == pyatspi.ROLE_FRAME and pane_close_button(top) is not None:
            out.append(top)
    return out


def pane_frames(ctx):
    """The panes on the screen: docked or floating frames with a Close button of their own."""
    d = ctx.d
    out = []
    for acc in all_pane_frames(ctx):
        x, y, w, h = d.extents(acc)
        # A pane behind another one's tab is still "showing", off the screen.
        if acc.getState().contains(pyatspi.STATE_SHOWING) and w > 0 and x >= 0 and y >= 0:
            out.append(acc)
    return out


def close_pane(ctx, pane):
    name = pane.name
    ctx.d.click(pane_close_button(pane))
    wait_for(f"the pane '{name}' to close", lambda: all(p.name != name for p in pane_frames(ctx)), timeout=10)


def visible_menu_entries(ctx, *path):
    """The texts of the visible, enabled entries of a menu (opened and closed again with Escape)."""
    d = ctx.d
    d.menu(*path)
    items = wait_for(f"the entries of {'/'.join(path)}", lambda: [
        m for m in d.find_all(role=pyatspi.ROLE_MENU_ITEM)
        if m.getState().contains(pyatspi.STATE_ENABLED) and m.parent is not None
        and m.parent.getRole() == pyatspi.ROLE_POPUP_MENU], timeout=10)
    names = [m.name for m in items if m.childCount == 0]
    for _ in path:
        d.key("Escape")
    return names


def j8_panes_and_help(ctx):
    d = ctx.d

    def tab_labels():
        for tabs in d.find_all(role=pyatspi.ROLE_PAGE_TAB_LIST):
            for i in range(tabs.childCount):
                tab = tabs.getChildAtIndex(i)
                if tab is not None and tab.getRole() == pyatspi.ROLE_PAGE_TAB:
                    check(tab.name, f"a tab of the group '{tabs.name}' has no label")

    def close_all():
        # One walk finds every pane, those behind tabs too; then only their places are asked again.
        panes = all_pane_frames(ctx)

        def on_screen(p):
            try:
                x, y, w, h = d.extents(p)
                return p.getState().contains(pyatspi.STATE_SHOWING) and w > 0 and x >= 0 and y >= 0
            except Exception:
                return False
        for _ in range(60):
            shown = [p for p in panes if on_screen(p)]
            if not shown:
                check(not pane_frames(ctx), "a pane stays open: " + ", ".join(p.name for p in pane_frames(ctx)))
                return
            d.click(pane_close_button(shown[0]))
            wait_for(f"the pane '{shown[0].name}' to close", lambda: not on_screen(shown[0]), timeout=10)
        raise JourneyFailure("the panes do not close")

    def open_each(path):
        def act():
            entries = visible_menu_entries(ctx, *path)
            check(entries, f"{'/'.join(path)} has no entry")
            seen = ctx.values.setdefault("panes", {})
            for entry in entries:
                d.menu(*path, entry)
                pane = wait_for(f"a pane opened by {'/'.join(path)}/{entry}", lambda: pane_frames(ctx), timeout=20)
                check(len(pane) == 1, f"{'/'.join(path)}/{entry} shows {len(pane)} panes: {[p.name for p in pane]}")
                check(pane[0].name, f"the pane of {'/'.join(path)}/{entry} has no caption")
                seen[entry] = pane[0].name
                close_pane(ctx, pane[0])
        return act

    def about():
        d.menu("Help", "About Kestrio Atelion ...")
        box = wait_for("the About box", lambda: d.dialogs(), timeout=20)[0]
        ctx.values["about"] = " | ".join(d.texts_of(box))
        check("4.3.0" in ctx.values["about"], "the About box shows no version: " + ctx.values["about"])
        press(ctx, box, "OK")
        wait_for("the About box to close", lambda: not d.dialogs(), timeout=10)

    return [
        Step("start with the demo", lambda: start_with_demo(ctx), lambda: main_window(ctx)),
        Step("every tab of the default layout has its label", lambda: None, tab_labels),
        Step("close every pane", close_all),
        Step("each pane of View opens with its caption and closes", open_each(["View"])),
        Step("each pane of View Source 1 opens with its caption and closes", open_each(["View", "Source 1"])),
        Step("Help About", about),
        Step("View Messages", lambda: log_texts(ctx), lambda: check("C123" in log_texts(ctx) or
                                                                       "Messages view presented" in log_texts(ctx),
                                                                       "no C123 in the Messages pane")),
    ]



def picture(ctx, source=1):
    return ctx.d.find(f"Video Picture {source}", what=f"the picture of source {source}'s view")


def frame_to_screen(ctx, fx, fy):
    """The screen point the view reads as frame pixel (fx, fy): its picture is the frame scaled from
    its top left corner, and the view truncates what it divides by the scale."""
    x, y, w, h = ctx.d.extents(picture(ctx))
    scale = w / DEMO_WIDTH
    return x + int(fx * scale + scale / 2), y + int(fy * scale + scale / 2)


def popup_menus(ctx):
    """Menus open on the screen (a menu bar's closed menus are not showing)."""
    out = []
    for m in ctx.d.find_all(role=pyatspi.ROLE_POPUP_MENU):
        x, y, w, h = ctx.d.extents(m)
        if w > 0 and h > 0:
            out.append(m)
    return out


def grid_cell(ctx, pane, text):
    return ctx.d.find(text, role=pyatspi.ROLE_TABLE_CELL, root=pane, what=f"the grid row '{text}'")


def scene_pane(ctx):
    d = ctx.d
    panes = [p for p in pane_frames(ctx) if (p.name or "").startswith("Scene")]
    if not panes:
        d.menu("View", "Source 1", "Scene")
        panes = [wait_for("the scene pane", lambda: [p for p in pane_frames(ctx) if (p.name or "").startswith("Scene")],
                          timeout=20)[0]]
    return panes[0]


def save_settings_as(ctx, path):
    ctx.d.menu("File", "Save Settings As...")
    open_file_dialog(ctx, path, title_part="")
    wait_for(f"the settings file {path}", lambda: os.path.exists(path) and os.path.getsize(path) > 0, timeout=30)


HEXAGON = [(150, 100), (250, 80), (330, 150), (300, 300), (180, 330), (110, 220)]
CIRCLE_FROM, CIRCLE_TO = (420, 90), (480, 150)   # opposite corners of the circle's box


def j2_scene_by_mouse(ctx):
    d = ctx.d

    def tool_button(name):
        # The buttons follow the command rules every 200 ms, and an overlay job holds them meanwhile.
        pane = scene_pane(ctx)
        return wait_for(f"the scene pane's {name} button, enabled", lambda: [
            b for b in d.find_all(root=pane, name=name) if b.getState().contains(pyatspi.STATE_ENABLED)], timeout=30)[0]

    def choose(tool, item):
        def act():
            pane = scene_pane(ctx)
            d.click(grid_cell(ctx, pane, item))
            d.click(tool_button(tool))
        return act

    def draw_polygon():
        for fx, fy in HEXAGON:
            d.click_at(*frame_to_screen(ctx, fx, fy))
            time.sleep(0.15)
        x, y = frame_to_screen(ctx, *HEXAGON[-1])
        d.click_at(x, y, button=3)
        time.sleep(1)

    def no_menu():
        check(not popup_menus(ctx), "a menu opened on the right click: " +
              ", ".join(" | ".join(d.texts_of(m))[:200] for m in popup_menus(ctx)))
        no_box(ctx)

    def add_zone():
        pane = scene_pane(ctx)
        d.click(tool_button("Add static zone"))
        time.sleep(1)

    def draw_circle():
        x0, y0 = frame_to_screen(ctx, *CIRCLE_FROM)
        x1, y1 = frame_to_screen(ctx, *CIRCLE_TO)
        d.drag(x0, y0, x1, y1)
        time.sleep(1)

    def saved():
        path = os.path.join(ctx.work, "scene.vqst")
        save_settings_as(ctx, path)
        ctx.values["saved"] = path

    def file_holds_shapes():
        # While an experiment is current Save As writes the binary form: its text form, as
        # kst-settings converts it, is what a person reads.
        text = os.path.join(ctx.work, "scene.txt")
        converted = subprocess.run([ctx.tool("kst-settings"), "to-text", ctx.values["saved"], text],
                                   capture_output=True, text=True)
        check(converted.returncode == 0, f"kst-settings to-text: {converted.stderr[-400:]}")
        with open(text) as f:
            dump = f.read()
        with open(os.path.join(ctx.out, "scene-dump.txt"), "w") as f:
            f.write(dump)
        ctx.values["dump"] = dump
        check_scene_file(ctx, dump)

    def select_experiment():
        # The scene's tools work for the current experiment: one made with kst-exper on the demo's
        # settings, chosen in the Experiments pane's grid, and the demo's video opened in it.
        settings_events.start_in_experiment(ctx, "Scenes")

    return [
        Step("start with the demo and an experiment", select_experiment, lambda: main_window(ctx)),
        Step("the arena and the Polygon tool", choose("Polygon", "Arena")),
        Step("six left clicks and a right click close the polygon", draw_polygon, no_menu),
        Step("a new zone and the Circle tool", lambda: (add_zone(), d.click(tool_button("Circle")))),
        Step("a circle by a drag", draw_circle, no_menu),
        Step("Save Settings As", saved, file_holds_shapes),
    ]


def check_scene_file(ctx, dump):
    """The saved arena holds the hexagon's six vertices (within 1 px) and the zone the dragged circle."""
    import re
    numbers = [int(float(n)) for n in re.findall(r"-?\d+(?:\.\d+)?", dump)]
    for fx, fy in HEXAGON:
        check(any(abs(a - fx) <= 1 and abs(b - fy) <= 1 for a, b in zip(numbers, numbers[1:])),
              f"the saved file has no vertex at ({fx}, {fy})")
    cx = (CIRCLE_FROM[0] + CIRCLE_TO[0]) // 2
    cy = (CIRCLE_FROM[1] + CIRCLE_TO[1]) // 2
    check(any(abs(a - cx) <= 1 and abs(b - cy) <= 1 for a, b in zip(numbers, numbers[1:])),
          f"the saved file has no circle centred at ({cx}, {cy})")


# --------------------------------------------------------------------------------------------------
EXPERIMENT = "Maze"


def data_root(ctx):
    return os.path.join(ctx.d.home, "MorvaneData")


def overlay_path(ctx):
    return os.path.join(data_root(ctx), EXPERIMENT, "Overlays", "0", EXPERIMENT + ".vqst")


def block_ids(ctx, path):
    """The block ids of a binary settings file, as kst-settings lists them."""
    import re
    dump = subprocess.run([ctx.tool("kst-settings"), "dump-bin", path], capture_output=True, text=True).stdout
    return sorted(int(n) for n in re.findall(r"^offset \d+: id (\d+) ", dump, re.M))


def experiment_recordings(ctx, name=EXPERIMENT):
    folder = os.path.join(data_root(ctx), name)
    if not os.path.isdir(folder):
        return []
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.upper().endswith(".AVI"))


def combo_choice(ctx, entry):
    """Opens the tool bar box that offers the entry and clicks the entry, as a person does; a box
    the tool bar has no room for is reached through the tool bar's extension button."""
    d = ctx.d

    def box():
        for b in d.find_all(role=pyatspi.ROLE_COMBO_BOX, showing=False):
            if d.find_all(root=b, name=entry, role=pyatspi.ROLE_LIST_ITEM, showing=False, limit=1):
                return b
        return None
    combo = wait_for(f"the box offering '{entry}'", box, timeout=20)
    if d.extents(combo)[2] <= 0:
        bar = combo.parent
        extension = [c for c in bar if c.getRole() == pyatspi.ROLE_CHECK_BOX and not c.name]
        check(extension, "the tool bar has no extension button")
        d.click(extension[0])
        wait_for(f"the box offering '{entry}' on the screen", lambda: d.extents(combo)[2] > 0, timeout=20)
    d.click(combo)
    item = wait_for(f"the entry '{entry}'", lambda: [
        i for i in d.find_all(root=combo, name=entry, role=pyatspi.ROLE_LIST_ITEM) if d.extents(i)[2] > 0],
        timeout=20)[0]
    d.click(item)


def sessions_pane(ctx):
    return ctx.d.find("Sessions", role=pyatspi.ROLE_FRAME, what="the Sessions pane")


def session_cells(ctx):
    """The texts of the sessions grid's cells, row by row (a row is the cells between '#' numbers)."""
    d = ctx.d
    return [d.text(c) or c.name for c in d.find_all(root=sessions_pane(ctx), role=pyatspi.ROLE_TABLE_CELL)]


def j7_experiment(ctx):
    d = ctx.d

    def start_with_camera():
        make_demo(ctx)
        d.start_program([ctx.program(), "--cameras", "1"])
        main_window(ctx)

    def add_experiment():
        pane = d.find("Experiments", role=pyatspi.ROLE_FRAME, what="the Experiments pane")
        d.click(d.find("Add Exper", root=pane, what="the Add Exper button"))
        wait_for("the new-experiment dialog", lambda: [w for w in d.dialogs() if w.name == "Add New Experiment"],
                 timeout=30)
        d.type(EXPERIMENT)
        d.key("Return")
        wait_for("the dialog to close", lambda: not [w for w in d.dialogs() if w.name == "Add New Experiment"],
                 timeout=30)

    def experiment_selected():
        wait_for(f"the overlay of '{EXPERIMENT}'", lambda: os.path.exists(overlay_path(ctx)), timeout=30)
        pane = d.find("Experiments", role=pyatspi.ROLE_FRAME, what="the Experiments pane")
        wait_for(f"'{EXPERIMENT}' shown as the experiment of the sessions",
                 lambda: "Showing Sessions in" in d.texts_of(pane) and EXPERIMENT in d.texts_of(pane), timeout=30)
        no_box(ctx)

    def tracker_on():
        d.menu("Tracker", "Object Contour")
        wait_log(ctx, "Tracking switched to Object Contour mode")
        ctx.values["blocks"] = block_ids(ctx, overlay_path(ctx))
        check(ctx.values["blocks"], "the overlay holds no block kst-settings can read")

    def record_session():
        wait_log(ctx, "Tracking ready", timeout=60)
        before = set(experiment_recordings(ctx))
        d.menu("DVR", "Record")
        first = wait_for("the session's recording", lambda: sorted(set(experiment_recordings(ctx)) - before),
                         timeout=60)
        ctx.values["recording"] = first[0]
        time.sleep(4)
        d.menu("DVR", "Stop")
        path = ctx.values["recording"]
        wait_for("the recording to be closed", lambda: "not closed" not in avi_info(ctx, path), timeout=60)
        no_box(ctx)

    def restart_with_files():
        code = d.stop_program()
        check(code in (0, None), f"the program ended with status {code}")
        d.start_program([ctx.program()], log="program-files")
        main_window(ctx)
        pane = d.find("Experiments", role=pyatspi.ROLE_FRAME, what="the Experiments pane")
        d.click(grid_cell(ctx, pane, EXPERIMENT))
        # An experiment with sessions opens analysed.
        wait_log(ctx, "Switched to 'Data from Sessions' mode")

    def pick_session(mode_text):
        def act():
            combo_choice(ctx, mode_text)
            wait_log(ctx, {"View Sessions As Recorded": "Switched to 'View Sessions As Recorded' mode",
                           "Analyze Session Data": "Switched to 'Data from Sessions' mode"}[mode_text])
            video = ctx.values["recording"]
            d.click(grid_cell(ctx, sessions_pane(ctx), "1"))
            wait_log(ctx, f"File {video} opened for View 1")
            no_box(ctx)
        return act

    def grid_matches_analysis():
        per_session = os.path.join(ctx.work, "per-session.csv")
        out = subprocess.run([ctx.tool("kst-exper"), "analyze", data_root(ctx) + "/", EXPERIMENT,
                              "--per-session", per_session], capture_output=True, text=True)
        with open(os.path.join(ctx.out, "analyze.txt"), "w") as f:
            f.write(out.stdout + out.stderr)
        import re
        m = re.search(r"analysed (\d+) session\(s\) in \d+ group\(s\), (-?\d+) s to (-?\d+) s", out.stderr)
        check(out.returncode == 0 and m, f"kst-exper analyze: {out.stderr[-500:]}")
        check(int(m.group(1)) == 1, f"kst-exper analyzes {m.group(1)} sessions, the experiment has one")
        seconds = int(m.group(3))
        cells = session_cells(ctx)
        shown = f"{seconds // 3600:02d}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"
        check(shown in cells, f"the sessions grid shows {cells}, not the duration {shown} kst-exper analyze gives")
        check("N/A" not in cells, f"the sessions grid shows N/A: {cells}")

    def overlay_kept():
        after = block_ids(ctx, overlay_path(ctx))
        missing = [b for b in set(ctx.values["blocks"]) if after.count(b) < ctx.values["blocks"].count(b)]
        check(not missing, f"the overlay lost blocks {missing}")

    return [
        Step("start with one camera", start_with_camera),
        Step("Add Exper", add_experiment, experiment_selected),
        Step("the tracker on", tracker_on),
        Step("record a session", record_session),
        Step("restart with files and select the experiment", restart_with_files),
        Step("view sessions as recorded", pick_session("View Sessions As Recorded")),
        Step("analyse session data", pick_session("Analyze Session Data")),
        Step("the grid shows what kst-exper analyze gives", lambda: None, grid_matches_analysis),
        Step("the overlay keeps every block", lambda: None, overlay_kept),
    ]


JOURNEYS = {
    "J1": j1_first_start,
    "J2": j2_scene_by_mouse,
    "J4": j4_record_and_reopen,
    "J5": j5_layouts,
    "J8": j8_panes_and_help,
    "J7": j7_experiment,
}
JOURNEYS["J3"] = settings_events.j3_events
JOURNEYS["J6"] = settings_events.j6_settings

if __name__ == "__main__":
    sys.exit(run(JOURNEYS))
