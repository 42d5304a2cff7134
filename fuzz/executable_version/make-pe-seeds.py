"""Writes the smallest Windows executables the version reader walks: headers,
one ".rsrc" section with RT_ICON and RT_VERSION -> id 1 -> language 0x409 ->
VS_VERSIONINFO, as PE32 and PE32+. Seeds for executable_version_fuzzer.

    python3 make-pe-seeds.py <folder>
"""
import struct
import sys
from pathlib import Path

PE_HEADER = 0x40
RAW_RESOURCES = 0x200
RESOURCE_RVA = 0x1000
VERSION_INFO = 0x60
VERSION_INFO_SIZE = 92
SUBDIRECTORY = 0x80000000


def build_pe(pe32_plus, version):
    resource_size = VERSION_INFO + VERSION_INFO_SIZE
    image = bytearray(RAW_RESOURCES + resource_size)

    def put(fmt, at, *values):
        struct.pack_into("<" + fmt, image, at, *values)

    image[0:2] = b"MZ"
    put("I", 0x3C, PE_HEADER)
    image[PE_HEADER:PE_HEADER + 4] = b"PE\0\0"
    coff = PE_HEADER + 4
    optional = coff + 20
    optional_size = 240 if pe32_plus else 224
    directories = optional + (112 if pe32_plus else 96)
    put("HH", coff, 0x8664 if pe32_plus else 0x14C, 1)
    put("H", coff + 16, optional_size)
    put("H", optional, 0x20B if pe32_plus else 0x10B)
    put("I", directories - 4, 16)
    put("II", directories + 16, RESOURCE_RVA, resource_size)

    section = optional + optional_size
    image[section:section + 5] = b".rsrc"
    put("IIII", section + 8, resource_size, RESOURCE_RVA, resource_size, RAW_RESOURCES)

    r = RAW_RESOURCES
    put("H", r + 14, 2)
    put("IIII", r + 16, 3, SUBDIRECTORY | 0x20, 16, SUBDIRECTORY | 0x20)
    put("H", r + 0x20 + 14, 1)
    put("II", r + 0x20 + 16, 1, SUBDIRECTORY | 0x38)
    put("H", r + 0x38 + 14, 1)
    put("II", r + 0x38 + 16, 0x409, 0x50)
    put("II", r + 0x50, RESOURCE_RVA + VERSION_INFO, VERSION_INFO_SIZE)

    v = r + VERSION_INFO
    put("HH", v, VERSION_INFO_SIZE, 52)
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    image[v + 6:v + 6 + len(key)] = key
    put("IIII", v + 40, 0xFEEF04BD, 0x00010000, version[0] << 16 | version[1], version[2] << 16 | version[3])
    return bytes(image)


folder = Path(sys.argv[1])
(folder / "pe32").write_bytes(build_pe(False, (1, 2, 3, 4)))
(folder / "pe32-plus").write_bytes(build_pe(True, (7, 8, 10, 65535)))
