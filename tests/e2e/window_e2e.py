#!/usr/bin/env python3
"""The whole program from outside: the real config_manager under Xvfb, with the agent's two
services simulated by real processes (tests/peers/demo_agent.py), driven with xdotool.

  window_e2e.py BIN_DIR

Checks that the status panel goes from the reset texts to live figures once the agent starts,
that "Start/Restart Agent" takes a running agent through its states and the figures come back,
and that an edit saved in the window reaches config.ini. Exits 0 when all of it holds.
"""
import os
import re
import shutil
import sys

from e2e_support import ROOT, TITLE, Program, Xvfb, restart_running_agent, run


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vyn-e2e-")
    env = dict(os.environ)
    for line in run([os.path.join(ROOT, "scripts", "demo-data"), work], env).stdout.splitlines():
        for name, value in re.findall(r"(\w+)=(\S+)", line.replace("export ", "")):
            env[name] = value
    vynconfig = os.path.join(bin_dir, "vynconfig")
    settings = os.path.join(env["ALLUSERSPROFILE"], "Vynmark", "Agent", "config.ini")

    xvfb = program = None
    try:
        xvfb = Xvfb()
        env.update(DISPLAY=xvfb.display, QT_QPA_PLATFORM="xcb", VYN_MESSAGE_BOXES="print")

        program = Program([os.path.join(bin_dir, "config_manager"), "noadmin"], env)
        program.wait_for(r"^window: " + TITLE)
        places = {}
        while not {"restart_agent", "db_host", "save"} <= places.keys():
            _, name, x, y = program.wait_for(r"^(button|entry) (\w+) (-?\d+) (-?\d+)").groups()
            places[name] = (x, y)
        window = run(["xdotool", "search", "--sync", "--onlyvisible", "--name", TITLE],
                     env).stdout.split()[0]

        def click(name):
            x, y = places[name]
            run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"], env)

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
