#!/usr/bin/python3
"""kst-run --settings takes either form of settings file the program writes: the demo's text file
and the same settings as a binary file (written by kst-settings to-binary through the program's
own writer) give the same run. The window writes binary files while an experiment is current.

settings_forms.py BUILD_FOLDER
"""

import os
import subprocess
import sys
import tempfile


def summary(build, settings, video):
    r = subprocess.run([os.path.join(build, "kst-run"), "--fast", "--settings", settings, video],
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        return None, f"kst-run --settings {settings}: status {r.returncode}: {r.stderr[-1500:]}"
    # The last line is the run's speed, which differs from run to run.
    lines = r.stdout[r.stdout.index("== summary"):].splitlines()
    return "\n".join(l for l in lines if " frames per second)" not in l), None


def main():
    build = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="kst-forms-") as work:
        demo = os.path.join(work, "demo")
        subprocess.run([os.path.join(build, "kst-run"), "--make-demo", demo], check=True, capture_output=True)
        text = os.path.join(demo, "demo.vqst")
        binary = os.path.join(work, "demo-binary.vqst")
        subprocess.run([os.path.join(build, "kst-settings"), "to-binary", text, binary], check=True,
                       capture_output=True)
        with open(binary, "rb") as f:
            if not f.read(32).startswith(b"Quessan Application Settings\0"):
                failures.append("kst-settings to-binary wrote no binary settings file")
        video = os.path.join(demo, "demo.avi")
        from_text, error = summary(build, text, video)
        if error:
            failures.append(error)
        from_binary, error = summary(build, binary, video)
        if error:
            failures.append(error)
        if from_text is not None and from_binary is not None:
            if 'event "In centre" of source 1: count 1' not in from_text:
                failures.append("the demo's event is not in the text file's run:\n" + from_text)
            if from_text != from_binary:
                failures.append(f"the runs differ:\n-- text --\n{from_text}\n-- binary --\n{from_binary}")
    for f in failures:
        print("FAIL", f)
    print(f"two forms of one settings file, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
