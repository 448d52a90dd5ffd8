#!/usr/bin/env python3
"""labora export over the demo's files: every field of the data, raw and IV raw files comes back
unchanged from the JSON and the CSV forms (in SI, scaled by exactly its power of ten), the
companion file's rows join their measurement, and a malformed file is named by its line with no
output left behind."""
import csv
import io
import json
import os
import subprocess
import tempfile
import unittest
from decimal import Decimal

LABORA = os.environ["LABORA"]
DEMO = os.environ["DEMO_SEQ"]
SHIFT = {"ohm-cm": -2, "ohm-cm/Oe": 2, "1/cm\u00b3": 6, "cm\u00b2/V-sec": -4}


def labora(*args):
    return subprocess.run([LABORA, *args], capture_output=True, text=True, timeout=300)


def source_rows(path):
    """(titles, [(line number, fields or None for a comment)]) as the file has them."""
    with open(path, encoding="cp1252", newline="") as f:
        lines = f.read().split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
    start = lines.index("[Data]")
    titles = lines[start + 1].split(",")
    rows = []
    for number, line in enumerate(lines[start + 2:], start + 3):
        fields = line.split(",")
        comment = titles[0] == "Comment" and (line == "" or fields[0] != "")
        rows.append((number, None if comment else fields))
    return titles, rows


def unit_of(title):
    return title[title.rfind(" (") + 2:-1] if title.endswith(")") and " (" in title else ""


def exported_rows(path, form):
    """{line: [field texts]} of an export, numbers as their own text."""
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    out = {}
    if form == "json":
        doc = json.loads(text, parse_float=str, parse_int=str)
        for row in doc["rows"]:
            if row["type"] == "row":
                out[int(row["line"])] = ["" if v is None else v for v in row["values"]]
        return doc, out
    reader = csv.reader(io.StringIO(text))
    header = next(reader)
    for rec in reader:
        if rec[1] == "row":
            out[int(rec[0])] = rec[4:4 + len(header) - 4]
    return header, out


