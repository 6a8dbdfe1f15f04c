"""One MAME boot of a PC-class machine from a copy of a FreeDOS floppy,
driven by tests/mame/drive.lua: the machines MAME runs the DOS programs on,
how each is started and what its BIOS image is, and the boot itself. Shared
by the MAME tests (tests/mame/) and the MAME benchmark (bench/mame_runs.py).

    machine = MACHINES["ibm5150"]
    mame_dir = mame_dir_or_not_run(given, machine)  # or exit 77, said in a line
    boot = Boot(work, mame_dir, machine)       # a clean WORK, the floppy copied
    boot.copy_to(path, "CARDPEEK.COM")
    times = boot.run(steps, lua, extra)        # [(run name, (enter, start, prompt))]
    log = boot.copy_from("CARDPEEK.TXT")       # None when it is not there

The steps are drive.lua's plan, a list of fields per step (see drive.lua);
extra are MAME arguments after the machine's own (cards in slots, -flop2).

The ROM sets and floppies are other people's: they are read where they lie
(MAME_DIR/roms and MAME_DIR/freedos-boot-*.img) and never go into the
repository; MAME writes only into WORK (its own folders, and the copy of
the floppy it boots from).
"""

import os
import shutil
import subprocess
import sys

import mcs48_asm  # (beside this file, as the importers' path has it)

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVE_LUA = os.path.join(HERE, "drive.lua")

# A test that cannot run here ends with this exit code (CTest's skip).
NOT_RUN = 77


def read(path):
    with open(path, "rb") as file:
        return file.read()


def interleaved(even, odd):
    """The ROM that a 16-bit bus sees over two 8-bit chips: even bytes from
    the first, odd bytes from the second."""
    return bytes(byte for pair in zip(even, odd) for byte in pair)


class Machine:
    """A machine as MAME starts it: its arguments (system, BIOS revision,
    slots), the floppy it boots, its processor as the host build's --cpu
    names it, the files its BIOS is made of and how they compose the BIOS
    image that ends at FFFFFh (what the host's --bios is given), and what
    an address with nothing behind it reads."""

    def __init__(self, name, title, arguments, floppy, cpu, bios, roms=None, board="PC/XT",
                 empty=0xFF, video="cga"):
        self.name = name
        self.title = title
        self.arguments = arguments
        self.floppy = floppy
        self.cpu = cpu
        self._bios = bios
        self.roms = roms or name  # the folder under roms/ of its BIOS
        self.video = video  # the folder of its video's character ROM, if its own
        self.board = board
        self.empty = empty  # what the processor reads where no ROM or RAM is

    def bios_image(self, mame_dir):
        return self._bios(os.path.join(mame_dir, "roms", self.roms))

    def prepare(self, work, mame_dir):
        """Makes what the machine needs in WORK; returns the folder MAME
        takes its ROM sets from."""
        return os.path.join(mame_dir, "roms")


def _ibm5150_bios(roms):
    # F0000-F5FFF hold no ROM and read 00h; cassette BASIC at F6000 in four
    # 8 KB chips; the BIOS in the last 8 KB.
    basic = b"".join(read(os.path.join(roms, name))
                     for name in ("5000019.u29", "5000021.u30", "5000022.u31", "5000023.u32"))
    return bytes(0x6000) + basic + read(os.path.join(roms, "1501476.u33"))


def _ibm5160_bios(roms):
    # The XT's 1986 BIOS: two 32 KB chips, each a half of the 64 KB (not a
    # byte of each word): U19 at F0000, U18 with the reset vector at F8000.
    return read(os.path.join(roms, "68x4370.u19")) + read(os.path.join(roms, "62x0890.u18"))


def _chips(even, odd):
    return lambda roms: interleaved(read(os.path.join(roms, even)), read(os.path.join(roms, odd)))


