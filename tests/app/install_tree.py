#!/usr/bin/python3
"""cmake --install of a build folder into a temporary DESTDIR: the program, every tool, the desktop
entry and the icon land under the prefix, the desktop entry names the installed program and icon,
and the installed program answers --help.

install_tree.py BUILD_FOLDER TOOL...
"""

import configparser
import os
import subprocess
import sys
import tempfile

PREFIX = "/opt/kestrio"


def main():
    build, tools = sys.argv[1], sys.argv[2:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="kst-install-") as dest:
        env = dict(os.environ, DESTDIR=dest)
        r = subprocess.run(["cmake", "--install", build, "--prefix", PREFIX], env=env, capture_output=True, text=True)
        if r.returncode != 0:
            print(f"FAIL cmake --install: {r.returncode}\n{r.stdout}\n{r.stderr}")
            return 1
        root = dest + PREFIX
        binaries = ["kestrio-atelion", *tools]
        for b in binaries:
            path = os.path.join(root, "bin", b)
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                failures.append(f"no executable bin/{b}")
        entry = os.path.join(root, "share", "applications", "kestrio-atelion.desktop")
        icon = os.path.join(root, "share", "icons", "hicolor", "scalable", "apps", "kestrio-atelion.svg")
        if not os.path.isfile(icon) or b"<svg" not in open(icon, "rb").read():
            failures.append("no SVG icon in share/icons/hicolor/scalable/apps")
        if os.path.isfile(entry):
            parser = configparser.ConfigParser(interpolation=None)
            parser.optionxform = str
            parser.read(entry)
            e = parser["Desktop Entry"] if parser.has_section("Desktop Entry") else {}
            for key, want in (("Type", "Application"), ("Name", "Kestrio Atelion"), ("Exec", "kestrio-atelion"),
                              ("Icon", "kestrio-atelion")):
                if e.get(key) != want:
                    failures.append(f"the desktop entry's {key} is {e.get(key)!r}, not {want!r}")
            validate = subprocess.run(["sh", "-c", "command -v desktop-file-validate"], capture_output=True)
            if validate.returncode == 0:
                v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
                if v.returncode != 0 or v.stdout.strip():
                    failures.append(f"desktop-file-validate: {v.stdout}{v.stderr}")
        else:
            failures.append("no share/applications/kestrio-atelion.desktop")
        program = os.path.join(root, "bin", "kestrio-atelion")
        if os.path.isfile(program):
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
            h = subprocess.run([program, "--help"], env=env, capture_output=True, text=True, timeout=60)
            if h.returncode != 0 or "usage: kestrio-atelion" not in h.stdout:
                failures.append(f"the installed program's --help: status {h.returncode}, {h.stdout[-300:]!r}")
    for f in failures:
        print("FAIL", f)
    print(f"installed tree checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
