#!/usr/bin/env python3
"""Runs the commands the user documentation shows and compares their output with the pages.

A page marks a fenced block for this check with an HTML comment on the line before it:

  <!-- example sequence NAME -->    the block is a sequence file NAME (its lines, as they stand); a
                                    sequence no output block quotes must run to its end, exit 0
  <!-- example lines FILE -->       the block's command lines are consecutive lines of FILE (a
                                    sequence of the repository, such as examples/demo.seq)
  <!-- example output NAME -->      the block is part of what `labora --simulate run NAME` prints
                                    (NAME a sequence block or a repository file); a line "..." stands
                                    for any lines, the other lines follow each other as in the output
  <!-- example shell -->            commands to paste after the demo (RESISTRA_ROOT names its install
                                    root); they must succeed and print
  <!-- example shell-output -->     the next block is a part of what the shell block before printed

Outputs are compared by their shape: the numbers that measurements and clocks give (any number,
except the line numbers and counts of "line N (I of M)" and "N of M lines") may differ; every word must be the same.
Paths under the run's install root are shown under /tmp/resistra-demo, as on the pages.

--update writes the numbers of this run into the output blocks (the words must match already).

Environment: LABORA (the host program), SOURCE_DIR (the repository); optional SPEED (default 200).
Exit status: 0 when every page matches, 1 otherwise (each difference is printed).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.environ.get("SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGES = ["README.md", "docs/sequence-commands.md", "docs/host-and-emulators.md", "docs/data-files.md",
         "docs/reading-data-in-python.md"]
SHOWN_ROOT = "/tmp/resistra-demo"
MARKER = re.compile(r"^<!-- example (sequence|lines|output|shell|shell-output)(?: (\S+))? -->$")
NUMBER = re.compile(r"[-+]?\d+(?:[.:]\d+)*(?:[eE][-+]?\d+)?")
PLACE = re.compile(r"line \d+ \(\d+ of \d+\)|line \d+:|\d+ of \d+ lines")


class Block:
    def __init__(self, page, kind, name, start, end, lines):
        self.page, self.kind, self.name, self.start, self.end, self.lines = page, kind, name, start, end, lines


def blocks_of(page):
    with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
        text = f.read().split("\n")
    found = []
    i = 0
    while i < len(text):
        m = MARKER.match(text[i].strip())
        if m and i + 1 < len(text) and text[i + 1].startswith("```"):
            end = i + 2
            while end < len(text) and not text[end].startswith("```"):
                end += 1
            found.append(Block(page, m.group(1), m.group(2), i + 2, end, text[i + 2:end]))
            i = end
        i += 1
    return found


def shape(line):
    """The line with its measured numbers as '#', the places of "line N (I of M)" kept."""
    out, pos = [], 0
    for place in PLACE.finditer(line):
        out.append(NUMBER.sub("#", line[pos:place.start()]))
        out.append(place.group(0))
        pos = place.end()
    out.append(NUMBER.sub("#", line[pos:]))
    # Table columns are aligned to the widths of the numbers in them.
    return re.sub(r" +", " ", "".join(out)).strip()


def match(expected, actual):
    """Indices into `actual` for each expected line ("..." gets None), or the first expected line
    that could not be placed."""
    groups, group = [], []
    for line in expected:
        if line.strip() == "...":
            groups.append(group)
            group = []
        else:
            group.append(line)
    groups.append(group)
    shapes = [shape(a) for a in actual]
    placed, at = [], 0
    for n, group in enumerate(groups):
        if n:
            placed.append(None)
        if not group:
            continue
        want = [shape(g) for g in group]
        # The first group starts the excerpt wherever it is; later ones follow.
        found = next((i for i in range(at, len(actual) - len(want) + 1) if shapes[i:i + len(want)] == want), None)
        if found is None:
            # The first line of the group that cannot be placed, for the message.
            for g, w in zip(group, want):
                if w not in shapes[at:]:
                    return None, g
            return None, group[0]
        placed += list(range(found, found + len(want)))
        at = found + len(want)
    return placed, None


class Runs:
    """Each named sequence run once on a fresh install root."""

    def __init__(self, sequences):
        self.tmp = tempfile.mkdtemp(prefix="resistra-doccheck-")
        self.sequences = sequences
        self.outputs = {}

    def root(self, name):
        return os.path.join(self.tmp, re.sub(r"\W", "_", name))

    def output(self, name):
        if name in self.outputs:
            return self.outputs[name]
        root = self.root(name)
        os.makedirs(root, exist_ok=True)
        if name in self.sequences:
            path = os.path.join(root, "example.seq")
            with open(path, "w", encoding="cp1252", newline="\r\n") as f:
                f.write("\n".join(l.replace(SHOWN_ROOT, root) for l in self.sequences[name]) + "\n")
        else:
            path = os.path.join(SOURCE, name)
        env = {k: v for k, v in os.environ.items() if k not in ("RESISTRA_ROOT", "LABORA_REEXEC")}
        env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        result = subprocess.run([os.environ["LABORA"], "--simulate", "--speed", os.environ.get("SPEED", "200"),
                                 "--root", root, "run", path], cwd=SOURCE, env=env, capture_output=True,
                                text=True, timeout=600)
        lines = (result.stdout + result.stderr).replace(root, SHOWN_ROOT).split("\n")
        self.outputs[name] = (result.returncode, lines)
        return self.outputs[name]

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def main():
    update = "--update" in sys.argv[1:]
    # The runs start in the repository.
    os.environ["LABORA"] = os.path.abspath(os.environ["LABORA"])
    blocks = [b for page in PAGES for b in blocks_of(page)]
    sequences = {b.name: b.lines for b in blocks if b.kind == "sequence"}
    runs = Runs(sequences)
    problems, edits, last_shell = [], {}, None
    quoted = {b.name for b in blocks if b.kind == "output"}
    try:
        # Every run at once: each has an install root of its own.
        names = sorted(set(sequences) | quoted | ({"examples/demo.seq"} if any(b.kind == "shell" for b in blocks)
                                                  else set()))
        with ThreadPoolExecutor(max_workers=int(os.environ.get("JOBS", "4"))) as pool:
            list(pool.map(runs.output, names))
        for name in sorted(set(sequences) - quoted):
            code, actual = runs.output(name)
            if code != 0 or not any(l.startswith("Sequence completed") for l in actual):
                problems.append(f"the example sequence {name} did not run to its end (exit {code}):\n    " +
                                "\n    ".join(actual))
        for b in blocks:
            where = f"{b.page}:{b.start}"
            if b.kind == "lines":
                with open(os.path.join(SOURCE, b.name), encoding="cp1252") as f:
                    file_lines = [l.rstrip("\r\n") for l in f]
                commands = [l for l in b.lines if l.strip() and not l.lstrip().startswith((";", "#"))]
                starts = [i for i in range(len(file_lines)) if file_lines[i:i + len(commands)] == commands]
                if not starts:
                    problems.append(f"{where}: these lines are not lines of {b.name} as they follow each other")
            elif b.kind == "output":
                code, actual = runs.output(b.name)
                placed, missing = match(b.lines, actual)
                if placed is None:
                    problems.append(f"{where}: the output of {b.name} has no line like\n    {missing}\n"
                                    f"  it printed (exit {code}):\n    " + "\n    ".join(actual))
                elif update:
                    edits[(b.page, b.start, b.end)] = [b.lines[k] if p is None else actual[p].rstrip()
                                                       for k, p in enumerate(placed)]
            elif b.kind == "shell":
                runs.output("examples/demo.seq")
                root = runs.root("examples/demo.seq")
                env = {k: v for k, v in os.environ.items() if k != "LABORA_REEXEC"}
                env.update(RESISTRA_ROOT=root, TMPDIR=runs.tmp, PATH=os.path.dirname(os.environ["LABORA"]) + ":" +
                           env.get("PATH", ""))
                r = subprocess.run(["bash", "-euo", "pipefail", "-c", "\n".join(b.lines)], cwd=SOURCE, env=env,
                                   capture_output=True, text=True, timeout=120)
                last_shell = r.stdout.replace(root, SHOWN_ROOT).split("\n")
                if r.returncode != 0 or not r.stdout.strip():
                    problems.append(f"{where}: the command failed (exit {r.returncode}) or printed nothing:\n"
                                    f"{r.stdout}{r.stderr}")
            elif b.kind == "shell-output":
                placed, missing = match(b.lines, last_shell or [])
                if placed is None:
                    problems.append(f"{where}: the command before printed no line like\n    {missing}")
    finally:
        runs.close()
    for (page, start, end), lines in sorted(edits.items(), reverse=True):
        path = os.path.join(SOURCE, page)
        with open(path, encoding="utf-8") as f:
            text = f.read().split("\n")
        text[start:end] = lines
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(text))
    for p in problems:
        print(p)
    checked = sum(b.kind != "sequence" for b in blocks)
    print(f"{checked} examples checked on {len(PAGES)} pages, {len(problems)} do not match")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
