#!/usr/bin/env python3
"""Writes a per-user registry file with KEYS keys of other programs (about 140 bytes a key).

Usage: registry_home.py CONFIG_HOME KEYS. The file is CONFIG_HOME/resistra/registry, in the
store's own format; 0 keys leaves the folder without a file (the host makes a small one).
"""
import os
import sys


def main(home, keys):
    os.makedirs(os.path.join(home, "resistra"), exist_ok=True)
    if keys == 0:
        return
    lines = ["resistra-registry 1\n"]
    for i in range(keys):
        lines.append('key "Software\\\\Kestrel Works\\\\Survey Suite\\\\Projects\\\\P%05d"\n' % i)
        lines.append('value "Path" "/srv/kestrel/survey/projects/p%05d/archive/current/records.db"\n' % i)
    lines.append("end\n")
    with open(os.path.join(home, "resistra", "registry"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))
