#!/usr/bin/env python3
"""vynconfig.exe as batch files use it, under Wine, in the ANSI code pages 1252, 1251 and 932
(Wine takes a process's code pages from its locale).

  scripts_e2e.py VYNCONFIG_EXE LOCALES_DIR [PLATFORM_TESTS_EXE]

LOCALES_DIR holds the generated locales en_US.UTF-8, ru_RU.UTF-8 and ja_JP.UTF-8. Runs in the
Wine prefix that WINEPREFIX names, or in a throwaway one.

Checks, per code page, on a config.ini in that code page:
- a value given on the command line is stored in the code page (the wide command line);
- a value the code page cannot hold is refused and the file stays as it was;
- a batch file that reads `get` into a variable and hands it to `set` leaves the file's bytes
  unchanged: with `set /p` from a file, run without a console (the ANSI code page) and in a
  console (the console's code page: 437, 866, 932); with `for /f` in 1252 (Wine 8's `for /f`
  reads each byte as the character of that number, so only 1252's Latin-1 range can come back
  whole through it there, whatever a program writes);
- `get` in a console shows the value itself (the console's wide characters);
- `dump --json` is UTF-8 whatever the code page;
- output that the code page cannot show goes out with '?' and exit status 1;
- in a console, Ctrl+C ends `status --watch` with exit status 0 after whole lines, and the
  platform tests' Ctrl+C case (which needs a console) passes. (Wine ends a program without a
  handler with 0 as well; the platform test tells the two apart.)
"""
import json
import os
import signal
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile

from e2e_support import ROOT, report, windows_path, wine_environment

