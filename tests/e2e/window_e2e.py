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
import re
import shutil
import sys
import tempfile
import time

from e2e_support import (ROOT, Program, own_session, restart_running_agent, run,
                         show_on_xvfb, wait_for_window)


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
    own_session(env, work)

    xvfb = program = None
    try:
        xvfb = show_on_xvfb(env)
        program = Program([os.path.join(bin_dir, "config_manager"), "noadmin"], env)
        window, click = wait_for_window(program, env, ["restart_agent", "db_host", "save",
                                                       "view_agent_log", "test_database_connection"])

        # The agent is stopped: the panel shows the reset texts.
        program.wait_for(r"^figures .*Not Connected")
        click("restart_agent")
        program.wait_for(r"^status agent RUNNING", timeout=30)
        program.wait_for(r"^figures .*\d+ sec .*sent", timeout=30)

        # A running agent passes through every state, and its figures come back.
        restart_running_agent(program, click)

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
            program.stop()
        for role in ("agent", "monitor"):
            run([vynconfig, "service", "stop", role, "--timeout", "10"], env, check=False)
        if xvfb:
            xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
