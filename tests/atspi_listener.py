# What the accessibility-bus tests share: waiting, walking the player's accessible tree, its
# windows and their texts.
import sys
import time

import pyatspi

MAIN = "Ортавина: пример книги"


def wait_for(what, condition, seconds=15):
    """The condition's first true value, or the test fails saying what was awaited."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            value = condition()
            if value:
                return value
        except Exception:
            pass
        time.sleep(0.2)
    print("FAIL: " + what)
    sys.exit(1)


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def player():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name in ("Ортавина", "ortavina"):
            return app
    return None


def window(app, name):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


def active_window(app):
    """The name of the application's window that is active, or None."""
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.getState().contains(pyatspi.STATE_ACTIVE):
            return child.name
    return None


def texts(win):
    """The text objects of a window, with their texts."""
    found = []
    for node in walk(win):
        try:
            found.append((node, node.queryText().getText(0, -1)))
        except NotImplementedError:
            continue
    return found


def title_line(app):
    """The main window's title line: its text that names a fragment."""
    for _, text in texts(window(app, MAIN)):
        if " - " in text or text.endswith(".mp3"):
            return text
    return ""
