#!/usr/bin/env python3
"""The floppy image and the FreeDOS package of the DOS programs, as the
build made them (tools/dos_disk/make_dos_disk.py).

  dos_disk_test.py disk --image IMG --mdir MDIR --mcopy MCOPY [common]
  dos_disk_test.py package --zip ZIP [common]

  common: --com CARDPEEK.COM --cardmap CARDMAP.COM --readme TEMPLATE
          --license LICENSE --version V --date YYYY-MM-DD --host CARDPEEK
          --script make_dos_disk.py

disk: a 360 KB FAT12 floppy whose listing (mdir) holds the four files under
their 8.3 names with their sizes and the date, and whose files, read back
with mtools, are the programs and the texts (CR LF line ends, short lines,
every switch of both programs, the round trip). package: the usual layout
of a FreeDOS package, its LSM metadata, the same files. Each is made again
and must be the same bytes. Without an image (no mtools at configure time)
the disk test says so and exits with 77: not run.
"""

import argparse
import datetime
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

NOT_RUN = 77
failures = []

FILES = ["CARDPEEK.COM", "CARDMAP.COM", "README.TXT", "LICENSE.TXT"]


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read(path):
    with open(path, "rb") as file:
        return file.read()


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def check_text(name, data):
    """A text for DOS: CR LF line ends only, printable ASCII, lines of at
    most 79 columns."""
    check(data.endswith(b"\r\n"), f"{name}: does not end with CR LF")
    check(b"\n" not in data.replace(b"\r\n", b""), f"{name}: a line end that is not CR LF")
    check(b"\r" not in data.replace(b"\r\n", b""), f"{name}: a CR without LF")
    for number, line in enumerate(data.split(b"\r\n")[:-1], 1):
        check(all(32 <= byte < 127 for byte in line), f"{name}:{number}: not printable ASCII")
        check(len(line) <= 79, f"{name}:{number}: {len(line)} columns")


def check_readme(data, options):
    check_text("README.TXT", data)
    text = data.decode("ascii", "replace")
    check(f"CARDPEEK {options.version} for DOS" in text, "README.TXT: no version line")
    check("@VERSION@" not in text, "README.TXT: the version was not filled in")
    # Every switch that CARDPEEK's own help lists, and CARDMAP's.
    help_text = subprocess.run([options.host, "/?"], stdout=subprocess.PIPE, check=True).stdout
    switches = sorted(set(re.findall(rb"^(/[A-Z]+) ", help_text, re.MULTILINE)))
    check(len(switches) >= 3, f"the host's help lists no switches: {help_text!r}")
    for switch in switches:
        check(f"CARDPEEK {switch.decode()}" in text, f"README.TXT: no CARDPEEK {switch.decode()}")
    for line in ("CARDPEEK /?", "CARDMAP ", "CARDMAP /SAVE", "CARDMAP /?",
                 "cardpeek --from-save CARDMAP.BIN --rom-map",
                 "cardpeek --from-save CARDMAP.BIN /NOPAUSE"):
        check(line in text, f"README.TXT: no {line!r}")


def expected_files(options):
    return {
        "CARDPEEK.COM": read(options.com),
        "CARDMAP.COM": read(options.cardmap),
        "LICENSE.TXT": crlf(read(options.license)),
    }


