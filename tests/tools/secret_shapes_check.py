#!/usr/bin/env python3
"""Secrets of every shape through every command of vynconfig: none of them ever shows.

  secret_shapes_check.py VYNCONFIG

For each shape of secret (with '%', of one to three characters, of regular-expression
characters, not ASCII, over several lines indented with a tab, blanks, a no-break space or a
form feed, with a comment line inside) a data folder holds it as db_password and status_authkey,
with a connection string built from it (conn = ...%(db_password)s) and an agent log that quotes it
(in UTF-8 and in code page 1252). Then get, dump, dump --json, check, status (against a status
server that refuses the key), test-db (no ODBC driver: its diagnostic), set --log and bundle run,
and their output, the program log and every entry of the bundle are searched: no four consecutive
characters of a secret of four or more may appear, in UTF-8 or in code page 1252; a shorter secret
must show as ******** where its value would be. The program log and the bundle must be readable
by their owner only. Exits 0 when all of it holds.
"""
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import zipfile

MASK = "********"

# name -> (the value as config.ini holds it, the value as the agent reads it). No four
# consecutive characters of a secret are hexadecimal digits alone: a bundle's SHA-256 sums and
# the times it records would hold such a run now and then by chance.
SHAPES = {
    "PercentNotExpandable": ("Db%Zekrqt-Tayl2", None),
    "PercentEscaped": ("Pq%%7Wz-Mkq4!", "Pq%7Wz-Mkq4!"),
    "OneCharacter": ("q", "q"),
    "TwoCharacters": ("Qz", "Qz"),
    "ThreeCharacters": ("k7$", "k7$"),
    "RegexCharacters": (".*+?[](){}|^$\\", ".*+?[](){}|^$\\"),
    "NotAscii": ("Z\u00fcrich-2q2k", "Z\u00fcrich-2q2k"),
    "ContinuedAfterTab": ("Fqt-Lyne-47q1\n\tSqd-Lyne-08q5", "Fqt-Lyne-47q1\nSqd-Lyne-08q5"),
    "ContinuedAfterBlanks": ("Bqk-Fyrst-61\n   Bqk-Lqst-62", "Bqk-Fyrst-61\nBqk-Lqst-62"),
    "ContinuedAfterNoBreakSpace": ("Nbq-Fyrst-71\n\u00a0Nbq-Lqst-72",
                                   "Nbq-Fyrst-71\nNbq-Lqst-72"),
    "ContinuedAfterFormFeed": ("Ffq-Fyrst-81\n\fFfq-Lqst-82", "Ffq-Fyrst-81\nFfq-Lqst-82"),
    "CommentInside": ("Cmq-Fyrst-91\n# rqmark\n  Cmq-Lqst-92", "Cmq-Fyrst-91\nCmq-Lqst-92"),
}
AGENT_KEY = "Agt-Kq-5q5k"  # the agent key, a plain secret beside the shape
SERVER_KEY = "Svr-Kq-9090"  # the key the status server expects: never the configured one
BUNDLE_ENTRIES_IN_1252 = True


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_status_server():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    server = subprocess.Popen(
        [sys.executable, "-u", os.path.join(root, "tests", "peers", "status_server.py"),
         "--authkey", SERVER_KEY], stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    assert line.startswith("PORT "), line
    return server, int(line.split()[1])


def settings_text(stored, port):
    """config.ini with the shape as db_password and status_authkey (lines after the first keep
    their own indentation)."""
    return ("[DEFAULT]\nstatus_port = %d\nstatus_authkey = %s\n\n"
            "[dbStore]\nid = 42\npassword = %s\ndb_host = 127.0.0.1\ndb_database = Retail\n"
            "db_user = vyn_agent\ndb_password = %s\nconn = Driver=x;PWD=%%(db_password)s\n"
            % (port, stored, AGENT_KEY, stored))


def pieces(stored, read):
    """The texts of a secret to look for: the value as read (as stored when it cannot be read),
    and each of its lines. A comment line inside a value is no part of it."""
    value = read if read is not None else stored
    found = {value} | {line.strip() for line in value.split("\n")}
    found.discard("")
    return found


def long_pieces(stored, read):
    texts = pieces(stored, read) | {AGENT_KEY}
    return {text for text in texts if len(text) >= 4}


def encodings(text):
    forms = [text.encode()]
    try:
        forms.append(text.encode("cp1252"))
    except UnicodeEncodeError:
        pass
    return forms


def leaks(data, secrets, code_page_too=True):
    """The four-character parts of `secrets` that `data` (bytes) holds."""
    found = []
    for secret in secrets:
        for start in range(len(secret) - 3):
            part = secret[start:start + 4]
            for form in (encodings(part) if code_page_too else [part.encode()]):
                if form in data:
                    found.append(part)
    return found


def write_agent_log(folder, secrets):
    with open(os.path.join(folder, "agent.log"), "wb") as log:
        log.write(b"2026-12-15 09:00:00 INFO    [agent] cycle: synchronised 250 rows\r\n")
        for secret in sorted(secrets):
            for form in encodings(secret):
                log.write(b"2026-12-15 09:00:01 DEBUG   connecting with " + form + b"\r\n")
            log.write(b"2026-12-15 09:00:02 DEBUG   joined " +
                      secret.replace("\n", " | ").encode() + b"\r\n")


class Case:
    def __init__(self, vynconfig, work, name, stored, read, port):
        self.vynconfig = vynconfig
        self.name = name
        self.stored = stored
        self.read = read
        self.folder = os.path.join(work, name)
        os.mkdir(self.folder)
        self.settings = os.path.join(self.folder, "config.ini")
        with open(self.settings, "w", encoding="utf-8", newline="\r\n") as out:
            out.write(settings_text(stored, port))
        self.secrets = long_pieces(stored, read)
        self.short = read if read is not None and len(read) < 4 else None
        write_agent_log(self.folder, self.secrets)
        self.failures = []

    def run(self, *args, settings=None):
        env = dict(os.environ, ODBCSYSINI=os.path.join(self.folder, "no-odbc"))
        result = subprocess.run([self.vynconfig, "--file", settings or self.settings, *args],
                                cwd=self.folder, env=env, capture_output=True, timeout=60)
        return result.stdout + result.stderr

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)

    def expect_no_leak(self, label, data, code_page_too=False):
        found = leaks(data, self.secrets, code_page_too)
        self.expect(not found, "%s shows %s:\n%s" % (label, found, data.decode("utf-8", "replace")))
        if self.short:
            for line in data.decode("utf-8", "replace").splitlines():
                self.expect(not line.rstrip().endswith(("= " + self.short, ": " + self.short)) and
                            line.strip() != self.short and
                            '"' + json.dumps(self.short)[1:-1] + '"' not in line,
                            "%s shows the short secret as a value: %s" % (label, line))

    def check_commands(self):
        for args in (["get", "dbStore", "db_password"], ["get", "dbStore", "conn"],
                     ["get", "dbStore", "conn", "--raw"], ["get", "DEFAULT", "status_authkey"]):
            output = self.run(*args)
            self.expect_no_leak(" ".join(args), output)
            if b"cannot expand" not in output:
                self.expect(output == (MASK + "\n").encode(), "%s: %r" % (args, output))
        for args in (["dump"], ["dump", "--json"]):
            output = self.run(*args)
            self.expect_no_leak(" ".join(args), output)
            sections = {s["name"]: s["keys"] for s in json.loads(output)["sections"]}
            for section, key in (("DEFAULT", "status_authkey"), ("dbStore", "db_password"),
                                 ("dbStore", "conn"), ("dbStore", "password")):
                entry = next(e for e in sections[section] if e["key"] == key)
                self.expect(entry["raw"] == MASK and entry.get("value", MASK) == MASK,
                            "%s: %s" % (args, entry))
        for args in (["check"], ["status"], ["test-db"]):
            self.expect_no_leak(" ".join(args), self.run(*args))

    def check_log(self):
        copy = os.path.join(self.folder, "set.ini")
        shutil.copy(self.settings, copy)
        value = self.read if self.read is not None else self.stored
        for args in (["set", "dbStore", "db_password", value],
                     ["set", "dbStore", "conn", "Driver=y;PWD=" + value],
                     ["get", "dbStore", "db_password", value]):
            self.expect_no_leak("--log " + " ".join(args[:3]), self.run("--log", *args,
                                                                         settings=copy))
        path = os.path.join(self.folder, "config_manager.log")
        with open(path, "rb") as log:
            text = log.read()
        self.expect_no_leak("config_manager.log", text)
        self.expect(b"vynconfig set dbStore db_password (the value is not logged)" in text, text)
        self.expect(b"vynconfig get dbStore db_password (1 more word not logged)" in text, text)
        self.expect(stat.S_IMODE(os.stat(path).st_mode) == 0o600, "the log's mode")

    def check_bundle(self):
        out = os.path.join(self.folder, "bundle.zip")
        output = self.run("bundle", out)
        self.expect_no_leak("bundle", output)
        self.expect(stat.S_IMODE(os.stat(out).st_mode) == 0o600, "the bundle's mode")
        with zipfile.ZipFile(out) as bundle:
            for name in bundle.namelist():
                self.expect_no_leak("bundle " + name, bundle.read(name), BUNDLE_ENTRIES_IN_1252)
            settings = bundle.read("config.ini").decode()
            lines = settings.splitlines()
            for key in ("status_authkey", "db_password", "conn", "password"):
                self.expect(key + " = " + MASK in lines, "config.ini: %s:\n%s" % (key, settings))
            self.expect(len(lines) == len(open(self.settings, encoding="utf-8").read().splitlines()),
                        "config.ini keeps its lines")
            self.expect(b"connecting with " + MASK.encode() in bundle.read("logs/agent.log"),
                        "the agent log is scrubbed")


def main():
    vynconfig = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="vyn-secret-shapes-")
    server, port = start_status_server()
    failures = []
    try:
        for name, (stored, read) in SHAPES.items():
            case = Case(vynconfig, work, name, stored, read, port)
            case.check_commands()
            case.check_log()
            case.check_bundle()
            failures += ["%s: %s" % (name, failure) for failure in case.failures]
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    print("secret shapes: %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
