#!/usr/bin/env python3
"""Writes the small seed corpus of the unpack fuzzer into the given folder."""
import os
import struct
import sys
import zlib


def entry(name, data, level=9):
    return struct.pack("<i", len(name)) + name + struct.pack("<i", len(data)) + zlib.compress(data, level)


def container(*entries):
    return struct.pack("<i", len(entries)) + b"".join(entries)


SEEDS = {
    "empty": b"",
    "no-entries": struct.pack("<i", 0),
    "one": container(entry(b"GlintframeInst.exe", b"MZ" + bytes(range(256)) * 8)),
    "several": container(entry(b"a.txt", b"alpha" * 100), entry(b"empty", b""),
                         entry(b"sub\\b.txt", b"beta", 1)),
    "stored": container(entry(b"s.bin", bytes(70000), 0)),
    "bad-check": container(entry(b"x", b"hello"))[:-1] + b"\x00",
    "truncated": container(entry(b"x", b"hello world" * 50))[:40],
}

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
