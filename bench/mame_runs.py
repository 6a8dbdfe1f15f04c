#!/usr/bin/env python3
"""CARDPEEK.COM on MAME's IBM PC (5150, 8088 at 4.77 MHz, IBM's 10/27/82
BIOS) or another machine of tests/mame/mame_boot.py, booted from a copy of
the FreeDOS floppy that carries it, timed in emulated seconds (the same
figures on every run and every host).

  mame_runs.py bench   BUILD_DIR MAME_DIR [MACHINE]     (default ibm5150)
  mame_runs.py profile BUILD_DIR MAME_DIR [COUNT]       (the IBM 5150)

Two boots, run side by side: the typical run (a sound Multi-Floppy BIOS,
the sample image, at C8000: found in pass 1) and the longest (nothing
found, all three passes). Each boot types "CARDPEEK /NOPAUSE" (report on
the screen), then "CARDPEEK /NOPAUSE > OUT.TXT" (redirected).

bench: for each run, the load (Enter typed until the program's first
instruction at PSP:0100 runs), the run (from there until DOS has written
its prompt again), Enter to prompt, and the margin against the idle
floppy's re-read. FreeDOS reads the boot sector of a floppy without a
change line again (about 0.43 s, two reads) when it needs the disk 37 BIOS
clock ticks or more after the tick in which its last access began, which
is 1.98 s after that access at the earliest (36 whole ticks); the last
access before the program's exit (INT 21h AH=4Ch) is the load's, or the
program's own writes. The margin is those 1.98 s less the time from that
access's start to the first floppy command after the exit, or to the
prompt when there is none; "re-read" when that command was the boot
sector's.

profile: the report on the screen only; the emulated time of the run, from
the first instruction to the prompt, given to the functions of
BUILD_DIR/cardpeek_dos.elf (from nm) by the instruction that made the
last read (code or data); the unpacker's time, until the image is
entered, apart. A function's time includes the BIOS and DOS calls it
makes (shown apart as "in BIOS/DOS"), not the functions it calls. The
COUNT (10) most expensive,
and the COUNT BIOS and DOS services (by the function that entered them and
AH at that moment) that took the most.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "mame"))
from mame_boot import MACHINES, Boot  # noqa: E402


# FreeDOS's idle time after which a floppy without change line is read
# again, at the earliest: 36 whole ticks of the BIOS clock (1193182 / 65536
# Hz), since it counts 37 from the tick in which the last access began.
REREAD_IDLE = 36 * 65536 / 1193182


def reread_margin(trace, name, start, prompt):
    """The margin (seconds) of the run NAME against the idle re-read, or
    "re-read" (see above), from drive.lua's trace lines."""
    exits = [float(fields[2]) for fields in trace
             if fields[0] == name and fields[1] == "dos" and fields[3] == "4C"
             and start <= float(fields[2]) <= prompt]
    if not exits:
        return "?"
    exit_time = exits[-1]
    disks = [(float(fields[2]), float(fields[3]), fields[4:]) for fields in trace
             if fields[0] == name and fields[1] == "disk"]
    before = [begin for begin, end, _ in disks if end <= exit_time]
    after = [(begin, place) for begin, _, place in disks if begin > exit_time]
    if not before:
        return "?"
    if after and after[0][1] == ["read", "0", "0", "1"]:
        return "re-read"
    next_access = after[0][0] if after else prompt
    return "%.2f" % (REREAD_IDLE - (next_access - before[-1]))


def boot(work, mame_dir, machine, com, rom, commands, profile_range):
    session = Boot(work, mame_dir, machine)
    # The run starts at the program's own first instruction at 100h: for
    # the packed CARDPEEK.COM its unpacker, whose time counts as run.
    with open(com, "rb") as program:
        first = program.read(1)[0]
    session.copy_to(com, "CARDPEEK.COM")
    steps = []
    if rom:
        steps.append(["rom", "C8000", rom])
    if profile_range:
        steps.append(["profile"] + ["%04X" % value for value in profile_range[:2]]
                     + ["%02X" % profile_range[2]])
    else:
        steps.append(["trace", "trace.txt"])
    steps += [["run", name, command] for name, command in commands]
    # Watching every read (the profile) makes MAME slow.
    times = dict(session.run(steps, env={"DRIVE_FIRST_BYTE": "%02X" % first}, timeout=1800))
    out = session.copy_from("OUT.TXT") or b""
    trace = []
    if not profile_range:
        with open(os.path.join(work, "trace.txt")) as file:
            trace = [line.split() for line in file]
    return times, out, trace


