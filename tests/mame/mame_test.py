#!/usr/bin/env python3
"""CARDPEEK.COM on MAME's own processors: the 8088 of the IBM PC (5150) and
XT (5160), the NEC V20, the NEC V30, the 8086 and the IBM AT's 80286
(tests/mame/mame_boot.py's machines), booted from a copy of a FreeDOS
floppy that carries the program.

One boot per machine and ROM at C8000 (or E0000) runs, typed at the DOS prompt by
tests/mame/drive.lua: the help, a report on the screen, a report redirected
to a file, a report paged through its pauses, a report with /FILE, and
Ctrl-C at a pause and during the search, each in a batch file that records
what IF ERRORLEVEL sees, and CARDMAP.COM's map on the screen and redirected
(with its exit code, which must be the verdict of the host's JSON map).
What the runs leave on the floppy (taken off with mtools) and on the screen
is checked against the host build's output for the same BIOS and ROM (for
the map: for the same upper memory, C0000 to FFFFF, as MAME shows it).

  mame_test.py --machine MACHINE --c8000 none|mfbios|hdc [--e0000 none|mfbios]
      --mame-dir DIR --mame PROGRAM --host CARDPEEK --com CARDPEEK.COM
      --cardmap CARDMAP.COM --mfbios IMAGE --work DIR

DIR holds the ROM sets (roms/) and the floppy images (freedos-boot-*.img).
Where that folder is missing, one line says so and the exit code is 77: the
test is not run (a missing MAME or mtools is a failure).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

from mame_boot import MACHINES, Boot, find_mame, mame_dir_or_not_run, not_run, read

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def without_time_stamp(log):
    lines = log.split(b"\r\n")
    stamp = re.compile(rb"\*  Executed: \d\d/\d\d/\d{4} \d\d:\d\d:\d\d  \(dd/mm/yyyy hh:mm:ss\)")
    if check(len(lines) > 3 and stamp.fullmatch(lines[3]), "log line 4 is no time stamp line"):
        lines[3] = b"*  Executed: <time stamp>"
    return b"\r\n".join(lines)


def screen_rows(text):
    """The rows that lines of text fill on an 80-column screen, trailing
    blanks removed: a longer line wraps, a line of exactly 80 characters
    leaves the cursor on the next row."""
    rows = []
    for line in text.split("\n"):
        at = 0
        while True:
            rows.append(line[at : at + 80])
            at += 80
            if at >= len(line):
                break
        if line and len(line) % 80 == 0:
            rows.append("")
    return [row.rstrip(" ") for row in rows]


def read_screen(path):
    """The 25 rows of a screen file and the cursor (row, column)."""
    lines = read(path).decode("latin-1").split("\r\n")
    cursor = tuple(int(value) for value in lines[25].split()[1:3])
    return lines[:25], cursor


def shows_break_echo(rows):
    """True where DOS's "^C" ends one of the rows, also where it wrapped at
    column 80: a Ctrl-C noticed one progress dot later puts the "^" in the
    last column and the "C" at the start of the next row."""
    for row, below in zip(rows, rows[1:] + [""]):
        if row.endswith("^C") or (len(row) == 80 and row.endswith("^") and below.startswith("C")):
            return True
    return False


def check_screen_ends_with(name, screen_file, expected_text):
    """The rows above the prompt's row are the end of expected_text as the
    screen shows it, and the prompt's row holds the prompt alone."""
    rows, (cursor_row, cursor_column) = read_screen(screen_file)
    check(cursor_column == 4 and rows[cursor_row] == "A:\\>",
          f"{name}: the prompt's row is {rows[cursor_row]!r}, not the prompt alone")
    # The text's last row is where the cursor stood when the program ended:
    # DOS's own line end before its prompt leaves it as it was.
    expected = screen_rows(expected_text)
    shown = rows[:cursor_row]
    count = min(len(shown), len(expected))
    check(count > 0 and shown[len(shown) - count :] == expected[len(expected) - count :],
          f"{name}: the screen does not end with the report:\n"
          + "\n".join(shown[len(shown) - count :])
          + "\n--- expected the end of ---\n" + "\n".join(expected[len(expected) - count :]))
    return rows, cursor_row


