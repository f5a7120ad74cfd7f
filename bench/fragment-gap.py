#!/usr/bin/env python3
"""The silence between two fragments: the player plays a book of two fragments of a steady tone,
and the sink's monitor is recorded from the first sound on; the longest run of silence between
the first fragment's sound and the second's is the gap. mpv plays the same two files as a
playlist in the same way, for comparison. Run through `scripts/dev.sh bench`, which provides a
display, a silent PulseAudio sink and a session bus.
    fragment-gap.py PLAYER [ROUNDS]
"""
import array
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import benchlib

FRAGMENT_SECONDS = 2
QUIET = 32  # of 32767: what a tone at half scale never stays under for a millisecond


def longest_silence_ms(raw):
    """The longest run of silence after the first sound and before the last, in ms; None when
    nothing sounded twice."""
    samples = array.array("h")
    samples.frombytes(raw)
    frames = len(samples) // 2
    loud = [max(abs(samples[2 * i]), abs(samples[2 * i + 1])) > QUIET for i in range(frames)]
    try:
        first = loud.index(True)
        last = frames - 1 - loud[::-1].index(True)
    except ValueError:
        return None
    longest = run = 0
    for i in range(first, last + 1):
        run = 0 if loud[i] else run + 1
        longest = max(longest, run)
    if last - first < benchlib.RATE * FRAGMENT_SECONDS * 1.5:
        return None  # the second fragment never sounded
    return longest * 1000.0 / benchlib.RATE


def gap(monitor, command, cwd, env):
    monitor.wait_silence(0.3)
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if monitor.wait_sound(start + 30) is None:
            raise RuntimeError("no sound within 30 s from %s" % " ".join(command))
        raw = monitor.record(FRAGMENT_SECONDS * 2 + 4)
    finally:
        proc.kill()
        proc.wait()
    ms = longest_silence_ms(raw)
    if ms is None:
        raise RuntimeError("the second fragment never sounded from %s" % " ".join(command))
    return ms


def main():
    player = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    work = tempfile.mkdtemp(prefix="ortavina-gap.")
    try:
        first = benchlib.tone(work, "first", FRAGMENT_SECONDS, 440)
        second = benchlib.tone(work, "second", FRAGMENT_SECONDS, 660)
        book = benchlib.make_book_of(work, "gap", [[first, second]])
        env = benchlib.player_environment(work, ["gap"])
        files = [os.path.join(book, "mp3", "001", name) for name in ("001.mp3", "002.mp3")]
        runs = {
            "mpv, the two files as a playlist": (
                ["mpv", "--no-config", "--no-video", "--really-quiet"] + files, work),
            "ortavina, a book of the two files": ([player], book),
        }
        monitor = benchlib.Monitor(benchlib.monitor_source())
        gaps = {name: [] for name in runs}
        try:
            for _ in range(rounds):
                for name, (command, cwd) in runs.items():
                    gaps[name].append(gap(monitor, command, cwd, env))
        finally:
            monitor.close()
        median = {name: statistics.median(g) for name, g in gaps.items()}
        for name in runs:
            print("%-44s silence between fragments %6.0f ms (median of %d: %s)" %
                  (name, median[name], rounds, ", ".join("%.0f" % g for g in gaps[name])))
        benchlib.summary("fragment_gap_ms", "%.0f" % median["ortavina, a book of the two files"])
        benchlib.summary("fragment_gap_mpv_ms",
                         "%.0f" % median["mpv, the two files as a playlist"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
