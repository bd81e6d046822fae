#!/usr/bin/env python3
"""The window as a screen reader and a keyboard-only user meet it: the real config_manager under
Xvfb with Qt's accessibility bridge on a session bus of the test's own, its tree walked through
AT-SPI (pyatspi), and driven by keys alone (xdotool).

  accessibility_e2e.py BIN_DIR

Checks that every control a Tab user reaches has a name and the role it reads as, that the
windows read as frames and the two regions as named panels, that each state and figure is read
with its caption, that the focus starts on "Agent ID" and Tab goes in reading order, that the
log view is a text whose caret line is the file's and that caret moves, the find note and the
filter count are announced; then edits, saves with Ctrl+S, answers the restart question with Esc,
and meets the exit question with "No" as its default (Enter and Esc keep the window) before Alt+Y
closes it.
Exits 0 when all of it holds.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SESSION_MARK = "VYN_A11Y_OWN_BUS"

if os.environ.get(SESSION_MARK) != "1":
    # A session bus of its own: the accessibility bus and registry start on it on demand and end
    # with it, whatever else runs on the machine.
    os.environ[SESSION_MARK] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)

try:
    import pyatspi
    from gi.repository import GLib
except ImportError as missing:
    sys.exit("accessibility_e2e: %s (scripts/setup installs python3-pyatspi)" % missing)

from e2e_support import ROOT, TITLE, Program, eventually, free_port, own_session, run, Xvfb

LOG_LINES = ["first line", "second line", "third line \u00e9t\u00e9"]


def nodes(node):
    """`node` and everything below it."""
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def has(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


class Tree:
    """The program's accessibility tree, and the events it sends."""

    def __init__(self, pid):
        self.pid = pid
        self.events = []
        for kind in ("object:text-caret-moved", "object:property-change:accessible-name",
                     "object:text-changed"):
            pyatspi.Registry.registerEventListener(self._heard, kind)

    def _heard(self, event):
        # A name change carries the new name: the object may have changed again since.
        try:
            said = event.any_data if isinstance(event.any_data, str) else event.source.name
            self.events.append((event.type, event.source.getRoleName(), said))
        except Exception:
            pass

    def pump(self, seconds=0.3):
        """Lets the events that came meanwhile reach the listener."""
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.02)

    def app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def window(self, title, timeout=20):
        def search():
            self.pump(0.05)
            app = self.app()
            for frame in app or []:
                if frame is not None and frame.name == title and has(frame, pyatspi.STATE_SHOWING):
                    return frame
            return None
        return eventually(search, timeout=timeout, what="the window %r in the tree" % title)

    def focused(self, root=None, timeout=10):
        def search():
            # The innermost: a box's button row says it is focused too.
            self.pump(0.05)
            found = [node for node in nodes(root or self.app()) if has(node, pyatspi.STATE_FOCUSED)
                     and node.getRoleName() not in ("frame", "dialog", "alert")]
            return found[-1] if found else None
        return eventually(search, timeout=timeout, what="a focused control")

    def heard(self, kind, name=None):
        return [e for e in self.events if e[0].startswith(kind) and (name is None or e[2] == name)]


def key(env, *keys):
    run(["xdotool", "key", "--clearmodifiers"] + list(keys), env)


def check_tree(main):
    """Roles and names of the main window's controls."""
    assert main.getRoleName() == "frame", describe(main)
    panels = {n.name for n in nodes(main) if n.getRoleName() == "panel"}
    assert {"Service Management", "Agent Configuration"} <= panels, panels
    focusable = [n for n in nodes(main)
                 if has(n, pyatspi.STATE_FOCUSABLE) and has(n, pyatspi.STATE_SHOWING)]
    unnamed = [describe(n) for n in focusable if not n.name]
    assert not unnamed, unnamed
    roles = {n.name: n.getRoleName() for n in focusable}
    expected = {"Agent ID": "text", "Agent Key": "password text", "Database Host": "text",
                "Database Password": "password text", "Save": "push button",
                "Exit": "push button", "Start/Restart Agent": "push button",
                "Test Database Connection": "push button"}
    for name, role in expected.items():
        assert roles.get(name) == role, (name, roles)
    wanted = {"Agent Service Status: Not installed", "Monitor Service Status: Not installed",
              "Server Connection: Not Connected", "Network: N/A"}
    # The figures come from the status thread's first cycle.
    eventually(lambda: wanted <= {n.name for n in nodes(main) if n.getRoleName() == "label"},
               timeout=30, what="the states and figures read with their captions")
    restart = next(n for n in focusable if n.name == "Start/Restart Agent")
    assert restart.description == "Agent Service Status: Not installed", restart.description


