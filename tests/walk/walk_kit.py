"""What every walk of the real program over AT-SPI uses: waiting on a condition, finding a showing
node by accessible name, pressing it as an assistive tool does, and xdotool for the native windows."""

import os
import subprocess
import time

import pyatspi

# How long any one step may take: a sanitized build on a busy machine starts slowly.
STEP = float(os.environ.get("QP_WALK_STEP_SECONDS", "120"))
# The actions that stand for a click; a checkable button offers Toggle, which clicks it just the same.
PRESS_ACTIONS = ("Press", "press", "click", "Toggle")


class WalkFailed(Exception):
    pass


def quiet(call, *arguments):
    """The answer, or None when the node went away or would not answer."""
    try:
        return call(*arguments)
    except Exception:
        return None


def wait_for(what, probe, process=None, timeout=STEP):
    """Polls probe until it gives a value; the program ending first fails the wait."""
    deadline = time.monotonic() + timeout
    while True:
        if process is not None and process.poll() is not None:
            raise WalkFailed("the program ended with %d while waiting for %s" % (process.returncode, what))
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise WalkFailed("timed out waiting for " + what)
        time.sleep(0.02)


def showing(node):
    states = quiet(node.getState)
    return states is not None and states.contains(pyatspi.STATE_SHOWING)


def enabled(node):
    states = quiet(node.getState)
    return states is not None and states.contains(pyatspi.STATE_ENABLED) and states.contains(pyatspi.STATE_SENSITIVE)


def children(node):
    found = []
    for i in range(quiet(lambda: node.childCount) or 0):
        child = quiet(node.getChildAtIndex, i)
        if child is not None:
            found.append(child)
    return found


def showing_nodes(root):
    """The showing nodes under root, breadth first; a hidden node hides what is under it."""
    queue = children(root)
    while queue:
        node = queue.pop(0)
        if not showing(node):
            continue
        yield node
        queue.extend(children(node))


def find(root, name, roles=None):
    """The first showing node under root with this accessible name (and one of the roles)."""
    for node in showing_nodes(root):
        if quiet(lambda: node.name) == name and (roles is None or quiet(node.getRole) in roles):
            return node
    return None


def press(node, process=None, actions=PRESS_ACTIONS):
    # A control shown before its screen is ready ignores a press: wait until it takes one.
    wait_for("%r to be enabled" % quiet(lambda: node.name), lambda: enabled(node), process)
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in actions:
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    raise WalkFailed("%r offers no press action (%s)" % (node.name, ", ".join(names)))


def xdotool(*arguments):
    done = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def end(process):
    """Ends the program if it still runs: asked first, then killed."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
