"""The real program in demo mode read as a screen reader reads it while it is driven through its
pages: every page of the rail, a client's tab and each section of its workspace, a record's detail
sheet, filters and searches typed key by key, the workspace menu, a refresh, a wide and a narrow
window. A second process walks the whole accessibility tree over and over all the while, as fast as
it can, reads the source of every event it hears, and reads again nodes it met in earlier walks; so
does every step. Each node: its children counted and asked for (and one past the last, which a tree
that changed between the two questions gives), name, role, states, place, actions, value, text at
its ends, table cells. A crash, a freeze (a step that times out) or a sanitizer report fails it.

    bash scripts/stress-walk.sh [BUILD_DIR [ROUNDS]]

runs it on a display and accessibility bus of its own (tests/walk/run_walk.sh). QP_WALK_STEPS picks
steps of a round (STEPS below), QP_WALK_VERBOSE=1 prints each with its time. Steps wait for
conditions, never for fixed times.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import Atspi, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "walk"))
from walk_kit import PRESS_ACTIONS, STEP, WalkFailed, children, end, find, quiet, showing, showing_nodes, wait_for, xdotool  # noqa: E402
from walk_kit import press as press_action  # noqa: E402

ROUNDS = int(os.environ.get("QP_WALK_ROUNDS", "2"))
CLIENT = "Atlas Architecture"
PAGES = ["Overview", "Clients", "Work", "Tasks", "Invoices", "Payments", "Calendar", "Mail"]
SECTIONS = ["Accounting", "Client details", "Working papers", "Email", "Tax slips", "GL", "Reports"]
WIDE, NARROW = (1400, 900), (620, 820)
# Cells read per table in one walk: a screen reader reads what is shown, not a whole ledger.
TABLE_ROWS = 12
NODES_PER_WALK = 30000
# Nodes kept from earlier walks to be read again.
KEPT = 300
# What one round does, in order; QP_WALK_STEPS picks some of them to look closer at a finding.
STEPS = os.environ.get("QP_WALK_STEPS", "pages settings rail_labels client_tab detail_sheet filters quick_search "
                       "menu refresh narrow").split()
VERBOSE = bool(os.environ.get("QP_WALK_VERBOSE"))
REPORT = re.compile(r"ERROR: AddressSanitizer|runtime error:")


def uncached(app):
    # Every question goes to the program, as after a cache flush: none is answered from memory.
    try:
        app.set_cache_mask(Atspi.Cache.NONE)
    except Exception:
        pass


def read_text(node):
    text = quiet(node.queryText)
    if text is None:
        return
    count = quiet(lambda: text.characterCount) or 0
    quiet(text.getText, 0, -1)
    quiet(text.getText, 0, count + 1)
    quiet(lambda: text.caretOffset)
    boundaries = (pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END,
                  pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_LINE_START)
    # The ends of the text most: the caret stands there after typing, and a text may shrink
    # between two questions.
    for offset in (0, count - 1, count, count + 1):
        for boundary in boundaries:
            quiet(text.getTextAtOffset, offset, boundary)
            quiet(text.getTextBeforeOffset, offset, boundary)
            quiet(text.getTextAfterOffset, offset, boundary)
        quiet(text.getAttributes, offset)
        quiet(text.getCharacterAtOffset, offset)
        quiet(text.getCharacterExtents, offset, pyatspi.DESKTOP_COORDS)
    quiet(text.getAttributeRun, count, False)
    quiet(text.getRangeExtents, 0, count + 1, pyatspi.DESKTOP_COORDS)
    for selection in range((quiet(text.getNSelections) or 0) + 1):
        quiet(text.getSelection, selection)


def read_table(node):
    table = quiet(node.queryTable)
    if table is None:
        return
    rows = quiet(lambda: table.nRows) or 0
    columns = quiet(lambda: table.nColumns) or 0
    quiet(lambda: table.caption)
    quiet(lambda: table.summary)
    for column in range(columns + 1):
        quiet(table.getColumnDescription, column)
        header = quiet(table.getColumnHeader, column)
        if header is not None:
            quiet(lambda: header.name)
    for row in list(range(min(rows, TABLE_ROWS))) + [rows]:
        quiet(table.getRowDescription, row)
        quiet(table.getRowHeader, row)
        quiet(table.isRowSelected, row)
        for column in range(columns + 1):
            cell = quiet(table.getAccessibleAt, row, column)
            if cell is not None:
                quiet(lambda: cell.name)
                quiet(cell.getState)
                quiet(cell.getIndexInParent)
            index = quiet(table.getIndexAt, row, column)
            if index is not None and index >= 0:
                quiet(table.getRowAtIndex, index)
                quiet(table.getColumnAtIndex, index)
                quiet(table.getRowColumnExtentsAtIndex, index)
    quiet(table.getSelectedRows)


def read_node(node):
    quiet(lambda: node.name)
    quiet(lambda: node.description)
    quiet(node.getRole)
    quiet(node.getState)
    quiet(node.getIndexInParent)
    quiet(node.getAttributes)
    quiet(node.getRelationSet)
    component = quiet(node.queryComponent)
    if component is not None:
        quiet(component.getExtents, pyatspi.DESKTOP_COORDS)
    action = quiet(node.queryAction)
    if action is not None:
        for i in range(quiet(lambda: action.nActions) or 0):
            quiet(action.getName, i)
    value = quiet(node.queryValue)
    if value is not None:
        quiet(lambda: value.currentValue)
    read_text(node)
    read_table(node)


def read_brief(node):
    quiet(lambda: node.name)
    quiet(node.getRole)
    quiet(node.getState)


def walk_tree(root, sources=None, kept=None, full=True):
    """Every node under root read, fully or briefly; the events heard meanwhile read too (into
    sources); a sample of the nodes kept to be read again once the program has moved on (into
    kept). The number read."""
    stack = [root]
    read = 0
    while stack and read < NODES_PER_WALK:
        node = stack.pop()
        read += 1
        if sources is not None and read % 20 == 0:
            read_events(sources)
        if kept is not None:
            if len(kept) < KEPT:
                kept.append(node)
            elif random.randrange(read) < KEPT:
                kept[random.randrange(KEPT)] = node
        (read_node if full else read_brief)(node)
        count = quiet(lambda: node.childCount) or 0
        for i in range(count + 1):
            child = quiet(node.getChildAtIndex, i)
            if child is not None:
                quiet(child.getIndexInParent)
                stack.append(child)
    return read


def read_kept(kept):
    """Nodes met in earlier walks, read again: their widget may be gone or changed since."""
    for node in kept:
        read_node(node)
        quiet(lambda: node.parent)
        count = quiet(lambda: node.childCount) or 0
        for i in (0, count - 1, count):
            quiet(node.getChildAtIndex, i)


def pump():
    """Hands the events heard so far to their listeners."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def program_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(quiet(lambda: desktop.childCount) or 0):
        app = quiet(desktop.getChildAtIndex, i)
        if app is not None and quiet(lambda: app.name) == "delmorix":
            return app
    return None


