#!/usr/bin/env python3
"""The Multi-Floppy BIOS as a card on MAME's IBM PC (5150) and XT (5160):
its image read at C8000 from early in the power-on, so that the POST runs
it, hooks INT 13h and DOS boots through it from a floppy of a kind the IBM
BIOS alone cannot use (tests/mame/live_card.lua, then drive.lua at the
prompt).

Each case of CASES writes a configuration into the published release
image (the drive entries at 1FC1h, the prompt's delay word, the flags byte,
and the block's own sum byte at 1FC0h so that 1FC0h-1FFFh and the whole ROM
sum to 00h, or not, as the case says), boots it, and checks against what
the case expects: whether the POST ran the card (INT 13h in segment C800h;
at its F2 prompt on boot, the vectors it hooks), how the boot ended (the
DOS prompt or ROM BASIC), how many diskette drives the equipment word
counts, what DOS shows of A: and B: (the free bytes of DIR equal to the
floppy image's own, from mtools; the phantom B: of one drive; a read
error), that the host build's map decodes the block as written, and
whether the host build's map (its problem lines) and `cardpeek --check`
agree with what the BIOS did: what the BIOS refuses or misreads is a
problem there, what it accepts is not. A case whose verdict is known not to
agree says so in its table entry; the test fails when that changes.

The case "release" also runs CARDPEEK.COM (/NOPAUSE redirected, and /FILE)
and CARDMAP.COM on the live machine: the log, the redirected report and the
map equal the host build's for the same motherboard BIOS with the same
image at C8000 (`cardpeek --bios ... --rom C8000=... --cpu 8088`).

  live_card_test.py --cases ci|all|NAME[,NAME...] --mame-dir DIR --mame PROGRAM
      --host CARDPEEK --com CARDPEEK.COM --cardmap CARDMAP.COM --work DIR

DIR holds the ROM sets (roms/), the FreeDOS floppies and the published
image multi-floppy-bios-2.7.bin; they are read from there, and the
configured images and floppy copies are made in the work folder. Where
something of it is missing, one line says so and the exit code is 77 (not
run). Each boot's emulated and wall seconds go to WORK/times.txt.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mame_test  # noqa: E402  (the BIOS image, the log's time stamp, the host runs)

NOT_RUN = 77
RELEASE_IMAGE = "multi-floppy-bios-2.7.bin"

MACHINES = {
    "ibm5150": ["ibm5150", "-bios", "rev3"],
    "ibm5160": ["ibm5160", "-bios", "rev4"],
}

# The floppies: MAME's drive for each, the FreeDOS image it holds.
FLOPPIES = {
    "1440": ("35hd", "freedos-boot-1440k.img"),
    "720": ("35dd", "freedos-boot-720k.img"),
    "360": ("525dd", "freedos-boot-360k.img"),
    "1200": ("525hd", "freedos-boot-1200k.img"),
}

# Drive types of the configuration block.
TYPE_360, TYPE_1200, TYPE_720, TYPE_1440 = 1, 2, 3, 4
TYPE_UNKNOWN = 5  # between the 720 KB and 2.88 MB types; no such drive
FLAG_PROMPT_ON_BOOT, FLAG_OWN_IPL = 0x04, 0x08
# How the map names them.
TYPE_NAMES = {TYPE_360: '360 KB 5.25"', TYPE_1200: '1.2 MB 5.25"', TYPE_720: '720 KB 3.5"',
              TYPE_1440: '1.44 MB 3.5"'}
FLAG_NAMES = ((FLAG_PROMPT_ON_BOOT, "prompt on boot"), (FLAG_OWN_IPL, "own IPL"))

# The vectors in the card's segment when its F2 prompt on boot shows (the
# POST done, INT 19h called): its INT 13h, the diskette interrupt (0Eh: IRQ
# 6 of FDC 0), INT 19h (hooked for the prompt on boot) and the diskette
# parameters (1Eh). The timer (08h) only with a second controller, INT 40h
# only where INT 13h was not the motherboard BIOS's own.
CARD_VECTORS = (0x0E, 0x13, 0x19, 0x1E)
LOOKED_AT_VECTORS = (0x08, 0x0E, 0x13, 0x19, 0x1E, 0x40)

# Known disagreements of the verdicts with the BIOS.
XT_MEDIA_STATE = ("the 1986 XT BIOS's diskette test, after the card's start-up, sets the "
                  "media state of drives 0 and 1 (40:90, 40:91) to 250 kbps established; "
                  "the card's BIOS then never reads the 1.44 MB floppy at 500 kbps; "
                  "neither verdict looks at the motherboard BIOS with the configuration")
# FreeDOS's words when its one drive is to stand for B:.
PHANTOM_PROMPT = "Insert diskette in drive B:"
PHANTOM_KEY_PROMPT = "Press any key to continue"
# FreeDOS's question after a read that failed, and what it says before it.
READ_ERROR_PROMPT = "(A)bort, (I)gnore, (R)etry, (F)ail?"
READ_ERROR = "Error reading from drive B:"

# One boot each. config: None for the release image as published, else
# the drives (type, FDC, physical drive) from entry 0, the delay word (ms),
# the flags, and the error put into the block's sum byte (balanced in the
# code part's sum byte at 1FBFh, or not). drives: MAME's drives A: and B:
# as FLOPPIES keys, and which floppy each holds (None: empty). Expected:
# card (the POST ran it), boot ("prompt" or "basic"), dos_drives (the
# diskette drives the BIOS data area's equipment word counts), the DIR of
# A: and B: ("own": the free bytes of the floppy in that drive; "phantom":
# DOS asks for the disk of B: and reads A:'s; "fails": DOS cannot read it
# and the command is aborted; None: not looked at), and
# known (where the map's problem lines or --check's exit code are known to
# say other than what the BIOS did: "map" or "check" to the reason).
CASES = [
    dict(name="release", ci=True, machine="ibm5150", config=None,
         drives=[("1440", "1440"), ("1200", "1200")],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b="own"),
    dict(name="pc-1440-pair", ci=False, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_1440, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("1440", "1440"), ("1440", "720")],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b="own"),
    dict(name="xt-720-pair", ci=True, machine="ibm5160",
         config=dict(drives=[(TYPE_720, 0, 0), (TYPE_720, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("720", "720"), ("720", "720")],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b="own"),
    dict(name="xt-360-pair", ci=False, machine="ibm5160",
         config=dict(drives=[(TYPE_360, 0, 0), (TYPE_360, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("360", "360"), ("360", "360")],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b="own"),
    dict(name="xt-1440-pair", ci=False, machine="ibm5160",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_1440, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("1440", "1440"), ("1440", None)],
         card=True, boot="basic", dos_drives=2, dir_a=None, dir_b=None,
         known=dict(map=XT_MEDIA_STATE, check=XT_MEDIA_STATE)),
    dict(name="xt-1440-pair-720-boot", ci=False, machine="ibm5160",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_1440, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("1440", "720"), ("1440", "1440")],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b="fails",
         known=dict(map=XT_MEDIA_STATE, check=XT_MEDIA_STATE)),
    dict(name="pc-one-drive", ci=False, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0)], delay=1000, flags=FLAG_PROMPT_ON_BOOT),
         drives=[("1440", "1440")],
         card=True, boot="prompt", dos_drives=1, dir_a="own", dir_b="phantom"),
    dict(name="pc-one-drive-own-ipl", ci=False, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT | FLAG_OWN_IPL),
         drives=[("1440", "1440")],
         card=True, boot="prompt", dos_drives=1, dir_a="own", dir_b="phantom"),
    dict(name="pc-unknown-type", ci=True, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_UNKNOWN, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT),
         drives=[("1440", "1440"), ("1440", "720")],
         card=True, boot="prompt", dos_drives=1, dir_a="own", dir_b="phantom"),
    dict(name="pc-block-sum-rom-sum-bad", ci=False, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_1440, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT, sum_error=1, balanced=False),
         drives=[("1440", "1440"), ("1440", None)],
         card=False, boot="basic", dos_drives=None, dir_a=None, dir_b=None),
    dict(name="pc-block-sum-bad-balanced", ci=False, machine="ibm5150",
         config=dict(drives=[(TYPE_1440, 0, 0), (TYPE_1440, 0, 1)], delay=1000,
                     flags=FLAG_PROMPT_ON_BOOT, sum_error=1, balanced=True),
         drives=[("1440", "1440"), ("1440", None)],
         card=True, boot="prompt", dos_drives=2, dir_a="own", dir_b=None),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def not_run(reason):
    print("MAME live card test not run: " + reason)
    sys.exit(NOT_RUN)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def configure(release, drives, delay, flags, sum_error=0, balanced=False):
    """The release image with a configuration block of our own: the drive
    entries from 1FC1h (the entries after the given ones keep their FDC and
    physical drive bytes and get type 0, as the configuration program
    leaves them), the delay word at 1FE9h, the flags at 1FEBh, and the sum
    byte at 1FC0h that makes 1FC0h-1FFFh sum to 00h, plus sum_error. The
    code part 0000h-1FBFh sums to 00h by its own last byte: balanced moves
    that byte by the block's error so that the whole ROM still sums to 00h."""
    rom = bytearray(release)
    assert len(rom) == 0x2000 and sum(rom) % 256 == 0 and sum(rom[0x1FC0:]) % 256 == 0
    for index in range(8):
        entry = 0x1FC1 + 4 * index
        if index < len(drives):
            rom[entry : entry + 4] = bytes(drives[index]) + b"\0"
        else:
            rom[entry] = 0
    rom[0x1FE9 : 0x1FEB] = delay.to_bytes(2, "little")
    rom[0x1FEB] = flags
    rom[0x1FC0] = (-sum(rom[0x1FC1:]) + sum_error) % 256
    if balanced:
        rom[0x1FBF] = (rom[0x1FBF] - sum_error) % 256
    assert sum(rom[0x1FC0:]) % 256 == sum_error % 256
    assert sum(rom) % 256 == (0 if balanced else sum_error % 256)
    return bytes(rom)


