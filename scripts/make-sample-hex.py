#!/usr/bin/env python3
"""Writes a sample firmware image in the Intel HEX format, as a build tool
for a door-lock controller would: an extended linear address record, 48 KiB
of data in 16-byte records (crossing a 64 KiB boundary, so a second extended
address record follows), the start linear address and the end-of-file
record, with carriage returns and line feeds.  The demo's devices accept it.

    make-sample-hex.py OUTPUT
"""
import sys

BASE = 0x0800C000
SIZE = 48 * 1024


def record(rtype, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper() + "\r\n"


def image():
    lines = []
    upper = None
    seed = 0x2545F491
    for offset in range(0, SIZE, 16):
        address = BASE + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(4, 0, [upper >> 8, upper & 0xFF]))
        data = []
        for _ in range(16):
            seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
            data.append(seed >> 24)
        lines.append(record(0, address & 0xFFFF, data))
    lines.append(record(5, 0, list(BASE.to_bytes(4, "big"))))
    lines.append(record(1, 0, []))
    return "".join(lines)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "w", newline="") as out:
        out.write(image())


if __name__ == "__main__":
    main()
