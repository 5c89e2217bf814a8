#!/usr/bin/python3
"""The program's command line, as a person types it: --help prints the options and ends with 0;
a line the program refuses prints why and the usage and ends with another status. Neither needs a
display (run with none), so they are read before any window exists.

command_line.py PROGRAM
"""

import os
import subprocess
import sys

# (arguments, exit status, stream with the usage, text it must hold)
CASES = [
    (["--help"], 0, "stdout", "--settings FILE"),
    (["-h"], 0, "stdout", "--record DIR"),
    # The simulated equipment's switches are named there too.
    (["--help"], 0, "stdout", "KST_SIMULATED_CAMERAS=clock-stops:N|video-stops:N"),
    (["--help"], 0, "stdout", "KST_SIMULATED_INPUTS=LINE:SECONDS"),
    (["--bogus"], 2, "stderr", 'unknown option "--bogus"'),
    (["stray"], 2, "stderr", 'unexpected argument "stray"'),
    (["--open"], 2, "stderr", "the option --open needs a value"),
    (["--cameras", "0"], 2, "stderr", '--cameras takes 1 to 9, not "0"'),
    (["--cameras", "2x"], 2, "stderr", '--cameras takes 1 to 9, not "2x"'),
    (["--settings", "a.vqst"], 2, "stderr", "apply to the video that --open opens"),
    # The toolkit's own options pass, with their values; the unknown one after them is still caught.
    (["-platform", "offscreen", "-style", "Fusion", "--nope"], 2, "stderr", 'unknown option "--nope"'),
]


def main():
    program = sys.argv[1]
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    failures = []
    for args, status, stream, text in CASES:
        r = subprocess.run([program, *args], env=env, capture_output=True, text=True, timeout=60,
                           stdin=subprocess.DEVNULL)
        out = r.stdout if stream == "stdout" else r.stderr
        other = r.stderr if stream == "stdout" else r.stdout
        where = f"kestrio-atelion {' '.join(args)}"
        if r.returncode != status:
            failures.append(f"{where}: exit status {r.returncode}, expected {status}; stderr: {r.stderr[-600:]}")
        if "usage: kestrio-atelion" not in out:
            failures.append(f"{where}: no usage on {stream}: {out[-600:]!r}")
        if text not in out:
            failures.append(f"{where}: {stream} lacks {text!r}: {out[-600:]!r}")
        if other.strip() and status == 0:
            failures.append(f"{where}: unexpected output on the other stream: {other[-600:]!r}")
    for f in failures:
        print("FAIL", f)
    print(f"{len(CASES)} command lines, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