CASES = [
    # locale, ANSI code page, console code page, a value with characters outside ASCII
    ("en_US", 1252, 437, "jos\u00e9 M\u00fcller"),
    ("ru_RU", 1251, 866, "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
    ("ja_JP", 932, 932, "\u65e5\u672c\u8a9e\u306e\u8868\u793a\u30c6\u30b9\u30c8"),
]
OUTSIDE = {1252: "\u0416", 1251: "\u00e9", 932: "\u00e9"}  # a character each cannot hold

SET_P = r"""@echo off
set PATH=%VYN_DIR%;%PATH%
vynconfig --file config.ini get dbStore db_database > value.txt
if errorlevel 1 exit /b 1
set /p VALUE=<value.txt
vynconfig --file config.ini set dbStore db_database "%VALUE%"
"""
FOR_F = r"""@echo off
set PATH=%VYN_DIR%;%PATH%
for /f "delims=" %%v in ('vynconfig --file config.ini get dbStore db_database') do vynconfig --file config.ini set dbStore db_database "%%v"
"""
SHOW = r"""@echo off
set PATH=%VYN_DIR%;%PATH%
vynconfig --file config.ini get dbStore db_database
"""


def settings_text(value):
    return ("[DEFAULT]\r\nstatus_port = 8765\r\n\r\n[dbStore]\r\nid = 42\r\n"
            "password = agent-key\r\ndb_host = db.example\r\ndb_database = %s\r\n"
            "db_user = vyn_agent\r\ndb_password = db-secret\r\n" % value)


def run_in_console(command, env, cwd, timeout=60, interrupt_after=None):
    """`command` in a pseudo-terminal, which Wine turns into a console: (exit status, what the
    terminal showed, as text, without its control sequences). With `interrupt_after`, Ctrl+C is
    typed once the terminal shows that text twice."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(command[0], command, env)
    shown = b""
    interrupted = False
    while True:
        ready, _, _ = select.select([terminal], [], [], timeout)
        if not ready:
            os.kill(pid, signal.SIGKILL)
            break
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        if interrupt_after and not interrupted and shown.count(interrupt_after) >= 2:
            os.write(terminal, b"\x03")
            interrupted = True
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown.decode("utf-8", "replace"))
    return os.waitstatus_to_exitcode(status), text


class CodePageRun:
    def __init__(self, wine_env, vynconfig, locales, locale, folder):
        self.vynconfig = vynconfig
        self.folder = folder
        self.env = dict(wine_env, LANG=locale + ".UTF-8", LC_ALL=locale + ".UTF-8",
                        LOCPATH=locales, VYN_DIR=windows_path(os.path.dirname(vynconfig)))
        self.settings = os.path.join(folder, "config.ini")

    def vyn(self, *arguments):
        return subprocess.run(["wine", self.vynconfig, "--file", windows_path(self.settings),
                               *arguments], env=self.env, capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)

    def batch(self, name, text, console=False):
        with open(os.path.join(self.folder, name), "w", encoding="ascii", newline="\r\n") as out:
            out.write(text)
        command = ["wine", "cmd", "/c", name]
        if console:
            return run_in_console(command, self.env, self.folder)
        done = subprocess.run(command, env=self.env, cwd=self.folder, capture_output=True,
                              timeout=60, stdin=subprocess.DEVNULL)
        return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as found:
            return found.read()

    def stored(self):
        return self.read("config.ini")


def check_code_page(run, code_page, console_code_page, value):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append("cp%d: %s" % (code_page, what))

    with open(run.settings, "wb") as settings:
        settings.write(settings_text("placeholder").encode("ascii"))
    # The value on the command line arrives whole and is stored in the code page.
    done = run.vyn("set", "dbStore", "db_database", value)
    expect(done.returncode == 0, "set from the command line: %r" % (done,))
    before = run.stored()
    expect(value.encode("cp%d" % code_page) in before, "stored %r" % before)

    refused = run.vyn("set", "dbStore", "db_database", value + OUTSIDE[code_page])
    expect(refused.returncode == 1 and run.stored() == before,
           "a value outside the code page: %r" % (refused,))

    for name, text, console, code_page_read in [
            ("round_trip.bat", SET_P, False, code_page),
            ("round_trip_console.bat", SET_P, True, console_code_page)]:
        status, shown = run.batch(name, text, console)
        expect(status == 0, "%s exit status %d: %s" % (name, status, shown))
        expect(run.stored() == before, "%s changed the file: %r" % (name, run.stored()))
        written = run.read("value.txt")
        expect(written == value.encode("cp%d" % code_page_read) + b"\r\n",
               "%s: get wrote %r, not code page %d's bytes" % (name, written, code_page_read))
    if code_page == 1252:
        status, shown = run.batch("round_trip_for.bat", FOR_F)
        expect(status == 0 and run.stored() == before, "for /f: %d %s %r"
               % (status, shown, run.stored()))

    status, shown = run.batch("show.bat", SHOW, console=True)
    expect(status == 0 and value in shown, "the console showed %r" % shown)

    dump = run.vyn("dump", "--json")
    expect(dump.returncode == 0 and value in dump.stdout.decode("utf-8"),
           "dump --json is not UTF-8: %r" % dump.stdout[:200])
    json.loads(dump.stdout.decode("utf-8"))
    return failures


def check_unshowable_output(run, folder):
    """A path the code page cannot show: written with '?', and the exit status says so."""
    odd = os.path.join(folder, OUTSIDE[1252] * 3)
    os.makedirs(odd)
    shutil.copy(run.settings, odd)
    done = subprocess.run(["wine", run.vynconfig, "--file",
                           windows_path(os.path.join(odd, "config.ini")), "check"],
                          env=run.env, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    err = done.stderr.decode("utf-8", "replace")
    if done.returncode != 1 or b"\\???\\config.ini" not in done.stdout or "chcp" not in err:
        return ["cp1252: unshowable output: %r" % (done,)]
    return []


def check_interrupt(wine_env, vynconfig, platform_tests, folder):
    """Ctrl+C in a console: the watch ends with 0; the handler's own test passes."""
    failures = []
    server = subprocess.Popen([sys.executable, "-u", os.path.join(ROOT, "tests", "peers",
                                                                  "status_server.py")],
                              stdout=subprocess.PIPE, text=True)
    try:
        port = int(server.stdout.readline().split()[1])
        settings = os.path.join(folder, "watch.ini")
        with open(settings, "w", encoding="ascii") as out:
            out.write("[DEFAULT]\nstatus_port = %d\nstatus_authkey = secret\n" % port)
        status, shown = run_in_console(
            ["wine", vynconfig, "--file", windows_path(settings), "status", "--watch"], wine_env,
            folder, interrupt_after=b"Network")
        if status != 0 or shown.count("recd") < 2:
            failures.append("Ctrl+C on status --watch: exit status %d, %r" % (status, shown))
    finally:
        server.kill()
        server.wait()
    if platform_tests:
        report = os.path.join(folder, "interrupt.xml")
        run_in_console(["wine", platform_tests, "--gtest_filter=InterruptHandler.*",
                        "--gtest_output=xml:" + windows_path(report)], wine_env, folder)
        text = open(report, encoding="utf-8").read() if os.path.exists(report) else ""
        if 'name="TurnsCtrlCIntoACall"' not in text or 'result="completed"' not in text \
                or "<failure" in text:
            failures.append("the console's Ctrl+C test: %s" % (text or "no report"))
    return failures


def main():
    vynconfig, locales = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    platform_tests = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    wine_env, own_prefix = wine_environment()
    work = tempfile.mkdtemp(prefix="vyn-scripts-e2e-")
    failures = []
    try:
        for locale, code_page, console_code_page, value in CASES:
            folder = os.path.join(work, locale)
            os.makedirs(folder)
            run = CodePageRun(wine_env, vynconfig, locales, locale, folder)
            found = check_code_page(run, code_page, console_code_page, value)
            if code_page == 1252:
                found += check_unshowable_output(run, folder)
            failures += found
            print("cp%d: %s" % (code_page, "; ".join(found) if found else "all checks hold"))
        found = check_interrupt(wine_env, vynconfig, platform_tests, work)
        failures += found
        print("Ctrl+C: %s" % ("; ".join(found) if found else "all checks hold"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if own_prefix:
            own_prefix.close()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
