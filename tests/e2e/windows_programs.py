#!/usr/bin/env python3
"""The cross-built programs as Windows sees them, read from the files with mingw's objdump.

  windows_programs.py --console vynconfig.exe --console vyn_agent_config.exe \
                      [--window config_manager.exe ICON]

Each program imports only DLLs that are part of Windows (Qt, the C++ runtime and everything else
are linked in), runs in its subsystem (the window without a console, vynconfig and the Ansible
module with one), and carries version information and a manifest that runs it as its caller
(asInvoker); the window's manifest also asks for per-monitor DPI awareness and common controls
6, and its file icon is our icon.
"""
import argparse
import re
import struct
import subprocess
import sys

# DLLs every Windows (7 and later) has in its system folder.
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll",
    "d3d11.dll", "d3d9.dll", "dnsapi.dll", "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll",
    "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ncrypt.dll", "netapi32.dll",
    "odbc32.dll", "ole32.dll", "oleaut32.dll", "rpcrt4.dll", "secur32.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "userenv.dll", "uxtheme.dll", "version.dll",
    "winmm.dll", "wtsapi32.dll", "ws2_32.dll", "authz.dll", "shcore.dll", "winspool.drv",
    "mpr.dll", "wintrust.dll", "normaliz.dll",
}
SUBSYSTEMS = {2: "Windows GUI", 3: "Windows CUI"}


def is_windows_dll(name):
    # api-ms-win-*: API sets, contracts that Windows' loader resolves to its own DLLs (Qt 6
    # imports some of Windows 8 and 10).
    return name in WINDOWS_DLLS or name.startswith("api-ms-win-")


def objdump(program):
    return subprocess.run(["x86_64-w64-mingw32-objdump", "-p", program], check=True,
                          capture_output=True, text=True).stdout


def utf16(text):
    return text.encode("utf-16-le")


def icon_images(icon_file):
    """The image data of each entry of an .ico file; a resource compiler copies them verbatim."""
    with open(icon_file, "rb") as icon:
        data = icon.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "%s is not an icon file" % icon_file
    images = []
    for index in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * index + 8)
        images.append(data[offset:offset + size])
    return images


def check(program, subsystem, manifest_parts, icon=None):
    failures = []
    dump = objdump(program)
    imports = sorted(set(name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)))
    foreign = [name for name in imports if not is_windows_dll(name)]
    if foreign:
        failures.append("imports DLLs that are not part of Windows: %s" % ", ".join(foreign))
    found = re.search(r"^Subsystem\s+([0-9a-fA-F]+)", dump, re.MULTILINE)
    if not found or int(found.group(1), 16) != subsystem:
        failures.append("subsystem %s, not %s" % (found and found.group(1), SUBSYSTEMS[subsystem]))

    with open(program, "rb") as binary:
        content = binary.read()
    # The version resource holds its texts in UTF-16.
    for text in ("VS_VERSION_INFO", "FileVersion", "ProductName"):
        if utf16(text) not in content:
            failures.append("no version information (%s)" % text)
    manifest = re.search(rb"<assembly .*?</assembly>", content, re.DOTALL)
    manifest = manifest.group(0) if manifest else b""
    for part in ['requestedExecutionLevel level="asInvoker"', *manifest_parts]:
        if part.encode() not in manifest:
            failures.append("the manifest lacks %s" % part)
    if b"activeCodePage" in manifest:
        failures.append("the manifest sets the ANSI code page; config.ini is in the system's")
    if icon and not all(image in content for image in icon_images(icon)):
        failures.append("does not carry %s as its icon" % icon)
    for failure in failures:
        print("%s: %s" % (program, failure))
    if not failures:
        print("%s: imports %s" % (program, ", ".join(imports)))
    return not failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--console", action="append", default=[], metavar="EXE")
    parser.add_argument("--window", nargs=2, metavar=("EXE", "ICON"))
    args = parser.parse_args()
    results = [check(program, 3, []) for program in args.console]
    if args.window:
        program, icon = args.window
        results.append(check(program, 2, ["PerMonitorV2", "Microsoft.Windows.Common-Controls"],
                             icon=icon))
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
