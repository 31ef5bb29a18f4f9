#!/usr/bin/env python3
"""Gives a 64-bit setup program another payload, for the tests and benchmarks
that need large ones: kelvo-pack wrap takes 32-bit stubs only, and the 64-bit
build links its payload in.

usage: repayload.py SETUP CONTAINER OUT

SETUP is a setup program that carries a payload (resource "dat"/"Marlune").
OUT is SETUP with CONTAINER as its payload: the container goes into a new
section at the end of the image and the payload's resource entry is pointed
at it; the old payload's bytes stay, unused.
"""
import shutil
import struct
import sys

RESOURCE_DIRECTORY = 2
SECTION_HEADER_SIZE = 40
NEW_SECTION_FLAGS = 0x40000040  # initialized data, readable
PAGE = 4096


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            sys.exit("repayload: not a PE file")
        self.file_header = pe + 4
        self.optional = self.file_header + 20
        magic = struct.unpack_from("<H", data, self.optional)[0]
        directories_at = {0x10B: 96, 0x20B: 112}.get(magic)
        if directories_at is None:
            sys.exit("repayload: unknown optional header")
        self.directories = self.optional + directories_at
        self.section_count = struct.unpack_from("<H", data, self.file_header + 2)[0]
        optional_size = struct.unpack_from("<H", data, self.file_header + 16)[0]
        self.section_table = self.optional + optional_size
        self.section_alignment, self.file_alignment = struct.unpack_from("<II", data, self.optional + 32)
        self.headers_size = struct.unpack_from("<I", data, self.optional + 60)[0]

    def sections(self):
        for i in range(self.section_count):
            at = self.section_table + SECTION_HEADER_SIZE * i
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, at + 8)
            yield rva, max(virtual_size, raw_size), raw_offset

    def offset_of(self, rva):
        for start, size, raw in self.sections():
            if start <= rva < start + size:
                return raw + rva - start
        sys.exit("repayload: an address outside the sections")

    def payload_entry(self):
        """File offset of the IMAGE_RESOURCE_DATA_ENTRY of dat/Marlune."""
        root_rva = struct.unpack_from("<I", self.data, self.directories + 8 * RESOURCE_DIRECTORY)[0]
        root = self.offset_of(root_rva)
        at = root
        for name in ("DAT", "MARLUNE", None):
            entry = self.find_entry(root, at, name)
            if entry is None:
                sys.exit("repayload: the program carries no payload to replace")
            at = root + (entry & 0x7FFFFFFF)
        return at

    def find_entry(self, root, directory, name):
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        for i in range(named + numbered):
            key, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            if name is None:
                return target
            if key & 0x80000000:
                at = root + (key & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                text = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                if text.upper() == name:
                    return target
        return None


def main(setup_path, container_path, out_path):
    data = bytearray(open(setup_path, "rb").read())
    image = Image(data)
    entry = image.payload_entry()
    last_rva, last_size, _ = max(image.sections())
    file_end = max(raw + size for _, size, raw in image.sections())
    if file_end < len(data) and any(data[file_end:]):
        sys.exit("repayload: the program has data after its sections")
    header_at = image.section_table + SECTION_HEADER_SIZE * image.section_count
    first_raw = min(raw for _, _, raw in image.sections() if raw)
    if header_at + SECTION_HEADER_SIZE > min(image.headers_size, first_raw):
        sys.exit("repayload: no room for another section header")

    with open(container_path, "rb") as container:
        container.seek(0, 2)
        size = container.tell()
    rva = align(last_rva + last_size, image.section_alignment)
    # On a page boundary of the file, so that Wine maps the section instead
    # of copying it (a multiple of the file alignment all the same).
    raw = align(len(data), max(PAGE, image.file_alignment))
    struct.pack_into("<8sIIIIIIHHI", data, header_at, b".payload", size, rva,
                     align(size, image.file_alignment), raw, 0, 0, 0, 0, NEW_SECTION_FLAGS)
    struct.pack_into("<H", data, image.file_header + 2, image.section_count + 1)
    struct.pack_into("<I", data, image.optional + 56, align(rva + size, image.section_alignment))
    struct.pack_into("<I", data, image.optional + 64, 0)  # checksum: not checked for programs
    struct.pack_into("<II", data, entry, rva, size)
    data += bytes(raw - len(data))
    with open(out_path, "wb") as out, open(container_path, "rb") as container:
        out.write(data)
        shutil.copyfileobj(container, out, 1 << 20)
        out.write(bytes(align(size, image.file_alignment) - size))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
