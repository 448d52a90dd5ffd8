"""The Python reading example of docs/ against a data file the real host writes.

The host runs a sequence (a new version of a data file, then comments) on a fresh install root; the
file is then read with docs/examples/read_datafile.py, the code docs/reading-data-in-python.md shows.
Environment: LABORA (the host program), RESISTRA_LIBRARY (the option library), DOCS_DIR.
"""
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from datetime import datetime

DOCS = os.environ["DOCS_DIR"]
SNIPPET = os.path.join(DOCS, "examples", "read_datafile.py")
GUIDE = os.path.join(DOCS, "reading-data-in-python.md")


def load_snippet():
    found = importlib.util.spec_from_file_location("read_datafile", SNIPPET)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


rd = load_snippet()

UNITS = {
    "CGS": ("ohm-cm", "ohm-cm/Oe", "1/cm\u00b3", "cm\u00b2/V-sec"),
    "SI": ("ohm-m", "m\u00b3/C", "1/m\u00b3", "m\u00b2/V-sec"),
}


def expected_titles(unit_system):
    """The 92 titles as docs/data-files.md lists them."""
    resistivity, hall, density, mobility = UNITS[unit_system]
    titles = ["Comment", "Time Stamp (sec)", "Temperature (K)", "Magnetic Field (Oe)", "Position (deg.)", "Measure ID"]
    for is_hall in (False, True):
        for ch in (1, 2, 3):
            c = f"Ch.{ch} "
            if is_hall:
                titles += [f"{c}Hall Coeff. ({hall})", f"{c}Std. Err. ({hall})"]
            else:
                titles += [f"{c}Resistivity ({resistivity})", f"{c}Std. Err. ({resistivity})"]
            titles += [f"{c}Excitation (uA)", c + ("Resistance (ohms)" if is_hall else "Sheet Res. (ohms/Sq.)"),
                       f"{c}IV (R\u00b2)", f"{c}Readings", f"{c}Config.", f"{c}Thickness (mm)", f"{c}Status (code)"]
    titles += [f"Ch.{ch} Carrier Density ({density})" for ch in (1, 2, 3)]
    titles += [f"Ch.{ch} Mobility ({mobility})" for ch in (1, 2, 3)]
    titles += ["Elapsed time (sec)", "Min. Temperature (K)", "Max. Temperature (K)", "Min. Field (Oe)",
               "Max. Field (Oe)", "System Temperature (K)", "Pressure (torr)", "Temperature Status (code)",
               "Magnet \u00a0Status (code)", "Chamber Status (code)"]
    titles += [f"Channel {i}" for i in range(1, 17)]
    return titles


COMMENTS = ["Cooling to 10 K", "Films A, B and C at 300 \u00b0C", "", "End of run"]
# A comment with commas is written unquoted and spreads over columns; a line with nothing after the
# mnemonic is its own comment.
EXPECTED_ROWS = [["Cooling to 10 K"], ["Films A", " B and C at 300 \u00b0C"], ["VDPCO"], ["End of run"]]