class AtMachine(Machine):
    """The IBM 5170: MAME needs its keyboard controller's program and four
    PAL and PROM dumps that are not at hand. The controller program is our
    own (tests/mame/at_kbc.asm, assembled here); the PAL files, which the
    emulation does not read, are zero-filled stand-ins of their sizes. They
    are made in WORK/roms, beside links to the ROM sets in MAME_DIR/roms;
    the clock chip's memory, which the BIOS checks against the machine, is
    written into WORK/nvram."""

    STAND_INS = {"1501824_717750.mmipal14l4.u87.jed": 743,
                 "1503135_705075.mmipal14l4.u130.jed": 743,
                 "1501814.82s123an.u115": 32, "55x8041.82s147an.u72": 512}
    CONTROLLER = "1503033.bin"  # the name MAME looks for

    def prepare(self, work, mame_dir):
        # MAME keeps a machine's memory of each BIOS revision apart: the
        # first revision's under the machine's name, the second's with _1.
        folder = "ibm5170" if self.arguments[2] == "rev1" else "ibm5170_1"
        self.write_cmos(os.path.join(work, "nvram", folder, "mb_rtc"))
        shared = os.path.join(mame_dir, "roms")
        roms = os.path.join(work, "roms")
        os.makedirs(roms, exist_ok=True)
        for name in os.listdir(shared):
            if name != self.roms and not os.path.exists(os.path.join(roms, name)):
                os.symlink(os.path.join(shared, name), os.path.join(roms, name))
        own = os.path.join(roms, self.roms)
        os.makedirs(own, exist_ok=True)
        for name in os.listdir(os.path.join(shared, self.roms)):
            if not os.path.exists(os.path.join(own, name)):
                os.symlink(os.path.join(shared, self.roms, name), os.path.join(own, name))
        for name, size in self.STAND_INS.items():
            with open(os.path.join(own, name), "wb") as file:
                file.write(bytes(size))
        with open(os.path.join(HERE, "at_kbc.asm")) as file:
            program = mcs48_asm.assemble(file.read())
        with open(os.path.join(own, self.CONTROLLER), "wb") as file:
            file.write(program)
        return roms

    @staticmethod
    def write_cmos(path):
        """The clock chip's memory as the AT's SETUP leaves it for this
        machine: one 1.2 MB drive, no fixed disk, a colour display at 80
        columns, 640 KB, no memory above 1 MB (the clock itself is set by
        MAME from the host's)."""
        cmos = bytearray(64)
        cmos[0x0A], cmos[0x0B], cmos[0x0D] = 0x26, 0x02, 0x80
        cmos[0x10] = 0x20  # drive A 1.2 MB, no drive B
        cmos[0x14] = 0x21  # a diskette drive; CGA at 80 columns; one drive
        cmos[0x15], cmos[0x16] = 0x80, 0x02  # 640 KB
        checksum = sum(cmos[0x10:0x2E])
        cmos[0x2E], cmos[0x2F] = checksum >> 8, checksum & 0xFF
        cmos[0x32] = 0x19  # the century
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(cmos)


def _at_bios(even, odd):
    # The AT's ROM space is E0000-FFFFF, two pairs of sockets: the BIOS's two
    # chips in the upper pair, the lower pair (segment E) empty, which MAME
    # reads as 00h (the expansion bus's C0000-DFFFF reads FFh).
    chips = _chips(even, odd)
    return lambda roms: bytes(0x10000) + chips(roms)


# The 8-bit-bus machines keep a keyboard without firmware (-kbd pc) and an
# empty slot 4 (its default is a fixed disk card).
_XT_SLOTS = ["-kbd", "pc", "-isa4", ""]

MACHINES = {
    "ibm5150": Machine("ibm5150", "IBM 5150 (8088, 4.77 MHz)", ["ibm5150", "-bios", "rev3"] + _XT_SLOTS,
                       "freedos-boot-360k.img", "8088", _ibm5150_bios),
    "ibm5160": Machine("ibm5160", "IBM 5160 (8088, 4.77 MHz)", ["ibm5160", "-bios", "rev4"] + _XT_SLOTS,
                       "freedos-boot-360k.img", "8088", _ibm5160_bios),
    # A PC with a NEC V20 and an XT-class BIOS of one 8 KB chip.
    "pcv20": Machine("pcv20", "PC with a NEC V20 (4.77 MHz, BIOS 3.75)", ["pcv20", "-bios", "v375"] + _XT_SLOTS, "freedos-boot-360k.img",
                     "V20", lambda roms: read(os.path.join(roms, "peterv203.75.bin"))),
    # Amstrad's portable with a NEC V30 and its PC20 with an 8086: a 16-bit
    # bus, the BIOS in two chips of even and odd bytes, a 720 KB drive.
    "ppc512": Machine("ppc512", "Amstrad PPC512 (NEC V30, 8 MHz)", ["ppc512"], "freedos-boot-720k.img", "V30",
                      _chips("40107_v1.ic132", "40108_v1.ic129"), empty=0x00, video=None),
    "pc20": Machine("pc20", "Amstrad PC20 (8086, 8 MHz)", ["pc20"], "freedos-boot-720k.img", "8086",
                    _chips("pc20v2.1", "pc20v2.0"), empty=0x00, video="isa_aga_pc200"),
}
# The IBM AT with its 80286: 640 KB (a shorter memory test), a CGA for the
# EGA whose ROM is absent, no keyboard (its own processor's program is
# absent too; the controller program answers for it), a 1.2 MB drive A and
# no drive B (its 3.5" drive is a type the 1985 BIOS's SETUP cannot name).
for _revision, _even, _odd, _date in (("rev1", "6181028.u27", "6181029.u47", "01/10/84"),
                                      ("rev2", "6480090.u27", "6480091.u47", "06/10/85")):
    MACHINES["ibm5170_" + _revision] = AtMachine(
        "ibm5170_" + _revision, f"IBM 5170 (80286, 6 MHz, BIOS {_date})",
        ["ibm5170", "-bios", _revision, "-ramsize", "640K", "-isa1", "cga", "-kbd", "",
         "-isa2:fdc:fdc:0", "525hd", "-isa2:fdc:fdc:1", ""], "freedos-boot-1200k.img", "80286",
        _at_bios(_even, _odd), roms="ibm5170", board="AT")