def reader(stop_file):
    """The second reader: walks the program's tree until stop_file appears, and reads the source
    of every event it hears as it comes, as a screen reader does."""
    sources = []

    def heard(event):
        sources.append(event.source)

    events = ("object:state-changed", "object:children-changed", "object:property-change",
              "object:text-changed", "object:text-caret-moved", "object:selection-changed",
              "object:active-descendant-changed", "object:visible-data-changed", "window", "focus")
    pyatspi.Registry.registerEventListener(heard, *events)
    app = None
    kept = []
    walks = nodes = 0
    while not os.path.exists(stop_file):
        if app is None:
            app = program_app()
            if app is None:
                time.sleep(0.05)
                continue
            uncached(app)
        # Mostly brief walks, which follow the program's changes closely; every third reads all.
        read = walk_tree(app, sources, kept, full=walks % 3 == 2)
        read_events(sources)
        read_kept(kept)
        if read <= 1:
            app = None
        walks += 1
        nodes += read
    print("reader: %d walks, %d nodes, %d events" % (walks, nodes, EVENTS_READ[0]))
    return 0


EVENTS_READ = [0]


def read_events(sources):
    pump()
    read = len(sources)
    EVENTS_READ[0] += read
    while sources:
        source = sources.pop()
        read_node(source)
        quiet(lambda: source.parent)
    return read


