"""One journey = a table of steps; each step does what a person does and checks what a person (or
another program) sees. Every step leaves a screenshot; a failed step also leaves the accessibility
tree and the program's standard error beside it.
"""

import argparse
import os
import shutil
import sys
import time
import traceback

from desktop import Desktop, JourneyFailure


class Step:
    def __init__(self, name, act, check=None):
        self.name = name
        self.act = act
        self.check = check


class Context:
    """What a journey's steps share: the desktop, the folders and the tools."""

    def __init__(self, desktop, args, out):
        self.d = desktop
        self.args = args
        self.out = out
        self.bin = os.path.abspath(args.bin)
        self.work = desktop.work
        self.values = {}

    def tool(self, name):
        return os.path.join(self.bin, name)

    def program(self):
        return self.tool("kestrio-atelion")


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


def run(journeys):
    parser = argparse.ArgumentParser()
    parser.add_argument("--journey", required=True)
    parser.add_argument("--bin", required=True, help="the build folder with the program and the tools")
    parser.add_argument("--out", required=True, help="where screenshots and logs go")
    parser.add_argument("--source", default=os.path.dirname(os.path.abspath(__file__)))
    args = parser.parse_args()
    if args.journey not in journeys:
        print(f"no journey {args.journey}; there are {', '.join(sorted(journeys))}")
        return 2
    out = os.path.join(args.out, args.journey)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    work = os.path.join(out, "work")
    started = time.monotonic()
    status = 0
    with Desktop(work) as d:
        ctx = Context(d, args, out)
        steps = journeys[args.journey](ctx)
        # For working on a journey: JOURNEY_SKIP="2 5" leaves those steps out.
        skip = {int(x) for x in os.environ.get("JOURNEY_SKIP", "").split()}
        for n, step in enumerate(steps, 1):
            if n in skip:
                print(f"skip {args.journey} step {n} '{step.name}'")
                continue
            tag = f"{n:02d}-{step.name.replace(' ', '-').replace('/', '-')[:60]}"
            t0 = time.monotonic()
            try:
                step.act()
                if step.check is not None:
                    step.check()
                if d.program is not None and d.program.poll() is not None and step.name != "stop":
                    raise JourneyFailure(f"the program ended (status {d.program.returncode})")
            except Exception as e:  # every failure leaves its evidence
                status = 1
                print(f"FAIL {args.journey} step {n} '{step.name}': {e}")
                if not isinstance(e, JourneyFailure):
                    traceback.print_exc()
                try:
                    d.screenshot(os.path.join(out, tag + "-FAILED.png"))
                    if d.program is not None and d.program.poll() is None:
                        d.dump_tree(os.path.join(out, tag + "-tree.txt"))
                except Exception as e2:
                    print(f"(no screenshot or tree: {e2})")
                break
            try:
                d.screenshot(os.path.join(out, tag + ".png"))
            except Exception as e:
                print(f"(no screenshot of step {n}: {e})")
            print(f"ok   {args.journey} step {n} '{step.name}' ({time.monotonic() - t0:.1f} s)")
            sys.stdout.flush()
        try:
            code = d.stop_program()
            if status == 0 and code not in (None, 0):
                print(f"FAIL {args.journey}: the program ended with status {code}")
                status = 1
        except JourneyFailure as e:
            print(f"FAIL {args.journey}: {e}")
            status = 1
        reports = d.sanitizer_reports() if hasattr(d, "sanitizer_prefix") else []
        if reports:
            status = 1
            print(f"FAIL {args.journey}: a sanitizer reported:")
            for r in reports:
                print(r[:6000])
        err = d.stderr_text() if hasattr(d, "stderr_path") else ""
        if status != 0 and err:
            print("---- the program's standard error (its end) ----")
            print(err[-4000:])
    print(f"{args.journey}: {'passed' if status == 0 else 'FAILED'} in {time.monotonic() - started:.0f} s "
          f"(screenshots in {out})")
    return status
