#!/usr/bin/env python3
"""A TDS 7.4 test server on loopback, enough for FreeTDS's ODBC driver.

It answers PRELOGIN without encryption, checks the LOGIN7 credentials, acknowledges the login
and answers every SQL batch as --mode says: one row, no row, an error, or not at all. ATTENTION
gets its DONE. In --mode silent it accepts connections and never says a word.

The bound port goes to stdout as "listening PORT"; then one JSON line per event (login,
batch, attention). The server ends when stdin closes, so it never outlives the test.
"""

import argparse
import json
import os
import socket
import struct
import sys
import threading

REPLY = 0x04
PRELOGIN = 0x12
LOGIN7 = 0x10
SQL_BATCH = 0x01
ATTENTION = 0x06
SPID = 55

output_lock = threading.Lock()


def emit(**event):
    with output_lock:
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("peer closed")
        data += chunk
    return data


def read_message(sock):
    """One message: packets reassembled up to the end-of-message bit."""
    kind, payload = None, b""
    while True:
        header = read_exact(sock, 8)
        kind, status, length = header[0], header[1], struct.unpack(">H", header[2:4])[0]
        payload += read_exact(sock, length - 8)
        if status & 0x01:
            return kind, payload


def send_message(sock, payload):
    size = 4096 - 8
    chunks = [payload[i:i + size] for i in range(0, len(payload), size)] or [b""]
    for number, chunk in enumerate(chunks, start=1):
        status = 0x01 if number == len(chunks) else 0x00
        sock.sendall(struct.pack(">BBHHBB", REPLY, status, len(chunk) + 8, SPID, number % 256, 0) + chunk)


def b_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<B", len(text)) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def done(status, count=0, curcmd=0):
    return struct.pack("<BHHQ", 0xFD, status, curcmd, count)


def message_token(token, number, state, klass, text):
    body = (struct.pack("<iBB", number, state, klass) + us_varchar(text) + b_varchar("tdstest") +
            b_varchar("") + struct.pack("<i", 1))
    return struct.pack("<BH", token, len(body)) + body


def error(number, klass, text):
    return message_token(0xAA, number, 1, klass, text)


def login_ack():
    body = struct.pack("<B", 1) + bytes([0x74, 0x00, 0x00, 0x04]) + b_varchar("tdstest") + bytes([1, 0, 0, 0])
    return struct.pack("<BH", 0xAD, len(body)) + body


def env_change_database(name):
    body = struct.pack("<B", 1) + b_varchar(name) + b_varchar("master")
    return struct.pack("<BH", 0xE3, len(body)) + body


def prelogin_reply():
    options = [(0x00, bytes([15, 0, 0x07, 0xD0, 0, 0])), (0x01, bytes([0x02])), (0x02, b"\x00"),
               (0x03, b""), (0x04, b"\x00")]
    offset = len(options) * 5 + 1
    table, data = b"", b""
    for kind, value in options:
        table += struct.pack(">BHH", kind, offset + len(data), len(value))
        data += value
    return table + b"\xff" + data


def login_field(payload, at):
    offset, length = struct.unpack("<HH", payload[at:at + 4])
    return payload[offset:offset + 2 * length]


def decode_password(raw):
    plain = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in raw)
    return plain.decode("utf-16-le", errors="replace")


def parse_login(payload):
    text = lambda at: login_field(payload, at).decode("utf-16-le", errors="replace")
    return {"user": text(40), "password": decode_password(login_field(payload, 44)),
            "server": text(52), "database": text(68)}


def batch_text(payload):
    headers = struct.unpack("<I", payload[:4])[0] if len(payload) >= 4 else 0
    return payload[headers:].decode("utf-16-le", errors="replace")


def batch_reply(mode):
    if mode == "error":
        return error(208, 16, "Invalid object name 'Products'.") + done(0x0002, curcmd=0xC1)
    columns = (struct.pack("<BH", 0x81, 1) + struct.pack("<IH", 0, 0x0001) + bytes([0x26, 4]) +
               b_varchar("ID"))
    if mode == "empty":
        return columns + done(0x0010, 0, 0xC1)
    return columns + bytes([0xD1, 4]) + struct.pack("<i", 42) + done(0x0010, 1, 0xC1)


class Session:
    def __init__(self, sock, options):
        self.sock = sock
        self.options = options

    def run(self):
        try:
            if self.options.mode == "silent":
                while self.sock.recv(4096):
                    pass
                return
            self.serve()
        except (ConnectionError, OSError):
            pass
        finally:
            self.sock.close()
            emit(event="disconnect")

    def serve(self):
        kind, _ = read_message(self.sock)
        if kind != PRELOGIN:
            return
        send_message(self.sock, prelogin_reply())
        kind, payload = read_message(self.sock)
        if kind != LOGIN7:
            return
        login = parse_login(payload)
        emit(event="login", **login)
        if not self.accept(login):
            return
        while True:
            kind, payload = read_message(self.sock)
            if kind == SQL_BATCH:
                emit(event="batch", sql=batch_text(payload))
                if self.options.mode == "stall":
                    continue
                send_message(self.sock, batch_reply(self.options.mode))
            elif kind == ATTENTION:
                emit(event="attention")
                send_message(self.sock, done(0x0020))
            else:
                send_message(self.sock, done(0x0000))

    def accept(self, login):
        options = self.options
        refusal = "Login failed for user '%s'." % login["user"]
        if options.echo_password:
            refusal = "Login failed for user '%s' with password '%s'." % (login["user"], login["password"])
        if login["user"] != options.user or login["password"] != options.password:
            send_message(self.sock, error(18456, 14, refusal) + done(0x0002))
            return False
        if login["database"] != options.database:
            text = 'Cannot open database "%s" requested by the login. The login failed.' % login["database"]
            send_message(self.sock, error(4060, 11, text) + error(18456, 14, refusal) + done(0x0002))
            return False
        send_message(self.sock, env_change_database(login["database"]) + login_ack() + done(0x0000))
        return True


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mode", choices=["row", "empty", "error", "stall", "silent"], default="row")
    parser.add_argument("--user", default="agent")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--database", default="Shop")
    parser.add_argument("--echo-password", action="store_true",
                        help="repeat the received password in the login refusal")
    options = parser.parse_args()
    # Whatever the locale, the words arrive as the UTF-8 bytes the test wrote.
    for name in ("user", "password", "database"):
        setattr(options, name, os.fsencode(getattr(options, name)).decode("utf-8"))

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((options.host, options.port))
    listener.listen(16)
    emit_line = "listening %d\n" % listener.getsockname()[1]
    with output_lock:
        sys.stdout.write(emit_line)
        sys.stdout.flush()

    def accept_loop():
        while True:
            sock, _ = listener.accept()
            threading.Thread(target=Session(sock, options).run, daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    # The test holds our stdin; when it goes, so do we.
    while sys.stdin.buffer.read(4096):
        pass


if __name__ == "__main__":
    main()