# ---- Driving -------------------------------------------------------------------------------------


def find_all(root, name):
    """Every showing push button under root with this accessible name."""
    return [node for node in showing_nodes(root)
            if quiet(lambda: node.name) == name and quiet(node.getRole) == pyatspi.ROLE_PUSH_BUTTON]


def find_prefix(root, prefix, roles):
    return next((node for node in showing_nodes(root)
                 if (quiet(lambda: node.name) or "").startswith(prefix) and quiet(node.getRole) in roles), None)


def find_within(root, container, name):
    """A showing node named so inside the showing node named container."""
    outer = find(root, container)
    return find(outer, name) if outer is not None else None


def press(node, process):
    # A control that offers only focus (a table row) is pressed by focusing it.
    press_action(node, process, PRESS_ACTIONS + ("SetFocus",))


def selected(node):
    states = quiet(node.getState)
    return states is not None and states.contains(pyatspi.STATE_SELECTED)


class Driver:
    def __init__(self, process, app, main):
        self.process = process
        self.app = app
        self.main = main
        self.steps = []
        self.started = time.monotonic()

    def step(self, what):
        self.steps.append(what)
        if VERBOSE:
            print("%7.1f s  %s" % (time.monotonic() - self.started, what), flush=True)
        if self.process.poll() is not None:
            raise WalkFailed("the program ended with %d after %s" % (self.process.returncode, what))
        walk_tree(self.app)

    def wait(self, what, probe):
        return wait_for(what, probe, self.process)

    def open_page(self, name):
        tab = self.wait("the rail's " + name, lambda: find(self.main, name, [pyatspi.ROLE_PAGE_TAB]))
        press(tab, self.process)
        self.wait(name + " to be selected", lambda: selected(tab))
        self.step("page " + name)

    def pages(self):
        for page in PAGES:
            self.open_page(page)

    def narrow(self):
        self.resize(NARROW)
        for page in ("Overview", "Clients", "Tasks"):
            self.open_page(page)
        self.more_sheet()
        self.resize(WIDE)

    def settings(self):
        # The rail reaches the settings page through its account button.
        press(self.wait("“Account & workspace”",
                        lambda: find(self.main, "Account & workspace", [pyatspi.ROLE_PUSH_BUTTON])), self.process)
        self.wait("the settings page", lambda: find(self.main, "Make yourself at home."))
        self.step("page Settings")

    def resize(self, size):
        window = self.wait("the main window's id",
                           lambda: next(iter(xdotool("search", "--onlyvisible", "--name",
                                                     "^" + re.escape(self.main.name) + "$").split()), None))
        xdotool("windowsize", "--sync", window, str(size[0]), str(size[1]))
        self.step("window %dx%d" % size)

    def client_tab(self):
        self.open_page("Clients")
        press(self.wait("the client " + CLIENT,
                        lambda: find(self.main, CLIENT, [pyatspi.ROLE_PUSH_BUTTON])), self.process)
        self.step("client chosen")
        press(self.wait("“Open in tab”", lambda: find(self.main, "Open in tab", [pyatspi.ROLE_PUSH_BUTTON])),
              self.process)
        self.wait("the client's tab", lambda: find(self.main, CLIENT, [pyatspi.ROLE_PAGE_TAB]))
        self.step("client tab")
        for section in SECTIONS:
            tab = find(self.main, section, [pyatspi.ROLE_PAGE_TAB])
            if tab is None:
                continue
            press(tab, self.process)
            self.wait(section + " to be selected", lambda: selected(tab))
            self.step("section " + section)
        press(self.wait("the tab's close button", lambda: find(self.main, "Close " + CLIENT + " tab")),
              self.process)
        self.wait("the client's tab to close", lambda: find(self.main, CLIENT, [pyatspi.ROLE_PAGE_TAB]) is None)
        self.step("client tab closed")

    def detail_sheet(self):
        self.open_page("Invoices")
        self.sheet(lambda: self.wait("an invoice", lambda: find_prefix(self.main, "INV", [pyatspi.ROLE_PUSH_BUTTON])),
                   "detail sheet")

    def sheet(self, target, what):
        # A preview beside a list has a close button of the same name: the sheet's is the one added.
        before = len(find_all(self.main, "Close details"))

        def added():
            return [None, *find_all(self.main, "Close details")][before + 1:]

        # A row pressed as the list lays itself out again may be gone before its click: pressed again.
        for attempt in range(3):
            press(target(), self.process)
            closes = quiet(wait_for, "“Close details”", added, self.process, STEP / 4)
            if closes:
                break
            if self.process.poll() is not None:
                raise WalkFailed("the program ended with %d after the press for %s" % (self.process.returncode, what))
            if VERBOSE:
                print("no sheet after the press for %s, pressed again" % what, flush=True)
        else:
            raise WalkFailed("no sheet opened for " + what)
        self.step(what)
        press(closes[-1], self.process)
        self.wait("the sheet to close", lambda: len(find_all(self.main, "Close details")) == before)
        self.step(what + " closed")

    def type_into(self, field_name, text):
        # Typed as a user types, key by key: the field's edits follow.
        field = self.wait("the field " + field_name, lambda: find(self.main, field_name, [pyatspi.ROLE_TEXT]))
        field.queryComponent().grabFocus()
        xdotool("key", "ctrl+a", "BackSpace")
        if text:
            xdotool("type", "--delay", "15", text)
        self.wait("%r in %s" % (text, field_name), lambda: quiet(field.queryText().getText, 0, -1) == text)
        self.step("%r typed into %s" % (text, field_name))

    def rail_labels(self):
        # The rail widens and narrows animated: its scroll bar may come and go meanwhile.
        toggle = self.wait("“Toggle navigation labels”",
                           lambda: find(self.main, "Toggle navigation labels", [pyatspi.ROLE_PUSH_BUTTON]))
        for _ in range(2):
            press(toggle, self.process)
            self.step("rail labels toggled")

    def refresh(self):
        press(self.wait("“Refresh practice”", lambda: find(self.main, "Refresh practice", [pyatspi.ROLE_PUSH_BUTTON])),
              self.process)
        self.step("refresh")

    def filters(self):
        self.open_page("Invoices")
        for name in ("Outstanding", "Draft", "Paid", "All invoices"):
            press(self.wait("the filter " + name, lambda: find(self.main, name, [pyatspi.ROLE_PUSH_BUTTON])),
                  self.process)
            self.step("filter " + name)
        self.type_into("Search invoices", "Atlas")
        self.type_into("Search invoices", "no such invoice")
        self.type_into("Search invoices", "")

    def quick_search(self):
        # A box in a wide window, a round button in a narrower one.
        press(self.wait("the quick search", lambda: find(self.main, "Quick search", [pyatspi.ROLE_PUSH_BUTTON]) or
                        find(self.main, "Search your practice", [pyatspi.ROLE_PUSH_BUTTON])), self.process)
        field = "Find something in your practice…"
        for text in ("a", "at", "Atlas", "zz", ""):
            self.type_into(field, text)
        self.type_into(field, "Atlas")
        self.sheet(lambda: self.wait("the found " + CLIENT,
                                     lambda: find_within(self.main, "Search your practice", CLIENT)), "found and opened")

    def more_sheet(self):
        more = find(self.main, "More", [pyatspi.ROLE_PAGE_TAB])
        if more is None:
            return
        press(more, self.process)
        entry = self.wait("the More sheet's Settings",
                          lambda: find_within(self.main, "More", "Settings"))
        self.step("more sheet")
        press(entry, self.process)
        self.wait("the settings page", lambda: find(self.main, "Make yourself at home."))
        self.step("more sheet closed")

    def menu(self):
        # A popup is no child of the application: a screen reader meets it through its events.
        menus = []

        def heard(event):
            if quiet(event.source.getRole) == pyatspi.ROLE_POPUP_MENU and showing(event.source):
                menus.append(event.source)

        pyatspi.Registry.registerEventListener(heard, "object:state-changed:showing")
        try:
            press(self.wait("the workspace menu button",
                            lambda: find(self.main, "Your practice & account", [pyatspi.ROLE_PUSH_BUTTON])),
                  self.process)
            menu = self.wait("the workspace menu", lambda: pump() or (menus[-1] if menus else None))
            self.step("menu open")
            walk_tree(menu)
            xdotool("key", "Escape")
            self.wait("the menu to close", lambda: not showing(menu))
            self.step("menu closed")
        finally:
            pyatspi.Registry.deregisterEventListener(heard, "object:state-changed:showing")


