#!/usr/bin/env python3
"""The installer under Wine, in a fresh Wine prefix: a silent install, the installed window, a
silent uninstall.

  installer_e2e.py BIN_DIR [--installer SETUP.EXE]

Without --installer it packs the programs of BIN_DIR with scripts/package-windows (stripped, as
released). Checks: the files in C:\\Program Files\\Vynmark\\config_manager, the Start-menu
shortcut and the "Apps & features" entry; the installed config_manager.exe opens its window (and
takes the installed layout: no development marker beside it); the uninstaller removes the program
folder, the shortcut and the entry, and keeps the parent folder while it holds the agent's
ca-bundle.crt.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from e2e_support import (ROOT, TITLE, WinePrefix, Xvfb, eventually, find_window)

PARENT = ("Program Files", "Vynmark")
PROGRAM_FOLDER = PARENT + ("config_manager",)
FILES = ("config_manager.exe", "vynconfig.exe", "vyn.ico", "uninstall.exe")
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VYNConfigManager"
SHORTCUT = ("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
            "VYN Agent Configuration Manager.lnk")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as lists:
        return re.search(r"project\([^)]*VERSION ([0-9.]+)", lists.read()).group(1)


def uninstall_entry(prefix):
    """The values of the uninstall key, or None when it is absent."""
    query = prefix.wine("reg", "query", UNINSTALL_KEY, check=False)
    if query.returncode != 0:
        return None
    return dict(re.findall(r"^\s+(\w+)\s+REG_\w+\s+(.*?)\s*$", query.stdout, re.MULTILINE))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--installer")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vyn-installer-e2e-")
    installer = args.installer
    if not installer:
        installer = os.path.join(work, "vyn-config-manager-setup.exe")
        subprocess.run([os.path.join(ROOT, "scripts", "package-windows"), "--programs",
                        args.bin_dir, "--output", installer], check=True, timeout=300)

    xvfb = Xvfb()
    prefix = WinePrefix(xvfb.display)
    program = None
    try:
        prefix.boot()
        shutil.copy(installer, prefix.drive_c("setup.exe"))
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
            "UninstallString": '"C:\\Program Files\\Vynmark\\config_manager\\uninstall.exe"',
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
        program = prefix.start("C:\\Program Files\\Vynmark\\config_manager\\config_manager.exe",
                               "-platform", "windows:fontengine=freetype",
                               env={"VYN_MESSAGE_BOXES": "print"})
        program.wait_for(r"^window: " + TITLE, timeout=60)
        find_window(TITLE, prefix.env)
        program.stop()
        program = None
        print("the installed config_manager.exe shows its window")

        # The uninstaller copies itself to %TEMP% and returns at once; the copy does the work.
        uninstall = prefix.wine("C:\\Program Files\\Vynmark\\config_manager\\uninstall.exe", "/S",
                                check=False, timeout=120)
        assert uninstall.returncode == 0, uninstall
        eventually(lambda: not os.path.exists(folder) and uninstall_entry(prefix) is None,
                   timeout=60, what="the program folder and the uninstall entry gone")
        assert not os.path.exists(prefix.drive_c(*SHORTCUT)), "the shortcut stayed"
        assert os.listdir(prefix.drive_c(*PARENT)) == ["ca-bundle.crt"]
        print("uninstalled: program folder, shortcut and entry gone; the agent's CA bundle kept")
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
