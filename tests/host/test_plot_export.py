#!/usr/bin/env python3
"""labora plot --export over the demo's files: the mobility of the study's rows against the field
is the data file's own columns, the raw file's configurations and the IV sweeps come back as the
files have them, and a picture is written without a display."""
import csv
import os
import subprocess
import tempfile
import unittest

LABORA = os.environ["LABORA"]
DEMO = os.environ["DEMO_SEQ"]


def data_rows(path):
    """The rows after the title line as lists of fields, with the titles."""
    with open(path, encoding="cp1252", newline="") as f:
        lines = f.read().split("\r\n")
    start = lines.index("[Data]")
    return lines[start + 1].split(","), [l.split(",") for l in lines[start + 2:] if l]


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


class PlotExport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        cls.env.update(HOME=cls.tmp.name, XDG_CONFIG_HOME=os.path.join(cls.tmp.name, "config"))
        proc = subprocess.run([LABORA, "--simulate", "--speed", "5000", "--root", cls.tmp.name, "run", DEMO],
                              capture_output=True, text=True, env=cls.env, timeout=600)
        if proc.returncode != 0:
            raise RuntimeError(proc.stderr[-3000:])
        data = os.path.join(cls.tmp.name, "HdFjord", "Data")
        cls.files = {ext: os.path.join(data, "demo_00001." + ext) for ext in ("dat", "raw", "ivraw")}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def export(self, path, out, *args):
        out = os.path.join(self.tmp.name, out)
        proc = subprocess.run([LABORA, "plot", path, *args, "--export", out], capture_output=True, text=True,
                              env=self.env, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return out

    def test_mobility_of_the_study_equals_the_data_files_columns(self):
        titles, rows = data_rows(self.files["dat"])
        field, mobility = titles.index("Magnetic Field (Oe)"), [titles.index(f"Ch.{c} Mobility (cm\u00b2/V-sec)")
                                                                for c in (1, 2, 3)]
        expected = [[r[field]] + [r[m] for m in mobility] for r in rows
                    if r[0] == "" and len(r) > 65 and any(r[m] for m in mobility)]
        self.assertEqual(len(expected), 3, "the study's three Hall rows")
        for args in ((), ("--preset", "mobility")):
            header, got = read_csv(self.export(self.files["dat"], "mobility.csv", *args))
            self.assertEqual(header, ["Magnetic Field (Oe)"] + [titles[m] for m in mobility])
            self.assertEqual(got, expected)

    def test_every_preset_exports_the_rows_with_its_values(self):
        titles, rows = data_rows(self.files["dat"])
        for preset, name in (("resistivity", "Resistivity"), ("hall", "Hall Coeff."),
                             ("density", "Carrier Density")):
            with self.subTest(preset=preset):
                cols = [next(i for i, t in enumerate(titles) if t.startswith(f"Ch.{c} {name} (")) for c in (1, 2, 3)]
                header, got = read_csv(self.export(self.files["dat"], preset + ".csv", "--preset", preset))
                x = titles.index(header[0])
                self.assertEqual(header[1:], [titles[c] for c in cols])
                self.assertEqual(got, [[r[x]] + [r[c] for c in cols] for r in rows
                                       if r[0] == "" and any(len(r) > c and r[c] for c in cols)])

    def test_raw_and_iv_files_export_their_series(self):
        titles, rows = data_rows(self.files["raw"])
        header, got = read_csv(self.export(self.files["raw"], "raw.csv"))
        self.assertEqual(header[:4], ["Time (sec)", "Ch.1 R (Ohms)", "Ch.2 R (Ohms)", "Ch.3 R (Ohms)"])
        summaries = [r for r in rows if len(r) > 8 and r[0] != "---"]
        self.assertEqual(len(got), len(summaries))
        for r, g in zip(summaries, got):
            self.assertEqual(g[0], r[1])
            self.assertEqual(g[int(r[3])], r[8])
        titles, rows = data_rows(self.files["ivraw"])
        header, got = read_csv(self.export(self.files["ivraw"], "iv.csv"))
        self.assertEqual(header, ["Current (uA)", "Voltage1 (uV)", "Voltage2 (uV)", "Voltage3 (uV)", "Measure ID",
                                  "Sweep"])
        self.assertEqual(len(got), len(rows))
        for r, g in zip(rows, got):
            channel = int(r[2])
            self.assertEqual((g[0], g[channel], g[4]), (r[3], r[3 + channel], r[1]))
        # The demo's mobility study sweeps each channel twice.
        self.assertEqual(len({(g[4], g[5]) for g in got}), 6)

    def test_a_picture_needs_no_display(self):
        out = self.export(self.files["dat"], "hall.png", "--preset", "hall")
        with open(out, "rb") as f:
            self.assertEqual(f.read(4), b"\x89PNG")


if __name__ == "__main__":
    unittest.main()