class Export(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        env = dict(os.environ, HOME=cls.tmp.name, XDG_CONFIG_HOME=os.path.join(cls.tmp.name, "config"))
        proc = subprocess.run([LABORA, "--simulate", "--speed", "5000", "--root", cls.tmp.name, "run", DEMO],
                              capture_output=True, text=True, env=env, timeout=600)
        if proc.returncode != 0:
            raise RuntimeError(proc.stderr[-3000:])
        data = os.path.join(cls.tmp.name, "HdFjord", "Data")
        cls.files = {ext: os.path.join(data, "demo_00001." + ext) for ext in ("dat", "raw", "ivraw")}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_round_trip_keeps_every_field(self):
        for ext, path in self.files.items():
            titles, rows = source_rows(path)
            measured = [(n, f) for n, f in rows if f is not None]
            self.assertTrue(measured, path)
            for form in ("json", "csv"):
                for si in (False, True):
                    with self.subTest(file=ext, form=form, si=si):
                        out = os.path.join(self.tmp.name, f"out.{ext}.{form}.{si}")
                        args = ["export", path, "--" + form, "-o", out] + (["--si"] if si else [])
                        proc = labora(*args)
                        self.assertEqual(proc.returncode, 0, proc.stderr)
                        _, got = exported_rows(out, form)
                        self.assertEqual(sorted(got), [n for n, _ in measured])
                        for number, fields in measured:
                            back = got[number][:len(fields)]
                            self.assertEqual(len(back), len(fields), number)
                            for col, (text, value) in enumerate(zip(fields, back)):
                                shift = SHIFT.get(unit_of(titles[col]), 0) if si and col < len(titles) else 0
                                if shift and text:
                                    self.assertEqual(Decimal(value), Decimal(text).scaleb(shift), (number, col))
                                else:
                                    self.assertEqual(value, text, (number, col))

    def test_json_describes_the_header_columns_and_comments(self):
        out = os.path.join(self.tmp.name, "described.json")
        self.assertEqual(labora("export", self.files["dat"], "-o", out, "--si").returncode, 0)
        with open(out, encoding="utf-8") as f:
            doc = json.load(f)
        self.assertEqual(doc["kind"], "data")
        self.assertEqual((doc["file_unit_system"], doc["unit_system"]), ("CGS", "SI"))
        self.assertEqual(doc["si_factors"]["ohm-cm"], {"unit": "ohm-m", "factor": 0.01})
        self.assertEqual(len(doc["header"]["samples"]), 3)
        self.assertEqual(doc["columns"][0]["title"], "Comment")
        self.assertIn({"index": 7, "title": "Ch.1 Resistivity (ohm-m)", "name": "Ch.1 Resistivity", "unit": "ohm-m"},
                      doc["columns"])
        comments = [r["text"] for r in doc["rows"] if r["type"] == "comment"]
        self.assertIn("Demo run on the simulated platform", comments)
        ids = [r["measure_id"] for r in doc["rows"] if r["type"] == "row"]
        self.assertEqual(ids, sorted(ids))

    def test_companion_rows_join_their_measurement(self):
        path = self.files["dat"]
        companion = path[:-4] + ".quality.csv"
        if not os.path.exists(companion):
            self.skipTest("the demo wrote no companion file")
        with open(companion, encoding="utf-8") as f:
            expected = [r for r in csv.DictReader(f) if r["run"] in ("resistivity", "hall")]
        out = os.path.join(self.tmp.name, "joined.json")
        self.assertEqual(labora("export", path, "-o", out).returncode, 0)
        with open(out, encoding="utf-8") as f:
            doc = json.load(f, parse_float=str, parse_int=str)
        joined = [(str(r["measure_id"]), str(q["channel"]), q["run"], str(q["value"]))
                  for r in doc["rows"] if r["type"] == "row" for q in r.get("quality", [])]
        self.assertEqual(sorted(joined), sorted((e["measure_id"], e["channel"], e["run"], e["value"]) for e in expected))

    def test_a_malformed_file_is_named_by_its_line_and_leaves_nothing(self):
        cases = [
            ("no header", "TITLE,x\r\n", "line 1:"),
            ("no data section", "[Header]\r\nTITLE,x\r\nBYAPP,Resistra,2.0,1.2\r\n", "line 3:"),
            ("no titles", "[Header]\r\n[Data]\r\n", "line 2:"),
            ("an empty title line", "[Header]\r\n[Data]\r\n\r\n,1\r\n", "line 3:"),
            ("unknown titles", "[Header]\r\n[Data]\r\nA,B\r\n", "line 3:"),
            ("a row too wide", "[Header]\r\n[Data]\r\nComment,Time Stamp (sec)\r\n,1,2,3\r\n", "line 4:"),
            ("a bad unit system", "[Header]\r\nINFO,MKS,UOM\r\n[Data]\r\nComment\r\n", "line 2:"),
        ]
        for name, text, where in cases:
            with self.subTest(name):
                src = os.path.join(self.tmp.name, "bad.dat")
                with open(src, "w", encoding="cp1252", newline="") as f:
                    f.write(text)
                out = os.path.join(self.tmp.name, "bad.json")
                with open(out, "w") as f:
                    f.write("kept")
                proc = labora("export", src, "-o", out)
                self.assertEqual(proc.returncode, 1)
                self.assertIn(f"labora: {src} {where}", proc.stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "kept")
                self.assertEqual([n for n in os.listdir(self.tmp.name) if ".tmp-" in n], [])

    def test_a_place_that_cannot_be_written_is_named_with_its_reason(self):
        out = os.path.join(self.tmp.name, "no", "such", "folder", "x.csv")
        proc = labora("export", self.files["dat"], "--csv", "-o", out)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(f"cannot write {out}: No such file or directory", proc.stderr)

    def test_bad_command_lines(self):
        for args in (["export"], ["export", "a", "b"], ["export", "a", "--json", "--csv"], ["run", "x.seq", "--si"]):
            with self.subTest(" ".join(args)):
                self.assertEqual(labora(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
