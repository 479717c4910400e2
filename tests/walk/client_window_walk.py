"""A client moves from its tab in the main window into a window of its own and back, in the real
program in demo mode. It is driven as an assistive tool drives it, by accessible names over AT-SPI;
the native windows are read with xdotool: title, size and place on the screen.

    python3 client_window_walk.py PROGRAM

Every step waits for a condition, never for a fixed time, so a loaded machine only makes it slower.
"""

import os
import subprocess
import sys
import tempfile

import pyatspi

from walk_kit import WalkFailed, children, end, find, press, showing, wait_for, xdotool

CLIENT = "Atlas Architecture"
WINDOW_SIZE = (1100, 800)


def application(process):
    def probe():
        if process.poll() is not None:
            raise WalkFailed("the program ended with %d before it showed" % process.returncode)
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app is not None and app.name == "delmorix":
                    return app
            except Exception:
                pass
        return None

    return wait_for("the program on the accessibility bus", probe)


def frames(app):
    """The program's showing top-level windows, by accessible name."""
    found = {}
    for node in children(app):
        try:
            if node is not None and showing(node):
                found.setdefault(node.name, node)
        except Exception:
            pass
    return found


def visible_windows(title):
    """Ids of the visible X windows titled exactly so."""
    found = xdotool("search", "--onlyvisible", "--name", "^" + title + "$")
    return [line for line in found.splitlines() if line and xdotool("getwindowname", line) == title]


def geometry(window):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value)
    return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]


def walk(program, log):
    env = dict(os.environ)
    process = subprocess.Popen([program], stdout=log, stderr=subprocess.STDOUT, env=env)

    def wait(what, probe):
        # A program that ended fails the step at once, not after its time limit.
        return wait_for(what, probe, process)

    def press_when(what, probe):
        press(wait(what, probe), process)

    try:
        app = application(process)
        main = wait("the main window", lambda: next(iter(frames(app).values()), None))
        main_title = main.name

        press_when("“Explore a demo practice”",
                   lambda: find(main, "Explore a demo practice", [pyatspi.ROLE_PUSH_BUTTON]))
        # The side rail's entry, as a screen reader opens a page; it then reads as the selected tab.
        rail = wait("the rail's Clients", lambda: find(main, "Clients", [pyatspi.ROLE_PAGE_TAB]))
        press(rail, process)
        wait("the rail's Clients to be selected", lambda: rail.getState().contains(pyatspi.STATE_SELECTED))
        press_when("the client " + CLIENT, lambda: find(main, CLIENT, [pyatspi.ROLE_PUSH_BUTTON]))
        press_when("“Open in tab”", lambda: find(main, "Open in tab", [pyatspi.ROLE_PUSH_BUTTON]))
        press_when("the tab's move button", lambda: find(main, "Move " + CLIENT + " to new window"))

        # The client's own window: titled with its name, 1100 x 800, centred on the screen.
        window = wait("a window titled " + CLIENT, lambda: next(iter(visible_windows(CLIENT)), None))
        screen = [int(v) for v in xdotool("getdisplaygeometry").split()]
        x, y, width, height = wait("the client window's place", lambda: geometry(window))
        expected = ((screen[0] - WINDOW_SIZE[0]) // 2, (screen[1] - WINDOW_SIZE[1]) // 2) + WINDOW_SIZE
        if (x, y, width, height) != expected:
            raise WalkFailed("the client window is at %r, expected %r" % ((x, y, width, height), expected))
        wait("the tab to leave the main window", lambda: find(main, "Move " + CLIENT + " to new window") is None)
        client = wait("the client window's workspace", lambda: frames(app).get(CLIENT))

        press_when("“Return to main window”",
                   lambda: find(client, "Return to main window", [pyatspi.ROLE_PUSH_BUTTON]))
        wait("the client window to close", lambda: not visible_windows(CLIENT))
        tab = wait("the client's tab back in the main window", lambda: find(main, CLIENT, [pyatspi.ROLE_PAGE_TAB]))
        wait("the client's tab to be selected", lambda: tab.getState().contains(pyatspi.STATE_SELECTED))
        if list(frames(app)) != [main_title]:
            raise WalkFailed("windows left open: %r" % list(frames(app)))
        print("walk: %s moved to a window of its own at %r and back" % (CLIENT, expected))
    finally:
        end(process)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryFile(mode="w+") as log:
        try:
            walk(program, log)
        except Exception as failure:
            log.seek(0)
            sys.stdout.write(log.read())
            print("walk failed: %s" % failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
