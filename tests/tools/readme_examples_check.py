#!/usr/bin/env python3
"""The README's examples of vynconfig are its real outputs:

  readme_examples_check.py VYNCONFIG README.md

Each block between "<!-- examples -->" and "<!-- end of examples -->" is a run of `$ vynconfig
...` lines, each followed by what it prints (standard output, then standard error). Every block
starts from the settings file the README shows before the first block, in the data folder
C:\\ProgramData\\Vynmark\\Agent (here a temporary folder, whose path is put back in the output).
Exits 0 when every command prints what the README says.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

DOCUMENTED_FILE = "C:\\ProgramData\\Vynmark\\Agent\\config.ini"


def indented_blocks(text):
    """The blocks of lines indented by four blanks, as lists of lines without the indent."""
    blocks, block = [], []
    for line in text.split("\n"):
        if line.startswith("    "):
            block.append(line[4:])
        elif line.strip() == "" and block:
            block.append("")
        else:
            if block:
                blocks.append(block)
            block = []
    if block:
        blocks.append(block)
    return [b[:len(b) - next(i for i, l in enumerate(reversed(b)) if l)] for b in blocks if any(b)]


def example_runs(readme):
    """The fixture and, for each marked block, its list of (command line, expected lines)."""
    parts = re.split(r"<!-- examples -->|<!-- end of examples -->", readme)
    fixture = indented_blocks(parts[0])[-1]
    runs = []
    for marked in parts[1::2]:
        commands = []
        for block in indented_blocks(marked):
            for line in block:
                if line.startswith("$ "):
                    commands.append((line[2:], []))
                elif commands:
                    commands[-1][1].append(line)
        runs.append(commands)
    return "\n".join(fixture) + "\n", runs


def main():
    vynconfig, readme_path = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as readme:
        fixture, runs = example_runs(readme.read())
    if not runs or not all(runs):
        print("no examples found")
        return 1
    failures = 0
    for commands in runs:
        with tempfile.TemporaryDirectory() as root:
            folder = os.path.join(root, "Vynmark", "Agent")
            os.makedirs(folder)
            settings = os.path.join(folder, "config.ini")
            with open(settings, "w", encoding="utf-8") as out:
                out.write(fixture)
            # As the installer leaves it: the file its owner's alone (else `check` warns).
            os.chmod(settings, 0o600)
            environment = dict(os.environ, ALLUSERSPROFILE=root)
            for command, expected in commands:
                words = shlex.split(command)
                assert words[0] == "vynconfig", command
                done = subprocess.run([vynconfig] + words[1:], capture_output=True, text=True,
                                      env=environment, cwd=root)
                lines = (done.stdout + done.stderr).splitlines()
                shown = [line.replace(settings, DOCUMENTED_FILE.replace("\\", "\\\\")
                                      if line.startswith("{") else DOCUMENTED_FILE)
                         for line in lines]
                if shown != expected:
                    failures += 1
                    print("$ " + command)
                    print("  README says:\n    " + "\n    ".join(expected))
                    print("  it prints:\n    " + "\n    ".join(shown))
    count = sum(len(commands) for commands in runs)
    print("%d of %d examples print what the README says" % (count - failures, count))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
