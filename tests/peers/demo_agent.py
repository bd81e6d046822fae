#!/usr/bin/env python3
"""A demo of the agent's two services for the simulated service manager, standard library only.

  demo_agent.py --role agent --data FOLDER [--port 9854] [--authkey vyn]
  demo_agent.py --role monitor --data FOLDER
  ... --lifeline PORT    also ends when its connection to 127.0.0.1:PORT ends

Both roles append a line to FOLDER/<role>.log every two seconds. The agent also serves live
figures on 127.0.0.1:PORT the way the real agent's status server does: a BaseManager with the
typeids get_event and get_status; each time the event is set, one record goes into the queue.
Runs until SIGTERM. A Windows service under Wine that runs it as a native process can neither
signal nor wait for it, nor hand it a pipe; it holds a loopback connection instead (--lifeline).
"""
import argparse
import os
import queue
import random
import signal
import socket
import sys
import threading
import time
from multiprocessing.managers import BaseManager


class StatusManager(BaseManager):
    pass


def write_log(path, role, stop):
    messages = [
        "heartbeat sent to agent.vynmark.com:9852",
        "synchronised 250 rows from Products",
        "checked for updates: up to date",
        "queue depth 0, all batches delivered",
    ]
    count = 0
    while not stop.wait(2):
        count += 1
        stamp = time.strftime("%Y-%m-%d %H:%M:%S")
        line = "%s INFO  [%s] %s (%d)\r\n" % (stamp, role, messages[count % len(messages)], count)
        with open(path, "a", encoding="utf-8") as log:
            log.write(line)


def serve_status(port, authkey):
    started = time.monotonic()
    connected = started + 2  # the agent needs a moment to reach its server
    event = threading.Event()
    records = queue.Queue()
    sent, received = [0], [0]

    def produce():
        while True:
            event.wait()
            now = time.monotonic()
            sent[0] += random.randint(200, 4000)
            received[0] += random.randint(100, 9000)
            records.put({
                "connected_time": max(0.0, now - connected),
                "run_time": now - started,
                "qty_reconnects": 1,
                "network": {"bytes_sent": sent[0], "bytes_recd": received[0]},
            })
            event.clear()

    StatusManager.register("get_event", callable=lambda: event)
    StatusManager.register("get_status", callable=lambda: records)
    threading.Thread(target=produce, daemon=True).start()
    manager = StatusManager(address=("127.0.0.1", port), authkey=authkey.encode())
    manager.get_server().serve_forever()


def exit_when_closed(connection):
    while connection.recv(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--role", choices=["agent", "monitor"], required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, default=9854)
    parser.add_argument("--authkey", default="vyn")
    parser.add_argument("--lifeline", type=int)
    args = parser.parse_args()
    if args.lifeline:
        lifeline = socket.create_connection(("127.0.0.1", args.lifeline))
        threading.Thread(target=exit_when_closed, args=(lifeline,), daemon=True).start()

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    log = os.path.join(args.data, args.role + ".log")
    threading.Thread(target=write_log, args=(log, args.role, stop), daemon=True).start()
    if args.role == "agent":
        serve_status(args.port, args.authkey)
    else:
        while True:
            time.sleep(3600)


if __name__ == "__main__":
    main()
