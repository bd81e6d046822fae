#!/usr/bin/env python3
"""The example playbook run by the real Ansible engine against this machine (connection local).

  ansible_playbook_check.py VYN_AGENT_CONFIG VYNCONFIG SOURCE_DIR

The module is the native build of vyn_agent_config; the agent's two services are simulated ones
(VYN_SERVICES_DIR) running tests/peers/demo_service.sh. Everything Ansible keeps (its home, its
temporary folders, its configuration) lives in a temporary folder, and nothing goes over a
network. The checks:

1. the first run changes config.ini and restarts both services (their processes are new);
2. the second run changes nothing: the file keeps its bytes and the services their processes;
3. --check --diff shows the masked difference and changes nothing;
4. a value the agent could not use fails its task with the module's message.

The recaps are printed, and no secret ever shows in Ansible's output.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

RECAP = re.compile(r"^localhost\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)",
                   re.MULTILINE)

INITIAL = """[DEFAULT]
status_port = 9854
update_wait = no

[dbShop]
id = 7
password = agentkey
db_host = old-sql
db_database = vyn
db_user = vyn_agent
db_password = oldsecret
"""

SECRETS = ("agentkey", "oldsecret", "N3wSecret", "0therSecret", "Sh0wnNowhere")

# A task that changes a secret without no_log: what the module itself prints.
SECRET_DIFF_PLAYBOOK = """- hosts: vyn_agents
  gather_facts: false
  tasks:
    - name: Agent key
      vyn_agent_config:
        path: "{{ vyn_config_path }}"
        settings:
          "@agent":
            password: Sh0wnNowhere
"""

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


class Machine:
    """A temporary machine: config.ini, two simulated services, Ansible's folders."""

    def __init__(self, root, module, vynconfig, source):
        self.root = root
        self.vynconfig = vynconfig
        self.source = source
        self.config = os.path.join(root, "data", "config.ini")
        os.makedirs(os.path.dirname(self.config))
        with open(self.config, "w", encoding="utf-8") as out:
            out.write(INITIAL)
        library = os.path.join(root, "library")
        os.makedirs(library)
        os.symlink(module, os.path.join(library, "vyn_agent_config"))
        services = os.path.join(root, "services")
        os.makedirs(services)
        demo = os.path.join(source, "tests", "peers", "demo_service.sh")
        self.run_dirs = {}
        for role, name in (("agent", "VYNAgent"), ("monitor", "VYNMonitor")):
            run_dir = os.path.join(root, "run", role)
            os.makedirs(run_dir)
            self.run_dirs[role] = run_dir
            with open(os.path.join(services, role + ".service"), "w", encoding="utf-8") as out:
                out.write(f"name = {name}\ncommand = {demo} {run_dir}\n")
        home = os.path.join(root, "home")
        os.makedirs(home)
        config = os.path.join(root, "ansible.cfg")
        open(config, "w", encoding="utf-8").close()
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("ANSIBLE_")}
        self.env.update({
            "HOME": home,
            "LC_ALL": "C.UTF-8",
            "VYN_SERVICES_DIR": services,
            "ANSIBLE_CONFIG": config,
            "ANSIBLE_HOME": os.path.join(home, ".ansible"),
            "ANSIBLE_LOCAL_TEMP": os.path.join(home, ".ansible", "tmp"),
            "ANSIBLE_REMOTE_TEMP": os.path.join(home, ".ansible", "remote_tmp"),
            "ANSIBLE_COLLECTIONS_PATH": os.path.join(home, "collections"),
            "ANSIBLE_LIBRARY": library,
            "ANSIBLE_PYTHON_INTERPRETER": "/usr/bin/python3",
            "ANSIBLE_HOST_KEY_CHECKING": "False",
            "ANSIBLE_NOCOLOR": "1",
            "ANSIBLE_RETRY_FILES_ENABLED": "False",
            "ANSIBLE_STDOUT_CALLBACK": "default",
            "ANSIBLE_LOAD_CALLBACK_PLUGINS": "False",
        })

    def vyn(self, *args):
        return subprocess.run([self.vynconfig, *args], env=self.env, capture_output=True,
                              text=True, timeout=120)

    def pids(self):
        found = {}
        for role, run_dir in self.run_dirs.items():
            with open(os.path.join(run_dir, "pid"), encoding="utf-8") as pid:
                found[role] = int(pid.read())
        return found

    def backups(self):
        folder = os.path.dirname(self.config)
        return sorted(name for name in os.listdir(folder)
                      if name.startswith("config.ini.") and name.endswith(".bak"))

    def bytes(self):
        with open(self.config, "rb") as config:
            return config.read()

    def playbook(self, title, *args, playbook=None):
        playbook = playbook or os.path.join(self.source, "examples", "ansible", "playbook.yml")
        inventory = os.path.join(self.source, "examples", "ansible", "inventory.ini")
        command = ["ansible-playbook", "-i", inventory, playbook, "-e",
                   "vyn_config_path=" + self.config, *args]
        run = subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=300)
        output = run.stdout + run.stderr
        recaps = RECAP.findall(output)
        print(f"--- {title}: exit status {run.returncode}", flush=True)
        print(output, flush=True)
        for secret in SECRETS:
            check(secret not in output, f"{title}: the output shows a secret")
        counts = None
        if len(recaps) == 1:
            ok, changed, unreachable, failed = (int(n) for n in recaps[0])
            counts = {"ok": ok, "changed": changed, "unreachable": unreachable, "failed": failed}
        return run.returncode, output, counts

    def stop_services(self):
        for role in self.run_dirs:
            self.vyn("service", "stop", role, "--timeout", "10")
        for run_dir in self.run_dirs.values():
            try:
                with open(os.path.join(run_dir, "pid"), encoding="utf-8") as pid:
                    os.killpg(int(pid.read()), signal.SIGKILL)
            except (OSError, ValueError):
                pass


