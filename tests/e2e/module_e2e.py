"""The Ansible module program as Ansible's controller runs it on a host: an arguments file in, one
JSON object out. Run natively, or with --wine for the Windows program (in the Wine prefix that
WINEPREFIX names, or in a throwaway one).

    module_e2e.py PROGRAM [--wine]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from e2e_support import report, windows_path, wine_environment

SETTINGS = ("[DEFAULT]\r\nstatus_authkey = topsecret\r\n\r\n"
            "[dbStore]\r\nid = 42\r\ndb_host = sql01\r\ndb_password = dbsecret\r\n")
SECRETS = ("topsecret", "dbsecret", "newsecret")

# name, arguments (besides path), what the result must hold, whether the file changes
CASES = [
    ("first run stores", {"settings": {"@agent": {"db_host": "sql02"}}},
     {"changed": True}, True),
    ("second run changes nothing", {"settings": {"@agent": {"db_host": "sql02"}}},
     {"changed": False}, False),
    ("check mode with diff writes nothing",
     {"settings": {"dbStore": {"db_password": "newsecret"}}, "_ansible_check_mode": True,
      "_ansible_diff": True},
     {"changed": True}, False),
    ("a refused value fails", {"settings": {"DEFAULT": {"status_port": "0"}}},
     {"failed": True}, False),
]


def main():
    program = os.path.abspath(sys.argv[1])
    wine = "--wine" in sys.argv[2:]
    env, own_prefix = wine_environment() if wine else (dict(os.environ), None)
    to_program = windows_path if wine else (lambda path: path)
    work = tempfile.mkdtemp(prefix="vyn-module-e2e-")
    failures = []
    try:
        settings = os.path.join(work, "config.ini")
        with open(settings, "wb") as file:
            file.write(SETTINGS.encode())
        for name, arguments, expected, changes_file in CASES:
            arguments_file = os.path.join(work, "args")
            with open(arguments_file, "w") as file:
                json.dump(dict(arguments, path=to_program(settings)), file)
            with open(settings, "rb") as file:
                before = file.read()
            done = subprocess.run((["wine"] if wine else []) + [program, to_program(arguments_file)],
                                  env=env, capture_output=True, timeout=120,
                                  stdin=subprocess.DEVNULL)
            with open(settings, "rb") as file:
                after = file.read()
            out = done.stdout.decode("utf-8", "replace")
            found = []
            try:
                result = json.loads(out)
                for key, value in expected.items():
                    if result.get(key) != value:
                        found.append("%s is %r, not %r" % (key, result.get(key), value))
                if expected.get("failed") and "status_port" not in result.get("msg", ""):
                    found.append("the message does not name the key: %r" % result.get("msg"))
                if arguments.get("_ansible_diff") and not result.get("diff"):
                    found.append("no diff")
            except ValueError:
                found.append("not one JSON object: %r" % out)
            if (before != after) != changes_file:
                found.append("the file %s" % ("is unchanged" if changes_file else "changed"))
            for secret in SECRETS:
                if secret in out:
                    found.append("the output shows a secret")
            failures += ["%s: %s" % (name, what) for what in found]
            print("%s: %s" % (name, "; ".join(found) if found else "holds"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        if own_prefix:
            own_prefix.close()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
