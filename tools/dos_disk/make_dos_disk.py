#!/usr/bin/env python3
"""The DOS programs as a card owner takes them to the vintage machine: a
360 KB floppy image, and a FreeDOS package.

  make_dos_disk.py disk --image OUT.IMG [inputs]
  make_dos_disk.py package --zip OUT.ZIP [inputs]

  inputs: --com CARDPEEK.COM --cardmap CARDMAP.COM --readme README.TXT
          --license LICENSE --version VERSION --date YYYY-MM-DD
          [--mformat PROGRAM --mcopy PROGRAM]   (disk only; from PATH)

Both hold the same files under 8.3 names: CARDPEEK.COM, CARDMAP.COM,
README.TXT (the template with @VERSION@ filled in) and LICENSE.TXT, the
texts with CR LF line ends. The floppy holds them in its root directory,
made with mtools; the package has the usual layout of a FreeDOS package:
APPINFO/CARDPEEK.LSM (its metadata in LSM form), BIN/ (the programs) and
DOC/CARDPEEK/ (the texts).

Both are the same bytes for the same inputs: every file carries the date
given at midnight, the floppy its fixed serial number and label, the
package's entries a fixed order, date and attributes.
"""

import argparse
import datetime
import os
import subprocess
import sys
import tempfile
import zipfile

FLOPPY_BYTES = 368640  # 40 tracks, 2 sides, 9 sectors of 512 bytes
FLOPPY_SERIAL = "19810812"  # mformat -N: eight hex digits
FLOPPY_LABEL = "CARDPEEK"
PACKAGE = "CARDPEEK"
TEXT_COLUMNS = 79  # a DOS screen's line less the cursor's place


def dos_text(text, name):
    """The text with CR LF line ends; only printable ASCII, short lines."""
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if any(not (32 <= ord(c) < 127) for c in line):
            sys.exit(f"{name}:{number}: only printable ASCII goes on a DOS disk")
        if len(line) > TEXT_COLUMNS:
            sys.exit(f"{name}:{number}: longer than {TEXT_COLUMNS} columns")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def read(path):
    with open(path, "rb") as file:
        return file.read()


def contents(options):
    """The files of the disk and the package: 8.3 name to bytes."""
    readme = read(options.readme).decode("ascii").replace("@VERSION@", options.version)
    license_text = read(options.license).decode("ascii")
    return {
        "CARDPEEK.COM": read(options.com),
        "CARDMAP.COM": read(options.cardmap),
        "README.TXT": dos_text(readme, options.readme),
        "LICENSE.TXT": dos_text(license_text, options.license),
    }


def lsm(options):
    """The package's metadata, in the Linux Software Map form that FreeDOS
    packages carry (APPINFO/<package>.LSM)."""
    fields = [
        ("Title", PACKAGE),
        ("Version", options.version),
        ("Entered-date", options.date),
        ("Description", "XT-FDC card discovery and the ROM map of IBM PC/XT/AT computers"),
        ("Summary", "CARDPEEK reports the CPU type, the motherboard BIOS and whether the "
                    "XT-FDC card's Multi-Floppy BIOS ROM is present and sound; CARDMAP maps "
                    "the expansion ROMs and saves them for the Linux host program."),
        ("Keywords", "diagnostic, XT-FDC, floppy controller, expansion ROM, BIOS, checksum"),
        ("Author", "the CARDPEEK developers"),
        ("Maintained-by", "the CARDPEEK developers"),
        ("Platforms", "DOS (8088 or later, DOS 2.0 or later)"),
        ("Copying-policy", "MIT"),
    ]
    lines = ["Begin3"] + [f"{key + ':':<16}{value}" for key, value in fields] + ["End"]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def midnight(date):
    return datetime.datetime.strptime(date, "%Y-%m-%d")


def make_disk(options, files):
    stamp = midnight(options.date).replace(tzinfo=datetime.timezone.utc).timestamp()
    # mtools writes the time of a file as local time: UTC here, so that the
    # date given is the date on the disk wherever it is made.
    env = dict(os.environ, TZ="UTC0", MTOOLS_SKIP_CHECK="1", SOURCE_DATE_EPOCH=str(int(stamp)))
    image = options.image
    partial = image + ".partial"
    with tempfile.TemporaryDirectory() as staging:
        if os.path.exists(partial):
            os.remove(partial)
        subprocess.run([options.mformat, "-C", "-i", partial, "-f", "360", "-N", FLOPPY_SERIAL,
                        "-v", FLOPPY_LABEL, "::"], env=env, check=True)
        for name, data in files.items():
            path = os.path.join(staging, name)
            with open(path, "wb") as file:
                file.write(data)
            os.utime(path, (stamp, stamp))
            subprocess.run([options.mcopy, "-m", "-i", partial, path, "::" + name], env=env,
                           check=True)
    if os.path.getsize(partial) != FLOPPY_BYTES:
        sys.exit(f"{partial}: not a 360 KB floppy image")
    os.replace(partial, image)


def make_package(options, files):
    entries = [(f"APPINFO/{PACKAGE}.LSM", lsm(options))]
    entries += [(f"BIN/{name}", files[name]) for name in ("CARDPEEK.COM", "CARDMAP.COM")]
    entries += [(f"DOC/{PACKAGE}/{name}", files[name]) for name in ("README.TXT", "LICENSE.TXT")]
    date_time = midnight(options.date).timetuple()[:6]
    partial = options.zip + ".partial"
    with zipfile.ZipFile(partial, "w") as package:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: the attributes are DOS's, none set
            info.external_attr = 0
            package.writestr(info, data)
    os.replace(partial, options.zip)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["disk", "package"])
    parser.add_argument("--image")
    parser.add_argument("--zip")
    parser.add_argument("--com", required=True)
    parser.add_argument("--cardmap", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--mformat", default="mformat")
    parser.add_argument("--mcopy", default="mcopy")
    options = parser.parse_args()
    midnight(options.date)  # a date in the form YYYY-MM-DD, or the run ends here
    files = contents(options)
    if options.what == "disk":
        if not options.image:
            parser.error("disk needs --image")
        make_disk(options, files)
    else:
        if not options.zip:
            parser.error("package needs --zip")
        make_package(options, files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
