"""Read a Resistra data file with Python's standard csv module.

Usage: python3 read_datafile.py FILE.dat
"""
import csv
import sys
from datetime import datetime


def read_datafile(path):
    """Returns (header, titles, rows) of a data file.

    header: the header records, each a list of its fields, e.g. ["TITLE", "Run 7"];
    titles: the 92 column titles; rows: every row after the titles, each a list of texts.
    """
    header = []
    # Windows-1252 text with CR LF line ends: newline="" hands the line ends to the csv module.
    with open(path, encoding="cp1252", newline="") as f:
        if f.readline().rstrip("\r\n") != "[Header]":
            raise ValueError(f"{path} is not a data file")
        for line in f:
            line = line.rstrip("\r\n")
            if line == "[Data]":
                break
            if not line.startswith(";"):
                header.append(line.split(","))
        else:
            raise ValueError(f"{path} has no [Data] line")
        reader = csv.reader(f)
        titles = next(reader)
        rows = list(reader)
    return header, titles, rows


def info(header):
    """The INFO records as a dict: name -> value (INFO lines carry the value first)."""
    return {r[2]: r[1] for r in header if r[0] == "INFO" and len(r) >= 3}


def is_measurement(row):
    """A measurement row has an empty Comment column and at least 76 fields; other rows are comments."""
    return len(row) >= 76 and row[0] == ""


def number(text):
    """A field as a float, or None when it is empty."""
    return float(text) if text.strip() else None


def clock_to_datetime(stamp, year):
    """Local date and time of a time stamp of a session that started in `year`.

    The clock counts seconds from local midnight at the start of 31 December of the year before.
    """
    return datetime.fromtimestamp(datetime(year - 1, 12, 31).timestamp() + stamp)


def main(path):
    header, titles, rows = read_datafile(path)
    fields = info(header)
    title = next((r[1] for r in header if r[0] == "TITLE"), "")
    print(f"{path}: title {title!r}, units {fields.get('UOM')}, {len(titles)} columns")
    for n in (1, 2, 3):
        print(f"  sample {n}: {fields.get(f'Sample{n} Name')!r}, {fields.get(f'Sample{n} Thickness')} mm")
    stamp, temperature = titles.index("Time Stamp (sec)"), titles.index("Temperature (K)")
    for row in rows:
        if is_measurement(row):
            print(f"  {number(row[stamp]):12.3f} s  {number(row[temperature])} K")
        else:
            print("  comment:", ",".join(row))


if __name__ == "__main__":
    main(sys.argv[1])
