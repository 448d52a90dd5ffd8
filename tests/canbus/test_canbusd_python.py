#!/usr/bin/env python3
"""canbusd with python3-can's socketcand interface as an independent client.

Usage: test_canbusd_python.py CANBUSD. Exits 77 (skipped) when python3-can is not installed.
python3-can may lose a frame that arrives split across two reads, so the checks here allow a loss
of a few frames in a burst but not a wrong frame.
"""
import subprocess
import sys
import time

try:
    import can
except ImportError:
    print("SKIP: python3-can is not installed for", sys.executable)
    sys.exit(77)


def main(canbusd):
    daemon = subprocess.Popen([canbusd, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        port = int(daemon.stdout.readline())
        a = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")
        b = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")
        failures = []

        # One frame each way, the forms python3-can sends: a full SDO request, NMT, an empty frame.
        frames = [(0x605, [0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0]), (0x000, [0x01, 0x05]), (0x123, [])]
        for cob, data in frames:
            a.send(can.Message(arbitration_id=cob, data=data, is_extended_id=False))
            m = b.recv(2.0)
            if m is None or m.arbitration_id != cob or list(m.data) != data:
                failures.append(f"a -> b {cob:03X} {data}: got {m}")
            b.send(can.Message(arbitration_id=cob + 1, data=data, is_extended_id=False))
            m = a.recv(2.0)
            if m is None or m.arbitration_id != cob + 1 or list(m.data) != data:
                failures.append(f"b -> a {cob + 1:03X} {data}: got {m}")

        # A burst: nearly all arrive, in order, none altered.
        count = 200
        for i in range(count):
            a.send(can.Message(arbitration_id=0x300, data=[i & 0xFF, i >> 8], is_extended_id=False))
        seen = []
        deadline = time.time() + 5
        while len(seen) < count and time.time() < deadline:
            m = b.recv(0.5)
            if m is None:
                break
            if m.arbitration_id != 0x300 or len(m.data) != 2:
                failures.append(f"burst: unexpected {m}")
                continue
            seen.append(m.data[0] | (m.data[1] << 8))
        if seen != sorted(seen) or len(seen) < count * 0.95:
            failures.append(f"burst: {len(seen)} of {count} arrived, in order: {seen == sorted(seen)}")

        a.shutdown()
        b.shutdown()
        for f in failures:
            print("FAIL:", f)
        print(f"python3-can {can.__version__} with canbusd on port {port}: "
              f"{len(frames) * 2} single frames, burst {len(seen)}/{count}")
        return 1 if failures else 0
    finally:
        daemon.terminate()
        daemon.wait(5)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
