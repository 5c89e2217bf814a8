"""Journeys J3 (events) and J6 (settings): what the windows show beside what kst-run reports for the
same saved settings file and video.
"""

import os
import re
import subprocess
import time

import pyatspi

from desktop import JourneyFailure, wait_for
from journey import Step, check

# The tracker marks what differs from the background by more than the threshold: at 20 the whole
# bright arena does, and the centre of gravity it reports sits in the frame's middle, away from the
# animal (at the demo's 128 only the dark disc does).
LOW_THRESHOLD = 20
MARK_COLOUR = (0, 0, 255)


def journeys():
    # The helpers of the other journeys (journeys.py imports this module first).
    import journeys as helpers
    return helpers


def kst_run(ctx, settings, video):
    """kst-run's summary for the settings file and the video: frames, tracked frames, events."""
    r = subprocess.run([ctx.tool("kst-run"), "--fast", "--settings", settings, video], capture_output=True, text=True,
                       timeout=300)
    with open(os.path.join(ctx.out, "kst-run.txt"), "w") as f:
        f.write(r.stdout + "\n---- stderr ----\n" + r.stderr)
    check(r.returncode == 0, f"kst-run ended with {r.returncode}: {r.stderr[-800:]}")
    summary = r.stdout[r.stdout.index("== summary"):]
    m = re.search(r"source 1: (\d+) frames played, (\d+) tracked", summary)
    check(m, "kst-run printed no summary of source 1: " + summary[:400])
    events = {name: (int(n), float(t)) for name, n, t in
              re.findall(r'event "([^"]*)" of source 1: count (\d+), cumulative time ([\d.]+) s', summary)}
    found = [(float(x), float(y)) for found, x, y in
             re.findall(r"^\d+,1,[\d.]+,(\d),([-\d.]+),([-\d.]+),", r.stdout, re.M) if found == "1"]
    return {"played": int(m.group(1)), "tracked": int(m.group(2)), "events": events, "found": found}


def select_experiment(ctx, name):
    """The tracker, scene and event windows edit the current experiment's settings: one made with
    kst-exper in the recording folder, chosen in the Experiments pane's grid (which closes the files)."""
    J = journeys()
    d = ctx.d
    pane = d.find("Experiments", role=pyatspi.ROLE_FRAME, what="the Experiments pane")
    d.click(J.grid_cell(ctx, pane, name))
    J.wait_log(ctx, "closed for View 1")


def make_experiment(ctx, name, basis=None):
    root = os.path.join(ctx.d.home, "MorvaneData") + "/"
    os.makedirs(root, exist_ok=True)
    extra = ["--basis-settings", basis] if basis else []
    subprocess.run([ctx.tool("kst-exper"), "create", root, name] + extra, check=True, stdout=subprocess.DEVNULL)


def start_in_experiment(ctx, name):
    """The demo, then an experiment of that name, made on the demo's settings as a lab makes one on
    the settings it has, chosen (its overlay reaches the sources) and the demo's video opened in it."""
    J = journeys()
    demo = J.make_demo(ctx)
    make_experiment(ctx, name, os.path.join(demo, "demo.vqst"))
    J.start_with_demo(ctx)
    J.main_window(ctx)
    select_experiment(ctx, name)
    open_video(ctx, os.path.join(ctx.values["demo"], "demo.avi"))


def open_video(ctx, path):
    J = journeys()
    ctx.d.menu("File", "Open Video File...")
    J.open_file_dialog(ctx, path)
    J.wait_log(ctx, f"File {path} opened for View 1")


def show_tab(ctx, caption):
    """Brings a pane behind a tab to the front and returns it."""
    J = journeys()
    d = ctx.d
    d.click(d.find(caption, role=pyatspi.ROLE_PAGE_TAB, what=f"the tab '{caption}'"))
    return wait_for(f"the pane '{caption}'", lambda: [p for p in J.pane_frames(ctx) if p.name == caption], timeout=10)[0]


