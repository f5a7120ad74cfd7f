# Driven by keyboard_only.sh: presses keys with xdotool and reads the effects through AT-SPI.
import subprocess
import sys
import time

import pyatspi
from atspi_listener import MAIN, active_window, player, texts, title_line, wait_for, walk
from atspi_listener import window as listener_window


def window(name):
    return listener_window(app, name)


def title():
    return title_line(app)


def button(name):
    for node in walk(window(MAIN)):
        if node.name == name and node.getRoleName() in ("push button", "toggle button"):
            return node
    return None


def pressed(name):
    return button(name).getState().contains(pyatspi.STATE_CHECKED)


def volume():
    for node in walk(window(MAIN)):
        if node.name == "Регулятор громкости":
            return node.queryValue().currentValue
    return None


def bookmarks():
    tree = next(n for n in walk(window("Закладки")) if n.getRoleName() in ("tree", "tree table", "list", "table"))
    items = [n for n in walk(tree) if n.getRoleName() in ("tree item", "list item", "table cell")]
    selected = [i for i, n in enumerate(items) if n.getState().contains(pyatspi.STATE_SELECTED)]
    return [n.name for n in items], selected


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)
    time.sleep(0.4)


def ok(what):
    print("ok: " + what)


app = wait_for("the player on the accessibility bus", player)
first = wait_for("the first fragment's title", title)
ids = subprocess.run(["xdotool", "search", "--name", "^%s$" % MAIN], capture_output=True,
                     text=True).stdout.split()
subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=True)
wait_for("the main window active", lambda: active_window(app) == MAIN)

key("ctrl+p")
wait_for("Ctrl+P pauses", lambda: pressed("Пауза"))
key("ctrl+p")
wait_for("Ctrl+P plays again", lambda: pressed("Читать"))
ok("Ctrl+P pauses and plays")

key("Next")
second = wait_for("PgDn opens the next fragment", lambda: title() != first and title())
key("Prior")
wait_for("PgUp opens the previous fragment", lambda: title() == first)
key("ctrl+Next")
wait_for("Ctrl+PgDn opens the next chapter", lambda: "Глава вторая" in title())
ok("PgDn, PgUp and Ctrl+PgDn move by fragment and chapter")

level = wait_for("the volume slider", lambda: volume() is not None and [volume()])[0]
key("ctrl+l")
wait_for("Ctrl+L turns the volume down", lambda: volume() < level)
key("ctrl+h")
wait_for("Ctrl+H turns it up again", lambda: volume() == level)
ok("Ctrl+L and Ctrl+H step the volume")

key("ctrl+z")
wait_for("Ctrl+Z stops", lambda: pressed("Стоп"))
wait_for("Ctrl+Z leaves a bookmark", lambda: len(bookmarks()[0]) == 1)
key("ctrl+m")
wait_for("Ctrl+M sets a second bookmark", lambda: len(bookmarks()[0]) == 2)
ok("Ctrl+Z stops with a bookmark, Ctrl+M sets one")

here = title()
key("F4")
wait_for("F4 activates the bookmarks window", lambda: active_window(app) == "Закладки")
names, selected = bookmarks()
key("Next")
wait_for("PgDn moves the bookmark selection", lambda: bookmarks()[1] and bookmarks()[1] != selected)
time.sleep(0.5)
if title() != here:
    print("FAIL: PgDn in the bookmarks window opened a fragment")
    sys.exit(1)
ok("PgDn in the bookmarks window moves its selection and opens no fragment")

order = []
for _ in range(4):
    key("Tab")
    order.append(wait_for("Tab activates a window", lambda: active_window(app)))
expected = ["Ортавина", "Иллюстрации", MAIN, "Закладки"]
if order != expected:
    print("FAIL: Tab cycled %s, not %s" % (order, expected))
    sys.exit(1)
ok("Tab cycles the windows")

key("F1")
wait_for("F1 shows the help page",
         lambda: any("Справка" in t and "Двойной щелчок" in t
                     for _, t in texts(window("Иллюстрации"))))
ok("F1 shows the help page")

key("ctrl+alt+d")
about = wait_for("Ctrl+Alt+D opens the About box",
                 lambda: any(n.name == "Автор и разработчик программной оболочки:"
                             for n in walk(app)))
key("Escape")
ok("Ctrl+Alt+D opens the About box")

key("F3")
wait_for("F3 activates the information window", lambda: active_window(app) == "Ортавина")
key("Down", "Down")
key("Return")
wait_for("Down twice and Enter play the index's second link", lambda: "Глава вторая. Начало" in title())
key("F5")
wait_for("F5 activates the illustrations window", lambda: active_window(app) == "Иллюстрации")
key("Down", "Down", "Return")
wait_for("the illustration page's second link plays its fragment",
         lambda: "Дополнение. Первое" in title())
ok("the arrow keys and Enter follow the pages' links")


def indicator():
    """What the speed and sleep indicator says to a screen reader; empty while it is hidden."""
    for node in walk(window(MAIN)):
        if node.getRoleName() == "label" and node.name.startswith(("Скорость", "Таймер сна")) \
                and node.getState().contains(pyatspi.STATE_SHOWING):
            return node.name
    return ""


key("F4")
wait_for("F4 activates the bookmarks window", lambda: active_window(app) == "Закладки")
key("F7", "F7")
wait_for("F7 twice shows the speed", lambda: indicator() == "Скорость 1,2")
key("F9")
wait_for("F9 sets the sleep timer", lambda: indicator() == "Скорость 1,2. Таймер сна: 15 мин")
key("F8")
wait_for("F8 goes back to the book's own speed", lambda: indicator() == "Таймер сна: 15 мин")
# Paused, so that "to the end of the fragment" cannot start its fade on the way round.
key("ctrl+p")
wait_for("Ctrl+P pauses", lambda: pressed("Пауза"))
key("F9", "F9", "F9")
wait_for("F9 steps on to 60 minutes", lambda: indicator() == "Таймер сна: 60 мин")
key("F9")
wait_for("F9 then waits for the fragment's end", lambda: indicator() == "Таймер сна: до конца фрагмента")
key("F9")
wait_for("F9 steps round to off, and the indicator goes", lambda: indicator() == "")
ok("F7, F8 and F9 show the speed and the sleep timer, read in words")
