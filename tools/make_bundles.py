#!/usr/bin/env python3
"""Zips the sample game's animation bundles.

Each folder game/bundles/<name>/ becomes game/lib/<name>.zip: "library.json"
first, then the other files by name, deflated, with fixed timestamps and
attributes, so the same sources always give the same archive. Standard
library only.

    python3 tools/make_bundles.py [--out FOLDER] [NAME ...]

Without names every bundle folder is zipped.
"""

import argparse
import os
import sys
import zipfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCES = os.path.join(ROOT, "game", "bundles")
TIMESTAMP = (1980, 1, 1, 0, 0, 0)  # the earliest time a zip entry can hold


def bundle_files(folder):
    names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
    if "library.json" not in names:
        raise SystemExit("%s has no library.json" % folder)
    names.remove("library.json")
    return ["library.json"] + names


def make_bundle(folder, target):
    tmp = target + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for name in bundle_files(folder):
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, date_time=TIMESTAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, whatever machine builds it
            info.external_attr = 0o100644 << 16
            archive.writestr(info, data, compresslevel=9)
    os.replace(tmp, target)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "game", "lib"), help="folder for the zips")
    parser.add_argument("names", nargs="*", help="bundles to build (default: all)")
    args = parser.parse_args(argv)

    names = args.names or sorted(n for n in os.listdir(SOURCES) if os.path.isdir(os.path.join(SOURCES, n)))
    os.makedirs(args.out, exist_ok=True)
    for name in names:
        folder = os.path.join(SOURCES, name)
        if not os.path.isdir(folder):
            raise SystemExit("no bundle sources in %s" % folder)
        target = os.path.join(args.out, name + ".zip")
        make_bundle(folder, target)
        print("built", os.path.relpath(target, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
