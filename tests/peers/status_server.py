#!/usr/bin/env python3
"""A stand-in for the agent's status server, standard library only.

A BaseManager on 127.0.0.1 with the typeids get_event (a threading.Event) and get_status (a
queue.Queue); a producer thread waits for the event, puts one record and clears the event.
Prints "PORT <n>" once it listens, then serves until killed.

  --mode normal    as described
  --mode silent    accepts connections and never sends a byte
  --mode garbage   answers each connection with a different kind of rubbish, then closes
  --skip N         the producer ignores the first N events (the client meets an empty queue)
  --late SECONDS   the first record is put that much later than asked
  --always-late    --late holds for every record, not just the first
  --sequence       qty_reconnects counts the records put (1, 2, ...)
  --backlog N      N records (counted as --sequence does) wait in the queue from the start
  --ordered        records (and their network) are collections.OrderedDict
"""
import argparse
import collections
import json
import queue
import socket
import sys
import threading
import time
from multiprocessing.managers import BaseManager

DEFAULT_RECORD = {
    "connected_time": 12.5,
    "run_time": 125.0,
    "qty_reconnects": 3,
    "network": {"bytes_sent": 1536, "bytes_recd": 0},
}

GARBAGE = [
    b"\x00\x00\x00\x05hello",  # a frame that is no challenge
    b"\x7f\xff\xff\xff",  # a huge length
    b"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",  # a huge length in the large form
    b"\x80\x00\x00\x00",  # a negative length
    b"\x00\x00\x00\x10abc",  # a frame cut short
    b"#CHALLENGE#" + bytes(range(200)),  # no framing at all
]


class StatusManager(BaseManager):
    pass


def announce(port):
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()


def serve_manager(args, record):
    event = threading.Event()
    records = queue.Queue()
    StatusManager.register("get_event", callable=lambda: event)
    StatusManager.register("get_status", callable=lambda: records)

    put = [0]

    def put_record():
        put[0] += 1
        if args.sequence or args.backlog:
            record["qty_reconnects"] = put[0]
        records.put(record.copy())

    def produce():
        count = 0
        while True:
            event.wait()
            count += 1
            if count <= args.skip:
                event.clear()
                continue
            if args.late and (count == 1 or args.always_late):
                time.sleep(args.late)
            put_record()
            event.clear()

    for _ in range(args.backlog):
        put_record()

    threading.Thread(target=produce, daemon=True).start()
    manager = StatusManager(address=("127.0.0.1", args.port), authkey=args.authkey.encode())
    server = manager.get_server()
    announce(server.address[1])
    server.serve_forever()


def serve_raw(args):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    announce(listener.getsockname()[1])
    held = []
    count = 0
    while True:
        conn, _ = listener.accept()
        if args.mode == "silent":
            held.append(conn)
            continue
        try:
            conn.sendall(GARBAGE[count % len(GARBAGE)])
        except OSError:
            pass
        count += 1
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--authkey", default="secret")
    parser.add_argument("--mode", choices=["normal", "silent", "garbage"], default="normal")
    parser.add_argument("--record", default=None, help="the record as JSON")
    parser.add_argument("--skip", type=int, default=0)
    parser.add_argument("--late", type=float, default=0)
    parser.add_argument("--always-late", action="store_true")
    parser.add_argument("--sequence", action="store_true")
    parser.add_argument("--backlog", type=int, default=0)
    parser.add_argument("--ordered", action="store_true")
    args = parser.parse_args()
    mapping = collections.OrderedDict if args.ordered else dict
    record = json.loads(args.record or json.dumps(DEFAULT_RECORD), object_pairs_hook=mapping)
    if args.mode == "normal":
        serve_manager(args, record)
    else:
        serve_raw(args)


if __name__ == "__main__":
    main()