def mame_dir_or_not_run(given, machine):
    """The folder of ROM sets and floppies (given, or CARDPEEK_MAME_DIR), or
    the one line that says why the test is not run, and exit code 77."""
    mame_dir = given or os.environ.get("CARDPEEK_MAME_DIR", "")
    if not mame_dir:
        not_run("no folder of MAME ROM sets and FreeDOS floppies (CARDPEEK_MAME_DIR)")
    for folder in filter(None, (machine.roms, machine.video)):
        if not os.path.isdir(os.path.join(mame_dir, "roms", folder)):
            not_run(f"{mame_dir} holds no roms/{folder}")
    if not os.path.isfile(os.path.join(mame_dir, machine.floppy)):
        not_run(f"{mame_dir} holds no {machine.floppy}")
    return os.path.abspath(mame_dir)


def not_run(reason):
    print("MAME test not run: " + reason)
    sys.exit(NOT_RUN)


def find_mame(given=""):
    return given or shutil.which("mame") or "/usr/games/mame"


class Boot:
    """A working folder with the machine's floppy (or the one named, in
    MAME_DIR) copied into it as drive A, ready for files to be put onto the
    floppy and for one MAME run (extra arguments: slots, a drive B)."""

    def __init__(self, work, mame_dir, machine, mame="", floppy=""):
        self.work = work
        self.mame_dir = mame_dir
        self.machine = machine
        self.mame = find_mame(mame)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        self.image = os.path.join(work, "A.IMG")
        # The shared floppy may be read-only: MAME writes to the copy.
        shutil.copyfile(os.path.join(mame_dir, floppy or machine.floppy), self.image)
        os.chmod(self.image, 0o644)
        self.env = dict(os.environ, MTOOLS_SKIP_CHECK="1", HOME=work, XDG_RUNTIME_DIR=work)

    def copy_to(self, path, name):
        subprocess.run(["mcopy", "-o", "-i", self.image, path, "::" + name], env=self.env,
                       check=True)

    def copy_from(self, name):
        target = os.path.join(self.work, "from-floppy-" + name)
        run = subprocess.run(["mcopy", "-n", "-o", "-i", self.image, "::" + name, target],
                             env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return read(target) if run.returncode == 0 else None

    def write_plan(self, steps):
        with open(os.path.join(self.work, "plan.txt"), "w") as file:
            for fields in steps:
                file.write("\t".join(fields) + "\n")

    def command(self, lua, extra):
        work = self.work
        return [self.mame, "-rompath", self.machine.prepare(work, self.mame_dir)] + \
            self.machine.arguments + list(extra) + [
            "-flop1", self.image, "-video", "none", "-sound", "none", "-nothrottle",
            "-skip_gameinfo", "-noreadconfig",
            "-cfg_directory", os.path.join(work, "cfg"),
            "-nvram_directory", os.path.join(work, "nvram"),
            "-snapshot_directory", os.path.join(work, "snap"),
            "-diff_directory", os.path.join(work, "diff"),
            "-seconds_to_run", "900", "-autoboot_script", lua]

    def run(self, steps, lua=DRIVE_LUA, extra=(), env=None, timeout=600):
        """Boots with the plan (drive.lua's steps) and returns the runs that
        ended at the prompt, in order: [(name, (enter, start, prompt))] in
        emulated seconds. MAME's own output goes to WORK/mame.log."""
        self.write_plan(steps)
        with open(os.path.join(self.work, "mame.log"), "wb") as log:
            # MAME may end with a crash after the script has asked it to
            # exit; what counts is what the script wrote.
            subprocess.run(self.command(lua, extra), cwd=self.work, env=dict(self.env, **(env or {})),
                           stdout=log, stderr=subprocess.STDOUT, timeout=timeout)
        times = []
        path = os.path.join(self.work, "times.txt")
        if os.path.exists(path):
            for line in open(path):
                fields = line.split()
                times.append((fields[0], (float(fields[2]), float(fields[4]), float(fields[6]))))
        return times