def grid_row(ctx, pane, caption, nth=0):
    """The caption and value cells of a property grid's row (the nth with that caption)."""
    def probe():
        cells = ctx.d.find_all(root=pane, role=pyatspi.ROLE_TABLE_CELL)
        rows = [i for i, c in enumerate(cells[:-1]) if c.name == caption]
        return (cells[rows[nth]], cells[rows[nth] + 1]) if len(rows) > nth else None
    return wait_for(f"the grid row '{caption}'", probe, timeout=20)


def row_value(ctx, pane, caption, nth=0):
    return grid_row(ctx, pane, caption, nth)[1].name


def swatch_colour(ctx, cell):
    """The colour a colour row's swatch shows on the screen (right of its check box)."""
    x, y, w, h = ctx.d.extents(cell)
    pixels = ctx.d.grab(x + 22, y + 6, 40, h - 12)
    middle = pixels[len(pixels) // 2]
    return middle[len(middle) // 2]


def set_slider(ctx, pane, caption, value, page):
    """A slider row as a person sets it: a click selects the row and shows its slider, a click on
    the slider gives it the keys, Home takes it to 0 and Page Up adds a page per press."""
    d = ctx.d
    _, cell = grid_row(ctx, pane, caption)
    d.click(cell)
    time.sleep(0.5)
    x, y, w, h = d.extents(cell)
    d.click_at(x + w - 12, y + h // 2)
    d.key("Home")
    for _ in range(value // page):
        d.key("Page_Up")
    wait_for(f"'{caption}' at {value}", lambda: row_value(ctx, pane, caption) == str(value), timeout=10)


def choose_colour(ctx, pane, caption, rgb):
    """A colour row's swatch opens the colour box; its HTML field takes the colour, OK closes it."""
    d = ctx.d
    _, cell = grid_row(ctx, pane, caption)
    x, y, w, h = d.extents(cell)
    d.click_at(x + 17 + 20, y + h // 2)
    box = wait_for("the colour box", lambda: [w for w in d.dialogs() if w.name == "Select Color"], timeout=20)[0]
    html = d.find("HTML:", role=pyatspi.ROLE_TEXT, root=box)
    d.click(html)
    d.key("ctrl+a")
    d.type("#%02x%02x%02x" % rgb)
    d.key("Tab")
    d.click(d.find("OK", role=pyatspi.ROLE_PUSH_BUTTON, root=box))
    wait_for("the colour box to close", lambda: not [w for w in d.dialogs() if w.name == "Select Color"], timeout=20)


def colour_centre(ctx, rgb, around=None, reach=30):
    """Where the video picture shows a primary colour: the centre of its pixels in frame coordinates.
    The view scales the frame down, so one-pixel lines reach the screen blended with the arena: a
    pixel counts when the colour's channel stands 50 above the other two. With `around` (a frame
    position) only pixels within `reach` frame pixels of it count: zones take colours of their own,
    and a bluish zone outline must not pull a blue mark's centre."""
    J = journeys()
    k = rgb.index(max(rgb))
    x, y, w, h = ctx.d.extents(J.picture(ctx))
    pixels = ctx.d.grab(x, y, w, h)
    scale = w / J.DEMO_WIDTH

    def near_enough(c, r):
        return around is None or (abs(c / scale - around[0]) <= reach and abs(r / scale - around[1]) <= reach)
    hits = [(c, r) for r in range(h) for c in range(w)
            if all(pixels[r][c][k] >= pixels[r][c][o] + 50 for o in range(3) if o != k) and near_enough(c, r)]
    if len(hits) < 6:
        return None
    return (sum(c for c, _ in hits) / len(hits) / scale, sum(r for _, r in hits) / len(hits) / scale)


def near(a, b, tolerance=24):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


# --------------------------------------------------------------------------------------------------
def j6_settings(ctx):
    J = journeys()
    d = ctx.d
    saved = os.path.join(ctx.work, "tracking.vqst")

    def change_threshold():
        pane = show_tab(ctx, "Tracking 1")
        ctx.values["threshold was"] = row_value(ctx, pane, "Threshold")
        set_slider(ctx, pane, "Threshold", LOW_THRESHOLD, 5)

    def change_colour():
        pane = show_tab(ctx, "Tracking 1")
        choose_colour(ctx, pane, "Center of Gravity", MARK_COLOUR)
        wait_for("the Center of Gravity swatch in the chosen colour",
                 lambda: near(swatch_colour(ctx, grid_row(ctx, pane, "Center of Gravity")[1]), MARK_COLOUR), timeout=10)

    def save():
        J.save_settings_as(ctx, saved)

    def restart():
        code = d.stop_program()
        check(code == 0, f"the program ended with status {code}")
        d.start_program([ctx.program(), "--open", os.path.join(ctx.values["demo"], "demo.avi")])
        J.main_window(ctx)
        pane = show_tab(ctx, "Tracking 1")
        # A start without settings has no tracking mode: the saved values are nowhere yet.
        texts = d.texts_of(pane)
        check("Threshold" not in texts or str(LOW_THRESHOLD) not in texts,
              f"the tracker window shows the saved threshold before the settings are loaded: {texts[:20]}")
        # Read-only rows show no colour: the experiment is chosen again, which closes the file.
        select_experiment(ctx, "Settings")
        open_video(ctx, os.path.join(ctx.values["demo"], "demo.avi"))

    def load():
        d.menu("File", "Load Settings ...")
        J.open_file_dialog(ctx, saved, title_part="Load Settings")
        J.wait_log(ctx, f'Settings loaded from "{saved}"')

    def shows_values():
        pane = show_tab(ctx, "Tracking 1")
        wait_for(f"the threshold {LOW_THRESHOLD} in the tracker window",
                 lambda: row_value(ctx, pane, "Threshold") == str(LOW_THRESHOLD), timeout=10)
        colour = swatch_colour(ctx, grid_row(ctx, pane, "Center of Gravity")[1])
        check(near(colour, MARK_COLOUR), f"the Center of Gravity swatch shows {colour}, not {MARK_COLOUR}")

    def tracking_follows():
        demo = os.path.join(ctx.values["demo"], "demo.avi")
        run = kst_run(ctx, saved, demo)
        check(run["found"], f"kst-run finds nothing at threshold {LOW_THRESHOLD}")
        fx, fy = run["found"][-1]
        check(abs(fx - J.DEMO_WIDTH / 2) < 8 and abs(fy - J.DEMO_HEIGHT / 2) < 8,
              f"kst-run puts the centre of gravity at ({fx}, {fy}), not in the frame's middle")
        # The window plays the file from its start (opening it again) with the loaded settings:
        # its centre-of-gravity mark, in the chosen colour, is where kst-run puts it.
        open_video(ctx, demo)
        check(row_value(ctx, show_tab(ctx, "Tracking 1"), "Threshold") == str(LOW_THRESHOLD),
              "opening the video again changed the threshold")

        def mark():
            m = colour_centre(ctx, MARK_COLOUR, around=(fx, fy))
            return m if m and abs(m[0] - fx) <= 6 and abs(m[1] - fy) <= 6 else None
        ctx.values["mark"] = wait_for(f"the {MARK_COLOUR} centre-of-gravity mark at kst-run's ({fx}, {fy})", mark,
                                      timeout=30, period=0.5)

    return [
        Step("start with the demo, choose an experiment, open the video", lambda: start_in_experiment(ctx, "Settings")),
        Step("Threshold by the slider's keys", change_threshold),
        Step("Center of Gravity colour in the colour box", change_colour),
        Step("Save Settings As", save),
        Step("restart, choose the experiment, open the video", restart),
        Step("Load Settings", load, shows_values),
        Step("play, the mark in the chosen colour is where kst-run tracks", tracking_follows),
    ]


# --------------------------------------------------------------------------------------------------
def choose_in_row(ctx, pane, caption, text):
    """A drop-down row as a person uses it from the keyboard: a click opens the row's list box, the
    typed start of an entry picks it (the list box is not on the accessibility bus: the row's
    text afterwards tells what was chosen)."""
    d = ctx.d
    _, cell = grid_row(ctx, pane, caption)
    d.click(cell)
    time.sleep(0.5)
    d.type(text)
    wait_for(f"'{caption}' to read '{text}...'", lambda: row_value(ctx, pane, caption).startswith(text), timeout=10)


def statistics_rows(ctx):
    """The Event Statistics grid's rows by event name: (count, last time, cumulative time)."""
    pane = show_tab(ctx, "Event Statistics")
    # Cells scrolled out of the pane count too (the track lengths are right of the window's edge).
    cells = [c.name for c in ctx.d.find_all(root=pane, role=pyatspi.ROLE_TABLE_CELL, showing=False)]
    # Event name, target type, target, object, output, count, last time, cumulative time, track lengths.
    width = 10
    return {cells[i]: (cells[i + 5], cells[i + 6], cells[i + 7]) for i in range(0, len(cells) - width + 1, width)}


def j3_events(ctx):
    J = journeys()
    d = ctx.d
    saved = os.path.join(ctx.work, "events.vqst")

    def delete_demo_event():
        # The demo's own event holds LTO1; it goes, its zone stays.
        pane = show_tab(ctx, "Events 1")
        category = d.find("Event EV1.2", role=pyatspi.ROLE_TABLE_CELL, root=pane, what="the demo's event")
        d.click(category)
        d.click(d.find("Delete Event", role=pyatspi.ROLE_PUSH_BUTTON, root=pane))
        wait_for("the events window to be empty",
                 lambda: not d.find_all(root=pane, role=pyatspi.ROLE_TABLE_CELL, name="Name"), timeout=10)

    def add_event():
        pane = show_tab(ctx, "Events 1")
        d.click(d.find("Add Event", role=pyatspi.ROLE_PUSH_BUTTON, root=pane))
        ctx.values["event"] = row_value(ctx, pane, "Name")
        check(row_value(ctx, pane, "Target") == "Zone", "a new event's target is " + row_value(ctx, pane, "Target"))
        choose_in_row(ctx, pane, "     Zone", 'ZS1.1 "Centre"')
        if row_value(ctx, pane, "     Condition") != "Present in Zone":
            choose_in_row(ctx, pane, "     Condition", "Present in Zone")
        choose_in_row(ctx, pane, "Output Line", "Low True Output 1")

    def save():
        J.save_settings_as(ctx, saved)
        run = kst_run(ctx, saved, os.path.join(ctx.values["demo"], "demo.avi"))
        check(ctx.values["event"] in run["events"], f"kst-run reports no event '{ctx.values['event']}': {run['events']}")
        count, seconds = run["events"][ctx.values["event"]]
        check(count > 0, f"kst-run counts no '{ctx.values['event']}' in the demo: {run['events']}")
        ctx.values["expected"] = (str(count), "%.3f" % seconds)

    def play():
        # Opening the file again plays it from its first frame (a file written by another program
        # cannot be wound back from its last frame).
        open_video(ctx, os.path.join(ctx.values["demo"], "demo.avi"))

    def statistics_as_kst_run():
        name, (count, seconds) = ctx.values["event"], ctx.values["expected"]

        def probe():
            row = statistics_rows(ctx).get(name)
            ctx.values["row"] = row
            return row is not None and row[0] == count and row[2] == seconds
        try:
            wait_for(f"the Event Statistics row of '{name}' at count {count}, {seconds} s", probe, timeout=60, period=0.5)
        except JourneyFailure as e:
            raise JourneyFailure(f"{e}: it shows {ctx.values.get('row')}")

    return [
        Step("start with the demo, choose an experiment, open the video", lambda: start_in_experiment(ctx, "Events")),
        Step("Delete Event removes the demo's event", delete_demo_event),
        Step("Add Event, Present in Zone on the zone, output LTO1", add_event),
        Step("Save Settings As, kst-run counts the event", save),
        Step("play the video from its start", play),
        Step("Event Statistics shows kst-run's count and time", statistics_as_kst_run),
    ]