def code_range(elf, objdump):
    """The offsets of the image's code and the byte at 100h, its entry."""
    first, last = None, None
    for line in subprocess.run([objdump, "-h", elf], stdout=subprocess.PIPE, text=True,
                               check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 4 and fields[1] in (".startup", ".text"):
            start, size = int(fields[3], 16), int(fields[2], 16)
            first = start if first is None else min(first, start)
            last = start + size - 1 if last is None else max(last, start + size - 1)
    dump = subprocess.run([objdump, "-s", "--start-address=0x100", "--stop-address=0x101", elf],
                          stdout=subprocess.PIPE, text=True, check=True).stdout
    entry = next(int(line.split()[1][:2], 16) for line in dump.splitlines()
                 if line.startswith(" 0100 "))
    return first, last, entry


def functions(elf, nm):
    symbols = []
    for line in subprocess.run([nm, "-n", "-C", elf], stdout=subprocess.PIPE, text=True,
                               check=True).stdout.splitlines():
        fields = line.split(maxsplit=2)
        if len(fields) == 3 and fields[1] in "TtWw":  # W: inline members kept once
            symbols.append((int(fields[0], 16), fields[2]))
    return symbols


def main():
    mode, build, mame_dir = sys.argv[1:4]
    count = int(sys.argv[4]) if mode == "profile" and len(sys.argv) > 4 else 10
    machine = MACHINES[sys.argv[4] if mode == "bench" and len(sys.argv) > 4 else "ibm5150"]
    com = os.path.join(build, "CARDPEEK.COM")
    elf = os.path.join(build, "cardpeek_dos.elf")
    rom = os.path.join(ROOT, "samples", "multi-floppy-bios.bin")
    if shutil.which("mcopy") is None:
        sys.exit("mcopy not found (apt-get install mtools)")
    if not os.path.isfile(os.path.join(mame_dir, machine.floppy)):
        sys.exit(f"{mame_dir}: no {machine.floppy} (set CARDPEEK_MAME_DIR)")

    profiling = mode == "profile"
    commands = [("screen", "CARDPEEK /NOPAUSE")]
    if not profiling:
        commands.append(("redirected", "CARDPEEK /NOPAUSE > OUT.TXT"))
    objdump = os.environ.get("OBJDUMP", "objdump")
    nm = os.environ.get("NM", "nm")
    profile_range = code_range(elf, objdump) if profiling else None

    scratch = tempfile.mkdtemp(prefix="mame_bench.")
    results = {}
    try:
        def one(name, rom_file):
            results[name] = boot(os.path.join(scratch, name), mame_dir, machine, com, rom_file,
                                 commands, profile_range)
        threads = [threading.Thread(target=one, args=args)
                   for args in (("typical", rom), ("longest", None))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if not profiling:
            typical_out, longest_out = results["typical"][1], results["longest"][1]
            if b"CRC32 of first" not in typical_out:
                sys.exit("the typical run did not find the ROM")
            if b"cannot locate" not in longest_out:
                sys.exit("the longest run found something")
        for name in ("typical", "longest"):
            if len(results[name][0]) != len(commands) or any(
                    start < 0 for _, start, _ in results[name][0].values()):
                sys.exit(f"the {name} boot did not finish its runs: see {scratch}/{name}/mame.log")

        size = os.path.getsize(com)
        if not profiling:
            print(f"CARDPEEK.COM ({size} bytes) on the {machine.title}, FreeDOS from "
                  "its floppy, /NOPAUSE; emulated seconds")
            print("%-8s %-11s %8s %8s %16s %15s" % ("run", "report", "load", "run",
                                                     "Enter to prompt", "re-read margin"))
            for name in ("typical", "longest"):
                for output, _ in commands:
                    enter, start, prompt = results[name][0][output]
                    margin = reread_margin(results[name][2], output, start, prompt)
                    print("%-8s %-11s %8.2f %8.2f %16.2f %15s" % (
                        name, output, start - enter, prompt - start, prompt - enter, margin))
            return
        symbols = functions(elf, nm)
        for name in ("typical", "longest"):
            enter, start, prompt = results[name][0]["screen"]
            def owner_of(offset):
                owner = "?"
                for address, symbol in symbols:
                    if address > offset:
                        break
                    owner = symbol
                return owner

            per_function, services = {}, {}
            unpacking = 0.0
            for line in open(os.path.join(scratch, name, "profile.txt")):
                fields = line.split()
                if fields[0] == "unpacking":
                    unpacking += float(fields[1])
                    continue
                if fields[0] == "service":
                    key = (owner_of(int(fields[1], 16)), int(fields[2], 16))
                    services[key] = services.get(key, 0.0) + float(fields[3])
                    continue
                offset, spent, outside = int(fields[0], 16), float(fields[1]), float(fields[2])
                owner = owner_of(offset)
                total, out = per_function.get(owner, (0.0, 0.0))
                per_function[owner] = (total + spent, out + outside)
            per_function["(unpacking, before the image is entered)"] = (unpacking, 0.0)
            whole = sum(total for total, _ in per_function.values())
            print(f"{name} run, report on the screen: {prompt - start:.3f} s from the first "
                  f"instruction to the prompt (CARDPEEK.COM {size} bytes)")
            print("%9s %6s %12s  %s" % ("seconds", "share", "in BIOS/DOS", "function"))
            ranked = sorted(per_function.items(), key=lambda item: -item[1][0])
            for owner, (total, out) in ranked[:count]:
                print("%9.3f %5.1f%% %12.3f  %s" % (total, 100 * total / whole, out, owner))
            print("BIOS and DOS services by the AH they were entered with:")
            for (owner, ah), spent in sorted(services.items(), key=lambda item: -item[1])[:count]:
                print("%9.3f %5.1f%%  AH=%02Xh from %s" % (spent, 100 * spent / whole, ah, owner))
            print()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
