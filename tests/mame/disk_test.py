#!/usr/bin/env python3
"""The floppy image that the build makes (cardpeek-dos.img) on MAME's IBM
PC (5150): booted from a copy of the FreeDOS floppy in drive A:, with a
copy of the image in drive B: and the sample Multi-Floppy BIOS made visible
at C8000, the programs run from B: as a card owner runs them, typed at the
DOS prompt by tests/mame/drive.lua:

  B:CARDPEEK /NOPAUSE          the report on the screen
  B:CARDPEEK /FILE /NOPAUSE    cut short by Ctrl-C during the search, over
                               an earlier CARDPEEK.TXT on A:, then whole
  B:CARDMAP                    the map on the screen
  CARDMAP /SAVE on B:          the saved memory on the image's free space

What the runs leave on the floppies (taken off with mtools) and on the
screen is checked against the host build on the same BIOS and ROM: the
report and the log equal the host's, the log cut short leaves the earlier
CARDPEEK.TXT whole and no CARDPEEK.$$$, the map and the map of the saved
file equal the host's map of the same upper memory.

  disk_test.py --mame-dir DIR --mame PROGRAM --host CARDPEEK --disk IMG
      --mfbios IMAGE --lua drive.lua --work DIR

Without the folder of ROM sets and the FreeDOS floppy, one line says so
and the exit code is 77: not run.
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mame_boot  # noqa: E402  (the machines and the boot set-up of the MAME tests)
import mame_test  # noqa: E402  (the checks and helpers of the MAME tests)
from mame_test import check, read  # noqa: E402

EARLIER_LOG = b"an earlier log\r\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mame-dir", default="")
    parser.add_argument("--mame", default="")
    parser.add_argument("--host", required=True)
    parser.add_argument("--disk", required=True)
    parser.add_argument("--mfbios", required=True)
    parser.add_argument("--lua", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()

    machine = "ibm5150"
    mame_dir = options.mame_dir or os.environ.get("CARDPEEK_MAME_DIR", "")
    if not mame_dir:
        mame_boot.not_run("no folder of IBM PC/XT ROM sets and FreeDOS floppy (CARDPEEK_MAME_DIR)")
    floppy = os.path.join(mame_dir, "freedos-boot-360k.img")
    if not os.path.isdir(os.path.join(mame_dir, "roms", machine)) or not os.path.isfile(floppy):
        mame_boot.not_run(f"{mame_dir} holds no roms/{machine} or no freedos-boot-360k.img")
    mame = options.mame or shutil.which("mame") or "/usr/games/mame"
    if not os.access(mame, os.X_OK) or shutil.which("mcopy") is None:
        print("FAILED: mame or mcopy not found (apt-get install mame mtools)")
        return 1

    work = options.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    drive_a = os.path.join(work, "A.IMG")
    drive_b = os.path.join(work, "B.IMG")
    shutil.copyfile(floppy, drive_a)
    shutil.copyfile(options.disk, drive_b)
    for image in (drive_a, drive_b):
        os.chmod(image, 0o644)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", HOME=work, XDG_RUNTIME_DIR=work)

    def mcopy_to(data, name):
        path = os.path.join(work, "to-floppy-" + name)
        with open(path, "wb") as file:
            file.write(data)
        subprocess.run(["mcopy", "-o", "-i", drive_a, path, "::" + name], env=env, check=True)

    def mcopy_from(image, name):
        target = os.path.join(work, "from-floppy-" + os.path.basename(image) + "-" + name)
        run = subprocess.run(["mcopy", "-n", "-o", "-i", image, "::" + name, target], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return read(target) if run.returncode == 0 else None

    # An earlier log on A:, the current drive, where /FILE writes; batch
    # files there record what IF ERRORLEVEL sees: BRK.BAT RCFILE SWITCHES
    # runs B:CARDPEEK, SAVE.BAT RCFILE runs CARDMAP /SAVE on B:.
    mcopy_to(EARLIER_LOG, "CARDPEEK.TXT")
    mcopy_to(b"@ECHO OFF\r\nB:CARDPEEK %2 %3\r\nIF ERRORLEVEL 255 GOTO BREAK\r\n"
             b"ECHO below 255>%1\r\nGOTO END\r\n:BREAK\r\nECHO 255>%1\r\n:END\r\n", "BRK.BAT")
    mcopy_to(b"@ECHO OFF\r\nB:\r\nCARDMAP /SAVE\r\nA:\r\nIF ERRORLEVEL 1 GOTO FAILED\r\n"
             b"ECHO 0>%1\r\nGOTO END\r\n:FAILED\r\nECHO failed>%1\r\n:END\r\n", "SAVE.BAT")

    pause = "Press a key to continue"
    steps = [
        ["rom", "C8000", options.mfbios],
        ["dump", "C0000", "FFFFF", "UPPER.BIN"],
        ["run", "nopause", "B:CARDPEEK /NOPAUSE"],
        ["run", "breaklog", "BRK BREAK.RC /FILE /NOPAUSE", pause, "space",
         "Searching for Multi-Floppy BIOS", "ctrlc"],
        ["run", "keptlog", "DIR CARDPEEK.*"],
        ["run", "file", "B:CARDPEEK /FILE /NOPAUSE", pause, "space"],
        ["run", "map", "B:CARDMAP"],
        ["run", "save", "SAVE SAVE.RC"],
    ]
    with open(os.path.join(work, "plan.txt"), "w") as file:
        for fields in steps:
            file.write("\t".join(fields) + "\n")

    command = [mame, "-rompath", os.path.join(mame_dir, "roms")] + mame_boot.MACHINES[machine].arguments + [
        "-flop1", drive_a, "-flop2", drive_b, "-video", "none", "-sound", "none", "-nothrottle",
        "-skip_gameinfo", "-noreadconfig", "-cfg_directory", os.path.join(work, "cfg"),
        "-nvram_directory", os.path.join(work, "nvram"),
        "-snapshot_directory", os.path.join(work, "snap"),
        "-diff_directory", os.path.join(work, "diff"),
        "-seconds_to_run", "900", "-autoboot_script", options.lua]
    with open(os.path.join(work, "mame.log"), "wb") as log:
        # MAME may end with a crash after the script has asked it to exit;
        # what counts is what the script wrote.
        subprocess.run(command, cwd=work, env=env, stdout=log, stderr=subprocess.STDOUT,
                       timeout=600)
    times_path = os.path.join(work, "times.txt")
    times = read(times_path).decode() if os.path.exists(times_path) else ""
    done = [line.split()[0] for line in times.splitlines()]
    if not check(done == [step[1] for step in steps if step[0] == "run"],
                 f"the runs did not all end at the prompt: {done}; see {work}/mame.log"):
        return mame_test.report()

    # The host build on the same BIOS and ROM.
    bios_path = os.path.join(work, "bios.bin")
    with open(bios_path, "wb") as file:
        file.write(mame_boot.MACHINES[machine].bios_image(mame_dir))
    on_machine = ["--bios", bios_path, "--rom", "C8000=" + options.mfbios, "--cpu", "8088"]
    hostdir = os.path.join(work, "host")
    os.makedirs(hostdir)
    host = mame_test.host
    report_text = host([options.host] + on_machine + ["/NOPAUSE"], hostdir)
    file_text = host([options.host] + on_machine + ["/NOPAUSE", "/FILE"], hostdir, b"k")
    host_log = read(os.path.join(hostdir, "CARDPEEK.TXT"))
    check(b">>> Found" in report_text, "the host's report does not find the Multi-Floppy BIOS")

    text = lambda raw: raw.decode("latin-1")
    screen = lambda name: os.path.join(work, name + ".SCR")
    mame_test.check_screen_ends_with("nopause", screen("nopause"), text(report_text))
    mame_test.check_screen_ends_with("file", screen("file"), text(file_text))

    # Ctrl-C while the log was being written: exit code 255, the earlier log
    # whole (DIR's listing, made right after the break, shows its size) and
    # no temporary file; then the complete log in its place.
    rc = mcopy_from(drive_a, "BREAK.RC")
    check(rc is not None and rc.strip() == b"255", f"breaklog: IF ERRORLEVEL saw {rc!r}")
    rows, (cursor_row, _) = mame_test.read_screen(screen("breaklog"))
    check(mame_test.shows_break_echo(rows[:cursor_row]), "breaklog: no ^C on the screen")
    rows, _ = mame_test.read_screen(screen("keptlog"))
    listed = [row.split() for row in rows if row.startswith("CARDPEEK ")]
    check([entry[:3] for entry in listed] == [["CARDPEEK", "TXT", str(len(EARLIER_LOG))]],
          "after the break, DIR CARDPEEK.* does not list the earlier log alone:\n" + "\n".join(rows))
    log = mcopy_from(drive_a, "CARDPEEK.TXT")
    if check(log is not None, "no CARDPEEK.TXT on A:"):
        check(mame_test.without_time_stamp(log) == mame_test.without_time_stamp(host_log),
              "CARDPEEK.TXT differs from the host's log")
    check(mcopy_from(drive_a, "CARDPEEK.$$$") is None, "CARDPEEK.$$$ was left on A:")

    # CARDMAP from B:, and its saved memory, which the host reads (with the
    # option that names a saved file where the host has it).
    upper = os.path.join(work, "UPPER.BIN")
    map_text = host([options.host, "--rom", "C0000=" + upper, "--rom-map"], hostdir)
    mame_test.check_screen_ends_with("map", screen("map"), text(map_text))
    rc = mcopy_from(drive_a, "SAVE.RC")
    check(rc is not None and rc.strip() == b"0", f"save: CARDMAP /SAVE on B: gave {rc!r}")
    saved = mcopy_from(drive_b, "CARDMAP.BIN")
    if check(saved is not None, "no CARDMAP.BIN on B:"):
        saved_path = os.path.join(work, "CARDMAP.BIN")
        with open(saved_path, "wb") as file:
            file.write(saved)
        usage = subprocess.run([options.host, "--help"], stdout=subprocess.PIPE).stdout
        source = (["--from-save", saved_path] if b"--from-save" in usage
                  else ["--rom", "C0000=" + saved_path])
        check(host([options.host] + source + ["--rom-map"], hostdir) == map_text,
              f"the host's map of CARDMAP.BIN ({' '.join(source[:1])}) differs from CARDMAP's")
    return mame_test.report()


if __name__ == "__main__":
    sys.exit(main())
