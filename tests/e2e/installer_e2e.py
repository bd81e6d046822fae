#!/usr/bin/env python3
"""The installer under Wine, in a fresh Wine prefix: a silent install, the installed window, an
upgrade over the running program, a downgrade, silent uninstalls.

  installer_e2e.py BIN_DIR [--installer SETUP.EXE]

Without --installer it packs the programs of BIN_DIR with scripts/package-windows (stripped, as
released); the upgrade is an installer of the same programs with other bytes and the next patch
version. Checks: the Ansible module vyn_agent_config.exe beside the installer, and that it runs;
the files in C:\\Program Files\\Vynmark\\config_manager, the Start-menu shortcut and the "Apps &
features" entry; the installed config_manager.exe opens its window (and takes the installed
layout: no development marker beside it); while it runs, a silent upgrade stops with exit status
32 and replaces nothing, and so does the registered quiet uninstall command; with /CLOSE the window
is asked to close: with unsaved edits it stays (exit status 32, nothing replaced), without them it
closes and the upgrade goes in; the older setup then refuses to replace it (exit status 1638)
unless given /ALLOWDOWNGRADE; a vynconfig.exe that runs stops setup too; a file that cannot be put
in place halfway through puts the replaced ones back (exit status 2); the quiet uninstall command,
and uninstall.exe /S, each remove the program folder, the shortcut and the entry, and keep the
parent folder while it holds the agent's ca-bundle.crt.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (ROOT, TITLE, WinePrefix, Xvfb, eventually, find_window, run)

PARENT = ("Program Files", "Vynmark")
PROGRAM_FOLDER = PARENT + ("config_manager",)
FILES = ("config_manager.exe", "vynconfig.exe", "vyn.ico", "uninstall.exe")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VYNConfigManager"
SHORTCUT = ("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
            "VYN Agent Configuration Manager.lnk")
INSTALLED = "C:\\Program Files\\Vynmark\\config_manager"
EXIT_PROGRAM_RUNNING = 32
EXIT_NOT_COPIED = 2
EXIT_NEWER_INSTALLED = 1638
MODULE = "vyn_agent_config.exe"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as lists:
        return re.search(r"project\([^)]*VERSION ([0-9.]+)", lists.read()).group(1)


def next_version():
    """The project's version with the next patch number: the upgrade's."""
    parts = project_version().split(".")
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def uninstall_entry(prefix):
    """The values of the uninstall key, or None when it is absent."""
    query = prefix.wine("reg", "query", UNINSTALL_KEY, check=False)
    if query.returncode != 0:
        return None
    return dict(re.findall(r"^\s+(\w+)\s+REG_\w+\s+(.*?)\s*$", query.stdout, re.MULTILINE))


def digests(folder):
    """SHA-256 of each program in the folder."""
    found = {}
    for name in ("config_manager.exe", "vynconfig.exe"):
        with open(os.path.join(folder, name), "rb") as program:
            found[name] = hashlib.sha256(program.read()).hexdigest()
    return found


def make_upgrade(bin_dir, work):
    """An installer of the programs of BIN_DIR with other bytes, as a new version brings them;
    and the digests of its programs."""
    stage = os.path.join(work, "upgrade-stage")
    os.makedirs(stage)
    for name in ("config_manager.exe", "vynconfig.exe"):
        staged = os.path.join(stage, name)
        subprocess.run(["x86_64-w64-mingw32-strip", "-o", staged, os.path.join(bin_dir, name)],
                       check=True, timeout=300)
        with open(staged, "ab") as program:
            program.write(b"\0the next version\0")
    shutil.copy(os.path.join(ROOT, "assets", "vyn.ico"), stage)
    installer = os.path.join(work, "upgrade-setup.exe")
    subprocess.run(["makensis", "-V2", "-DVERSION=" + next_version(), "-DSTAGE=" + stage,
                    "-DOUTFILE=" + installer,
                    os.path.join(ROOT, "cmake", "windows", "installer.nsi")],
                   check=True, timeout=300)
    return installer, digests(stage)


def start_window(prefix):
    """The installed window, with message boxes printed (questions answered "no"); the program
    and a function that types into one of its entries."""
    program = prefix.start(INSTALLED + "\\config_manager.exe", "-platform",
                           "windows:fontengine=freetype", env={"VYN_MESSAGE_BOXES": "print"})
    program.wait_for(r"^window: " + TITLE, timeout=60)
    places = {}
    while "db_host" not in places:
        _, name, x, y = program.wait_for(r"^(button|entry) (\w+) (-?\d+) (-?\d+)").groups()
        places[name] = (x, y)
    window = find_window(TITLE, prefix.env)

    def type_into(name, text):
        x, y = places[name]
        run(["xdotool", "mousemove", "--window", window, x, y, "click", "1"], prefix.env)
        run(["xdotool", "type", "--window", window, text], prefix.env)

    return program, type_into


def run_command_line(prefix, command_line):
    """A Windows command line run as it stands (Wine would quote an argument with a space, and
    the uninstaller's _?= must stand unquoted at its end), with the full Windows exit status as
    the returncode (Wine's own exit status keeps only its low 8 bits)."""
    with open(prefix.drive_c("command.bat"), "w", encoding="ascii", newline="\r\n") as batch:
        batch.write("@%s\n@echo exit status %%errorlevel%%\n" % command_line)
    done = prefix.wine("cmd", "/c", "C:\\command.bat", check=False, timeout=120)
    output, status = re.fullmatch(r"(?s)(.*?)\r?\n?exit status (-?\d+)\s*", done.stdout).groups()
    done.stdout, done.returncode = output, int(status)
    return done


def quiet_uninstall(prefix):
    """The registered quiet uninstall command, run as a deployment tool runs it."""
    return run_command_line(prefix, uninstall_entry(prefix)["QuietUninstallString"])


def check_uninstalled(prefix, folder):
    """Nothing of the program left; the agent's CA bundle kept in the parent folder. The folder
    itself goes a moment after the uninstaller that ran in place has ended."""
    eventually(lambda: not os.path.exists(folder) and uninstall_entry(prefix) is None,
               timeout=60, what="the program folder and the uninstall entry gone")
    assert not os.path.exists(prefix.drive_c(*SHORTCUT)), "the shortcut stayed"
    assert os.listdir(prefix.drive_c(*PARENT)) == ["ca-bundle.crt"]


def check_module(prefix, module):
    """The Ansible module shipped beside the installer runs: without its arguments file it fails
    as a module does, with one JSON object."""
    assert os.path.isfile(module), "no %s beside the installer" % MODULE
    shutil.copy(module, prefix.drive_c(MODULE))
    done = prefix.wine("C:\\" + MODULE, check=False)
    result = json.loads(done.stdout)
    assert result.get("failed") is True and "usage: vyn_agent_config" in result["msg"], result
    print("%s beside the installer runs" % MODULE)


def check_upgrade_over_running_program(prefix, folder, upgrade_digests):
    """Nothing half-replaced: the upgrade (C:\\upgrade.exe) over a running window, with and
    without /CLOSE, over a running vynconfig.exe, and with a file that cannot be put in place."""
    installed = digests(folder)
    program, type_into = start_window(prefix)
    try:
        upgrade = prefix.wine("C:\\upgrade.exe", "/S", check=False, timeout=120)
        assert upgrade.returncode == EXIT_PROGRAM_RUNNING, upgrade
        assert "window is open" in upgrade.stdout and "Nothing was changed" in upgrade.stdout, \
            upgrade.stdout
        assert digests(folder) == installed and program.process.poll() is None
        uninstall = quiet_uninstall(prefix)
        assert uninstall.returncode == EXIT_PROGRAM_RUNNING, uninstall
        assert "window is open" in uninstall.stdout, uninstall.stdout
        assert digests(folder) == installed and uninstall_entry(prefix)
        assert sorted(os.listdir(folder)) == sorted(FILES), os.listdir(folder)
        print("over the open window: setup /S and the quiet uninstall stop with 32, nothing "
              "replaced or removed")

        # Unsaved edits: asked to close, the window asks whether to drop them ("no" here).
        type_into("db_host", "x")
        upgrade = prefix.wine("C:\\upgrade.exe", "/S", "/CLOSE", check=False, timeout=120)
        program.wait_for(r"^question: ", timeout=5)
        assert upgrade.returncode == EXIT_PROGRAM_RUNNING, upgrade
        assert "did not close" in upgrade.stdout, upgrade.stdout
        assert digests(folder) == installed and program.process.poll() is None
        print("/CLOSE over unsaved edits: the window asked and stayed; 32, nothing replaced")
    finally:
        program.stop()

    # Without edits the window closes when asked, and the upgrade goes in.
    program, _ = start_window(prefix)
    try:
        upgrade = prefix.wine("C:\\upgrade.exe", "/S", "/CLOSE", check=False, timeout=120)
        assert upgrade.returncode == 0, upgrade
        assert "Closing the configuration manager's window" in upgrade.stdout, upgrade.stdout
        eventually(lambda: program.process.poll() is not None, timeout=30,
                   what="the window closed")
        assert digests(folder) == upgrade_digests
        assert uninstall_entry(prefix)["DisplayVersion"] == next_version()
        print("/CLOSE: the window closed, the upgrade went in")
    finally:
        program.stop()

    # The older setup.exe does not replace the newer version unless told to.
    downgrade = run_command_line(prefix, "C:\\setup.exe /S")
    assert downgrade.returncode == EXIT_NEWER_INSTALLED, downgrade
    assert "/ALLOWDOWNGRADE" in downgrade.stdout and "Nothing was changed" in downgrade.stdout, \
        downgrade.stdout
    assert digests(folder) == upgrade_digests
    assert uninstall_entry(prefix)["DisplayVersion"] == next_version()
    print("a downgrade without /ALLOWDOWNGRADE: 1638, nothing replaced")

    # A script's vynconfig.exe holds its file: the upgrade waits for it to end.
    watch = prefix.start(INSTALLED + "\\vynconfig.exe", "status", "--watch")
    try:
        watch.wait_for(r"Server Connection", timeout=60)
        upgrade = prefix.wine("C:\\setup.exe", "/S", "/ALLOWDOWNGRADE", check=False, timeout=120)
        assert upgrade.returncode == EXIT_PROGRAM_RUNNING, upgrade
        assert "vynconfig.exe is in use" in upgrade.stdout, upgrade.stdout
        assert digests(folder) == upgrade_digests
    finally:
        watch.stop()
    print("a running vynconfig.exe: 32, nothing replaced")

    # vynconfig.exe cannot be moved aside after config_manager.exe was replaced: both stay old.
    blocker = os.path.join(folder, "vynconfig.exe.old")
    os.mkdir(blocker)
    upgrade = prefix.wine("C:\\setup.exe", "/S", "/ALLOWDOWNGRADE", check=False, timeout=120)
    os.rmdir(blocker)
    assert upgrade.returncode == EXIT_NOT_COPIED, upgrade
    assert digests(folder) == upgrade_digests, "a half-replaced program folder"
    assert sorted(os.listdir(folder)) == sorted(FILES), os.listdir(folder)
    print("a file that cannot be put in place: 2, the replaced one put back")

    downgrade = prefix.wine("C:\\setup.exe", "/S", "/ALLOWDOWNGRADE", check=False, timeout=120)
    assert downgrade.returncode == 0 and digests(folder) == installed, downgrade
    assert "with the older version" in downgrade.stdout, downgrade.stdout
    assert uninstall_entry(prefix)["DisplayVersion"] == project_version()
    print("/ALLOWDOWNGRADE: the older version went in")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--installer")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vyn-installer-e2e-")
    upgrade, upgrade_digests = make_upgrade(args.bin_dir, work)
    installer = args.installer
    if installer:
        installer = os.path.abspath(installer)
    else:
        installer = os.path.join(work, "vyn-config-manager-setup.exe")
        subprocess.run([os.path.join(ROOT, "scripts", "package-windows"), "--programs",
                        args.bin_dir, "--output", installer], check=True, timeout=300)

    xvfb = Xvfb()
    prefix = WinePrefix(xvfb.display)
    program = None
    try:
        prefix.boot()
        check_module(prefix, os.path.join(os.path.dirname(installer), MODULE))
        shutil.copy(installer, prefix.drive_c("setup.exe"))
        shutil.copy(upgrade, prefix.drive_c("upgrade.exe"))
        install = prefix.wine("C:\\setup.exe", "/S", check=False, timeout=120)
        assert install.returncode == 0, install

        folder = prefix.drive_c(*PROGRAM_FOLDER)
        assert sorted(os.listdir(folder)) == sorted(FILES), os.listdir(folder)
        assert os.path.isfile(prefix.drive_c(*SHORTCUT)), "no Start-menu shortcut"
        entry = uninstall_entry(prefix)
        assert entry, "no uninstall entry"
        expected = {
            "DisplayName": "VYN Agent Configuration Manager",
            "DisplayVersion": project_version(),
            "Publisher": "Vynmark",
            "DisplayIcon": "C:\\Program Files\\Vynmark\\config_manager\\vyn.ico",
            "InstallLocation": "C:\\Program Files\\Vynmark\\config_manager",
            "UninstallString": '"%s\\uninstall.exe"' % INSTALLED,
            "QuietUninstallString": '"%s\\uninstall.exe" /S _?=%s' % (INSTALLED, INSTALLED),
        }
        for name, value in expected.items():
            assert entry.get(name) == value, (name, entry.get(name))
        size_kb = int(entry["EstimatedSize"], 16)
        actual_kb = sum(os.path.getsize(os.path.join(folder, f)) for f in FILES) // 1024
        assert abs(size_kb - actual_kb) <= 8, (size_kb, actual_kb)
        print("installed: %s, %d KB, shortcut and uninstall entry" % (", ".join(FILES), size_kb))

        # The agent's installation puts its CA bundle into the shared parent folder.
        bundle = prefix.drive_c(*PARENT, "ca-bundle.crt")
        with open(bundle, "w", encoding="ascii") as crt:
            crt.write("-----BEGIN CERTIFICATE-----\n")

        # The installed window starts (its settings file as the agent's installation leaves it).
        data = prefix.drive_c("ProgramData", "Vynmark", "Agent")
        os.makedirs(data)
        shutil.copy(os.path.join(ROOT, "tests", "data", "demo-config.ini"),
                    os.path.join(data, "config.ini"))
        program, _ = start_window(prefix)
        program.stop()
        program = None
        print("the installed config_manager.exe shows its window")

        check_upgrade_over_running_program(prefix, folder, upgrade_digests)

        # The quiet uninstall command runs the uninstaller in place and returns its status.
        uninstall = quiet_uninstall(prefix)
        assert uninstall.returncode == 0, uninstall
        check_uninstalled(prefix, folder)
        print("the quiet uninstall: program folder, shortcut and entry gone; the agent's CA "
              "bundle kept")

        # Without _?= the uninstaller copies itself to %TEMP% and returns at once; the copy
        # does the work.
        install = prefix.wine("C:\\setup.exe", "/S", check=False, timeout=120)
        assert install.returncode == 0 and sorted(os.listdir(folder)) == sorted(FILES), install
        uninstall = prefix.wine(INSTALLED + "\\uninstall.exe", "/S", check=False, timeout=120)
        assert uninstall.returncode == 0, uninstall
        check_uninstalled(prefix, folder)
        print("uninstall.exe /S: program folder, shortcut and entry gone")
        print("installer under Wine: 1 passed, 0 failed")
        return 0
    finally:
        if program:
            program.stop()
        prefix.close()
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
