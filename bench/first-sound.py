#!/usr/bin/env python3
"""Time to first sound: from starting a program to the first non-silent sample on the sound
server's monitor of the default sink. Compares the player on a 10-fragment book, the player on a
10,000-fragment book in 500 folders (hard links to one file, so it costs no disk), and mpv on the
same first file. Run through `scripts/dev.sh bench`, which provides a display, a silent PulseAudio
sink and a session bus.
    first-sound.py PLAYER [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RATE = 44100
CHUNK = 441 * 4  # 10 ms of 16-bit stereo


def monitor_source():
    sink = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True,
                          check=True).stdout.strip()
    return sink + ".monitor"


def make_book(root, name, folders, per_folder, fragment):
    book = os.path.join(root, name)
    mp3 = os.path.join(book, "mp3")
    for f in range(1, folders + 1):
        folder = os.path.join(mp3, "%03d" % f)
        os.makedirs(folder)
        for i in range(1, per_folder + 1):
            os.link(fragment, os.path.join(folder, "%03d.mp3" % i))
    with open(os.path.join(book, "start.ini"), "wb") as ini:
        ini.write(("%s\r\nBenchmark\r\nstart.htm\r\nmp3\r\n0\r\n0\r\n" % name).encode())
    for page in ("start.htm", "help.htm"):
        with open(os.path.join(book, page), "w") as f:
            f.write("<html><body>bench</body></html>")
    return book


class Monitor:
    """Reads the monitor continuously; `wait_sound` returns when a non-zero sample arrives."""

    def __init__(self, source):
        self.proc = subprocess.Popen(
            ["parec", "-d", source, "--raw", "--format=s16le", "--channels=2",
             "--rate=%d" % RATE, "--latency-msec=5"], stdout=subprocess.PIPE)
        self.wait_silence(0.3)

    def read(self):
        data = self.proc.stdout.read(CHUNK)
        if not data:
            raise RuntimeError("the sound server's monitor stopped")
        return data

    def wait_silence(self, seconds):
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < seconds:
            if any(self.read()):
                quiet_since = time.monotonic()

    def wait_sound(self, deadline):
        while time.monotonic() < deadline:
            if any(self.read()):
                return time.monotonic()
        return None

    def close(self):
        self.proc.kill()
        self.proc.wait()


def first_sound(monitor, command, cwd, env):
    monitor.wait_silence(0.3)
    start = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    heard = monitor.wait_sound(start + 30)
    proc.kill()
    proc.wait()
    if heard is None:
        raise RuntimeError("no sound within 30 s from %s" % " ".join(command))
    return heard - start


def main():
    player = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp(prefix="ortavina-first-sound.")
    try:
        wav = os.path.join(work, "tone.wav")
        fragment = os.path.join(work, "tone.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "20", "sine", "440",
                        "vol", "0.5"], check=True)
        subprocess.run(["lame", "--quiet", "-b", "64", wav, fragment], check=True)
        small = make_book(work, "small", 1, 10, fragment)
        large = make_book(work, "large", 500, 20, fragment)

        config = os.path.join(work, "config")
        home = os.path.join(work, "home")
        os.makedirs(config)
        os.makedirs(home)
        with open(os.path.join(config, "murkel.ini"), "w") as f:
            f.write("[Murkel]\nHomePath=%s\n" % home)
        for name in ("small", "large"):  # the built-in player, so nothing is asked
            with open(os.path.join(home, name + ".ini"), "w") as f:
                f.write("0,\n0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n")
        env = dict(os.environ, XDG_CONFIG_HOME=config)

        runs = {
            "mpv, first file": (["mpv", "--no-config", "--no-video", "--really-quiet",
                                 os.path.join(small, "mp3", "001", "001.mp3")], work),
            "ortavina, 10 fragments": ([player], small),
            "ortavina, 10,000 fragments in 500 folders": ([player], large),
        }
        monitor = Monitor(monitor_source())
        times = {name: [] for name in runs}
        try:
            for _ in range(rounds):  # interleaved, so that the machine's moods weigh on all
                for name, (command, cwd) in runs.items():
                    times[name].append(first_sound(monitor, command, cwd, env))
        finally:
            monitor.close()
        median = {name: statistics.median(t) for name, t in times.items()}
        for name in runs:
            print("%-44s first sound after %6.0f ms (median of %d)" %
                  (name, median[name] * 1000, rounds))
        ratio = median["ortavina, 10,000 fragments in 500 folders"] / \
            median["ortavina, 10 fragments"]
        print("start-up ratio (10,000-fragment book / 10-fragment book) %.2f" % ratio)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
