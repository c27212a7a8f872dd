#!/usr/bin/env python3
"""CPU cost of the window under Xvfb, where everything is drawn in software: the share of one core
that korvel-intro and the X server together take while the intro runs, presenting through the
window's surface and through SDL's renderer, against DOSBox 0.74 running KORVEL.COM at the same
window size (output=surface, 640 x 480 with aspect correction). Runs alternate on one X server,
so that a busy machine weighs on all of them alike. A measurement, not a test: nothing is judged.

Usage: cpu_under_xvfb.py --intro build/default/korvel-intro --com build/default/hosts/dos/KORVEL.COM
                         [--rounds 3] [--seconds 5] [--scale 2] [--other-intro PATH]
Needs Xvfb, xdotool and dosbox. Only the Python standard library.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "hosts", "dos"))
# One DOSBox set-up, CPU reading and stopping for the DOS test and this.
from dosbox_run import cpu_seconds, dosbox_config, stop  # noqa: E402

def window_size(display, name):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name,
                             "getwindowgeometry"], env=dict(os.environ, DISPLAY=display),
                            capture_output=True, text=True, timeout=10)
    for line in result.stdout.splitlines():
        if "Geometry:" in line:
            return line.split()[-1]
    return "?"


def measure(process, xvfb, display, name, warm_up, seconds):
    time.sleep(warm_up)
    if process.poll() is not None:
        raise RuntimeError(f"{name} ended early ({process.returncode})")
    size = window_size(display, name)
    start = cpu_seconds(process.pid) + cpu_seconds(xvfb.pid), time.monotonic()
    program_start, server_start = cpu_seconds(process.pid), cpu_seconds(xvfb.pid)
    time.sleep(seconds)
    program = cpu_seconds(process.pid) - program_start
    server = cpu_seconds(xvfb.pid) - server_start
    wall = time.monotonic() - start[1]
    return program / wall, server / wall, size


def dosbox_setup(work, com):
    drive = os.path.join(work, "drive")
    os.makedirs(drive, exist_ok=True)
    shutil.copy(com, os.path.join(drive, "KORVEL.COM"))
    config = os.path.join(work, "dosbox.conf")
    with open(config, "w") as file:
        file.write(dosbox_config(drive, 3000, ["KORVEL.COM"], window="640x480", aspect=True))
    return config


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--intro", required=True)
    parser.add_argument("--com", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--warm-up", type=float, default=2)
    parser.add_argument("--scale", type=int, default=2)
    parser.add_argument("--other-intro", help="another build of korvel-intro, left to choose its way")
    arguments = parser.parse_args()
    arguments.intro = os.path.abspath(arguments.intro)
    arguments.com = os.path.abspath(arguments.com)

    work = tempfile.mkdtemp(prefix="korvel-cpu-")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    display = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)
    environment = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11",
                       SDL_AUDIODRIVER="dummy", HOME=work)
    config = dosbox_setup(work, arguments.com)
    runs = {
        "surface": ([arguments.intro, "--scale", str(arguments.scale)],
                    {"KORVEL_WINDOW_PRESENT": "surface"}, "^Korvel BBS$"),
        "renderer": ([arguments.intro, "--scale", str(arguments.scale)],
                     {"KORVEL_WINDOW_PRESENT": "renderer"}, "^Korvel BBS$"),
        "dosbox": (["dosbox", "-conf", config], {}, "DOSBox"),
    }
    if arguments.other_intro:
        runs["other"] = ([os.path.abspath(arguments.other_intro), "--scale", str(arguments.scale)],
                         {}, "^Korvel BBS$")
    figures = {name: [] for name in runs}
    log = tempfile.TemporaryFile(dir=work)
    try:
        for round_number in range(arguments.rounds):
            for name, (command, extra, title) in runs.items():
                for attempt in range(3):  # DOSBox now and then quits at start under Xvfb
                    log.seek(0)
                    log.truncate()
                    process = subprocess.Popen(command, env=dict(environment, **extra), cwd=work,
                                               stdin=subprocess.DEVNULL, stdout=log,
                                               stderr=subprocess.STDOUT, start_new_session=True)
                    try:
                        program, server, size = measure(process, xvfb, display, title,
                                                        arguments.warm_up, arguments.seconds)
                        break
                    except RuntimeError as error:
                        log.seek(0)
                        last = log.read().decode(errors="replace").strip().splitlines()[-1:]
                        print(f"round {round_number + 1} {name}: {error} {last}, again", flush=True)
                    finally:
                        stop(process)
                else:
                    raise RuntimeError(f"{name} would not run")
                figures[name].append(program + server)
                print(f"round {round_number + 1} {name:8} window {size:9} program {program:6.1%}"
                      f" + Xvfb {server:6.1%} = {program + server:6.1%}", flush=True)
                time.sleep(0.5)
    finally:
        stop(xvfb)
        shutil.rmtree(work, ignore_errors=True)
    dosbox = sum(figures["dosbox"]) / len(figures["dosbox"])
    for name, values in figures.items():
        mean = sum(values) / len(values)
        print(f"{name:8} mean {mean:6.1%} of a core, {mean / dosbox:4.2f} x DOSBox")


if __name__ == "__main__":
    sys.exit(main())