class HostRun:
    """labora --simulate --root ROOT run SEQ on a temporary root."""

    def __init__(self, unit_system):
        self.root = tempfile.mkdtemp(prefix="resistra-docs-")
        self.data = os.path.join(self.root, "HdFjord", "Data")
        if unit_system == "SI":
            system = os.path.join(self.root, "HdFjord", "Resistra", "system")
            os.makedirs(system)
            with open(os.path.join(system, "Resistra.ini"), "wb") as f:
                f.write(b"[Datafile]\r\nUOM=1\r\n")
        lines = [f'VDPDF "{self.data}/docs.dat" 0'] + [f"VDPCO {c}".rstrip() for c in COMMENTS]
        self.sequence = os.path.join(self.root, "docs.seq")
        with open(self.sequence, "wb") as f:
            f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")
        env = {k: v for k, v in os.environ.items() if k not in ("RESISTRA_ROOT", "LABORA_REEXEC")}
        env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        self.result = subprocess.run(
            [os.environ["LABORA"], "--simulate", "--root", self.root, "run", self.sequence],
            env=env, capture_output=True, text=True, timeout=300)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class ReadDatafileExample(unittest.TestCase):
    def test_the_guide_shows_the_example_file_verbatim(self):
        with open(GUIDE, encoding="utf-8") as f:
            guide = f.read()
        with open(SNIPPET, encoding="utf-8") as f:
            snippet = f.read()
        blocks = re.findall(r"```python\n(.*?)```", guide, re.S)
        self.assertIn(snippet, blocks, "docs/reading-data-in-python.md must show examples/read_datafile.py unchanged")

    def test_reads_titles_and_comments_of_a_file_the_host_wrote(self):
        self.assertTrue(os.path.exists(os.environ["RESISTRA_LIBRARY"]), "build libResistra.so first")
        for unit_system in ("CGS", "SI"):
            with self.subTest(unit_system):
                run = HostRun(unit_system)
                self.addCleanup(run.close)
                self.assertEqual(run.result.returncode, 0, run.result.stdout + run.result.stderr)

                # Loading the VDPDF line made docs.dat; running it started the first numbered version.
                header, titles, rows = rd.read_datafile(os.path.join(run.data, "docs.dat"))
                self.assertEqual(rows, [])
                path = os.path.join(run.data, "docs_00001.dat")
                header, titles, rows = rd.read_datafile(path)

                self.assertEqual(header[0], ["TITLE", "Default Title"])
                self.assertIn(["BYAPP", "Resistra", "2.0", "1.2"], header)
                fields = rd.info(header)
                self.assertEqual(fields["UOM"], unit_system)
                self.assertEqual(fields["Sample1 Name"], "")
                self.assertEqual(fields["Sample3 Thickness"], "1")
                self.assertEqual(titles, expected_titles(unit_system))
                self.assertEqual(rows, EXPECTED_ROWS)
                self.assertFalse(any(rd.is_measurement(r) for r in rows))

                with open(path, "rb") as f:
                    raw = f.read()
                self.assertEqual(raw.count(b"\n"), raw.count(b"\r\n"), "every line ends in CR LF")
                self.assertIn(b"300 \xb0C", raw)  # Windows-1252 degree sign, one byte
                self.assertIn(b"IV (R\xb2)", raw)

    def test_clock_to_datetime_matches_the_option_log(self):
        run = HostRun("CGS")
        self.addCleanup(run.close)
        self.assertEqual(run.result.returncode, 0, run.result.stdout + run.result.stderr)
        log = os.path.join(run.root, "HdFjord", "Resistra", "logfiles", "ResistraLog.txt")
        with open(log, encoding="cp1252", newline="") as f:
            lines = [l.rstrip("\r\n") for l in f]
        pattern = re.compile(r"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M) (\d+\.\d{3}) (.*)")
        entries = [pattern.fullmatch(l).groups() for l in lines]
        started = next(e for e in entries if e[2].startswith("Resistra Initializing"))
        year = datetime.strptime(started[0], "%m/%d/%Y %I:%M:%S %p").year
        for when, stamp, _ in entries:
            logged = datetime.strptime(when, "%m/%d/%Y %I:%M:%S %p")
            self.assertLessEqual(abs((rd.clock_to_datetime(float(stamp), year) - logged).total_seconds()), 2.0,
                                 f"{when} {stamp}")

    def test_the_example_runs_as_a_program(self):
        run = HostRun("CGS")
        self.addCleanup(run.close)
        self.assertEqual(run.result.returncode, 0, run.result.stdout + run.result.stderr)
        out = subprocess.run([sys.executable, "-B", SNIPPET, os.path.join(run.data, "docs_00001.dat")],
                             env=dict(os.environ, PYTHONIOENCODING="utf-8"), capture_output=True,
                             encoding="utf-8", timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("title 'Default Title', units CGS, 92 columns", out.stdout)
        self.assertIn("  comment: Films A, B and C at 300 \u00b0C\n", out.stdout)


if __name__ == "__main__":
    unittest.main()
