#!/usr/bin/env python3
"""Wall time of whole commands, taken in turns so that a shared machine's load falls on each alike.

Usage: timed_commands.py ROUNDS WARMUP NAME COMMAND [NAME COMMAND ...]
COMMAND is one shell command line. Prints a JSON object: for each NAME its median in milliseconds.
A command that fails ends the run with its output.
"""
import json
import statistics
import subprocess
import sys
import time


def main(args):
    rounds, warmup = int(args[0]), int(args[1])
    pairs = list(zip(args[2::2], args[3::2]))
    times = {name: [] for name, _ in pairs}
    for r in range(warmup + rounds):
        for name, command in pairs if r % 2 == 0 else reversed(pairs):
            start = time.perf_counter()
            done = subprocess.run(command, shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            took = (time.perf_counter() - start) * 1e3
            if done.returncode != 0:
                sys.stderr.write("%s failed (%d):\n%s" % (name, done.returncode, done.stdout.decode(errors="replace")))
                sys.exit(1)
            if r >= warmup:
                times[name].append(took)
    print(json.dumps({name: statistics.median(t) for name, t in times.items()}))


if __name__ == "__main__":
    main(sys.argv[1:])
