#!/usr/bin/env python3
"""rbm-emu read by python3-can's socketcand client, an SDO client written here from the standard.

Usage: test_rbm_emu_python.py CANBUSD RBM_EMU MODEL. Exits 77 (skipped) without python3-can.
"""
import os
import struct
import subprocess
import sys

try:
    import can
except ImportError:
    print("SKIP: python3-can is not installed for", sys.executable)
    sys.exit(77)

NODE = 21


def transfer(bus, request, timeout=2.0):
    bus.send(can.Message(arbitration_id=0x600 + NODE, data=request, is_extended_id=False))
    while True:
        m = bus.recv(timeout)
        if m is None:
            raise TimeoutError("no SDO answer to %s" % bytes(request).hex())
        if m.arbitration_id == 0x580 + NODE:
            return bytes(m.data)


def upload(bus, index, sub):
    mux = [index & 0xFF, index >> 8, sub]
    r = transfer(bus, [0x40] + mux + [0, 0, 0, 0])
    if r[0] == 0x80:
        raise RuntimeError("abort %08X" % struct.unpack("<I", r[4:8]))
    if r[0] & 0x02:  # expedited
        return r[4:8 - ((r[0] >> 2) & 3)] if r[0] & 0x01 else r[4:8]
    data, toggle = b"", 0
    while True:
        s = transfer(bus, [0x60 | (toggle << 4)] + [0] * 7)
        if (s[0] >> 4) & 1 != toggle:
            raise RuntimeError("toggle")
        data += s[1:8 - ((s[0] >> 1) & 7)]
        if s[0] & 1:
            return data
        toggle ^= 1


def main(canbusd, rbm_emu, model):
    daemon = subprocess.Popen([canbusd, "--port", "0"], stdout=subprocess.PIPE, text=True)
    emu = None
    try:
        port = int(daemon.stdout.readline())
        env = dict(os.environ, NODELINK_BUS="socketcand:127.0.0.1:%d:can0" % port)
        emu = subprocess.Popen([rbm_emu, "--model", model], stdout=subprocess.PIPE, text=True, env=env)
        if "node 21" not in emu.stdout.readline():
            print("FAIL: rbm-emu did not join the bus")
            return 1
        bus = can.Bus(interface="socketcand", host="127.0.0.1", port=port, channel="can0")
        bus.send(can.Message(arbitration_id=0, data=[0x01, NODE], is_extended_id=False))
        software = upload(bus, 0x100A, 0).decode("ascii")
        name = upload(bus, 0x1008, 0).decode("ascii")
        level = upload(bus, 0x6001, 0)
        bus.shutdown()
        print("python3-can read: %r, %r, level %d" % (name, software, level[0]))
        ok = software.startswith("RBM") and name == "RBM Resistance Bridge" and level == b"\x10"
        return 0 if ok else 1
    finally:
        for p in (emu, daemon):
            if p:
                p.terminate()
                p.wait(5)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
