#!/usr/bin/env python3
"""The command line and the option's libraries run without a desktop: no Qt library among the
NEEDED entries of labora and of the option's libraries, and none loaded by `labora run`, `--help`
or a console session (the loader's own account, LD_DEBUG=files)."""
import os
import re
import subprocess
import tempfile
import unittest

BIN = os.environ["RESISTRA_BIN"]
LIB = os.environ["RESISTRA_LIB"]
READELF = os.environ.get("READELF", "readelf")
TOOLKIT = re.compile(r"libQt\d|libQt\w*\.so")

HEADLESS = [os.path.join(BIN, "labora")] + [os.path.join(LIB, name) for name in (
    "libResistra.so", "libResistraOption.so", "libplatform.so", "libNodelink.so", "libport.so")]
# What ships the windows, for the contrast: the check sees a Qt library where there is one.
WINDOWS = [os.path.join(LIB, "libResistraWindows.so"), os.path.join(LIB, "libLaboraGui.so")]


def needed(path):
    out = subprocess.run([READELF, "-d", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def loaded_libraries(args, stdin=""):
    """(exit code, the files the loader opened) for labora `args` in a fresh root without a display."""
    with tempfile.TemporaryDirectory() as root:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(LD_DEBUG="files", HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"))
        proc = subprocess.run([os.path.join(BIN, "labora")] + [a.replace("ROOT", root) for a in args],
                              input=stdin, capture_output=True, text=True, env=env, timeout=300)
    # The objects the loader mapped ("generating link map"), by their file names.
    files = re.findall(r"file=(\S+)\s+\[\d+\];\s+generating link map", proc.stderr)
    return proc.returncode, files, proc.stderr


class NeededEntries(unittest.TestCase):
    def test_the_command_line_and_the_option_need_no_qt_library(self):
        for path in HEADLESS:
            with self.subTest(os.path.basename(path)):
                names = needed(path)
                self.assertTrue(names, path)
                self.assertEqual([n for n in names if TOOLKIT.search(n)], [])

    def test_the_windows_plugins_do_need_it(self):
        for path in WINDOWS:
            with self.subTest(os.path.basename(path)):
                self.assertTrue([n for n in needed(path) if TOOLKIT.search(n)], needed(path))


class LoadedLibraries(unittest.TestCase):
    def test_a_run_loads_the_option_and_no_qt_library(self):
        with tempfile.NamedTemporaryFile("w", suffix=".seq", delete=False) as seq:
            seq.write("VDPCO no desktop here\n")
        try:
            code, files, err = loaded_libraries(["--simulate", "--root", "ROOT", "run", seq.name])
        finally:
            os.unlink(seq.name)
        self.assertEqual(code, 0, err[-3000:])
        self.assertTrue(any(f.endswith("/libResistra.so") for f in files), files)
        self.assertTrue(any(f.endswith("libResistraOption.so") for f in files), files)
        self.assertEqual([f for f in files if TOOLKIT.search(f)], [])
        self.assertFalse(any("libResistraWindows" in f or "libLaboraGui" in f for f in files), files)

    def test_help_and_the_console_load_no_qt_library(self):
        for args, stdin in ((["--help"], ""), (["--simulate", "--root", "ROOT", "console"], "help\n")):
            with self.subTest(" ".join(args)):
                code, files, err = loaded_libraries(args, stdin)
                self.assertEqual(code, 0, err[-3000:])
                self.assertEqual([f for f in files if TOOLKIT.search(f)], [])

    def test_plot_loads_the_windows_plugin(self):
        # The contrast: the window commands do load it (and with it Qt), here refused for want of a display.
        code, files, _ = loaded_libraries(["plot", "/nonexistent.dat"])
        self.assertEqual(code, 2)
        self.assertTrue(any(f.endswith("/libLaboraGui.so") for f in files), files)


if __name__ == "__main__":
    unittest.main()
