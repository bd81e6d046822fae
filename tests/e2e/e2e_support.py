"""What the end-to-end tests share: a program whose output lines are awaited, commands with a
bound, an Xvfb display, and a throwaway Wine prefix."""
import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "VYN Agent Configuration Manger"
BOX_TITLE = "VYN Agent Configuration Manager"


class Program:
    """A program with its standard output read line by line on a thread."""

    def __init__(self, command, env):
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, errors="replace")
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\r\n"))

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

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def restart_running_agent(program, click):
    """Clicks "Start/Restart Agent" on a running agent: the panel shows it pass through every
    state, and the live figures come back."""
    click("restart_agent")
    for word in ("STOPPING|STOPPED", "STARTING|RUNNING"):
        program.wait_for(r"^status agent (%s)" % word, timeout=30)
    program.wait_for(r"^status agent RUNNING", timeout=30)
    program.wait_for(r"^figures .*\d+ sec .*sent", timeout=30)


def run(command, env, check=True, timeout=60):
    return subprocess.run(command, env=env, check=check, capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def free_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def eventually(check, timeout=20, interval=0.2, what="the condition"):
    """Polls `check` until it returns something true; that value, or an AssertionError."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("%s did not hold within %ss" % (what, timeout))
        time.sleep(interval)


class Xvfb:
    """A virtual X display for the length of a test."""

    def __init__(self, screen="800x700x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                         screen, "-nolisten", "tcp"], pass_fds=[write_end],
                                        stderr=subprocess.DEVNULL)
        os.close(write_end)
        # Xvfb writes the number and the line end separately, and ends with an error if the pipe
        # is gone before the second write: read the whole line before closing.
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 64)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def close(self):
        self.process.kill()
        self.process.wait()


def own_session(env, work):
    """Gives the programs `env` starts a runtime folder of their own under `work`: their
    single-instance name is then theirs, whatever instance runs elsewhere on the machine."""
    folder = os.path.join(work, "run")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    env["XDG_RUNTIME_DIR"] = folder


def show_on_xvfb(env):
    """An Xvfb display that `env` then names, with Qt on xcb and message boxes printed."""
    xvfb = Xvfb()
    env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb", VYN_MESSAGE_BOXES="print")
    return xvfb


def wait_for_window(program, env, names):
    """Waits for the main window and the places of the named widgets, as the program prints
    them; answers the window's id and a function that clicks a widget by name."""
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


def find_window(title, env, timeout=30):
    """The X window id of the visible window with exactly this title."""
    pattern = "^%s$" % re.escape(title)

    def search():
        found = run(["xdotool", "search", "--onlyvisible", "--name", pattern], env, check=False)
        return found.stdout.split()

    return eventually(search, timeout=timeout, what="a window titled %r" % title)[0]


def window_size(window, env):
    geometry = run(["xdotool", "getwindowgeometry", "--shell", window], env).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


class WinePrefix:
    """A throwaway 64-bit Wine prefix, removed again with every process that ran in it. Its
    wineserver stays up (-p) while the test runs, so services live between Wine programs."""

    def __init__(self, display=None):
        self.path = tempfile.mkdtemp(prefix="vyn-wine-e2e-")
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("WAYLAND_DISPLAY", None)
        if display:
            self.env["DISPLAY"] = display
        else:
            self.env.pop("DISPLAY", None)
        self.native = []  # native processes the test started on the prefix's behalf

    def boot(self):
        # No output attached: the prefix's own processes (services.exe, ...) would inherit it and
        # hold a captured pipe open for as long as they live.
        def quietly(*command):
            subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

        # The prefix settles for seconds after wineboot returns; wineserver -w waits for that.
        quietly("wineboot", "--init")
        quietly("wineserver", "-w")
        quietly("wineserver", "-p")
        # Starts the prefix's own processes now, before any command whose output is captured.
        quietly("wine", "cmd", "/c", "exit")
        return self

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def wine(self, *arguments, env=None, check=True, timeout=60):
        return run(["wine", *arguments], dict(self.env, **(env or {})), check=check,
                   timeout=timeout)

    def start(self, *arguments, env=None):
        return Program(["wine", *arguments], dict(self.env, **(env or {})))

    def close(self):
        # wineserver -w would wait for programs that still run: -k ends them first.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        for process in self.native:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait()
        shutil.rmtree(self.path, ignore_errors=True)


def wine_environment():
    """The environment for Wine programs, and the prefix it names when this test made its own:
    the one WINEPREFIX names (scripts/wine-test's), or a throwaway one that the caller closes."""
    if "WINEPREFIX" in os.environ:
        env = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("DISPLAY", None)
        return env, None
    prefix = WinePrefix().boot()
    return prefix.env, prefix


def report(failures):
    """Prints each failure; the exit status of a test that found them."""
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


def windows_path(path):
    """The path of a host file as a Wine program sees it (drive Z: is the host's root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")
