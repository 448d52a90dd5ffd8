#!/usr/bin/env python3
"""Soak: many measurement lines in one host process, its memory, threads and open files.

Usage: soak.py LABORA [LINES] [SPEED]

Runs `LABORA --simulate --speed SPEED run` (defaults: 10,000 lines at speed 10000) of a sequence
that makes a new data file, then LINES quick measurements (resistivity and Hall in turn, one
channel). After each 1,000 measurements a host wait of 0.5 s real time lets the host come to rest
(no measurement thread), and the host's resident memory (VmRSS), its threads and its open file
descriptors are read from /proc while it waits; the last wait is long and the host is interrupted
in it. Prints one row per sample and the verdict: the
memory at the end within 0.5 MB of the memory after measurement 2,000, threads and descriptors
the same. Exit status 0 when the verdict holds, 1 when not, 2 when the run could not be measured.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

RSS_SLACK_KB = 512


def sample(pid):
    rss = threads = None
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir("/proc/%d/fd" % pid))
    return rss, threads, fds


def main(labora, lines, speed):
    work = tempfile.mkdtemp(prefix="resistra-soak-")
    data = os.path.join(work, "HdFjord", "Data", "soak.dat")
    seq = os.path.join(work, "soak.seq")
    rest = "host wait %d\n" % (speed / 2)  # half a second of real time
    with open(seq, "w") as f:
        f.write('VDPDF "%s" 0\n' % data)
        for i in range(lines):
            f.write("VDPRE 1 1 100 0 0 100 0 0 100 0\n" if i % 2 == 0 else "VDPHA 1 1 100 0 0 100 0 0 100 0\n")
            if (i + 1) % 1000 == 0 and i + 1 < lines:
                f.write(rest)
        f.write("host wait 3000000\n")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    env.pop("RESISTRA_ROOT", None)
    cmd = [labora, "--simulate", "--speed", str(speed), "--line-timeout", "4000000", "--root", work, "run", seq]
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True,
                            errors="replace")
    # The first progress line of each host wait: the measurements before it have ended.
    waits = re.compile(r"^line \d+ \(\d+ of \d+\): host wait (\d+)$")
    samples = []  # (after measurement, seconds, rss KB, threads, fds)
    done = 0
    ended = False
    for out in proc.stdout:
        m = waits.match(out.rstrip("\n"))
        if not m:
            continue
        done = min(done + 1000, lines)
        time.sleep(0.1)  # the last line's thread ends after it released the hold-off
        samples.append((done, time.monotonic() - start) + sample(proc.pid))
        if m.group(1) == "3000000":
            ended = True
            proc.send_signal(signal.SIGINT)
            break
    proc.stdout.read()
    proc.wait()
    print("%12s %9s %10s %8s %5s" % ("measurement", "seconds", "VmRSS kB", "threads", "fds"))
    for s in samples:
        print("%12d %9.1f %10d %8d %5d" % s)
    if not ended:
        print("soak: the run ended before its last line (exit %d); see %s" % (proc.returncode, work))
        return 2
    at2000 = next((s for s in samples if s[0] == 2000), None)
    last = samples[-1]
    if at2000 is None:
        print("soak: no sample after measurement 2,000 (fewer lines?)")
        return 2
    grew = last[2] - at2000[2]
    ok = grew <= RSS_SLACK_KB and last[3] == at2000[3] and last[4] == at2000[4]
    print("soak: %d measurements in %.1f s; VmRSS %+d kB from measurement 2,000 to the end (bound %d kB), "
          "threads %d -> %d, fds %d -> %d: %s" % (lines, last[1], grew, RSS_SLACK_KB, at2000[3], last[3],
                                                 at2000[4], last[4], "holds" if ok else "FAILS"))
    subprocess.run(["rm", "-rf", work])
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 10000,
                  float(sys.argv[3]) if len(sys.argv) > 3 else 10000))
