#!/usr/bin/env python3
"""Wake-ups of an idle player: the context switches per second of all the player's threads while
it is paused (through its own MPRIS name, as a desktop applet would pause it) and while it rests
at the end of a book that has played out. Run through `scripts/dev.sh bench`, which provides a
display, a silent PulseAudio sink and a session bus.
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


def idle(monitor, player, book, env, seconds, pause):
    monitor.wait_silence(0.3)
    start = time.monotonic()
    proc = subprocess.Popen([player], cwd=book, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if monitor.wait_sound(start + 30) is None:
            raise RuntimeError("the player never sounded")
        if pause:
            subprocess.run(["playerctl", "-p", "ortavina", "pause"], check=True)
        monitor.wait_silence(1.0)  # paused, or the book played out
        time.sleep(1.0)
        return wakeups_per_second(proc.pid, seconds)
    finally:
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
        monitor = benchlib.Monitor(benchlib.monitor_source())
        try:
            w_paused = idle(monitor, player, paused, env, seconds, True)
            w_ended = idle(monitor, player, ended, env, seconds, False)
        finally:
            monitor.close()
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