def scenario(machine):
    for role in ("agent", "monitor"):
        started = machine.vyn("service", "start", role)
        check(started.returncode == 0, f"start {role}: {started.stderr}")
    before = machine.pids()

    # 1. Changes, and restarts both services once; the settings task keeps the old file.
    original = machine.bytes()
    status, _, counts = machine.playbook("first run", "-e", "vyn_db_password=N3wSecret")
    check(status == 0, "first run: exit status 0")
    check(counts == {"ok": 3, "changed": 3, "unreachable": 0, "failed": 0},
          f"first run: two tasks and the handler changed, not {counts}")
    after_first = machine.pids()
    check(all(after_first[role] != before[role] for role in before),
          "first run: both services restarted")
    written = machine.bytes()
    for line in (b"update_wait = yes", b"db_host = sql01.example.net", b"db_password = N3wSecret",
                 b"db_user = vyn_agent"):
        check(line in written, f"first run: config.ini holds {line!r}")
    backups = machine.backups()
    check(len(backups) == 1, f"first run: one backup of config.ini, not {backups}")
    if backups:
        with open(os.path.join(os.path.dirname(machine.config), backups[0]), "rb") as kept:
            check(kept.read() == original, "first run: the backup holds the file as it was")

    # 2. Nothing to change: nothing written, nothing restarted.
    status, _, counts = machine.playbook("second run", "-e", "vyn_db_password=N3wSecret")
    check(status == 0, "second run: exit status 0")
    check(counts == {"ok": 2, "changed": 0, "unreachable": 0, "failed": 0},
          f"second run: nothing changed, not {counts}")
    check(machine.bytes() == written, "second run: config.ini keeps its bytes")
    check(machine.pids() == after_first, "second run: no service restarted")
    check(machine.backups() == backups, "second run: no backup, as nothing was written")

    # 3. --check --diff: what would change, masked; nothing changes.
    status, output, counts = machine.playbook("check with diff", "--check", "--diff", "-e",
                                              "vyn_db_host=sql02", "-e",
                                              "vyn_db_password=0therSecret")
    check(status == 0, "check: exit status 0")
    check(counts == {"ok": 3, "changed": 3, "unreachable": 0, "failed": 0},
          f"check: two tasks and the handler would change, not {counts}")
    check("-db_host = sql01.example.net" in output and "+db_host = sql02" in output,
          "check: the diff shows db_host before and after")
    check(machine.bytes() == written, "check: config.ini keeps its bytes")
    check(machine.pids() == after_first, "check: no service restarted")

    secret_playbook = os.path.join(machine.root, "secret.yml")
    with open(secret_playbook, "w", encoding="utf-8") as out:
        out.write(SECRET_DIFF_PLAYBOOK)
    status, output, counts = machine.playbook("a secret's diff", "--check", "--diff",
                                              playbook=secret_playbook)
    check(status == 0 and counts is not None and counts["changed"] == 1,
          f"secret's diff: one task would change, not {counts}")
    check("-password = ********" in output and "+password = ******** (changed)" in output,
          "secret's diff: the key shows, its values masked")
    check(machine.bytes() == written, "secret's diff: config.ini keeps its bytes")

    # 4. A value the agent could not use fails its task, naming it; nothing changes.
    status, output, counts = machine.playbook("refused value", "-e", "vyn_status_port=0", "-e",
                                              "vyn_db_password=N3wSecret")
    check(status != 0, "refused value: ansible-playbook fails")
    check(counts is not None and counts["failed"] == 1 and counts["changed"] == 0,
          f"refused value: one failed task and no change, not {counts}")
    check("'status_port' in section 'DEFAULT' is not a TCP port (a whole number from 1 to "
          "65535): '0'" in output, "refused value: the task's message names the value")
    check(machine.bytes() == written, "refused value: config.ini keeps its bytes")
    check(machine.pids() == after_first, "refused value: no service restarted")


def main():
    module, vynconfig, source = sys.argv[1:4]
    if shutil.which("ansible-playbook") is None:
        print("ansible-playbook is missing: scripts/setup installs ansible-core")
        return 1
    with tempfile.TemporaryDirectory(prefix="vyn-ansible-") as root:
        machine = Machine(root, os.path.abspath(module), vynconfig, source)
        try:
            scenario(machine)
        finally:
            machine.stop_services()
    print(f"{len(failures)} failed check(s)" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
