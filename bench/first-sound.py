#!/usr/bin/env python3
"""Time to first sound: from starting a program to the first non-silent sample on the sound
server's monitor of the default sink. Compares the player on a 10-fragment book, the player on a
10,000-fragment book in 500 folders (hard links to one file, so it costs no disk), and mpv on the
same first file. Run through `scripts/dev.sh bench`, which provides a display, a silent PulseAudio
sink and a session bus.
    first-sound.py PLAYER [ROUNDS]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import benchlib


STEP = re.compile(r"ortavina\.startup: (\w+) at ([0-9.]+)")


def first_sound(monitor, command, cwd, env, steps=None):
    """Seconds from launch to the first sound; the player's start-up steps, when it is asked to
    mark them, go to `steps` (name: seconds after launch, the first of each name)."""
    monitor.wait_silence(0.3)
    if steps is not None:
        env = dict(env, QT_LOGGING_RULES="ortavina.startup.debug=true")
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL if steps is None else subprocess.PIPE,
                            text=True)
    heard = monitor.wait_sound(start + 30)
    proc.kill()
    _, err = proc.communicate()
    if heard is None:
        raise RuntimeError("no sound within 30 s from %s" % " ".join(command))
    for name, at in STEP.findall(err or ""):
        steps.setdefault(name, float(at) - start)
    return heard - start


def main():
    player = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="ortavina-first-sound.")
    try:
        fragment = benchlib.tone(work, "tone", 20)
        small = benchlib.make_book(work, "small", 1, 10, fragment)
        large = benchlib.make_book(work, "large", 500, 20, fragment)
        env = benchlib.player_environment(work, ["small", "large"])

        runs = {
            "mpv, first file": (["mpv", "--no-config", "--no-video", "--really-quiet",
                                 os.path.join(small, "mp3", "001", "001.mp3")], work),
            "ortavina, 10 fragments": ([player], small),
            "ortavina, 10,000 fragments in 500 folders": ([player], large),
        }
        monitor = benchlib.Monitor(benchlib.monitor_source())
        times = {name: [] for name in runs}
        traced = "ortavina, 10 fragments"
        steps = []  # the traced player's steps, a dictionary a round
        try:
            for _ in range(rounds):  # interleaved, so that the machine's moods weigh on all
                for name, (command, cwd) in runs.items():
                    marks = {} if name == traced else None
                    times[name].append(first_sound(monitor, command, cwd, env, marks))
                    if marks is not None:
                        steps.append(marks)
        finally:
            monitor.close()
        median = {name: statistics.median(t) for name, t in times.items()}
        for name in runs:
            print("%-44s first sound after %6.0f ms (median of %d)" %
                  (name, median[name] * 1000, rounds))
        # Where the player's time goes, step by step (the medians of the rounds that marked it).
        names = sorted({n for marks in steps for n in marks},
                       key=lambda n: statistics.median(m[n] for m in steps if n in m))
        print("where the time goes (%s, ms after launch): " % traced + ", ".join(
            "%s %.0f" % (n, statistics.median(m[n] for m in steps if n in m) * 1000)
            for n in names) + ", sound %.0f" % (median[traced] * 1000))
        ratio = median["ortavina, 10,000 fragments in 500 folders"] / \
            median["ortavina, 10 fragments"]
        print("start-up ratio (10,000-fragment book / 10-fragment book) %.2f" % ratio)
        mpv_ratio = median["ortavina, 10 fragments"] / median["mpv, first file"]
        print("first sound (10-fragment book / mpv's first file) %.2f" % mpv_ratio)
        benchlib.summary("first_sound_ratio_mpv", "%.2f" % mpv_ratio)
        benchlib.summary("huge_book_ratio", "%.2f" % ratio)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
