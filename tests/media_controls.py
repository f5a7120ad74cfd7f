# Driven by atspi_run.sh: the desktop's media controls (playerctl over MPRIS) work the player,
# and what they do is read back through AT-SPI in the title line, the times, the transport
# buttons and the bookmarks window.
import shutil
import subprocess
import sys

import pyatspi
from atspi_listener import MAIN, player, texts, title_line, wait_for, walk
from atspi_listener import window as listener_window

SKIP = 77


def window(name):
    return listener_window(app, name)


def title():
    return title_line(app)


def elapsed():
    """The elapsed time, the first mm:ss text of the main window."""
    for _, text in texts(window(MAIN)):
        if len(text) == 5 and text[2] == ":" and text.replace(":", "").isdigit():
            return text
    return None


def pressed(name):
    for node in walk(window(MAIN)):
        if node.name == name and node.getRoleName() in ("push button", "toggle button"):
            return node.getState().contains(pyatspi.STATE_CHECKED)
    return False


def bookmarks():
    tree = next(n for n in walk(window("Закладки"))
                if n.getRoleName() in ("tree", "tree table", "list", "table"))
    return [n.name for n in walk(tree) if n.getRoleName() in ("tree item", "list item", "table cell")]


def playerctl(*args):
    done = subprocess.run(["playerctl", "-p", "ortavina"] + list(args), capture_output=True,
                          text=True, timeout=10)
    return done.stdout.strip()


def ok(what):
    print("ok: " + what)


if shutil.which("playerctl") is None:
    print("SKIP: playerctl is not installed (scripts/dev.sh test installs it)")
    sys.exit(SKIP)

app = wait_for("the player on the accessibility bus", player)
first = wait_for("the first fragment's title", title)
wait_for("the player on the session bus", lambda: playerctl("status") == "Playing")
ok("playerctl status: Playing")

# playerctl's answer loses the blanks at its ends (a title without an author begins with one).
wait_for("metadata title is the title line",
         lambda: playerctl("metadata", "title") == title().strip())
ok("playerctl metadata title: " + title())

playerctl("next")
second = wait_for("playerctl next opens the next fragment", lambda: title() != first and title())
wait_for("metadata title follows", lambda: playerctl("metadata", "title") == second.strip())
ok("playerctl next: " + second)

playerctl("play-pause")
wait_for("play-pause pauses", lambda: pressed("Пауза") and playerctl("status") == "Paused")
playerctl("play-pause")
wait_for("play-pause plays again", lambda: pressed("Читать") and playerctl("status") == "Playing")
ok("playerctl play-pause pauses and plays")

playerctl("play-pause")
wait_for("paused before the seek", lambda: playerctl("status") == "Paused")
here = title()
playerctl("position", "3")
wait_for("position 3 shows 00:03", lambda: elapsed() == "00:03" and title() == here)
playerctl("play-pause")
wait_for("paused again", lambda: playerctl("status") == "Paused")
position = float(playerctl("position") or "-1")
if not 3.0 <= position < 4.5 or elapsed() not in ("00:03", "00:04"):
    print("FAIL: after position 3 the player is at %s s, showing %s" % (position, elapsed()))
    sys.exit(1)
ok("playerctl position 3 seeks there: %.2f s, %s shown" % (position, elapsed()))

before = bookmarks()
playerctl("stop")
wait_for("stop presses Stop", lambda: pressed("Стоп") and playerctl("status") == "Stopped")
marks = wait_for("stop leaves a bookmark", lambda: len(bookmarks()) > len(before) and bookmarks())
wait_for("stop rewinds", lambda: elapsed() == "00:00")
ok("playerctl stop stops with a bookmark: %s" % marks[0])
