#!/usr/bin/env python3
"""Checks that the pictures of the user documentation and the PNG files of docs/ are the same set.

Every picture a page shows (a Markdown image, ![text](path.png), in README.md or docs/*.md) must be a
file of the tree, and every PNG file under docs/ must be shown by a page. With --made-since FILE
every shown picture must also be newer than FILE: scripts/screenshots.sh touches FILE before it
makes the pictures, so a picture it no longer makes is named.

Environment: SOURCE_DIR (the repository; default: two folders above this file's).
Exit status: 0 when they match, 1 otherwise (each difference is printed).
"""
import argparse
import glob
import os
import re
import sys

SOURCE = os.environ.get("SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
IMAGE = re.compile(r"!\[[^\]]*\]\(([^)\s]+\.png)\)")


def pages():
    return ["README.md"] + sorted(os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "*.md")))


def shown():
    """Each shown picture (its path from the repository) with the pages that show it."""
    pictures = {}
    for page in pages():
        with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
            text = f.read()
        # Fenced blocks hold commands and their output, not pictures.
        text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
        for target in IMAGE.findall(text):
            path = os.path.normpath(os.path.join(os.path.dirname(page), target))
            pictures.setdefault(path, []).append(page)
    return pictures


def files():
    return {os.path.relpath(p, SOURCE) for p in glob.glob(os.path.join(SOURCE, "docs", "**", "*.png"), recursive=True)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--made-since", metavar="FILE", help="every shown picture must be newer than FILE")
    args = parser.parse_args()
    pictures, present = shown(), files()
    problems = []
    for path, where in sorted(pictures.items()):
        full = os.path.join(SOURCE, path)
        if not os.path.isfile(full):
            problems.append(f"{path}: shown by {', '.join(where)}, but there is no such file")
        elif args.made_since and os.path.getmtime(full) <= os.path.getmtime(args.made_since):
            problems.append(f"{path}: shown by {', '.join(where)}, but this run did not make it")
    for path in sorted(present - set(pictures)):
        problems.append(f"{path}: no page shows it")
    for p in problems:
        print(p)
    if not problems:
        print(f"{len(pictures)} pictures, each shown and each a file")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