def check_tab_order(tree, env):
    expected = ["Agent Key", "Database Host", "Database Name", "Database User",
                "Database Password", "Test Database Connection", "Save", "Exit",
                "View Agent Log", "Start/Restart Agent", "View Monitor Log",
                "Start/Restart Monitor", "Agent ID"]
    seen = []
    for _ in expected:
        before = tree.focused()
        key(env, "Tab")
        eventually(lambda: tree.focused().name != before.name or None, timeout=20,
                   what="the focus to move on from %r" % before.name)
        seen.append(tree.focused().name)
    assert seen == expected, seen


def check_log_window(tree, env):
    key(env, "alt+a")  # "View Agent Log"
    log = tree.window("VYN Agent Log")
    give_keyboard(env, "VYN Agent Log")
    views = [n for n in nodes(log) if n.getRoleName() == "text" and n.queryText() is not None
             and has(n, pyatspi.STATE_MULTI_LINE)]
    assert len(views) == 1, [describe(n) for n in nodes(log)]
    view = views[0]
    assert view.name, describe(view)
    assert has(view, pyatspi.STATE_READ_ONLY), describe(view)
    text = view.queryText()

    def caret_line():
        return text.getText(0, -1)

    eventually(lambda: tree.focused(log).getRoleName() == "text" or None, timeout=10,
               what="the log view to have the focus")
    key(env, "ctrl+End")
    eventually(lambda: caret_line() == LOG_LINES[-1] or None, timeout=20,
               what="the caret's line to be the last line")
    assert text.caretOffset == len(LOG_LINES[-1]), text.caretOffset
    tree.events.clear()
    key(env, "Up")
    eventually(lambda: caret_line() == LOG_LINES[-2] or None, timeout=20,
               what="the caret's line to be the one above")
    tree.pump()
    assert tree.heard("object:text-caret-moved"), tree.events

    # Find: the field named by its label, its note announced, the close symbol named.
    key(env, "ctrl+f")
    field = eventually(lambda: tree.focused(log).name == "Find:" and tree.focused(log) or None,
                       timeout=20, what="the find field to have the focus")
    assert field.getRoleName() == "text", describe(field)
    tree.events.clear()
    run(["xdotool", "type", "nowhere"], env)
    eventually(lambda: (tree.pump(0.1), tree.heard("object:property-change:accessible-name",
                                                   "No matches"))[1], timeout=10,
               what="the note 'No matches' to be announced")
    key(env, "ctrl+l")
    eventually(lambda: tree.focused(log).name == "Show only lines with:" or None, timeout=20,
               what="the filter field to have the focus")
    tree.events.clear()
    run(["xdotool", "type", "second"], env)
    key(env, "Return")
    counted = re.compile(r"^[0-9,]+ lines?\b")
    eventually(lambda: (tree.pump(0.1), [e for e in tree.heard(
        "object:property-change:accessible-name") if counted.match(e[2] or "")])[1], timeout=20,
               what="the filter's count to be announced")
    closers = {n.name for n in nodes(log) if n.getRoleName() == "push button"
               and has(n, pyatspi.STATE_SHOWING)}
    assert {"Close find", "Show all lines"} <= closers, closers
    key(env, "ctrl+w")
    eventually(lambda: not any(f is not None and f.name == "VYN Agent Log"
                               and has(f, pyatspi.STATE_SHOWING) for f in tree.app()) or None,
               timeout=10, what="the log window to close")


def give_keyboard(env, title):
    """No window manager runs on the display: a new window gets the keyboard from the test."""
    window = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title],
                 env).stdout.split()[0]
    run(["xdotool", "windowfocus", "--sync", window], env)


