#!/usr/bin/env python3
"""CARDPEEK.COM on a true 8088: MAME's IBM PC (5150) or XT (5160), booted
from a copy of a FreeDOS floppy that carries the program.

One boot per machine and ROM at C8000 runs, typed at the DOS prompt by
tests/mame/drive.lua: the help, a report on the screen, a report redirected
to a file, a report paged through its pauses, a report with /FILE, and
Ctrl-C at a pause and during the search, each in a batch file that records
what IF ERRORLEVEL sees, and CARDMAP.COM's map on the screen and redirected.
What the runs leave on the floppy (taken off with mtools) and on the screen
is checked against the host build's output for the same BIOS and ROM (for
the map: for the same upper memory, C0000 to FFFFF, as MAME shows it).

  mame_test.py --machine ibm5150|ibm5160 --c8000 none|mfbios|hdc
      --mame-dir DIR --mame PROGRAM --host CARDPEEK --com CARDPEEK.COM
      --cardmap CARDMAP.COM --mfbios IMAGE --work DIR

DIR holds the ROM sets (roms/) and the floppy image (freedos-boot-360k.img).
Where that folder is missing, one line says so and the exit code is 77: the
test is not run (a missing MAME or mtools is a failure).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

NOT_RUN = 77

MACHINES = {
    "ibm5150": ["ibm5150", "-bios", "rev3"],
    "ibm5160": ["ibm5160", "-bios", "rev4"],
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def not_run(reason):
    print("MAME test not run: " + reason)
    sys.exit(NOT_RUN)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def bios_image(mame_dir, machine):
    """The 64 KB at F0000-FFFFF as MAME maps them for the machine."""
    roms = os.path.join(mame_dir, "roms", machine)
    if machine == "ibm5150":
        # F0000-F5FFF hold no ROM and read 00h; cassette BASIC at F6000 in
        # four 8 KB chips; the BIOS in the last 8 KB.
        basic = b"".join(
            read(os.path.join(roms, name))
            for name in ("5000019.u29", "5000021.u30", "5000022.u31", "5000023.u32")
        )
        return bytes(0x6000) + basic + read(os.path.join(roms, "1501476.u33"))
    # The XT's 1986 BIOS: two 32 KB chips, each a half of the 64 KB (not a
    # byte of each word): U19 at F0000, U18 with the reset vector at F8000.
    return read(os.path.join(roms, "68x4370.u19")) + read(os.path.join(roms, "62x0890.u18"))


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
    parser.add_argument("--mame-dir", default="")
    parser.add_argument("--mame", default="")
    parser.add_argument("--host", required=True)
    parser.add_argument("--com", required=True)
    parser.add_argument("--cardmap", required=True)
    parser.add_argument("--mfbios", required=True)
    parser.add_argument("--lua", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()

    mame_dir = options.mame_dir or os.environ.get("CARDPEEK_MAME_DIR", "")
    if not mame_dir:
        not_run("no folder of IBM PC/XT ROM sets and FreeDOS floppy (CARDPEEK_MAME_DIR)")
    floppy = os.path.join(mame_dir, "freedos-boot-360k.img")
    if not os.path.isdir(os.path.join(mame_dir, "roms", options.machine)) or not os.path.isfile(floppy):
        not_run(f"{mame_dir} holds no roms/{options.machine} or no freedos-boot-360k.img")
    mame = options.mame or shutil.which("mame") or "/usr/games/mame"
    if not os.access(mame, os.X_OK) or shutil.which("mcopy") is None:
        print("FAILED: mame or mcopy not found (apt-get install mame mtools)")
        return 1

    work = options.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    image = os.path.join(work, "A.IMG")
    shutil.copyfile(floppy, image)
    os.chmod(image, 0o644)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", HOME=work, XDG_RUNTIME_DIR=work)

    def mcopy_to(path, name):
        subprocess.run(["mcopy", "-o", "-i", image, path, "::" + name], env=env, check=True)

    def mcopy_from(name):
        target = os.path.join(work, "from-floppy-" + name)
        run = subprocess.run(["mcopy", "-n", "-o", "-i", image, "::" + name, target], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return read(target) if run.returncode == 0 else None

    mcopy_to(options.com, "CARDPEEK.COM")
    mcopy_to(options.cardmap, "CARDMAP.COM")
    # A run whose exit code IF ERRORLEVEL sees: BRK.BAT RCFILE [SWITCH].
    brk = os.path.join(work, "BRK.BAT")
    with open(brk, "wb") as file:
        file.write(b"@ECHO OFF\r\nCARDPEEK %2\r\nIF ERRORLEVEL 255 GOTO BREAK\r\n"
                   b"ECHO below 255>%1\r\nGOTO END\r\n:BREAK\r\nECHO 255>%1\r\n:END\r\n")
    mcopy_to(brk, "BRK.BAT")

    pause = "Press a key to continue"
    steps = []
    rom_file = None
    extra = []
    if options.c8000 == "mfbios":
        rom_file = options.mfbios
        steps.append(["rom", "C8000", rom_file])
    elif options.c8000 == "hdc":
        if options.machine != "ibm5150":
            not_run("the fixed disk card's ROM is tested on the ibm5150 only")
        rom_file = os.path.join(mame_dir, "roms", "isa_hdc", "wdbios.rom")
        extra = ["-isa4", "hdc"]
    steps += [
        ["dump", "F0000", "FFFFF", "F0000.BIN"],
        ["dump", "C8000", "C9FFF", "C8000.BIN"],
        ["dump", "C0000", "FFFFF", "UPPER.BIN"],
        ["run", "help", "CARDPEEK /?"],
        ["run", "nopause", "CARDPEEK /NOPAUSE"],
        ["run", "redirected", "CARDPEEK /NOPAUSE > OUT.TXT"],
        ["run", "paged", "CARDPEEK", pause, "space"],
        ["run", "file", "CARDPEEK /NOPAUSE /FILE", pause, "space"],
        ["run", "breakatpause", "BRK PAUSE.RC", pause, "ctrlc"],
        ["run", "breakinsearch", "BRK SEARCH.RC /NOPAUSE", "Searching for Multi-Floppy BIOS", "ctrlc"],
        ["run", "map", "CARDMAP"],
        ["run", "mapredirected", "CARDMAP > MAP.TXT"],
        ["run", "save", "CARDMAP /SAVE > SAVEMAP.TXT"],
    ]
    with open(os.path.join(work, "plan.txt"), "w") as file:
        for fields in steps:
            file.write("\t".join(fields) + "\n")

    command = [mame, "-rompath", os.path.join(mame_dir, "roms")] + MACHINES[options.machine] + [
        "-kbd", "pc", "-isa4", ""] + extra + [
        "-flop1", image, "-video", "none", "-sound", "none", "-nothrottle", "-skip_gameinfo",
        "-noreadconfig", "-cfg_directory", os.path.join(work, "cfg"),
        "-nvram_directory", os.path.join(work, "nvram"),
        "-snapshot_directory", os.path.join(work, "snap"),
        "-diff_directory", os.path.join(work, "diff"),
        "-seconds_to_run", "900", "-autoboot_script", options.lua]
    with open(os.path.join(work, "mame.log"), "wb") as log:
        # MAME may end with a crash after the script has asked it to exit;
        # what counts is what the script wrote.
        subprocess.run(command, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT,
                       timeout=600)
    times = read(os.path.join(work, "times.txt")).decode() if os.path.exists(
        os.path.join(work, "times.txt")) else ""
    done = [line.split()[0] for line in times.splitlines()]
    if not check(done == [step[1] for step in steps if step[0] == "run"],
                 f"the runs did not all end at the prompt: {done}; see {work}/mame.log"):
        return report()

    # What MAME shows at F0000 and C8000 is what the host is given.
    bios = bios_image(mame_dir, options.machine)
    check(read(os.path.join(work, "F0000.BIN")) == bios,
          "F0000-FFFFF in MAME differ from the composed BIOS image")
    rom = read(rom_file) if rom_file else b"\xff" * 0x2000
    check(read(os.path.join(work, "C8000.BIN")) == rom[:0x2000],
          "C8000-C9FFF in MAME differ from the ROM image")

    # The host build on the same BIOS and ROM.
    bios_path = os.path.join(work, "bios.bin")
    with open(bios_path, "wb") as file:
        file.write(bios)
    machine = ["--bios", bios_path] + (["--rom", "C8000=" + rom_file] if rom_file else []) + [
        "--cpu", "8088"]
    hostdir = os.path.join(work, "host")
    os.makedirs(hostdir)
    report_text = host([options.host] + machine + ["/NOPAUSE"], hostdir)
    paged_text = host([options.host] + machine, hostdir, b"kkkkkkkk")
    help_text = host([options.host, "/?"], hostdir)
    file_text = host([options.host] + machine + ["/NOPAUSE", "/FILE"], hostdir, b"k")
    host_log = read(os.path.join(hostdir, "CARDPEEK.TXT"))

    check(b"CPU type           = 8086/8088/80186/80188/V20/V30" in report_text,
          "section 1 does not name the 8086 class")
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
    check(b"free     PC/XT BIOS scan" in map_text, "the host's map has no free places line")
    redirected_map = mcopy_from("MAP.TXT")
    if check(redirected_map is not None, "no MAP.TXT on the floppy"):
        check(redirected_map == map_text.replace(b"\n", b"\r\n"),
              "CARDMAP's redirected map differs from the host's map of the same memory")
    check_screen_ends_with("map", os.path.join(work, "map.SCR"), text(map_text))
    rows, (prompt_row, _) = read_screen(os.path.join(work, "mapredirected.SCR"))
    check(rows[prompt_row] == "A:\\>",
          f"mapredirected: the prompt's row is {rows[prompt_row]!r}, not the prompt alone")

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
              host([options.host, "--rom", "C0000=" + upper, "--cpu", "8088", "/NOPAUSE"], hostdir),
              "the report of CARDMAP.BIN differs from the host's report of the same memory")
        check(mcopy_from("SAVEMAP.TXT") == map_text.replace(b"\n", b"\r\n"),
              "CARDMAP /SAVE's map differs from the host's map of the same memory")
    for line in times.splitlines():
        fields = line.split()
        if fields[0] in ("mapredirected", "save"):
            print(f"{fields[0]}: {float(fields[6]) - float(fields[2]):.2f} emulated seconds from "
                  f"Enter to the prompt" + (f", CARDMAP.BIN {len(saved)} bytes"
                                            if fields[0] == "save" and saved else ""))

    # Ctrl-C: "^C" on the screen, exit code 255, no log.
    for name, rc_file in (("breakatpause", "PAUSE.RC"), ("breakinsearch", "SEARCH.RC")):
        rc = mcopy_from(rc_file)
        check(rc is not None and rc.strip() == b"255", f"{name}: IF ERRORLEVEL saw {rc!r}")
        rows, (cursor_row, _) = read_screen(os.path.join(work, name + ".SCR"))
        check(any(row.endswith("^C") for row in rows[:cursor_row]), f"{name}: no ^C on the screen")
        check(rows[cursor_row] == "A:\\>", f"{name}: no prompt after the break")
    return report()


def report():
    for failure in failures:
        print("FAILED: " + failure)
    print("MAME test: " + ("passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
