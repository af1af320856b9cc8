#!/usr/bin/env python3
"""Update archives for the extraction cases, made with Python's zipfile:

    make_archives.py DIR

writes DIR/<case>.zip for each case below.
"""
import os
import sys
import zipfile

PROGRAM = b"NEW PROGRAM " * 500

def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, attributes in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if attributes is not None:
                info.create_system = 3
                info.external_attr = attributes << 16
            z.writestr(info, data)

out = sys.argv[1]
cases = {
    "subfolder": [("Quillhaven-1.0.7/bin/", b"", 0o040755), ("Quillhaven-1.0.7/bin/Quillhaven.EXE", PROGRAM, None)],
    "twice": [("quillhaven.exe", b"FIRST " * 100, None), ("autre/quillhaven.exe", b"SECOND " * 100, None)],
    "dotdot": [("../quillhaven.exe", PROGRAM, None), ("notes.txt", b"x", None)],
    "absolute": [("/tmp/quillhaven.exe", PROGRAM, None)],
    "symlink": [("quillhaven.exe", b"/etc/passwd", 0o120777)],
    "texts": [("LICENSE", b"license text", None), ("quillhaven.exe", PROGRAM, None),
              ("docs/LISEZ-MOI.TXT", b"lisez-moi", None), ("autre.txt", b"skipped", None)],
    "empty_exe": [("quillhaven.exe", b"", None)],
    "inner_dotdot": [("a/../quillhaven.exe", PROGRAM, None)],
}
for name, entries in cases.items():
    write(os.path.join(out, name + ".zip"), entries)

# A flipped byte in the compressed data: the CRC no longer holds.
with zipfile.ZipFile(os.path.join(out, "bad_crc.zip"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("quillhaven.exe", PROGRAM)
data = bytearray(open(os.path.join(out, "bad_crc.zip"), "rb").read())
at = data.find(b"NEW PROGRAM")
data[at + 3] ^= 0x20
open(os.path.join(out, "bad_crc.zip"), "wb").write(bytes(data))
open(os.path.join(out, "not_a_zip.zip"), "wb").write(b"PK\x03\x04 not really")
