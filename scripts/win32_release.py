#!/usr/bin/python3
"""The byte-for-byte reproducible parts of the Windows release.

  win32_release.py zip OUT.zip DIR NAME...   the files of DIR, in the order
      given, each dated SOURCE_DATE_EPOCH, no other metadata
  win32_release.py msi-summary FILE.msi PACKAGE-CODE
      the MSI's summary information stamped with the package code and with
      SOURCE_DATE_EPOCH instead of the time and random code wixl writes
"""
import os
import struct
import sys
import time
import zipfile

import olefile


def epoch():
    return int(os.environ["SOURCE_DATE_EPOCH"])


def make_zip(out, directory, names):
    # A zip's dates are local DOS times from 1980 on: the epoch's UTC fields.
    stamp = max(time.gmtime(epoch())[:6], (1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(out, "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix modes
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            with open(os.path.join(directory, name), "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


# Property ids of the summary information (MS-OLEPS, Windows Installer).
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def stamp_summary(path, package_code):
    filetime = (epoch() + 11644473600) * 10000000
    code = ("{" + package_code.upper() + "}").encode("ascii") + b"\0"
    with olefile.OleFileIO(path, write_mode=True) as ole:
        stream = "\x05SummaryInformation"
        data = bytearray(ole.openstream(stream).read())
        (sets,) = struct.unpack_from("<I", data, 24)
        (start,) = struct.unpack_from("<I", data, 28 + 16)
        _, count = struct.unpack_from("<II", data, start)
        changed = set()
        for i in range(count):
            pid, offset = struct.unpack_from("<II", data, start + 8 + 8 * i)
            at = start + offset
            (kind,) = struct.unpack_from("<H", data, at)
            if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
                struct.pack_into("<Q", data, at + 4, filetime)
                changed.add(pid)
            elif pid == PID_REVNUMBER and kind == VT_LPSTR:
                (size,) = struct.unpack_from("<I", data, at + 4)
                if size != len(code):
                    sys.exit(f"msi-summary: the revision number of {path} is {size} bytes, not a GUID's")
                data[at + 8 : at + 8 + size] = code
                changed.add(pid)
        if sets < 1 or changed != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
            sys.exit(f"msi-summary: {path} lacks the revision number or the dates")
        ole.write_stream(stream, bytes(data))


def main(argv):
    if len(argv) >= 4 and argv[1] == "zip":
        make_zip(argv[2], argv[3], argv[4:])
    elif len(argv) == 4 and argv[1] == "msi-summary":
        stamp_summary(argv[2], argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
