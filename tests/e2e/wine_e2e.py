#!/usr/bin/env python3
"""The Windows program from outside: the real config_manager.exe under Wine and Xvfb, in a
throwaway Wine prefix whose service manager holds the agent's two services, driven with xdotool.

  wine_e2e.py BIN_DIR [--screenshot PNG]

BIN_DIR holds the cross-built config_manager.exe, vynconfig.exe and vyn_test_service.exe. The
services VYNAgent and VYNMonitor are vyn_test_service.exe running tests/peers/demo_agent.py as a
native process (the agent serves live figures on loopback); config.ini lies in the prefix's
C:\\ProgramData\\Vynmark\\Agent. The database is tests/peers/tds_server.py, reached through Wine's
odbc32, the host's unixODBC and FreeTDS. Qt's Windows platform draws the window (through Wine's
X11 driver), with the freetype font engine, under which Wine shows password bullets.

Checks: the window's title and size; the status panel reaches live figures once "Start/Restart
Agent" has started VYNAgent; a second restart passes through the states and the figures come back;
an edit saved with "Save" reaches config.ini with CR LF line ends; the window's database test and
`vynconfig test-db` (right password, wrong password, closed port); "View Agent Log" opens the log
window; a second start says "The configuration manager is already running!" and exits 0.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

from e2e_support import (BOX_TITLE, ROOT, TITLE, WinePrefix, Xvfb, eventually, find_window,
                         free_port, restart_running_agent, run, window_size,
                         windows_path)

WINDOW_SIZE = (350, 535)
DB = {"user": "vyn_agent", "password": "demo-db-secret", "database": "Retail"}


def write_settings(data, status_port):
    """config.ini as the agent's installation leaves it (LF line ends: a save rewrites them)."""
    with open(os.path.join(ROOT, "tests", "data", "demo-config.ini"), encoding="utf-8") as demo:
        text = demo.read()
    text = re.sub(r"(?m)^status_port = .*$", "status_port = %d" % status_port, text)
    with open(os.path.join(data, "config.ini"), "w", encoding="utf-8", newline="\n") as settings:
        settings.write(text)
    with open(os.path.join(data, "agent.log"), "w", encoding="utf-8", newline="") as log:
        log.write("2026-01-01 00:00:00 INFO    [agent] installed\r\n")


def register_services(prefix, bin_dir, data, status_port):
    service = windows_path(os.path.join(bin_dir, "vyn_test_service.exe"))
    agent = os.path.join(ROOT, "tests", "peers", "demo_agent.py")
    for role in ("agent", "monitor"):
        title = role.capitalize()
        command = "%s --run %s %s --role %s --data %s --port %d" % (
            service, windows_path(sys.executable), agent, role, data, status_port)
        prefix.wine("sc", "create", "VYN" + title, "binpath=", command,
                    "displayname=", "VYN " + title)


def service_state(prefix, name):
    query = prefix.wine("sc", "query", name, check=False).stdout
    match = re.search(r"STATE\s*:\s*\d+\s+(\w+)", query)
    return match.group(1) if match else query


class TdsServer:
    """tests/peers/tds_server.py on a free loopback port; it ends when its input closes."""

    def __init__(self):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(ROOT, "tests", "peers", "tds_server.py"),
             "--user", DB["user"], "--password", DB["password"], "--database", DB["database"]],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[1])

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def private_odbc_setup(folder):
    """The driver "SQL Server" as FreeTDS, for the host's unixODBC that Wine's odbc32 calls."""
    with open(os.path.join(folder, "odbcinst.ini"), "w", encoding="utf-8") as drivers:
        drivers.write("[SQL Server]\nDescription=FreeTDS\nDriver=libtdsodbc.so\n")
    return {"ODBCSYSINI": folder, "TDSVER": "7.4"}


