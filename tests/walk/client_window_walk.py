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
import time

import pyatspi

# How long any one step may take: a sanitized build on a busy machine starts slowly.
STEP = float(os.environ.get("QP_WALK_STEP_SECONDS", "120"))
CLIENT = "Atlas Architecture"
WINDOW_SIZE = (1100, 800)


class WalkFailed(Exception):
    pass


def wait_for(what, probe, timeout=STEP):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WalkFailed("timed out waiting for " + what)
        time.sleep(0.05)


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def find(root, name, roles=None):
    """The first showing node under root with this accessible name (and one of the roles)."""
    queue = [child for child in children(root) if child is not None]
    while queue:
        node = queue.pop(0)
        if node is None or not showing(node):
            continue
        try:
            if node.name == name and (roles is None or node.getRole() in roles):
                return node
        except Exception:
            continue
        queue.extend(children(node))
    return None


def enabled(node):
    try:
        states = node.getState()
        return states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)
    except Exception:
        return False


def press(node):
    # A control shown before its screen is ready ignores a press: wait until it takes one.
    wait_for("%r to be enabled" % node.name, lambda: enabled(node))
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    # A checkable button offers Toggle instead, which clicks it just the same.
    for wanted in ("Press", "press", "click", "Toggle"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    raise WalkFailed("%r offers no press action (%s)" % (node.name, ", ".join(names)))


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


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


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
    try:
        app = application(process)
        main = wait_for("the main window", lambda: next(iter(frames(app).values()), None))
        main_title = main.name

        press(wait_for("“Explore a demo practice”", lambda: find(main, "Explore a demo practice",
                                                                 [pyatspi.ROLE_PUSH_BUTTON])))
        # The side rail's entry, as a screen reader opens a page; it then reads as the selected tab.
        rail = wait_for("the rail's Clients", lambda: find(main, "Clients", [pyatspi.ROLE_PAGE_TAB]))
        press(rail)
        wait_for("the rail's Clients to be selected", lambda: rail.getState().contains(pyatspi.STATE_SELECTED))
        press(wait_for("the client " + CLIENT, lambda: find(main, CLIENT, [pyatspi.ROLE_PUSH_BUTTON])))
        press(wait_for("“Open in tab”", lambda: find(main, "Open in tab", [pyatspi.ROLE_PUSH_BUTTON])))
        press(wait_for("the tab's move button", lambda: find(main, "Move " + CLIENT + " to new window")))

        # The client's own window: titled with its name, 1100 x 800, centred on the screen.
        window = wait_for("a window titled " + CLIENT, lambda: next(iter(visible_windows(CLIENT)), None))
        screen = [int(v) for v in xdotool("getdisplaygeometry").split()]
        x, y, width, height = wait_for("the client window's place", lambda: geometry(window))
        expected = ((screen[0] - WINDOW_SIZE[0]) // 2, (screen[1] - WINDOW_SIZE[1]) // 2) + WINDOW_SIZE
        if (x, y, width, height) != expected:
            raise WalkFailed("the client window is at %r, expected %r" % ((x, y, width, height), expected))
        wait_for("the tab to leave the main window",
                 lambda: find(main, "Move " + CLIENT + " to new window") is None)
        client = wait_for("the client window's workspace", lambda: frames(app).get(CLIENT))

        press(wait_for("“Return to main window”", lambda: find(client, "Return to main window",
                                                             [pyatspi.ROLE_PUSH_BUTTON])))
        wait_for("the client window to close", lambda: not visible_windows(CLIENT))
        tab = wait_for("the client's tab back in the main window",
                       lambda: find(main, CLIENT, [pyatspi.ROLE_PAGE_TAB]))
        wait_for("the client's tab to be selected", lambda: tab.getState().contains(pyatspi.STATE_SELECTED))
        if list(frames(app)) != [main_title]:
            raise WalkFailed("windows left open: %r" % list(frames(app)))
        print("walk: %s moved to a window of its own at %r and back" % (CLIENT, expected))
    finally:
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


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
