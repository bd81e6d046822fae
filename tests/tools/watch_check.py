#!/usr/bin/env python3
"""`vynconfig status --watch` from outside: the real program against tests/peers/status_server.py,
ended with SIGINT and with SIGTERM once it has written two lines.

  watch_check.py VYNCONFIG

Checks that each signal ends it with exit status 0, that it wrote whole lines only (one JSON
object per line with --json), and that nothing but the lines reached standard output. Exits 0
when all of it holds.
"""
import json
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def lines_of(stream):
    """A queue that receives each line of `stream`, then None at its end."""
    lines = queue.Queue()

    def read():
        for line in stream:
            lines.put(line)
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    return lines


def watch_until(signal_number, vynconfig, settings, json_lines):
    command = [vynconfig, "--file", settings, "status", "--watch"] + (["--json"] if json_lines else [])
    program = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        lines = lines_of(program.stdout)
        seen = [lines.get(timeout=30) for _ in range(2)]
        assert None not in seen, "the watch ended early: %r" % program.stderr.read()
        program.send_signal(signal_number)
        status = program.wait(timeout=30)
        while True:
            line = lines.get(timeout=30)
            if line is None:
                break
            seen.append(line)
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    name = signal.Signals(signal_number).name
    assert status == 0, "%s: exit status %d, %r" % (name, status, program.stderr.read())
    for line in seen:
        assert line.endswith("\n"), "%s: a line cut short: %r" % (name, line)
        if json_lines:
            assert json.loads(line)["connected_time"] == 12.5, line
        else:
            assert "Server Connection: 12 sec | Agent Run Time: 2 min 5 sec" in line, line
    print("%s after %d lines: exit status 0" % (name, len(seen)))


def main():
    vynconfig = sys.argv[1]
    server = subprocess.Popen(
        [sys.executable, "-u", os.path.join(ROOT, "tests", "peers", "status_server.py")],
        stdout=subprocess.PIPE, text=True)
    folder = tempfile.mkdtemp(prefix="vyn-watch-")
    try:
        port = int(server.stdout.readline().split()[1])
        settings = os.path.join(folder, "config.ini")
        with open(settings, "w", encoding="utf-8") as out:
            out.write("[DEFAULT]\nstatus_port = %d\nstatus_authkey = secret\n" % port)
        watch_until(signal.SIGINT, vynconfig, settings, json_lines=False)
        watch_until(signal.SIGTERM, vynconfig, settings, json_lines=True)
    finally:
        server.kill()
        server.wait()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
