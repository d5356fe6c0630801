#!/usr/bin/env python3
"""Packs a release zip that is the same bytes every time: the members in the
order given, each with the same time stamp and fixed permissions (the program
0755, texts 0644), and no owner or extra fields from the machine that packs
it. Text members get CR LF line ends, and a UTF-8 byte-order mark when they
are not plain ASCII, so that Notepad reads them right on any Windows.

    pack_release.py OUT.zip EPOCH NAME=PATH [NAME=PATH ...]

EPOCH is the time stamp, in seconds since 1970 (the commit's date).
"""

import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time a zip can hold
BOM = b"\xef\xbb\xbf"


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    out, epoch, members = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    stamp = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for member in members:
            name, path = member.split("=", 1)
            with open(path, "rb") as f:
                data = f.read()
            program = name.endswith(".exe")
            if not program:
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
                if not data.isascii() and not data.startswith(BOM):
                    data = BOM + data
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Unix modes, so that unzip on Linux gives a runnable program and
            # readable texts; Windows reads no mode from them.
            info.create_system = 3
            info.external_attr = (0o100755 if program else 0o100644) << 16
            archive.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
