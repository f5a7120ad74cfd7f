# Driven by atspi_run.sh --orca: a listener who hears the player through the Orca screen reader
# presses keys with xdotool, and what Orca says (its speech, as the test speech service wrote it
# down) is compared with what the player shows through AT-SPI.
import os
import subprocess
import sys
import time

import pyatspi
from atspi_listener import MAIN, active_window, player, title_line, wait_for, walk, window

INFO = "Ортавина"
SAID = os.environ["ORTAVINA_SPEECH_LOG"]
heard_from = 0


def said():
    with open(SAID, "rb") as log:
        return log.read().split(b"\n")[:-1]


def text(lines):
    """What the lines say: the speech service cuts a message into pieces, at a full stop and
    even inside a letter, one piece a line."""
    return " ".join(b"".join(lines).decode("utf-8", "replace").split())


def listen():
    """From now on: what Orca says next."""
    global heard_from
    heard_from = len(said())


def heard(*words):
    """Orca said each of `words` (in any of its messages) since listen()."""
    since = text(said()[heard_from:])
    return all(w in since for w in words)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "120"] + list(keys), check=True)


def says(what, keys, *words, seconds=60):
    quiet()
    listen()
    key(*keys)
    wait_for(what + ": Orca says " + " / ".join(words) + ", not " + repr(text(said()[heard_from:])),
             lambda: heard(*words), seconds)
    print("ok: " + what)


def quiet(seconds=1.0, longest=10):
    """Waits until Orca has said nothing more for `seconds`: a key pressed while it speaks cuts
    the rest of its message off."""
    end = time.time() + longest
    count, since = len(said()), time.time()
    while time.time() < end and time.time() - since < seconds:
        time.sleep(0.1)
        if len(said()) != count:
            count, since = len(said()), time.time()


def paused():
    for node in walk(window(app, MAIN)):
        if node.name == "Пауза" and node.getRoleName() in ("push button", "toggle button"):
            return node.getState().contains(pyatspi.STATE_CHECKED)
    return False


def reads_window(what, *words):
    """Orca's flat review of the active window, line by line from its top, says `words`."""
    listen()
    key("Insert+KP_7")  # to the window's top line
    for _ in range(12):
        quiet()
        if heard(*words):
            break
        key("KP_9")  # the next line
    wait_for(what + ": reading the window, Orca says " + " / ".join(words) + ", not " +
             repr(text(said()[heard_from:])), lambda: heard(*words), 5)
    print("ok: " + what)


def bookmark_names():
    tree = next(n for n in walk(window(app, "Закладки"))
                if n.getRoleName() in ("tree", "tree table", "list", "table"))
    return [n.name for n in walk(tree) if n.getRoleName() in ("tree item", "list item", "table cell")]


app = wait_for("the player on the accessibility bus", player)
wait_for("the first fragment's title", lambda: title_line(app))
wait_for("Orca announces the main window when the book starts, not " + repr(text(said())),
         lambda: MAIN + " frame" in text(said()), 30)
print("ok: starting the book, Orca says the main window's caption")
ids = subprocess.run(["xdotool", "search", "--name", "^%s$" % MAIN], capture_output=True,
                     text=True).stdout.split()
subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=True)
wait_for("the main window active", lambda: active_window(app) == MAIN)
says("Orca's title bar command says the main window's caption", ["Insert+KP_Enter"], MAIN)
# Paused, so that the fragment stays while its title is read out.
says("Ctrl+P: the pause, in the words of its button", ["ctrl+p"], "Пауза")
wait_for("Ctrl+P pauses", lambda: title_line(app) and paused())
reads_window("the main window's title line is read", title_line(app).split(" - ")[-1].strip())

says("Ctrl+Z: the bookmark it leaves", ["ctrl+z"], "Закладка поставлена")
wait_for("Ctrl+Z leaves a bookmark", lambda: len(bookmark_names()) == 1)
key("ctrl+m")
wait_for("Ctrl+M sets a second bookmark", lambda: len(bookmark_names()) == 2)
names = bookmark_names()
says("F4: the bookmarks window and its list", ["F4"], "Закладки frame", "Закладки tree")
says("a bookmark selected: its caption", ["Down"], names[1].strip())
says("F5: the illustrations window and its page", ["F5"], "Иллюстрации frame", "document")
says("F3: the information window and its first frame", ["F3"], "Ортавина frame", "menu document")
for window_name in ("Иллюстрации", MAIN, "Закладки", INFO):
    says("Tab: the next window, " + window_name, ["Tab"], window_name + " frame")

says("Down in the information window: the first link's text", ["Down"], "Вступление")
says("Down again: the next link's text", ["Down"], "Глава вторая")
key("Return")
wait_for("Enter plays the link's fragment", lambda: "Глава вторая. Начало" in title_line(app))
key("ctrl+p")
wait_for("Ctrl+P pauses", paused)
says("Tab to the main window", ["Tab", "Tab"], MAIN + " frame")
reads_window("the new fragment's title is read", "Глава вторая. Начало")

# The keys whose result shows nowhere the focus is: the player hands their words to Orca.
says("F7: the speed, in words", ["F7"], "Скорость 1,1")
says("F9: the sleep timer, in words", ["F9"], "Таймер сна: 15 мин")
says("F8: the book's own speed again", ["F8"], "Скорость 1,0")
says("F11: where the listener is in the book", ["F11"], "фрагмент")
