#!/usr/bin/env python3
""""Exit" while a database test waits: the real config_manager under Xvfb, its database a
loopback port that accepts connections and never answers, so the test would wait out the
driver's 10-second login timeout. The process must end at once all the same.

  exit_e2e.py BIN_DIR
"""
import os
import shutil
import socket
import sys
import tempfile
import threading
import time

from e2e_support import Program, own_session, show_on_xvfb, wait_for_window

SETTINGS = ("[dbStore]\r\nid = 7\r\npassword = key\r\ndb_host = 127.0.0.1\r\n"
            "db_database = Shop\r\ndb_user = agent\r\ndb_password = secret\r\n")


def silent_database():
    """A port that takes connections and never says a word; the event is set at the first."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    connected = threading.Event()
    held = []

    def accept():
        while True:
            held.append(listener.accept()[0])
            connected.set()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1], connected


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vyn-exit-e2e-")
    os.makedirs(os.path.join(work, "Vynmark", "Agent"))
    with open(os.path.join(work, "Vynmark", "Agent", "config.ini"), "w", newline="") as settings:
        settings.write(SETTINGS)
    port, connected = silent_database()
    env = dict(os.environ, ALLUSERSPROFILE=work, TDSPORT=str(port), TDSVER="7.4")
    env.pop("VYN_SERVICES_DIR", None)
    own_session(env, work)

    xvfb = program = None
    try:
        xvfb = show_on_xvfb(env)
        program = Program([os.path.join(bin_dir, "config_manager"), "noadmin"], env)
        _, click = wait_for_window(program, env, ["test_database_connection", "exit"])

        click("test_database_connection")
        assert connected.wait(20), "the database test never connected"
        click("exit")
        clicked = time.monotonic()
        status = program.process.wait(timeout=30)
        took = time.monotonic() - clicked
        print("the process ended %.2f s after Exit, with status %d" % (took, status))
        # Far below the login timeout that held it before, with room for a loaded machine.
        assert status == 0, status
        assert took < 5, took
        print("end-to-end exit: 1 passed, 0 failed")
        return 0
    finally:
        if program and program.process.poll() is None:
            program.process.kill()
            program.process.wait()
        if xvfb:
            xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