def made_again(options, what, output):
    """The same inputs given to the script once more: its output's bytes."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, os.path.basename(output))
        command = [sys.executable, options.script, what, "--image" if what == "disk" else "--zip",
                   path, "--com", options.com, "--cardmap", options.cardmap,
                   "--readme", options.readme, "--license", options.license,
                   "--version", options.version, "--date", options.date]
        if what == "disk":
            command += ["--mformat", options.mformat, "--mcopy", options.mcopy]
        subprocess.run(command, check=True)
        return read(path)


def test_disk(options):
    if not options.image or not os.path.isfile(options.image):
        print("floppy image test not run: no cardpeek-dos.img (mtools was missing at configure time)")
        sys.exit(NOT_RUN)
    image = read(options.image)
    check(len(image) == 368640, f"the image has {len(image)} bytes, not 360 KB")
    # The BIOS parameter block of a 360 KB floppy: 512-byte sectors, 720 of
    # them, media byte FDh, 9 sectors a track, 2 heads, and the boot
    # sector's mark.
    sector_bytes, _, _, _, _, sectors, media, _, per_track, heads = struct.unpack_from(
        "<HBHBHHBHHH", image, 11)
    check((sector_bytes, sectors, media, per_track, heads) == (512, 720, 0xFD, 9, 2),
          f"not a 360 KB floppy's parameters: {(sector_bytes, sectors, media, per_track, heads)}")
    check(image[510:512] == b"\x55\xaa", "no boot sector mark")

    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC0")
    listing = subprocess.run([options.mdir, "-i", options.image, "::"], env=env,
                             stdout=subprocess.PIPE, check=True).stdout.decode("ascii")
    check(re.search(r"Volume in drive : is CARDPEEK\b", listing) is not None,
          f"no volume label CARDPEEK:\n{listing}")
    entry = re.compile(r"^(\S{1,8}) +(\S{0,3}) +(\d+) (\d{4}-\d\d-\d\d) ", re.MULTILINE)
    entries = {f"{name}.{ext}" if ext else name: (int(size), date)
               for name, ext, size, date in entry.findall(listing)}
    check(sorted(entries) == sorted(FILES), f"the listing holds {sorted(entries)}:\n{listing}")
    check(re.search(r"^ +4 files ", listing, re.MULTILINE) is not None,
          f"the listing does not count 4 files:\n{listing}")

    expected = expected_files(options)
    with tempfile.TemporaryDirectory() as directory:
        for name in FILES:
            target = os.path.join(directory, name)
            run = subprocess.run([options.mcopy, "-n", "-i", options.image, "::" + name, target],
                                 env=env, stderr=subprocess.PIPE)
            if not check(run.returncode == 0, f"{name} cannot be read back: {run.stderr!r}"):
                continue
            data = read(target)
            if name in entries:
                check(entries[name] == (len(data), options.date),
                      f"{name}: listed as {entries[name]}, read back {len(data)} bytes "
                      f"of {options.date}")
            if name == "README.TXT":
                check_readme(data, options)
            else:
                check(data == expected[name], f"{name} differs from the build's")
    check(made_again(options, "disk", options.image) == image,
          "the image made again from the same files is not the same bytes")


def test_package(options):
    package = zipfile.ZipFile(options.zip)
    layout = ["APPINFO/CARDPEEK.LSM", "BIN/CARDPEEK.COM", "BIN/CARDMAP.COM",
              "DOC/CARDPEEK/README.TXT", "DOC/CARDPEEK/LICENSE.TXT"]
    check(package.namelist() == layout, f"the package holds {package.namelist()}")
    check(package.testzip() is None, "a damaged entry in the package")
    midnight = tuple(datetime.datetime.strptime(options.date, "%Y-%m-%d").timetuple()[:6])
    for info in package.infolist():
        check(info.date_time == midnight, f"{info.filename}: dated {info.date_time}")
        check(info.compress_type == zipfile.ZIP_DEFLATED, f"{info.filename}: not deflated")

    lsm = package.read("APPINFO/CARDPEEK.LSM")
    # CR LF line ends; an LSM's field may be longer than a screen's line.
    check(b"\n" not in lsm.replace(b"\r\n", b""), "CARDPEEK.LSM: a line end that is not CR LF")
    lines = lsm.decode("ascii").split("\r\n")
    check(lines[0] == "Begin3" and lines[-2:] == ["End", ""],
          f"CARDPEEK.LSM is not Begin3 ... End: {lines}")
    fields = {}
    for line in lines[1:-2]:
        match = re.fullmatch(r"([A-Za-z-]+): +(\S.*)", line)
        if check(match is not None, f"CARDPEEK.LSM: not a field: {line!r}"):
            fields[match.group(1)] = match.group(2)
    for key, value in (("Title", "CARDPEEK"), ("Version", options.version),
                       ("Entered-date", options.date), ("Copying-policy", "MIT")):
        check(fields.get(key) == value, f"CARDPEEK.LSM: {key} is {fields.get(key)!r}, not {value!r}")
    for key in ("Description", "Summary", "Keywords", "Author", "Maintained-by", "Platforms"):
        check(key in fields, f"CARDPEEK.LSM: no {key}")

    expected = expected_files(options)
    check(package.read("BIN/CARDPEEK.COM") == expected["CARDPEEK.COM"],
          "BIN/CARDPEEK.COM differs from the build's")
    check(package.read("BIN/CARDMAP.COM") == expected["CARDMAP.COM"],
          "BIN/CARDMAP.COM differs from the build's")
    check(package.read("DOC/CARDPEEK/LICENSE.TXT") == expected["LICENSE.TXT"],
          "DOC/CARDPEEK/LICENSE.TXT is not the licence with CR LF line ends")
    check_readme(package.read("DOC/CARDPEEK/README.TXT"), options)
    check(made_again(options, "package", options.zip) == read(options.zip),
          "the package made again from the same files is not the same bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["disk", "package"])
    parser.add_argument("--image", default="")
    parser.add_argument("--zip", default="")
    parser.add_argument("--mdir", default="mdir")
    parser.add_argument("--mcopy", default="mcopy")
    parser.add_argument("--mformat", default="mformat")
    for name in ("com", "cardmap", "readme", "license", "version", "date", "host", "script"):
        parser.add_argument("--" + name, required=True)
    options = parser.parse_args()
    if options.what == "disk":
        test_disk(options)
    else:
        test_package(options)
    for failure in failures:
        print("FAILED: " + failure)
    print(f"{options.what} test: " + ("passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