def host(args, cwd, stdin=b""):
    run = subprocess.run(args, cwd=cwd, input=stdin, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=60)
    check(run.returncode == 0, f"host run {args[1:]} gave {run.returncode}: {run.stderr!r}")
    return run.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", choices=sorted(MACHINES), required=True)
    parser.add_argument("--c8000", choices=["none", "mfbios", "hdc"], required=True)
    # The sample Multi-Floppy BIOS at E0000 instead (where an AT's BIOS
    # has its second 64 KB).
    parser.add_argument("--e0000", choices=["none", "mfbios"], default="none")
    parser.add_argument("--mame-dir", default="")
    parser.add_argument("--mame", default="")
    parser.add_argument("--host", required=True)
    parser.add_argument("--com", required=True)
    parser.add_argument("--cardmap", required=True)
    parser.add_argument("--mfbios", required=True)
    parser.add_argument("--lua", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()

    machine = MACHINES[options.machine]
    mame_dir = mame_dir_or_not_run(options.mame_dir, machine)
    mame = find_mame(options.mame)
    if not os.access(mame, os.X_OK) or shutil.which("mcopy") is None:
        print("FAILED: mame or mcopy not found (apt-get install mame mtools)")
        return 1

    work = options.work
    boot = Boot(work, mame_dir, machine, mame)
    mcopy_to = boot.copy_to
    mcopy_from = boot.copy_from

    mcopy_to(options.com, "CARDPEEK.COM")
    mcopy_to(options.cardmap, "CARDMAP.COM")
    # A run whose exit code IF ERRORLEVEL sees: BRK.BAT RCFILE [SWITCH].
    brk = os.path.join(work, "BRK.BAT")
    with open(brk, "wb") as file:
        file.write(b"@ECHO OFF\r\nCARDPEEK %2\r\nIF ERRORLEVEL 255 GOTO BREAK\r\n"
                   b"ECHO below 255>%1\r\nGOTO END\r\n:BREAK\r\nECHO 255>%1\r\n:END\r\n")
    mcopy_to(brk, "BRK.BAT")
    # CARDMAP's map into MAP.TXT and its exit code, as IF ERRORLEVEL sees it,
    # into MAPRC.TXT.
    maprc = os.path.join(work, "MAPRC.BAT")
    with open(maprc, "wb") as file:
        file.write(b"@ECHO OFF\r\nCARDMAP > MAP.TXT\r\n" +
                   b"".join(b"IF ERRORLEVEL %d GOTO RC%d\r\n" % (code, code) for code in (3, 2, 1)) +
                   b"ECHO 0>MAPRC.TXT\r\nGOTO END\r\n" +
                   b"".join(b":RC%d\r\nECHO %d>MAPRC.TXT\r\nGOTO END\r\n" % (code, code)
                            for code in (3, 2, 1)) +
                   b":END\r\n")
    mcopy_to(maprc, "MAPRC.BAT")

    pause = "Press a key to continue"
    steps = []
    rom_file = None
    extra = []
    rom_address = "E0000" if options.e0000 == "mfbios" else "C8000"
    if options.c8000 == "mfbios" or options.e0000 == "mfbios":
        rom_file = options.mfbios
        steps.append(["rom", rom_address, rom_file])
    elif options.c8000 == "hdc":
        if options.machine != "ibm5150":
            not_run("the fixed disk card's ROM is tested on the ibm5150 only")
        if not os.path.isdir(os.path.join(mame_dir, "roms", "isa_hdc")):
            not_run(f"{mame_dir} holds no roms/isa_hdc")
        rom_file = os.path.join(mame_dir, "roms", "isa_hdc", "wdbios.rom")
        extra = ["-isa4", "hdc"]
    steps += [
        ["dump", rom_address, "%X" % (int(rom_address, 16) + 0x1FFF), "ROM.BIN"],
        ["dump", "C0000", "FFFFF", "UPPER.BIN"],
        ["run", "help", "CARDPEEK /?"],
        ["run", "nopause", "CARDPEEK /NOPAUSE"],
        ["run", "redirected", "CARDPEEK /NOPAUSE > OUT.TXT"],
        ["run", "paged", "CARDPEEK", pause, "space"],
        ["run", "file", "CARDPEEK /NOPAUSE /FILE", pause, "space"],
        ["run", "breakatpause", "BRK PAUSE.RC", pause, "ctrlc"],
        # The search's progress dots, on whichever row the cursor is: a fast
        # processor fills the "Searching" row before the screen is looked at.
        ["run", "breakinsearch", "BRK SEARCH.RC /NOPAUSE", "." * 16, "ctrlc"],
        ["run", "map", "CARDMAP"],
        ["run", "mapredirected", "MAPRC"],
        ["run", "save", "CARDMAP /SAVE > SAVEMAP.TXT"],
    ]
    times = boot.run(steps, options.lua, extra)
    done = [name for name, _ in times]
    if not check(done == [step[1] for step in steps if step[0] == "run"],
                 f"the runs did not all end at the prompt: {done}; see {work}/mame.log"):
        return report()

    # What MAME shows where the BIOS lies and at the ROM's place is what
    # the host is given: the BIOS ends at FFFFF, as the host places it (the
    # AT's reaches down to E0000, where the ROM may lie over it).
    bios = machine.bios_image(mame_dir)
    rom = read(rom_file) if rom_file else bytes([machine.empty]) * 0x2000
    shown = bytearray(bios)
    at = int(rom_address, 16) - (0x100000 - len(bios))
    if rom_file and at >= 0:
        shown[at : at + len(rom)] = rom
    check(read(os.path.join(work, "UPPER.BIN"))[-len(bios):] == shown,
          "the BIOS's place in MAME differs from the composed BIOS image")
    check(read(os.path.join(work, "ROM.BIN")) == rom[:0x2000],
          f"the 8 KB at {rom_address} in MAME differ from the ROM image")

    # The host build on the same BIOS and ROM.
    bios_path = os.path.join(work, "bios.bin")
    with open(bios_path, "wb") as file:
        file.write(bios)
    machine_options = ["--bios", bios_path] + (["--rom", rom_address + "=" + rom_file] if rom_file else []) + [
        "--cpu", machine.cpu]
    hostdir = os.path.join(work, "host")
    os.makedirs(hostdir)
    report_text = host([options.host] + machine_options + ["/NOPAUSE"], hostdir)
    paged_text = host([options.host] + machine_options, hostdir, b"kkkkkkkk")
    help_text = host([options.host, "/?"], hostdir)
    file_text = host([options.host] + machine_options + ["/NOPAUSE", "/FILE"], hostdir, b"k")
    host_log = read(os.path.join(hostdir, "CARDPEEK.TXT"))

    cpu_class = (b"CPU type           = 80286\nMotherboard class  = AT class"
                 if machine.board == "AT" else
                 b"CPU type           = 8086/8088/80186/80188/V20/V30\n"
                 b"Motherboard class  = PC or XT class")
    check(cpu_class in report_text, "section 1 does not name " + cpu_class.decode())
    # The log and the redirected report equal the host's.
    log = mcopy_from("CARDPEEK.TXT")
    if check(log is not None, "no CARDPEEK.TXT on the floppy"):
        check(without_time_stamp(log) == without_time_stamp(host_log),
              "CARDPEEK.TXT differs from the host's log")
    out = mcopy_from("OUT.TXT")
    if check(out is not None, "no OUT.TXT on the floppy"):
        check(out == report_text.replace(b"\n", b"\r\n"),
              "the redirected report differs from the host's")

    # The screens: each ends with the report and the prompt.
    text = lambda raw: raw.decode("latin-1")
    check_screen_ends_with("help", os.path.join(work, "help.SCR"), text(help_text))
    check_screen_ends_with("nopause", os.path.join(work, "nopause.SCR"), text(report_text))
    check_screen_ends_with("paged", os.path.join(work, "paged.SCR"), text(paged_text))
    check_screen_ends_with("file", os.path.join(work, "file.SCR"), text(file_text))
    rows, (prompt_row, _) = read_screen(os.path.join(work, "redirected.SCR"))
    check(rows[prompt_row] == "A:\\>",
          f"redirected: the prompt's row is {rows[prompt_row]!r}, not the prompt alone")
    check(not any("Calculating" in row for row in rows),
          "redirected: a progress text stayed on the screen:\n" + "\n".join(rows))

    # CARDMAP: the host's map of the same upper memory, in the file and on
    # the screen.
    upper = os.path.join(work, "UPPER.BIN")
    map_text = host([options.host, "--rom", "C0000=" + upper, "--rom-map"], hostdir)
    check(f"free     {machine.board} BIOS scan".encode() in map_text,
          "the host's map has no free places line")
    redirected_map = mcopy_from("MAP.TXT")
    if check(redirected_map is not None, "no MAP.TXT on the floppy"):
        check(redirected_map == map_text.replace(b"\n", b"\r\n"),
              "CARDMAP's redirected map differs from the host's map of the same memory")
    check_screen_ends_with("map", os.path.join(work, "map.SCR"), text(map_text))
    rows, (prompt_row, _) = read_screen(os.path.join(work, "mapredirected.SCR"))
    check(rows[prompt_row] == "A:\\>",
          f"mapredirected: the prompt's row is {rows[prompt_row]!r}, not the prompt alone")
    # Its exit code is the verdict of the host's JSON of the same memory.
    verdict = json.loads(host([options.host, "--rom", "C0000=" + upper, "--rom-map", "--json"],
                              hostdir))["verdict"]
    expected = {"sound": b"0", "fault": b"1", "notFound": b"3"}[verdict["kind"]]
    rc = mcopy_from("MAPRC.TXT")
    check(rc is not None and rc.strip() == expected,
          f"mapredirected: IF ERRORLEVEL saw {rc!r}, the host's verdict is {verdict}")

    # CARDMAP /SAVE onto the boot floppy: the saved memory gives the host
    # the same map as MAME's upper memory, and the same report as that
    # memory with the 8088 the file names. The time from Enter to the
    # prompt, in emulated seconds, is shown (the benchmarks measure speed).
    saved = mcopy_from("CARDMAP.BIN")
    if check(saved is not None, "no CARDMAP.BIN on the floppy"):
        saved_path = os.path.join(work, "from-floppy-CARDMAP.BIN")
        check(host([options.host, "--from-save", saved_path, "--rom-map"], hostdir) == map_text,
              "the map of CARDMAP.BIN differs from the host's map of the same memory")
        check(host([options.host, "--from-save", saved_path, "/NOPAUSE"], hostdir) ==
              host([options.host, "--rom", "C0000=" + upper, "--cpu", machine.cpu, "/NOPAUSE"], hostdir),
              "the report of CARDMAP.BIN differs from the host's report of the same memory")
        check(mcopy_from("SAVEMAP.TXT") == map_text.replace(b"\n", b"\r\n"),
              "CARDMAP /SAVE's map differs from the host's map of the same memory")
    for name, (enter, _, prompt) in times:
        if name in ("mapredirected", "save"):
            print(f"{name}: {prompt - enter:.2f} emulated seconds from Enter to the prompt" +
                  (f", CARDMAP.BIN {len(saved)} bytes" if name == "save" and saved else ""))

    # Ctrl-C: "^C" on the screen, exit code 255, no log.
    for name, rc_file in (("breakatpause", "PAUSE.RC"), ("breakinsearch", "SEARCH.RC")):
        rc = mcopy_from(rc_file)
        check(rc is not None and rc.strip() == b"255", f"{name}: IF ERRORLEVEL saw {rc!r}")
        rows, (cursor_row, _) = read_screen(os.path.join(work, name + ".SCR"))
        check(shows_break_echo(rows[:cursor_row]), f"{name}: no ^C on the screen")
        check(rows[cursor_row] == "A:\\>", f"{name}: no prompt after the break")
    return report()


def report():
    for failure in failures:
        print("FAILED: " + failure)
    print("MAME test: " + ("passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