def motherboard_bios(mame_dir, machine):
    """The 64 KB at F0000-FFFFF as MAME maps them, as the other MAME tests
    compose them (the shared boot module where there is one)."""
    try:
        import mame_boot
    except ImportError:
        return mame_test.bios_image(mame_dir, machine)
    return mame_boot.MACHINES[machine].bios_image(mame_dir)


def free_bytes(image, env):
    """The free bytes DOS shows for the floppy image, as mtools counts them."""
    run = subprocess.run(["mdir", "-i", image, "::"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, check=True)
    found = re.search(rb"([\d ]+) bytes free", run.stdout)
    return int(found.group(1).replace(b" ", b""))


def dir_free_bytes(screen_file):
    """The free bytes the last DIR on a screen shows, or None."""
    text = read(screen_file).decode("latin-1")
    found = re.findall(r"([\d,]+) bytes free", text)
    return int(found[-1].replace(",", "")) if found else None


def vector(low, number):
    offset, segment = int.from_bytes(low[4 * number : 4 * number + 2], "little"), \
        int.from_bytes(low[4 * number + 2 : 4 * number + 4], "little")
    return segment, offset


def run_case(case, options, mame_dir, env, times):
    name = case["name"]
    work = os.path.join(options.work, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    mark = len(failures)

    release = read(os.path.join(mame_dir, RELEASE_IMAGE))
    rom = release if case["config"] is None else configure(release, **case["config"])
    rom_path = os.path.join(work, "card.bin")
    write(rom_path, rom)

    # The floppies: copies MAME may write to.
    drive_options = []
    images = []
    for unit, (kind, holds) in enumerate(case["drives"]):
        drive_options += [f"-isa3:fdc_at:fdc:{unit}", FLOPPIES[kind][0]]
        if holds is None:
            images.append(None)
            continue
        image = os.path.join(work, f"{'AB'[unit]}.IMG")
        shutil.copyfile(os.path.join(mame_dir, FLOPPIES[holds][1]), image)
        os.chmod(image, 0o644)
        images.append(image)
        drive_options += [f"-flop{unit + 1}", image]
    if len(case["drives"]) == 1:
        drive_options += ["-isa3:fdc_at:fdc:1", ""]

    full = name == "release"
    steps = [["run", "dira", "DIR A:"]] if case["dir_a"] else []
    if case["dir_b"] == "own":
        steps.append(["run", "dirb", "DIR B:"])
    elif case["dir_b"] == "phantom":
        # DOS's one drive stands for B: too and asks for its disk first.
        steps.append(["run", "dirb", "DIR B:", PHANTOM_KEY_PROMPT, "space"])
    elif case["dir_b"] == "fails":
        steps.append(["run", "dirb", "DIR B:", READ_ERROR_PROMPT, "a"])
    if full:
        for program in ("CARDPEEK", "CARDMAP"):
            subprocess.run(["mcopy", "-o", "-i", images[0],
                            options.com if program == "CARDPEEK" else options.cardmap,
                            f"::{program}.COM"], env=env, check=True)
        steps += [
            ["dump", "F0000", "FFFFF", "F0000.BIN"],
            ["dump", "C0000", "FFFFF", "UPPER.BIN"],
            ["run", "redirected", "CARDPEEK /NOPAUSE > OUT.TXT"],
            ["run", "file", "CARDPEEK /NOPAUSE /FILE", "Press a key to continue", "space"],
            ["run", "mapredirected", "CARDMAP > MAP.TXT"],
        ]
    # What DIR must show, before DOS writes to the floppies.
    free = [free_bytes(image, env) if image else None for image in images]
    with open(os.path.join(work, "plan.txt"), "w") as file:
        for fields in steps:
            file.write("\t".join(fields) + "\n")

    command = [options.mame, "-rompath", os.path.join(mame_dir, "roms")] + MACHINES[
        case["machine"]] + ["-kbd", "pc", "-isa4", "", "-isa3", "fdc_at"] + drive_options + [
        "-video", "none", "-sound", "none", "-nothrottle", "-skip_gameinfo",
        "-noreadconfig", "-cfg_directory", os.path.join(work, "cfg"),
        "-nvram_directory", os.path.join(work, "nvram"),
        "-snapshot_directory", os.path.join(work, "snap"),
        "-diff_directory", os.path.join(work, "diff"),
        "-seconds_to_run", "600", "-autoboot_script",
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "live_card.lua")]
    case_env = dict(env, HOME=work, XDG_RUNTIME_DIR=work, LIVE_CARD_ROM=rom_path,
                    LIVE_CARD_DRIVE=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                 "drive.lua"))
    started = time.monotonic()
    cpu_before = os.times()
    with open(os.path.join(work, "mame.log"), "wb") as log:
        # MAME may end with a crash after the script has asked it to exit;
        # what counts is what the scripts wrote.
        subprocess.run(command, cwd=work, env=case_env, stdout=log, stderr=subprocess.STDOUT,
                       timeout=1200)
    wall = time.monotonic() - started
    cpu = os.times().children_user - cpu_before.children_user

    boot_path = os.path.join(work, "boot.txt")
    boot = read(boot_path).decode("latin-1").splitlines() if os.path.exists(boot_path) else []
    ending = boot[-1].split() if boot and not boot[-1].startswith(("row", "rom")) else ["none", "-1"]
    run_times = read(os.path.join(work, "times.txt")).decode() if os.path.exists(
        os.path.join(work, "times.txt")) else ""
    last_prompt = max([float(line.split()[-1]) for line in run_times.splitlines()] or [float(ending[1])])
    times.write(f"{name} {case['machine']} boot {ending[0]} at {float(ending[1]):.1f} s, "
                f"emulated {last_prompt:.1f} s, wall {wall:.1f} s, MAME user CPU {cpu:.1f} s\n")
    times.flush()

    # The POST ran the card: INT 13h in its segment.
    low = read(os.path.join(work, "LOW.BIN")) if os.path.exists(
        os.path.join(work, "LOW.BIN")) else bytes(0x600)
    int13 = vector(low, 0x13)
    ran = int13[0] == 0xC800
    post_path = os.path.join(work, "POST.BIN")
    post = read(post_path) if os.path.exists(post_path) else None
    check(post is None or len(post) == 0x600, f"{name}: POST.BIN holds {len(post or b'')} bytes")
    if check((post is not None) == case["card"],
             f"{name}: the card's F2 prompt on boot was {'' if post else 'not '}seen") and post:
        in_card = tuple(number for number in LOOKED_AT_VECTORS if vector(post, number)[0] == 0xC800)
        check(in_card == CARD_VECTORS,
              f"{name}: at the F2 prompt the vectors in C800h are "
              f"{[f'{number:02X}h' for number in in_card]}, expected "
              f"{[f'{number:02X}h' for number in CARD_VECTORS]}")
    check(ran == case["card"],
          f"{name}: INT 13h is {int13[0]:04X}:{int13[1]:04X}: the POST "
          f"{'ran' if ran else 'did not run'} the card; expected "
          f"{'it to' if case['card'] else 'not'}")
    check(ending[0] == case["boot"],
          f"{name}: the boot ended with {ending[0]}, expected {case['boot']}; see {boot_path}")

    done = [line.split()[0] for line in run_times.splitlines()]
    expected_runs = [step[1] for step in steps if step[0] == "run"] if case["boot"] == "prompt" else []
    check(done == expected_runs, f"{name}: the runs that ended at the prompt: {done}, "
          f"expected {expected_runs}; see {work}/mame.log")
    for unit, key, run in ((0, "dir_a", "dira"), (1, "dir_b", "dirb")):
        if case[key] is None or run not in done:
            continue
        screen = os.path.join(work, run + ".SCR")
        shown_text = read(screen).decode("latin-1")
        failed = READ_ERROR in shown_text
        check(failed == (case[key] == "fails"),
              f"{name}: DOS {'could not' if failed else 'could'} read {'AB'[unit]}:")
        if case[key] == "fails":
            continue
        shown = dir_free_bytes(screen)
        # A phantom B: is the disk in A:.
        expected = free[0 if case[key] == "phantom" else unit]
        check(shown == expected,
              f"{name}: DIR {'AB'[unit]}: shows {shown} bytes free, the floppy has {expected}")
        asked = PHANTOM_PROMPT in shown_text
        check(asked == (case[key] == "phantom"),
              f"{name}: DOS {'asked' if asked else 'did not ask'} for the disk of B:")

    # The drives the equipment word counts (40:10, bit 0 and bits 7-6).
    equipment = low[0x410]
    counted = ((equipment >> 6) + 1) if equipment & 1 else 0
    if case["dos_drives"] is not None:
        check(counted == case["dos_drives"],
              f"{name}: the equipment word {equipment:02X}h counts {counted} diskette drives, "
              f"expected {case['dos_drives']}")

    # The host build's verdict on the same image.
    bios = motherboard_bios(mame_dir, case["machine"])
    bios_path = os.path.join(work, "bios.bin")
    write(bios_path, bios)
    machine = ["--bios", bios_path, "--rom", "C8000=" + rom_path, "--cpu", "8088"]
    map_run = subprocess.run([options.host] + machine[:4] + ["--rom-map"], cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    check(map_run.returncode == 0, f"{name}: the host's map gave {map_run.returncode}")
    map_text = map_run.stdout
    write(os.path.join(work, "host-map.txt"), map_text)
    # The map decodes the block as it was written: each drive entry, the
    # delay (the release counts it in milliseconds) and the flags.
    if case["config"]:
        config = case["config"]
        map_lines = [" ".join(line.split()) for line in map_text.decode("latin-1").splitlines()]
        wanted = [f"drive {index} {TYPE_NAMES.get(kind, f'type {kind:02X}h')}, FDC {fdc}, "
                  f"physical drive {unit}" for index, (kind, fdc, unit) in enumerate(config["drives"])]
        wanted.append(f"prompt F2 prompt for {config['delay'] // 1000}.{config['delay'] % 1000 // 100} s")
        wanted.append("flags " + ", ".join(text for bit, text in FLAG_NAMES if config["flags"] & bit))
        missing = [line for line in wanted if line not in map_lines]
        check(not missing, f"{name}: the host's map lacks {missing}")
    problems = [line.strip() for line in map_text.decode("latin-1").splitlines()
                if line.strip().startswith("problem") or " bad " in line or line.endswith(" bad")]
    check_run = subprocess.run([options.host] + machine + ["--check", "/NOPAUSE"], cwd=work,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    write(os.path.join(work, "host-check.txt"), check_run.stdout + check_run.stderr)
    # What the BIOS refused: the ROM (no POST run), the boot, a drive of
    # the configuration (fewer drives counted than entries given), or a
    # floppy in a drive configured for it.
    configured = len(case["config"]["drives"]) if case["config"] else 2
    refused = not ran or ending[0] != "prompt" or counted < configured or "fails" in (
        case["dir_a"], case["dir_b"])
    verdicts = {"map": bool(problems), "check": check_run.returncode == 1}
    known = case.get("known", {})
    write(os.path.join(work, "verdicts.txt"),
          (f"at the F2 prompt: media state 40:90 {post[0x490:0x492].hex()}, 40:8B "
           f"{post[0x48B]:02X}, equipment {post[0x410]:02X}h\n" if post else "")
          .encode() + f"bios {'refuses' if refused else 'accepts'}; map problems {problems}; "
          f"--check exit {check_run.returncode} {check_run.stderr.decode().strip()}\n".encode())
    for verdict, says_problem in verdicts.items():
        agrees = says_problem == refused
        check(agrees != (verdict in known),
              f"{name}: the BIOS {'refuses' if refused else 'accepts'} the configuration; "
              f"{verdict} says {'a problem' if says_problem else 'none'} (map problems "
              f"{problems}, --check exit {check_run.returncode}); "
              + (f"known to disagree: {known[verdict]}: no longer so?" if verdict in known
                 else "they disagree"))
    check(check_run.returncode in (0, 1), f"{name}: --check exit {check_run.returncode}")

    if full and "mapredirected" in done:
        check_live_runs(case, work, images[0], env, machine, rom, bios, options)
    print(f"{name}: " + ("as expected" if len(failures) == mark else "FAILED"))


def check_live_runs(case, work, image, env, machine, rom, bios, options):
    """CARDPEEK.COM's log and redirected report and CARDMAP.COM's map on the
    live machine equal the host build's for the same BIOS and image."""
    name = case["name"]
    check(read(os.path.join(work, "F0000.BIN")) == bios,
          f"{name}: F0000-FFFFF in MAME differ from the composed BIOS image")
    upper = read(os.path.join(work, "UPPER.BIN"))
    check(upper[0x8000:0xA000] == rom, f"{name}: C8000-C9FFF in MAME differ from the card's image")
    hostdir = os.path.join(work, "host")
    os.makedirs(hostdir)

    def host(args, stdin=b""):
        run = subprocess.run([options.host] + args, cwd=hostdir, input=stdin,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        check(run.returncode == 0, f"{name}: host run {args} gave {run.returncode}: {run.stderr!r}")
        return run.stdout

    def from_floppy(file_name):
        target = os.path.join(work, "from-floppy-" + file_name)
        run = subprocess.run(["mcopy", "-n", "-o", "-i", image, "::" + file_name, target],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return read(target) if run.returncode == 0 else None

    report_text = host(machine + ["/NOPAUSE"])
    host(machine + ["/NOPAUSE", "/FILE"], b"k")
    host_log = read(os.path.join(hostdir, "CARDPEEK.TXT"))
    map_text = host(machine[:4] + ["--rom-map"])
    check(b"Multi-Floppy BIOS, Version 2.7" in map_text and b">>> Found" in report_text,
          f"{name}: the host does not find the card's BIOS")
    out = from_floppy("OUT.TXT")
    if check(out is not None, f"{name}: no OUT.TXT on the floppy"):
        check(out == report_text.replace(b"\n", b"\r\n"),
              f"{name}: the redirected report differs from the host's")
    log = from_floppy("CARDPEEK.TXT")
    if check(log is not None, f"{name}: no CARDPEEK.TXT on the floppy"):
        before = len(mame_test.failures)
        same = mame_test.without_time_stamp(log) == mame_test.without_time_stamp(host_log)
        failures.extend(f"{name}: {failure}" for failure in mame_test.failures[before:])
        check(same, f"{name}: CARDPEEK.TXT differs from the host's log")
    live_map = from_floppy("MAP.TXT")
    if check(live_map is not None, f"{name}: no MAP.TXT on the floppy"):
        check(live_map == map_text.replace(b"\n", b"\r\n"),
              f"{name}: CARDMAP's map differs from the host's map of the same BIOS and image")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cases", default="ci",
                        help="ci (the cases run by default), all, or names separated by commas")
    parser.add_argument("--mame-dir", default="")
    parser.add_argument("--mame", default="")
    parser.add_argument("--host")
    parser.add_argument("--com")
    parser.add_argument("--cardmap")
    parser.add_argument("--work")
    parser.add_argument("--list", action="store_true", help="list the cases and exit")
    options = parser.parse_args()

    if options.list:
        for case in CASES:
            print(f"{case['name']:28} {case['machine']}  {'ci' if case['ci'] else 'by name or all'}")
        return 0
    given = [options.host, options.com, options.cardmap, options.work]
    if None in given:
        parser.error("--host, --com, --cardmap and --work are needed to run the cases")
    if options.cases == "ci":
        cases = [case for case in CASES if case["ci"]]
    elif options.cases == "all":
        cases = CASES
    else:
        names = options.cases.split(",")
        unknown = [name for name in names if name not in [case["name"] for case in CASES]]
        if unknown:
            print(f"FAILED: no such case {unknown}; --list names them")
            return 1
        cases = [case for case in CASES if case["name"] in names]

    mame_dir = options.mame_dir or os.environ.get("CARDPEEK_MAME_DIR", "")
    if not mame_dir:
        not_run("no folder of ROM sets, FreeDOS floppies and the card's image (CARDPEEK_MAME_DIR)")
    needed = [os.path.join("roms", case["machine"]) for case in cases] + [RELEASE_IMAGE] + [
        FLOPPIES[holds][1] for case in cases for _, holds in case["drives"] if holds]
    missing = sorted({path for path in needed if not os.path.exists(os.path.join(mame_dir, path))})
    if missing:
        not_run(f"{mame_dir} holds no {', '.join(missing)}")
    options.mame = options.mame or shutil.which("mame") or "/usr/games/mame"
    if not os.access(options.mame, os.X_OK) or shutil.which("mcopy") is None:
        print("FAILED: mame or mcopy not found (apt-get install mame mtools)")
        return 1

    for path in ("host", "com", "cardmap", "work"):
        setattr(options, path, os.path.abspath(getattr(options, path)))
    os.makedirs(options.work, exist_ok=True)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    with open(os.path.join(options.work, "times.txt"), "w") as times:
        for case in cases:
            run_case(case, options, mame_dir, env, times)
    print(read(os.path.join(options.work, "times.txt")).decode(), end="")
    for failure in failures:
        print("FAILED: " + failure)
    print("MAME live card test: " + ("passed" if not failures else f"{len(failures)} checks failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