def box(tree, env, title):
    """The message box titled `title`, once it shows, with the keyboard."""
    def search():
        tree.pump(0.05)
        for node in nodes(tree.app()):
            if node.getRoleName() in ("dialog", "alert") and node.name == title and \
                    has(node, pyatspi.STATE_SHOWING):
                return node
        return None
    found = eventually(search, timeout=10, what="the box %r" % title)
    give_keyboard(env, title)
    return found


def gone(tree, title):
    def search():
        tree.pump(0.05)
        return not any(n.getRoleName() in ("dialog", "alert") and n.name == title
                       and has(n, pyatspi.STATE_SHOWING) for n in nodes(tree.app()))
    eventually(search, timeout=10, what="the box %r to close" % title)


def check_keyboard_flow(tree, env, settings, program):
    # Alt+H: "Database Host"; the edit is saved with Ctrl+S; Esc answers the restart question.
    key(env, "alt+h")
    eventually(lambda: tree.focused().name == "Database Host" or None, timeout=20,
               what="Alt+H to focus Database Host")
    key(env, "ctrl+a")
    run(["xdotool", "type", "sql77.branch.local"], env)
    key(env, "ctrl+s")
    box(tree, env, "Save")
    eventually(lambda: tree.focused().name == "Yes" or None, timeout=20,
               what="the restart question's default, Yes, to have the focus")
    key(env, "Escape")
    gone(tree, "Save")
    give_keyboard(env, TITLE)
    with open(settings, "rb") as saved:
        assert b"db_host = sql77.branch.local\r\n" in saved.read()

    # An edit left unsaved: Exit asks, with "No" as its default; Enter and Esc keep the window.
    key(env, "alt+u")
    run(["xdotool", "type", "x"], env)
    for answer in ("Return", "Escape"):
        key(env, "alt+x")
        box(tree, env, "Exit")
        eventually(lambda: tree.focused().name == "No" or None, timeout=20,
                   what="the exit question's default, No, to have the focus")
        key(env, answer)
        gone(tree, "Exit")
        assert program.process.poll() is None, "the window closed on %s" % answer
        give_keyboard(env, TITLE)
    key(env, "alt+x")
    box(tree, env, "Exit")
    key(env, "alt+y")
    program.process.wait(timeout=20)


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vyn-a11y-")
    data = os.path.join(work, "data", "Vynmark", "Agent")
    os.makedirs(data)
    settings = os.path.join(data, "config.ini")
    # Nobody listens on the status port: the panel shows its reset texts.
    with open(os.path.join(ROOT, "tests", "data", "demo-config.ini"), encoding="utf-8") as demo:
        text = re.sub(r"(?m)^status_port = .*$", "status_port = %d" % free_port(), demo.read())
    with open(settings, "w", encoding="utf-8", newline="\r\n") as written:
        written.write(text)
    with open(os.path.join(data, "agent.log"), "w", encoding="utf-8", newline="\n") as log:
        log.write("\n".join(LOG_LINES))
    env = dict(os.environ)
    env.pop("VYN_SERVICES_DIR", None)  # no services: both read "Not installed"
    env.pop("VYN_MESSAGE_BOXES", None)  # the real boxes, answered by keys
    env.update(ALLUSERSPROFILE=os.path.join(work, "data"), QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    own_session(env, work)

    xvfb = program = None
    try:
        xvfb = Xvfb()
        env["DISPLAY"] = xvfb.display
        os.environ["DISPLAY"] = xvfb.display
        program = Program([os.path.join(bin_dir, "config_manager"), "noadmin"], env)
        tree = Tree(program.process.pid)
        main_window = tree.window(TITLE)
        window_id = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                        env).stdout.split()[0]
        run(["xdotool", "windowfocus", "--sync", window_id], env)

        check_tree(main_window)
        first = tree.focused()
        assert first.name == "Agent ID", describe(first)
        check_tab_order(tree, env)
        check_log_window(tree, env)
        run(["xdotool", "windowfocus", "--sync", window_id], env)
        check_keyboard_flow(tree, env, settings, program)
        print("accessibility: 1 passed, 0 failed")
        return 0
    finally:
        if program:
            program.stop()
        if xvfb:
            xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
