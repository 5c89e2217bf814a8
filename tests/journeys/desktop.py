"""A desktop for one journey: an X server (Xvfb), a D-Bus session with the accessibility bus, the
program started on it, its controls found through AT-SPI by their accessible names, and real X input
(XTest through xdotool) for every gesture. Results are read only from what a person or another
program can see: the screen, AT-SPI texts, files.
"""

import os
import signal
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402
from gi.repository import Atspi  # noqa: E402


class JourneyFailure(AssertionError):
    pass


def wait_for(what, probe, timeout=30.0, period=0.1):
    """Polls probe() until it returns a true value, which is returned; fails with what after timeout."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except (RuntimeError, gi.repository.GLib.GError) as e:  # an object that went away while read
            last_error = e
        if time.monotonic() > end:
            raise JourneyFailure(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))
        time.sleep(period)


def descendants(root, include_root=False, max_depth=40, max_children=2000):
    """The accessibles below root in tree order, each with its depth. Objects that go away while
    read are passed over; big grids and lists are not walked into (their callers read the cells)."""
    stack = [(root, 0)]
    while stack:
        acc, depth = stack.pop()
        try:
            if acc is not root or include_root:
                yield acc, depth
            n = acc.childCount
            if depth >= max_depth or n > max_children:
                continue
            children = [acc.getChildAtIndex(i) for i in range(n)]
        except Exception:
            continue
        stack += [(c, depth + 1) for c in reversed(children) if c is not None]


class Desktop:
    """Xvfb + dbus session + accessibility bus; the program is started with start_program()."""

    def __init__(self, work, width=1600, height=1000):
        self.work = work
        self.width = width
        self.height = height
        self.procs = []
        self.program = None
        self.env = {}

    # --- the desktop ---------------------------------------------------------------------------
    def __enter__(self):
        os.makedirs(self.work, exist_ok=True)
        self.home = os.path.join(self.work, "home")
        self.runtime = os.path.join(self.work, "run")
        for d in (self.home, self.runtime, os.path.join(self.home, ".config")):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        # Xvfb tells the display it took on a pipe, so parallel journeys never pick the same number.
        r, w = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten", "tcp",
             "+extension", "XTEST", "-noreset"],
            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(r, "rb") as f:
            while not number.endswith(b"\n"):
                c = f.read(1)
                if not c:
                    raise JourneyFailure("Xvfb did not start")
                number += c
        self.display = ":" + number.decode().strip()
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "NO_AT_BRIDGE": "0",
        })
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("KST_PROMPTS", None)
        env.pop("WAYLAND_DISPLAY", None)
        out = subprocess.check_output(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"], env=env, text=True)
        address, pid = out.split("\n")[:2]
        self.dbus_pid = int(pid)
        env["DBUS_SESSION_BUS_ADDRESS"] = address.strip()
        self.env = env
        # This process talks to the same buses as the program.
        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        # Turns the accessibility bus on for every toolkit that asks (Qt asks org.a11y.Status).
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                        "variant:boolean:true"], env=env, stdout=subprocess.DEVNULL, check=True)
        return self

    def __exit__(self, *exc):
        self.stop_program()
        try:
            os.kill(self.dbus_pid, signal.SIGTERM)
        except OSError:
            pass
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
        return False

    # --- the program ---------------------------------------------------------------------------
    def start_program(self, argv, name="kestrio-atelion", log="program", env_extra=None):
        env = dict(self.env)
        env.update(env_extra or {})
        env.update({"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"})
        sanitizer_logs = os.path.join(self.work, "sanitizer")
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            opts = env.get(key, "")
            env[key] = (opts + ":" if opts else "") + f"log_path={sanitizer_logs}"
        # Leaks are the unit tests' to find: in the whole program the GL driver's module is unloaded
        # before the leak check runs, so what it keeps cannot be told from ours. Every other report counts.
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
        self.sanitizer_prefix = sanitizer_logs
        self.stdout_path = os.path.join(self.work, log + ".out")
        self.stderr_path = os.path.join(self.work, log + ".err")
        self.program = subprocess.Popen(argv, env=env, cwd=self.work, stdin=subprocess.DEVNULL,
                                        stdout=open(self.stdout_path, "w"), stderr=open(self.stderr_path, "w"))
        self.app_name = name
        self.app = wait_for(f"the program on the accessibility bus", self._find_app, timeout=90)
        return self.program

    def _find_app(self):
        if self.program is not None and self.program.poll() is not None:
            raise JourneyFailure(f"the program ended with status {self.program.returncode} before it showed a window; "
                                 f"stderr: {self.stderr_text()[-2000:]}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None:
                continue
            try:
                if app.get_process_id() == self.program.pid:
                    return app
            except Exception:
                continue
        return None

    def stderr_text(self):
        try:
            with open(self.stderr_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def sanitizer_reports(self):
        d = os.path.dirname(self.sanitizer_prefix)
        base = os.path.basename(self.sanitizer_prefix)
        out = []
        for f in sorted(os.listdir(d)):
            if f.startswith(base + "."):
                with open(os.path.join(d, f), errors="replace") as fh:
                    out.append(fh.read())
        return out

    def stop_program(self, timeout=60):
        """Ends the program with SIGTERM (as a session's logout would) and returns its status."""
        p = self.program
        if p is None:
            return None
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
                self.program = None
                raise JourneyFailure(f"the program did not end within {timeout} s of SIGTERM")
        self.program = None
        return p.returncode

    # --- finding controls ----------------------------------------------------------------------
    def find_all(self, root=None, name=None, role=None, showing=True, contains=False, limit=0):
        """Every accessible below root whose name (exact, or containing it) and role match."""
        root = root or self.app
        found = []

        def matches(acc):
            if role is not None and acc.getRole() != role:
                return False
            if name is not None:
                n = acc.name or ""
                if contains and name not in n:
                    return False
                if not contains and n != name:
                    return False
            if showing and not acc.getState().contains(pyatspi.STATE_SHOWING):
                return False
            return True

        for acc, _ in descendants(root):
            try:
                hit = matches(acc)
            except Exception:  # gone while read
                continue
            if hit:
                found.append(acc)
                if limit and len(found) >= limit:
                    break
        return found

    def find(self, name, role=None, root=None, timeout=20.0, contains=False, what=None):
        def probe():
            r = self.find_all(root=root, name=name, role=role, contains=contains, limit=1)
            return r[0] if r else None
        return wait_for(what or f"control '{name}'", probe, timeout=timeout)

    def windows(self):
        """The program's top-level windows (frames, dialogs, boxes) that are showing."""
        out = []
        for i in range(self.app.childCount):
            w = self.app.getChildAtIndex(i)
            if w is not None and w.getState().contains(pyatspi.STATE_SHOWING):
                out.append(w)
        return out

    def dialogs(self):
        return [w for w in self.windows() if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)]

    def texts_of(self, root):
        """Names and texts of everything below root, in tree order."""
        out = []
        for acc, _ in descendants(root, include_root=True):
            n = acc.name or ""
            try:
                ti = acc.queryText()
                t = ti.getText(0, ti.characterCount)
            except NotImplementedError:
                t = ""
            out += [x for x in (n, t if t != n else "") if x]
        return out

    def dump_tree(self, path, root=None):
        with open(path, "w") as f:
            for acc, depth in descendants(root or self.app, include_root=True, max_children=500):
                try:
                    ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    box = f"{ext.x},{ext.y} {ext.width}x{ext.height}"
                except Exception:
                    box = "-"
                f.write(f"{'  ' * depth}[{acc.getRoleName()}] '{acc.name}' {box}\n")

    @staticmethod
    def extents(acc):
        e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    @staticmethod
    def text(acc):
        try:
            t = acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return acc.name or ""

    # --- input (XTest) -------------------------------------------------------------------------
    def xdo(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True)

    def move(self, x, y):
        # --sync waits for the pointer to arrive: one that is there already never "arrives", and
        # xdotool waits long before it gives up.
        here = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, capture_output=True,
                              text=True).stdout
        if f"X={int(x)}\nY={int(y)}\n" in here:
            return
        self.xdo("mousemove", "--sync", int(x), int(y))

    def click_at(self, x, y, button=1):
        self.move(x, y)
        self.xdo("click", button)

    def click(self, acc, button=1):
        x, y, w, h = self.extents(acc)
        if w <= 0 or h <= 0:
            raise JourneyFailure(f"'{acc.name}' has no area on the screen")
        self.click_at(x + w // 2, y + h // 2, button)

    def drag(self, x0, y0, x1, y1, button=1, steps=8):
        self.move(x0, y0)
        self.xdo("mousedown", button)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            time.sleep(0.02)
        self.xdo("mouseup", button)

    def key(self, *keys):
        self.xdo("key", "--clearmodifiers", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "5", text)

    def menu(self, *path, timeout=20.0):
        """Opens the menu bar entry path[0] and clicks through path[1:], each by its visible text."""
        bar = self.find(path[0], role=pyatspi.ROLE_MENU_ITEM, timeout=timeout,
                        what=f"menu bar entry '{path[0]}'")
        self.click(bar)
        for step in path[1:]:
            item = self.find(step, role=None, timeout=timeout, what=f"menu entry '{step}'",
                             root=self.app)
            self.click(item)
        return True

    # --- the screen ----------------------------------------------------------------------------
    def screenshot(self, path):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                        f"{self.width}x{self.height}", "-i", self.display, "-frames:v", "1", path],
                       env=self.env, check=True)

    def grab(self, x, y, w, h):
        """The screen's pixels of a rectangle as rows of (r, g, b)."""
        raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", f"{w}x{h}",
                              "-i", f"{self.display}+{x},{y}", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "rgb24", "-"], env=self.env, check=True, capture_output=True).stdout
        if len(raw) != w * h * 3:
            raise JourneyFailure(f"a screen grab of {w}x{h} gave {len(raw)} bytes")
        return [[tuple(raw[(r * w + c) * 3:(r * w + c) * 3 + 3]) for c in range(w)] for r in range(h)]