def drive(program, rounds, log):
    session = tempfile.mkdtemp()
    stop_file = os.path.join(session, "stop")
    process = subprocess.Popen([program], stdout=log, stderr=subprocess.STDOUT, env=dict(os.environ))
    second = None
    try:
        app = wait_for("the program on the accessibility bus", program_app, process)
        uncached(app)

        def main_frame():
            for node in children(app):
                if showing(node):
                    return node
            return None

        main = wait_for("the main window", main_frame, process)
        press(wait_for("“Explore a demo practice”",
                       lambda: find(main, "Explore a demo practice", [pyatspi.ROLE_PUSH_BUTTON]), process), process)
        second = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--reader", stop_file])
        driver = Driver(process, app, main)
        driver.resize(WIDE)
        started = time.monotonic()
        for round in range(rounds):
            for name in STEPS:
                getattr(driver, name)()
        if process.poll() is not None:
            raise WalkFailed("the program ended with %d" % process.returncode)
        print("walk: %d rounds, %d steps in %.1f s" % (rounds, len(driver.steps), time.monotonic() - started))
    except WalkFailed as failure:
        # A program that stopped answering: where its main thread is.
        if process.poll() is None and shutil.which("gdb"):
            done = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread 1", "-ex", "bt 30"],
                                  capture_output=True, text=True, timeout=STEP)
            trace = "\n".join(line for line in done.stdout.splitlines() if line.startswith("#"))
            raise WalkFailed("%s; the program's main thread:\n%s" % (failure, trace)) from None
        raise
    finally:
        open(stop_file, "w").close()
        if second is not None:
            try:
                second.wait(timeout=STEP)
            except subprocess.TimeoutExpired:
                second.kill()
        end(process)
        os.remove(stop_file)
        os.rmdir(session)


def main():
    if sys.argv[1] == "--reader":
        return reader(sys.argv[2])
    with tempfile.TemporaryFile(mode="w+") as log:
        failure = None
        try:
            drive(sys.argv[1], ROUNDS, log)
        except Exception as caught:
            failure = caught
        log.seek(0)
        output = log.read()
        if failure is None and REPORT.search(output):
            failure = WalkFailed("a sanitizer report")
        if failure is not None:
            # Less Qt's warnings about the cells asked for past a table's end, which the walk asks for.
            sys.stdout.write("".join(line for line in output.splitlines(True) if not line.startswith("QAccessibleTable::")))
            print("walk failed: %s" % failure)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
