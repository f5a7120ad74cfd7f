#!/usr/bin/env python3
"""Wake-ups of an idle player: the context switches per second of all the player's threads while
it is paused (through its own MPRIS name, as a desktop applet would pause it) and while it rests
at the end of a book that has played out. Counted as on a desktop: nothing records the sink then,
and the sound server suspends it once it is idle (its suspend-on-idle). Run through
`scripts/dev.sh bench`, which provides a display, a silent PulseAudio sink and a session bus.
    idle-wakeups.py PLAYER [SECONDS]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import benchlib


def wakeups_per_second(pid, seconds):
    before = benchlib.switches(pid)
    time.sleep(seconds)
    return (benchlib.switches(pid) - before) / seconds


def sink_suspended():
    sink = benchlib.monitor_source()[:-len(".monitor")]
    sinks = subprocess.run(["pactl", "list", "short", "sinks"], capture_output=True, text=True,
                           check=True).stdout
    return any(line.split("\t")[1:2] == [sink] and "SUSPENDED" in line.split("\t")
               for line in sinks.splitlines())


def idle(player, book, env, seconds, pause):
    monitor = benchlib.Monitor(benchlib.monitor_source())
    proc = None
    try:
        start = time.monotonic()
        proc = subprocess.Popen([player], cwd=book, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        if monitor.wait_sound(start + 30) is None:
            raise RuntimeError("the player never sounded")
        if pause:
            subprocess.run(["playerctl", "-p", "ortavina", "pause"], check=True)
        monitor.wait_silence(1.0)  # paused, or the book played out
        # The recording of the monitor would keep the sink awake.
        monitor.close()
        monitor = None
        deadline = time.monotonic() + 30
        while not sink_suspended():
            if time.monotonic() > deadline:
                raise RuntimeError("the idle sink was never suspended")
            time.sleep(0.2)
        time.sleep(1.0)
        return wakeups_per_second(proc.pid, seconds)
    finally:
        if monitor:
            monitor.close()
        if proc:
            proc.kill()
            proc.wait()


def main():
    player = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    work = tempfile.mkdtemp(prefix="ortavina-idle.")
    try:
        long_tone = benchlib.tone(work, "long", 60)
        short_tone = benchlib.tone(work, "short", 1)
        paused = benchlib.make_book_of(work, "paused", [[long_tone]])
        ended = benchlib.make_book_of(work, "ended", [[short_tone]])
        env = benchlib.player_environment(work, ["paused", "ended"])
        w_paused = idle(player, paused, env, seconds, True)
        w_ended = idle(player, ended, env, seconds, False)
        print("ortavina paused                              wake-ups %6.1f/s over %.0f s" %
              (w_paused, seconds))
        print("ortavina at the book's end                   wake-ups %6.1f/s over %.0f s" %
              (w_ended, seconds))
        benchlib.summary("idle_wakeups_paused", "%.1f" % w_paused)
        benchlib.summary("idle_wakeups_book_end", "%.1f" % w_ended)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
