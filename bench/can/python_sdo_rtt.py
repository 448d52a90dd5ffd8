#!/usr/bin/env python3
"""Expedited SDO reads of 0x6001/0 from node 21 with python3-can's socketcand client, in blocks.

Usage: python_sdo_rtt.py PORT. Prints "ready" (or "skip REASON" and ends), then for each line COUNT
read from standard input makes one block on a fresh connection (20 warm-up reads, then COUNT) and
prints the microseconds of every counted read on one line.
"""
import sys
import time

try:
    import can
except ImportError:
    print("skip python3-can is not installed", flush=True)
    sys.exit(0)


def block(port, count):
    bus = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")
    request = can.Message(arbitration_id=0x615, data=[0x40, 0x01, 0x60, 0x00, 0, 0, 0, 0], is_extended_id=False)
    times = []
    for i in range(count + 20):
        start = time.perf_counter()
        bus.send(request)
        while True:
            m = bus.recv(1.0)
            if m is None or m.arbitration_id == 0x595:
                break
        if m is None:
            continue  # the client may lose a frame; such a round is not counted
        if i >= 20:
            times.append((time.perf_counter() - start) * 1e6)
    bus.shutdown()
    return times


def main(port):
    print("ready", flush=True)
    for line in sys.stdin:
        times = block(port, int(line))
        print(" ".join("%.1f" % t for t in times), flush=True)


if __name__ == "__main__":
    main(int(sys.argv[1]))
