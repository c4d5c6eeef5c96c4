#!/usr/bin/env python3
"""make_zip.py OUTPUT FILE...: a zip of FILEs, stored under their base names.

The bytes depend only on the files' contents and SOURCE_DATE_EPOCH: members
are sorted by name, dated SOURCE_DATE_EPOCH in UTC, and carry no owner, no Unix
permissions and no extra fields.
"""
import os
import sys
import time
import zipfile


def main(output, files):
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch is None:
        sys.exit("make_zip.py: SOURCE_DATE_EPOCH is not set (make dist sets it)")
    # A zip date is local time of day with no zone; 1980 is its first year.
    date = time.gmtime(max(int(epoch), 315532800))[:6]
    members = sorted(files, key=os.path.basename)
    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for path in members:
            info = zipfile.ZipInfo(os.path.basename(path), date)
            # MS-DOS attributes, no Unix mode: an ordinary file, as Windows
            # records one (zero would be taken for "unset" and made 0600).
            info.create_system = 0
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as member:
                archive.writestr(info, member.read(), compresslevel=9)
    os.replace(partial, output)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip().splitlines()[0])
    main(sys.argv[1], sys.argv[2:])
