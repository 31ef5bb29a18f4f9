#!/usr/bin/env python3
"""Changes a signed PE file the way an attacker would, for the signature
tests, independent of the code under test.

  authenticode.py hash FILE ALGORITHM     print FILE's image hash (hashlib's name)
  authenticode.py checksum FILE           recompute and set the PE checksum
  authenticode.py forge FILE DIGEST ALGORITHM
      put FILE's image hash as it is now where the signature holds DIGEST
      (hex, the hash as signed), then recompute the checksum
"""
import hashlib
import struct
import sys


def headers(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    return optional + 64, directories + 8 * 4


def checksum(data):
    field, _ = headers(data)
    data = bytearray(data)
    data[field:field + 4] = b"\0\0\0\0"
    padded = bytes(data) + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    data[field:field + 4] = struct.pack("<I", (total + len(data)) & 0xFFFFFFFF)
    return data


def image_hash(data, algorithm):
    field, security = headers(data)
    table, size = struct.unpack_from("<II", data, security)
    covered = (data[:field] + data[field + 4:security] + data[security + 8:table] +
               data[table + size:])
    return hashlib.new(algorithm, covered).digest()


def main():
    command, path = sys.argv[1], sys.argv[2]
    data = bytearray(open(path, "rb").read())
    if command == "forge":
        signed = bytes.fromhex(sys.argv[3])  # the digest as signed
        at = data.find(signed)
        if at < 0:
            sys.exit("authenticode.py: the signed digest is not in the file")
        data[at:at + len(signed)] = image_hash(data, sys.argv[4])
    elif command == "hash":
        print(image_hash(data, sys.argv[3]).hex())
        return
    open(path, "wb").write(checksum(data))


if __name__ == "__main__":
    main()
