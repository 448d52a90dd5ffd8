#!/usr/bin/env python3
"""Expedited SDO reads of 0x6001/0 from node 21 with python3-can's socketcand client.

Usage: python_sdo_rtt.py PORT COUNT. Prints "median_us MIN_US" on one line, or "skip REASON".
"""
import statistics
import sys
import time

try:
    import can
except ImportError:
    print("skip python3-can is not installed")
    sys.exit(0)


def main(port, count):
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
        if i >= 20:  # warm-up
            times.append((time.perf_counter() - start) * 1e6)
    bus.shutdown()
    print("%.1f %.1f" % (statistics.median(times), min(times)))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
