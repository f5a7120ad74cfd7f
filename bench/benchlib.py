"""What the benchmarks share: generated books, the settings that make the built-in player the
choice, the sound server's monitor, wake-up counts, and the summary lines a script can read."""
import os
import subprocess
import time

RATE = 44100
CHUNK = 441 * 4  # 10 ms of 16-bit stereo


def monitor_source():
    sink = subprocess.run(["pactl", "get-default-sink"], capture_output=True, text=True,
                          check=True).stdout.strip()
    return sink + ".monitor"


def tone(work, name, seconds, frequency=440):
    """An MP3 of a sine tone, 64 kbit/s stereo."""
    wav = os.path.join(work, name + ".wav")
    mp3 = os.path.join(work, name + ".mp3")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", wav, "synth", str(seconds), "sine",
                    str(frequency), "vol", "0.5"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "64", wav, mp3], check=True)
    os.remove(wav)
    return mp3


def make_book(root, name, folders, per_folder, fragment):
    """A book of hard links to one fragment (so that it costs no disk)."""
    return make_book_of(root, name, [[fragment] * per_folder for _ in range(folders)])


def make_book_of(root, name, folders):
    book = os.path.join(root, name)
    mp3 = os.path.join(book, "mp3")
    for f, fragments in enumerate(folders, 1):
        folder = os.path.join(mp3, "%03d" % f)
        os.makedirs(folder)
        for i, fragment in enumerate(fragments, 1):
            os.link(fragment, os.path.join(folder, "%03d.mp3" % i))
    with open(os.path.join(book, "start.ini"), "wb") as ini:
        ini.write(("%s\r\nBenchmark\r\nstart.htm\r\nmp3\r\n0\r\n0\r\n" % name).encode())
    for page in ("start.htm", "help.htm"):
        with open(os.path.join(book, page), "w") as f:
            f.write("<html><body>bench</body></html>")
    return book


def player_environment(work, books):
    """A configuration in WORK in which BOOKS (their names) play in the built-in player, so
    that nothing is asked at start."""
    config = os.path.join(work, "config")
    home = os.path.join(work, "home")
    os.makedirs(config, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(config, "murkel.ini"), "w") as f:
        f.write("[Murkel]\nHomePath=%s\n" % home)
    for name in books:
        with open(os.path.join(home, name + ".ini"), "w") as f:
            f.write("0,\n0,32,301,371,85\n30,401,359,80,1\n30,85,359,216,1\n391,84,359,327,1\n")
    return dict(os.environ, XDG_CONFIG_HOME=config)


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

    def record(self, seconds):
        """The next SECONDS of the monitor, raw."""
        chunks = []
        for _ in range(int(seconds * 100)):
            chunks.append(self.read())
        return b"".join(chunks)

    def close(self):
        self.proc.kill()
        self.proc.wait()


def switches(pid):
    """Context switches of all the process's threads, voluntary or not: its wake-ups."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if "ctxt_switches:" in line:
                        total += int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


def summary(name, value):
    """One line of the closing summary: printed by `scripts/dev.sh bench` at the end."""
    path = os.environ.get("ORTAVINA_BENCH_SUMMARY")
    line = "bench: %s %s\n" % (name, value)
    if path:
        with open(path, "a") as f:
            f.write(line)
    else:
        print(line, end="")
