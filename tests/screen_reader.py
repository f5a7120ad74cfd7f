# Driven by atspi_run.sh: what a screen reader meets in the player, read through AT-SPI: the
# windows as frames with their captions, the pages as documents with their text and links, and
# the activation handed back after a prompt.
import subprocess
import sys
import time

import pyatspi
from atspi_listener import MAIN, active_window, player, title_line, wait_for, walk, window

INFO = "Ортавина"
WINDOWS = [MAIN, "Закладки", INFO, "Иллюстрации"]
DOCUMENT = (pyatspi.ROLE_DOCUMENT_FRAME, pyatspi.ROLE_DOCUMENT_WEB)


def fail(what):
    print("FAIL: " + what)
    sys.exit(1)


def ok(what):
    print("ok: " + what)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)
    time.sleep(0.4)


def documents(name):
    return [n for n in walk(window(app, name)) if n.getRole() in DOCUMENT]


def links(document):
    return [n for n in walk(document) if n.getRole() == pyatspi.ROLE_LINK]


app = wait_for("the player on the accessibility bus", player)
wait_for("the first fragment's title", lambda: title_line(app))
wait_for("the four windows", lambda: all(window(app, name) for name in WINDOWS))
roles = {name: window(app, name).getRoleName() for name in WINDOWS}
if any(window(app, name).getRole() != pyatspi.ROLE_FRAME for name in WINDOWS):
    fail("the windows are not frames: %s" % roles)
ok("the four windows are frames named by their captions")

# The information page: two frames side by side, left first, named as the frameset names them.
frames = wait_for("the information page's frames are documents",
                  lambda: len(documents(INFO)) == 2 and documents(INFO))
names = [d.name for d in frames]
if names != ["menu", "about"]:
    fail("the frames are %s, not menu and about in reading order" % names)
menu_text = frames[0].queryText().getText(0, -1)
if "Содержание" not in menu_text or "Небольшая книга" not in frames[1].queryText().getText(0, -1):
    fail("the frames' text cannot be read: %r" % menu_text)
menu_links = links(frames[0])
link_names = [n.name for n in menu_links]
if not any("Глава вторая" in n for n in link_names) or any("\ufffc" in n for n in link_names):
    fail("the index's links are %s" % link_names)
ok("the information page's frames are documents in reading order, their links named")

chapter = next(n for n in menu_links if "Глава вторая" in n.name)
action = chapter.queryAction()
press = [i for i in range(action.nActions) if action.getName(i).lower() == "press"]
if not press:
    fail("the link has no press action")
action.doAction(press[0])
wait_for("pressing the link plays its fragment", lambda: "Глава вторая. Начало" in title_line(app))
ok("a page's link pressed through the accessibility bus plays its fragment")

# A prompt hands the activation back to the window that had it, not to the main window.
ids = subprocess.run(["xdotool", "search", "--name", "^%s$" % MAIN], capture_output=True,
                     text=True).stdout.split()
subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=True)
wait_for("the main window active", lambda: active_window(app) == MAIN)
for window_key, name in (("F4", "Закладки"), ("F5", "Иллюстрации"), ("F3", INFO)):
    key(window_key)
    wait_for(window_key + " activates " + name, lambda: active_window(app) == name)
    key("ctrl+alt+d")
    wait_for("Ctrl+Alt+D opens the About box",
             lambda: any(n.name == "Автор и разработчик программной оболочки:" for n in walk(app)))
    key("Escape")
    wait_for("the About box closes", lambda: not any(
        n.name == "Автор и разработчик программной оболочки:" for n in walk(app)))
    time.sleep(1)  # the window system's own choice, if it were to win, comes within this
    if active_window(app) != name:
        fail("after the About box, %s is active, not %s" % (active_window(app), name))
ok("after the About box the window that was active is active again")
