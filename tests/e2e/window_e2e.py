#!/usr/bin/env python3
"""The whole program from outside: the real config_manager under Xvfb, with the agent's two
services simulated by real processes (tests/peers/demo_agent.py), driven with xdotool.

  window_e2e.py BIN_DIR

Checks that the status panel goes from the reset texts to live figures once the agent starts,
that "Start/Restart Agent" takes a running agent through its states and the figures come back,
that an edit saved in the window reaches config.ini, that the agent's log opens in a window
that finds a line and closes, and that the program's own log (config_manager.log) receives the
database warning, the restarts and their outcome and the save, but no secret. Exits 0 when all
of it holds.
"""
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "VYN Agent Configuration Manger"


class Program:
    """config_manager with its standard output read line by line on a thread."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def wait_for(self, pattern, timeout=20):
        """The first line from now on that matches `pattern` (a regular expression)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no line matching %r within %ss; last lines:\n%s"
                                     % (pattern, timeout, "\n".join(self.seen[-15:])))
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            self.seen.append(line)
            match = re.search(pattern, line)
            if match:
                return match


def run(command, env, check=True):
    return subprocess.run(command, env=env, check=check, capture_output=True, text=True,
                          timeout=60)


def start_xvfb(env):
    """Xvfb on a display of its own, which `env` then names (Qt on xcb, message boxes printed)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "800x700x24", "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = os.read(read_end, 64).decode().strip()
    env.update(DISPLAY=":" + display, QT_QPA_PLATFORM="xcb", VYN_MESSAGE_BOXES="print")
    return xvfb


def wait_for_window(program, env, names):
    """Waits for the main window and the places of the named widgets; answers the window's id
    and a function that clicks a widget by name."""
    program.wait_for(r"^window: " + TITLE)
    places = {}
    while not set(names) <= places.keys():
        _, name, x, y = program.wait_for(r"^(button|entry) (\w+) (-?\d+) (-?\d+)").groups()
        places[name] = (x, y)
    window = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                 env).stdout.split()[0]

    def click(name):
        x, y = places[name]
        run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"], env)

    return window, click


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vyn-e2e-")
    env = dict(os.environ)
    for line in run([os.path.join(ROOT, "scripts", "demo-data"), work], env).stdout.splitlines():
        for name, value in re.findall(r"(\w+)=(\S+)", line.replace("export ", "")):
            env[name] = value
    vynconfig = os.path.join(bin_dir, "vynconfig")
    settings = os.path.join(env["ALLUSERSPROFILE"], "Vynmark", "Agent", "config.ini")
    program_log = os.path.join(os.path.dirname(settings), "config_manager.log")

    xvfb = program = None
    try:
        xvfb = start_xvfb(env)
        program = Program([os.path.join(bin_dir, "config_manager"), "noadmin"], env)
        window, click = wait_for_window(program, env, ["restart_agent", "db_host", "save",
                                                       "view_agent_log", "test_database_connection"])

        # The agent is stopped: the panel shows the reset texts.
        program.wait_for(r"^figures .*Not Connected")
        click("restart_agent")
        program.wait_for(r"^status agent RUNNING", timeout=30)
        program.wait_for(r"^figures .*\d+ sec .*sent", timeout=30)

        # A running agent passes through every state, and its figures come back.
        click("restart_agent")
        for word in ("STOPPING|STOPPED", "STARTING|RUNNING"):
            program.wait_for(r"^status agent (%s)" % word, timeout=30)
        program.wait_for(r"^status agent RUNNING", timeout=30)
        program.wait_for(r"^figures .*\d+ sec .*sent", timeout=30)

        # An edit saved in the window reaches config.ini.
        click("db_host")
        run(["xdotool", "key", "--window", window, "ctrl+a"], env)
        run(["xdotool", "type", "--window", window, "sql99.branch.local"], env)
        click("save")
        program.wait_for(r"question: Save: Changes saved")
        with open(settings, "rb") as saved:
            content = saved.read()
        assert b"db_host = sql99.branch.local\r\n" in content, content

        # The agent's log: find a line that occurs once, far above the end, then close.
        click("view_agent_log")
        log_title = "VYN Agent Log"
        log_window = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", log_title],
                         env).stdout.split()[0]
        run(["xdotool", "windowfocus", "--sync", log_window], env)
        run(["xdotool", "key", "--window", log_window, "ctrl+f"], env)
        program.wait_for(r"^find open$")
        run(["xdotool", "type", "--window", log_window, "cycle 5:"], env)
        program.wait_for(r"^find cycle 5: line 5( |$)")
        # The window may be gone before the key is released, which xdotool reports as an error.
        run(["xdotool", "key", "--window", log_window, "ctrl+w"], env, check=False)
        deadline = time.monotonic() + 20
        while run(["xdotool", "search", "--onlyvisible", "--name", log_title], env,
                  check=False).stdout.strip():
            assert time.monotonic() < deadline, "the log window did not close"
            time.sleep(0.2)

        # The database test fails (no such host): its warning reaches the program's log.
        click("test_database_connection")
        program.wait_for(r"^error: Database Connection: Unable to connect to the database")
        with open(program_log, encoding="utf-8") as log:
            logged = log.read()
        for expected in ("[warning] db_manager: Error connecting to db ",
                         "restart of VYNAgent begins", "restart of VYNAgent: running",
                         "saved %s: changed db_host" % settings):
            assert expected in logged, (expected, logged)
        for secret in ("demo-agent-key", "demo-db-secret"):
            assert secret not in logged, (secret, logged)
        print("end-to-end: 1 passed, 0 failed")
        return 0
    finally:
        if program:
            program.process.kill()
            program.process.wait()
        for role in ("agent", "monitor"):
            run([vynconfig, "service", "stop", role, "--timeout", "10"], env, check=False)
        if xvfb:
            xvfb.kill()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
