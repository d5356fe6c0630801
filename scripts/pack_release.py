#!/usr/bin/env python3
"""Packs a release zip that is the same bytes every time: the members in the
order given, each with the same time stamp and no permissions or extra
fields from the machine that packs it. Text members get CR LF line ends.

    pack_release.py OUT.zip EPOCH NAME=PATH [NAME=PATH ...]

EPOCH is the time stamp, in seconds since 1970 (the commit's date).
"""

import sys
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest time a zip can hold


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
            if not name.endswith(".exe"):
                data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no Unix owner or mode
            info.external_attr = 0
            archive.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