def check_vynconfig_test_db(prefix, bin_dir, settings_file, database, odbc):
    """vynconfig test-db under Wine: right password, wrong password, closed port."""
    vynconfig = windows_path(os.path.join(bin_dir, "vynconfig.exe"))
    with open(settings_file, "rb") as original:
        text = original.read().decode("cp1252")
    wrong = os.path.join(prefix.drive_c(), "wrong-password.ini")
    with open(wrong, "w", encoding="cp1252", newline="") as copy:
        copy.write(text.replace("db_password = %s" % DB["password"], "db_password = not-it"))
    closed = free_port()
    cases = [
        ("right password", "C:\\ProgramData\\Vynmark\\Agent\\config.ini", database.port, 0,
         r"Successfully connected to the database!"),
        ("wrong password", "C:\\wrong-password.ini", database.port, 1,
         r"Unable to connect to the database(.|\n)*Login failed for user 'vyn_agent'"),
        ("closed port", "C:\\ProgramData\\Vynmark\\Agent\\config.ini", closed, 1,
         r"Unable to connect to the database"),
    ]
    for name, file, port, status, expected in cases:
        result = prefix.wine(vynconfig, "test-db", "--file", file, check=False, timeout=60,
                             env=dict(odbc, TDSPORT=str(port)))
        output = result.stdout + result.stderr
        assert result.returncode == status, (name, result.returncode, output)
        assert re.search(expected, output), (name, output)
        assert DB["password"] not in output and "not-it" not in output, (name, output)
    print("vynconfig test-db under Wine: right password, wrong password, closed port")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    program_path = windows_path(os.path.join(bin_dir, "config_manager.exe"))
    arguments = ["-platform", "windows:fontengine=freetype"]

    xvfb = Xvfb()
    prefix = WinePrefix(xvfb.display)
    odbc_folder = tempfile.mkdtemp(prefix="vyn-e2e-odbc-")
    database = program = None
    try:
        prefix.boot()
        data = prefix.drive_c("ProgramData", "Vynmark", "Agent")
        os.makedirs(data)
        status_port = free_port()
        write_settings(data, status_port)
        register_services(prefix, bin_dir, data, status_port)
        settings_file = os.path.join(data, "config.ini")
        database = TdsServer()
        odbc = private_odbc_setup(odbc_folder)
        # Wine hands ordinary variables to the program (but none named QT_*).
        window_env = dict(odbc, VYN_MESSAGE_BOXES="print", TDSPORT=str(database.port))

        program = prefix.start(program_path, *arguments, env=window_env)
        program.wait_for(r"^window: " + TITLE, timeout=60)
        places = {}
        while not {"restart_agent", "view_agent_log", "db_host", "save",
                   "test_database_connection"} <= places.keys():
            _, name, x, y = program.wait_for(r"^(button|entry) (\w+) (-?\d+) (-?\d+)").groups()
            places[name] = (x, y)
        window = find_window(TITLE, prefix.env)
        assert window_size(window, prefix.env) == WINDOW_SIZE, window_size(window, prefix.env)

        def click(name):
            x, y = places[name]
            run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"], prefix.env)

        def type_into(name, text):
            click(name)
            run(["xdotool", "key", "--window", window, "ctrl+a"], prefix.env)
            run(["xdotool", "type", "--window", window, text], prefix.env)

        # The agent is stopped: the panel shows the reset texts until the agent runs.
        program.wait_for(r"^figures .*Not Connected", timeout=30)
        assert service_state(prefix, "VYNAgent") == "STOPPED"
        click("restart_agent")
        program.wait_for(r"^status agent RUNNING", timeout=30)
        program.wait_for(r"^figures .*\d+ sec .*sent", timeout=30)
        assert service_state(prefix, "VYNAgent") == "RUNNING"
        if args.screenshot:
            run(["import", "-window", window, args.screenshot], prefix.env)

        # A running agent passes through every state, and its figures come back.
        restart_running_agent(program, click)
        print("window under Wine: live figures, VYNAgent restarted through its states")

        # An edit saved in the window reaches config.ini, every line ended with CR LF.
        type_into("db_host", "127.0.0.1")
        click("save")
        program.wait_for(r"^question: .*Changes saved", timeout=30)
        with open(settings_file, "rb") as saved:
            content = saved.read()
        assert b"db_host = 127.0.0.1\r\n" in content, content
        assert content.count(b"\n") == content.count(b"\r\n"), content
        print("window under Wine: the saved edit is in config.ini with CR LF")

        # The window's database test goes through odbc32 to the test server.
        click("test_database_connection")
        program.wait_for(r"^information: .*Successfully connected to the database!", timeout=60)
        check_vynconfig_test_db(prefix, bin_dir, settings_file, database, odbc)

        click("view_agent_log")
        find_window("VYN Agent Log", prefix.env)
        print("window under Wine: View Agent Log opens the log window")

        # A second start meets the first one's mutex: first with the box printed, then the
        # real box, dismissed with Return.
        second = prefix.start(program_path, *arguments, env=window_env)
        second.wait_for(r"^error: %s: The configuration manager is already running!$" % BOX_TITLE)
        assert second.process.wait(timeout=30) == 0
        second = prefix.start(program_path, *arguments)
        box = find_window(BOX_TITLE, prefix.env)
        run(["xdotool", "key", "--window", box, "Return"], prefix.env)
        assert second.process.wait(timeout=30) == 0
        assert program.process.poll() is None
        print("second start under Wine: already running, exit status 0")

        program.stop()
        program = None
        for name in ("VYNAgent", "VYNMonitor"):
            prefix.wine("sc", "stop", name, check=False)
        eventually(lambda: service_state(prefix, "VYNAgent") == "STOPPED", what="VYNAgent stopped")
        print("end-to-end under Wine: 1 passed, 0 failed")
        return 0
    finally:
        if program:
            program.stop()
        prefix.close()
        if database:
            database.close()
        xvfb.close()
        subprocess.run(["rm", "-rf", odbc_folder], check=False)


if __name__ == "__main__":
    sys.exit(main())
