#!/usr/bin/env python3
"""The two packages made by CPack from this build tree (no second build): what each holds, where,
and what it depends on, read back with dpkg-deb."""
import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["RESISTRA_BUILD"]
ARCH_DIR = os.environ["RESISTRA_MULTIARCH"]
VERSION = os.environ["RESISTRA_VERSION"]
READELF = os.environ.get("READELF", "readelf")
SYSTEM_LIBDIR = f"usr/lib/{ARCH_DIR}" if ARCH_DIR else "usr/lib"
# The project's libraries have a folder of their own: names such as libplatform.so would collide
# with another package's in the system's folder. The binaries find it through their RUNPATH.
LIBDIR = f"{SYSTEM_LIBDIR}/resistra"
RUNPATH = "/" + LIBDIR
# What runs without a desktop links no toolkit.
HEADLESS = {"usr/bin/labora", f"{LIBDIR}/libResistra.so", f"{LIBDIR}/libResistraOption.so"}
TOOLKIT = re.compile(r"libqt6|libQt6", re.I)

COMMAND_LINE = {
    "programs": ["labora", "rbx200-emu", "rbm-emu", "canbusd", "regsvr"],
    "files": [f"{LIBDIR}/{name}" for name in ("libResistra.so", "libResistraOption.so", "libNodelink.so",
                                               "libport.so", "libplatform.so")] +
             ["usr/share/resistra/examples/demo.seq", "usr/share/resistra/examples/sample-model.txt",
              "usr/share/doc/resistra/README.md", "usr/share/doc/resistra/copyright",
              "usr/share/bash-completion/completions/labora"],
}
WINDOWS = {
    "programs": ["box_monitor"],
    "files": [f"{LIBDIR}/libResistraWindows.so", f"{LIBDIR}/libLaboraGui.so",
              "usr/share/applications/resistra-labora.desktop",
              "usr/share/applications/resistra-box-monitor.desktop",
              "usr/share/icons/hicolor/scalable/apps/resistra-labora.svg",
              "usr/share/icons/hicolor/scalable/apps/resistra-box-monitor.svg"],
}


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True, check=True).stdout.strip()


def contents(deb):
    out = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True, check=True).stdout
    return {re.sub(r"^\./", "", line.split()[5]).rstrip("/") for line in out.splitlines()}


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        proc = subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.tmp.name],
                              capture_output=True, text=True, timeout=600)
        if proc.returncode != 0:
            raise RuntimeError("cpack failed:\n" + proc.stdout[-3000:] + proc.stderr[-3000:])
        debs = sorted(os.path.basename(p) for p in glob.glob(os.path.join(cls.tmp.name, "*.deb")))
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        cls.names = debs
        cls.cli = os.path.join(cls.tmp.name, f"resistra_{VERSION}_{arch}.deb")
        cls.gui = os.path.join(cls.tmp.name, f"resistra-gui_{VERSION}_{arch}.deb")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_two_packages_named_by_the_project_version(self):
        self.assertEqual(self.names, sorted([os.path.basename(self.cli), os.path.basename(self.gui)]))
        for deb, name in ((self.cli, "resistra"), (self.gui, "resistra-gui")):
            self.assertEqual(field(deb, "Package"), name)
            self.assertEqual(field(deb, "Version"), VERSION)

    def test_each_package_holds_its_programs_libraries_and_pages(self):
        for deb, expected in ((self.cli, COMMAND_LINE), (self.gui, WINDOWS)):
            files = contents(deb)
            for program in expected["programs"]:
                with self.subTest(program=program):
                    self.assertIn(f"usr/bin/{program}", files)
                    self.assertIn(f"usr/share/man/man1/{program}.1.gz", files)
            for path in expected["files"]:
                with self.subTest(path=path):
                    self.assertIn(path, files)
            # Every program a package ships has its manual page.
            for path in files:
                if path.startswith("usr/bin/") and path != "usr/bin":
                    self.assertIn(f"usr/share/man/man1/{os.path.basename(path)}.1.gz", files)

    def test_nothing_of_the_windows_is_in_the_command_line_package(self):
        files = contents(self.cli)
        self.assertEqual([f for f in files if "Windows" in f or "LaboraGui" in f or "box_monitor" in f
                          or f.endswith(".desktop")], [])
        self.assertFalse(contents(self.gui) & files - {"usr", "usr/bin", "usr/lib", SYSTEM_LIBDIR, LIBDIR,
                                                       "usr/share", "usr/share/man", "usr/share/man/man1",
                                                       "usr/share/doc"})

    def test_dependencies_come_from_the_binaries(self):
        cli = field(self.cli, "Depends")
        gui = field(self.gui, "Depends")
        self.assertRegex(cli, r"\blibc6 \(>=")
        self.assertRegex(cli, r"\blibstdc\+\+6 \(>=")
        self.assertFalse(TOOLKIT.search(cli), cli)
        self.assertIn(f"resistra (= {VERSION})", gui)
        self.assertRegex(gui, r"\blibqt6widgets6\b")
        self.assertRegex(gui, r"\blibqt6charts6\b")

    def test_the_libraries_stay_out_of_the_system_library_folder(self):
        for deb in (self.cli, self.gui):
            with self.subTest(deb=os.path.basename(deb)):
                beside = [f for f in contents(deb) if os.path.dirname(f) == SYSTEM_LIBDIR and f != LIBDIR]
                self.assertEqual(beside, [])

    def test_installed_binaries_find_the_projects_libraries_in_its_folder(self):
        with tempfile.TemporaryDirectory() as root:
            for deb in (self.cli, self.gui):
                subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
            shipped = set(os.listdir(os.path.join(root, LIBDIR)))
            built = set(os.listdir(os.path.join(BUILD, "lib")))
            binaries = [f"usr/bin/{p}" for p in COMMAND_LINE["programs"] + WINDOWS["programs"]]
            binaries += [f"{LIBDIR}/{name}" for name in sorted(shipped)]
            for path in binaries:
                with self.subTest(path):
                    out = subprocess.run([READELF, "-d", os.path.join(root, path)], capture_output=True,
                                         text=True, check=True).stdout
                    # The package's folder alone: no build folder, no RPATH that would outrank the
                    # user's LD_LIBRARY_PATH.
                    self.assertNotRegex(out, r"\(RPATH\)")
                    self.assertEqual(re.findall(r"\(RUNPATH\)\s+Library runpath: \[([^]]*)\]", out), [RUNPATH])
                    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]*)\]", out)
                    # Every library of the project it needs ships in that folder.
                    self.assertEqual([n for n in needed if n in built and n not in shipped], [])
                    if path in HEADLESS:
                        self.assertFalse(TOOLKIT.search(out), out)
            version = subprocess.run([os.path.join(BUILD, "bin", "labora"), "--version"], capture_output=True,
                                     text=True).stdout
            self.assertEqual(version, f"labora {VERSION}\n")


if __name__ == "__main__":
    if os.environ.get("RESISTRA_SANITIZED"):
        print("skipped: the packages are made from the normal build, not a sanitizer build")
        sys.exit(77)
    unittest.main()
