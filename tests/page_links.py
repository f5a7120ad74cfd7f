# Driven by page_links.sh: reads the player's page windows through AT-SPI and follows links
# with the caret and Enter, as a screen reader user does.
import subprocess
import sys
import time

from atspi_listener import MAIN, player, texts, wait_for, window


def shows(app, name, words):
    """The text object of window `name` that holds `words`."""
    for node, text in texts(window(app, name)):
        if words in text:
            return node, text
    return None


def follow(app, window_name, words):
    """Puts the caret inside the link `words` and presses Enter in that window."""
    node, text = wait_for(window_name + " shows " + words, lambda: shows(app, window_name, words))
    node.queryText().setCaretOffset(text.index(words) + 2)
    ids = subprocess.run(["xdotool", "search", "--name", "^%s$" % window_name],
                         capture_output=True, text=True).stdout.split()
    subprocess.run(["xdotool", "windowactivate", "--sync", ids[-1]], check=True)
    node.queryComponent().grabFocus()
    time.sleep(0.3)
    subprocess.run(["xdotool", "key", "Return"], check=True)


def playing(app, title):
    """The main window's title line names the fragment."""
    return any(title in text for _, text in texts(window(app, MAIN)))


app = wait_for("the player on the accessibility bus", player)
wait_for("the information page's index frame is readable",
         lambda: shows(app, "Ортавина", "Содержание") and shows(app, "Ортавина", "Глава вторая"))
wait_for("the information page's second frame is readable",
         lambda: shows(app, "Ортавина", "Небольшая книга"))
wait_for("the first fragment's illustration page is shown",
         lambda: shows(app, "Иллюстрации", "Дальше: вторая часть вступления"))
print("ok: the frames and the illustration page are readable")

follow(app, "Ортавина", "Глава вторая")
wait_for("the information page's link plays its fragment",
         lambda: playing(app, "Глава вторая. Начало"))
wait_for("the illustrations window follows to the fragment's page",
         lambda: shows(app, "Иллюстрации", "Сразу к дополнению"))
wait_for("the information page stays", lambda: shows(app, "Ортавина", "Содержание"))
print("ok: a link of the information page plays its fragment")

follow(app, "Иллюстрации", "Сразу к дополнению")
wait_for("the illustration page's link plays its fragment",
         lambda: playing(app, "Дополнение. Первое"))
wait_for("the illustrations window shows the new fragment's page",
         lambda: shows(app, "Иллюстрации", "Дополнение"))
print("ok: a link of an illustration page plays its fragment")
