#!/usr/bin/env python3
"""`vynconfig bundle` from outside: writes bundles of a data folder full of secrets and reads
them back with Python's zipfile (and `unzip -t` where it is installed).

  bundle_check.py [--wine WINE_RUN] VYNCONFIG

With --wine the Windows build runs under Wine (paths are handed over as Z:\\... paths). Checks
that every entry the manifest lists is there with its size and SHA-256, that no secret value
appears in any entry, that a log's tail starts at a line, and that a missing part is recorded
in the manifest while the bundle is still written. Exits 0 when all of it holds.
"""
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import zipfile

# key line in config.ini -> the secret values it holds
SECRETS = {
    "status_authkey = Status-Key-5150": ["Status-Key-5150"],
    "smtp_Secret: Smtp-Secret-8080": ["Smtp-Secret-8080"],
    "proxy_password = Proxy-Pass-3030": ["Proxy-Pass-3030"],
    "password = Agent-Key-7731": ["Agent-Key-7731"],
    "db_password = Db-Pass;word{42}": ["Db-Pass;word{42}"],
    "api_authkey = Api-Auth-6060": ["Api-Auth-6060"],
    "ssh_password = First-Line-4545\n\tSecond-Line-5656": ["First-Line-4545", "Second-Line-5656"],
    # not secret by its name, but a secret value is made of it
    "vault_entry = Vault-Entry-1212": ["Vault-Entry-1212"],
}
ALL_SECRETS = [value for values in SECRETS.values() for value in values]
TAIL = 5 * 1024 * 1024
EXPECTED = {"config.ini", "check.txt", "services.txt", "status.txt", "logs/agent.log",
            "logs/monitor.log", "logs/config_manager.log", "system.json", "manifest.json"}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_data_folder(folder):
    lines = ["[DEFAULT]", "status_port = %d" % free_port()]
    lines += [key for key in SECRETS if key.split()[0] in ("status_authkey", "smtp_Secret:")]
    lines += ["", "[server]", "host = agent.example", "proxy_password = Proxy-Pass-3030", "",
              "[dbStore]", "id = 42", "db_host = 127.0.0.1", "db_database = Retail",
              "db_user = vyn_agent", "vault_entry = Vault-Entry-1212",
              "db_password_alt = %(vault_entry)s-x"]
    lines += [key for key in SECRETS
              if key.split()[0] in ("password", "db_password", "api_authkey", "ssh_password")]
    with open(os.path.join(folder, "config.ini"), "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")
    # More than the tail holds, with secrets where the tail reaches.
    with open(os.path.join(folder, "agent.log"), "wb") as log:
        line = b"2026-12-15 09:00:00 INFO    [agent] cycle: synchronised 250 rows from Products\r\n"
        log.write(line * (TAIL // len(line) + 1000))
        for secret in ALL_SECRETS:
            log.write(b"2026-12-15 09:00:01 DEBUG   connecting with " + secret.encode() + b"\r\n")
    with open(os.path.join(folder, "monitor.log"), "wb") as log:
        log.write(b"2026-12-15 09:00:00 INFO    [monitor] agent is running\r\n")
    with open(os.path.join(folder, "config_manager.log"), "wb") as log:
        log.write(b"2026-12-15 09:00:00.000 [info] config_manager: old " +
                  b"Status-Key-5150\n")


class Runner:
    def __init__(self, argv):
        self.wine = None
        if argv[0] == "--wine":
            self.wine = argv[1]
            argv = argv[2:]
        self.vynconfig = argv[0]

    def path(self, path):
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def run(self, args, cwd, env=None):
        command = ([self.wine] if self.wine else []) + [self.vynconfig] + args
        return subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=180)


def check_demo_bundle(runner, work):
    """The demo data folder of scripts/demo-data, found through %ALLUSERSPROFILE%."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    env = dict(os.environ)
    made = subprocess.run([os.path.join(root, "scripts", "demo-data"), os.path.join(work, "demo")],
                          check=True, capture_output=True, text=True).stdout
    for name, value in re.findall(r"(\w+)=(\S+)", made.replace("export ", "")):
        env[name] = value
    out = os.path.join(work, "demo.zip")
    result = runner.run(["bundle", out], work, env)
    assert result.returncode == 0, result
    with zipfile.ZipFile(out) as bundle:
        assert bundle.testzip() is None
        manifest = json.loads(bundle.read("manifest.json"))
        for entry in manifest["entries"]:
            data = bundle.read(entry["name"])
            assert entry["sha256"] == hashlib.sha256(data).hexdigest(), entry
            for secret in (b"demo-agent-key", b"demo-db-secret"):
                assert secret not in data, (secret, entry["name"])
        assert [part["name"] for part in manifest["not_gathered"]] == \
            ["logs/config_manager.log"], manifest


def check_bundle(path, original_agent_log):
    with zipfile.ZipFile(path) as bundle:
        assert bundle.testzip() is None
        names = set(bundle.namelist())
        manifest = json.loads(bundle.read("manifest.json"))
        listed = {entry["name"]: entry for entry in manifest["entries"]}
        assert set(listed) == names - {"manifest.json"}, (sorted(listed), sorted(names))
        for info in bundle.infolist():
            assert info.flag_bits & 0x800, info.filename  # UTF-8 names
            data = bundle.read(info)
            for secret in ALL_SECRETS:
                assert secret.encode() not in data, (secret, info.filename)
            if info.filename in listed:
                entry = listed[info.filename]
                assert entry["size"] == len(data), info.filename
                assert entry["sha256"] == hashlib.sha256(data).hexdigest(), info.filename

        settings = bundle.read("config.ini").decode()
        for key in ("password", "db_password", "status_authkey", "api_authkey", "smtp_Secret"):
            assert any(line.startswith(key) and line.endswith("********")
                       for line in settings.splitlines()), (key, settings)
        assert "\t********\r\n" in settings, settings  # the continuation line stays a line
        assert "db_host = 127.0.0.1\r\n" in settings, settings

        tail = bundle.read("logs/agent.log")
        assert len(tail) <= TAIL
        assert "note" in listed["logs/agent.log"]
        scrubbed = original_agent_log
        for secret in ALL_SECRETS:
            scrubbed = scrubbed.replace(secret.encode(), b"********")
        start = len(scrubbed) - len(tail)
        assert scrubbed.endswith(tail), "the tail is not the log's end"
        assert scrubbed[start - 1:start] == b"\n", "the tail does not start at a line"

        system = json.loads(bundle.read("system.json"))
        assert isinstance(system["code_page"], int) and system["os"], system
        assert system["paths"]["settings_file"]["exists"] is True, system
        assert b"VYNAgent" in bundle.read("services.txt")
        assert b"$ vynconfig check" in bundle.read("check.txt")
        return manifest, names


def main():
    runner = Runner(sys.argv[1:])
    work = tempfile.mkdtemp(prefix="vyn-bundle-")
    try:
        folder = os.path.join(work, "Agent")
        os.mkdir(folder)
        write_data_folder(folder)
        settings = runner.path(os.path.join(folder, "config.ini"))
        with open(os.path.join(folder, "agent.log"), "rb") as log:
            agent_log = log.read()

        out = os.path.join(work, "out.zip")
        result = runner.run(["--file", settings, "bundle", runner.path(out)], work)
        assert result.returncode == 0, result
        assert result.stdout.decode().strip() == runner.path(out), result
        manifest, names = check_bundle(out, agent_log)
        assert names == EXPECTED, sorted(names)
        assert manifest["not_gathered"] == [], manifest
        if shutil.which("unzip"):
            subprocess.run(["unzip", "-tq", out], check=True, capture_output=True)

        # A missing part is recorded; the bundle still goes to the default name here.
        os.remove(os.path.join(folder, "monitor.log"))
        result = runner.run(["--file", settings, "bundle", "--with-db-test"], work)
        assert result.returncode == 0, result
        written = [name for name in os.listdir(work) if name.startswith("vyn-support-")]
        # Down to the second: a second bundle of the day does not take the first one's name.
        assert len(written) == 1 and re.fullmatch(r"vyn-support-.+-\d{8}-\d{6}\.zip", written[0]), \
            written
        manifest, names = check_bundle(os.path.join(work, written[0]), agent_log)
        assert names == EXPECTED - {"logs/monitor.log"} | {"database-test.txt"}, sorted(names)
        assert [part["name"] for part in manifest["not_gathered"]] == ["logs/monitor.log"]
        assert b"not gathered: logs/monitor.log" in result.stderr, result
        if not runner.wine:  # the demo's paths are the host's
            check_demo_bundle(runner, work)
        print("bundle: all checks passed")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
