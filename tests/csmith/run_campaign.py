#!/usr/bin/env python3
"""Random-program differential test of the DOS build's back end.

Random C programs from csmith are built two ways and their checksums
compared:
  DOS        clang --target=msp430 (the DOS build's flags, as C; at the
             build's level with the options that go with it), the
             translator tools/msp430_to_8086/translate.py, `as --32`, the DOS
             run-time files platform/dos/*.S and the DOS platform, linked
             with platform/dos/dos.ld into a .COM, run in DOSBox (several
             programs in one session, each one's standard output to a file);
  reference  avr-gcc for an ATmega1284P run in simavr: another compiler for
             another machine with the same integer sizes (char 8, short 16,
             int 16, long 32, long long 64 bits, 16-bit pointers) and none of
             the translator or the DOS run time.
tests/csmith/csmith.h is the programs' run-time header on both.

Every program ends in one class:
  ok            both gave the same checksum
  mismatch      they differ (and the reference gives the same checksum at
                -O0 and at -Os, so the program is not likely to depend on
                undefined behaviour); reduced with cvise unless --no-reduce.
                A third opinion names the cause: clang's MSP430 code with a
                run time of its own (tests/csmith/msp430/), linked by
                ld.lld and run in mspdebug's simulator, gives the DOS
                build's checksum (clang) or the reference's (translator or
                DOS run time)
  dos-build     the DOS build failed where the reference built: the stage
                (compile, translate, assemble, link, size) and why
  dos-timeout   the DOS program gave no checksum in time (or crashed)
  known         a DOS build failure that a reduced case (--known-cases) is
                marked with: a known fault, not fixed yet
  skipped       not a finding: the generator's program is rejected by both
                compilers or too large for a .COM, the reference failed or
                ran too long, or its checksum depends on the reference's
                optimisation level

usage:
  run_campaign.py [--seed S] (--count N | --minutes M) [--jobs J] ...
      a campaign; exit 1 when any program is a mismatch, a DOS build
      failure or a DOS timeout, or when fewer than half the programs were
      compared; --bp most-used (or random, none) forces the register that
      the translator keeps in BP in every function (translate.py --bp),
      where its own choice rarely keeps one; --shared-saves translates the
      saves and restores of the callee-saved registers as the programs
      that are not packed have them (translate.py --shared-saves)
  --flags 'OPTION...' (with a campaign or --cases) gives clang these
      options after the level in every DOS build: a change of the DOS
      build's flags tried out before it is made
  run_campaign.py --cases DIR
      builds and compares every DIR/*.c (the reduced cases) at the levels
      its first lines name ("opt: -Os", or several); a case whose first
      lines say "expect: mismatch" is an expected failure, one that says
      "expect at -O1 -Oz: mismatch" at those levels
  run_campaign.py --interesting FILE.c --opt LEVEL
      the interestingness test of the reduction: exit 0 when FILE.c still
      builds cleanly, runs clean under the sanitizers on this machine, the
      reference is stable and the two builds differ

Tools are found on PATH or named by the environment: CLANG, CLANGXX, AS, LD,
OBJCOPY, DOSBOX, AVR_GCC, SIMAVR, CSMITH, CVISE, LLD, MSPDEBUG, NM and
HOST_CLANG (the reduction's sanitizer builds for this machine).
"""

import argparse
import concurrent.futures
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CSMITH_INCLUDE = "/usr/include/csmith"
AVR_MCU = "atmega1284p"

# The generator's options: no floating point (the DOS build has none), no
# argc (the programs never print their per-variable lines), and programs
# small enough for the 64 KB segment of a .COM.
CSMITH_OPTIONS = [
    "--no-argc",
    "--no-float",
    "--max-funcs", "4",
    "--max-array-dim", "2",
    "--max-array-len-per-dim", "6",
    "--max-struct-fields", "6",
    "--max-union-fields", "4",
]
OPT_LEVELS = ["-Os", "-O2", "-O1", "-Oz", "-O0"]

# Time limits in seconds.
REFERENCE_LIMIT = 8     # simavr, one program
DOS_PROGRAM_LIMIT = 20  # DOSBox, one program
DOSBOX_START_LIMIT = 15  # DOSBox, until the first program starts
BUILD_LIMIT = 120
MSP430_LIMIT = 300      # mspdebug's simulator, one program

CAUSE_CLANG = "clang"
CAUSE_TRANSLATION = "translator or DOS run time"

TOO_LARGE = "size: larger than the 64 KB segment of a .COM"
CHECKSUM = re.compile(r"checksum = ([0-9A-F]{8})")


def tool(name, default):
    return os.environ.get(name) or shutil.which(default) or default


CLANG = tool("CLANG", "clang")
CLANGXX = tool("CLANGXX", "clang++")
AS = tool("AS", "as")
LD = tool("LD", "ld")
OBJCOPY = tool("OBJCOPY", "objcopy")
DOSBOX = tool("DOSBOX", "dosbox")
AVR_GCC = tool("AVR_GCC", "avr-gcc")
SIMAVR = tool("SIMAVR", "simavr")
CSMITH = tool("CSMITH", "csmith")
CVISE = tool("CVISE", "cvise")
LLD = tool("LLD", "ld.lld")
MSPDEBUG = tool("MSPDEBUG", "mspdebug")
NM = tool("NM", "nm")
HOST_CLANG = tool("HOST_CLANG", "clang")
PYTHON = sys.executable
TRANSLATOR = os.path.join(ROOT, "tools", "msp430_to_8086", "translate.py")
LINKER_SCRIPT = os.path.join(ROOT, "platform", "dos", "dos.ld")
DOSBOX_CONF = os.path.join(ROOT, "tests", "dos", "dosbox.conf")


OPT_GROUP = "${CARDPEEK_DOS_OPT_FLAGS}"


def dos_flags_list(name):
    """A list of cmake/dos_flags.cmake, as written there."""
    text = open(os.path.join(ROOT, "cmake", "dos_flags.cmake")).read()
    m = re.search(r"^set\(%s(.*?)\)" % name, text, re.S | re.M)
    return m.group(1).split()


def dos_opt_flags():
    """The DOS build's optimisation: its level and the options that go
    with it (CARDPEEK_DOS_OPT_FLAGS)."""
    return dos_flags_list("CARDPEEK_DOS_OPT_FLAGS")


def dos_cxx_flags():
    """The DOS build's C++ flags, from their one definition."""
    flags = []
    for flag in dos_flags_list("CARDPEEK_DOS_CXX_FLAGS"):
        flags += dos_opt_flags() if flag == OPT_GROUP else [flag]
    return flags


def dos_base_sources():
    """The DOS platform files that every DOS program links, from their one
    list (CARDPEEK_DOS_BASE_SOURCES in cmake/dos.cmake)."""
    text = open(os.path.join(ROOT, "cmake", "dos.cmake")).read()
    m = re.search(r"set\(CARDPEEK_DOS_BASE_SOURCES(.*?)\)", text, re.S)
    return m.group(1).split()


def dos_c_flags():
    """The same target and code flags for C: the language ones left out,
    the warnings off (the generated programs are full of them), and the
    optimisation left to level_flags()."""
    keep = []
    for flag in dos_flags_list("CARDPEEK_DOS_CXX_FLAGS"):
        if flag.startswith("-std=") or flag in ("-fno-exceptions", "-fno-rtti", "-fno-threadsafe-statics"):
            continue
        if flag.startswith("-W") or flag.startswith("-O") or flag == OPT_GROUP:
            continue
        keep.append(flag)
    return keep + ["-w"]


# Program include path: our csmith.h before the generator's directory, whose
# safe_math.h it takes.
INCLUDES = ["-I" + HERE, "-I" + CSMITH_INCLUDE]
# The reference build of a program to be reduced must be clean of the
# warnings that point at undefined behaviour.
STRICT_WARNINGS = [
    "-Werror=uninitialized", "-Werror=maybe-uninitialized", "-Werror=return-type",
    "-Werror=implicit-function-declaration", "-Werror=implicit-int", "-Werror=int-conversion",
    "-Werror=incompatible-pointer-types", "-Werror=array-bounds", "-Werror=div-by-zero",
    "-Werror=shift-count-overflow", "-Werror=shift-count-negative", "-Werror=sequence-point",
    "-Werror=aggressive-loop-optimizations", "-Werror=return-local-addr",
    "-Werror=int-to-pointer-cast", "-Werror=pointer-to-int-cast", "-Werror=main",
]


# And clang's, whose uninitialised-variable analysis needs no optimiser.
CLANG_STRICT_WARNINGS = [
    "-Werror=uninitialized", "-Werror=sometimes-uninitialized", "-Werror=conditional-uninitialized",
    "-Werror=incompatible-pointer-types", "-Werror=int-conversion", "-Werror=return-type",
    "-Werror=implicit-function-declaration", "-Werror=implicit-int", "-Werror=unsequenced",
]


def run(args, cwd=None, limit=BUILD_LIMIT):
    """(exit code, output) of a command; exit code None on a timeout."""
    try:
        p = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=limit)
        return p.returncode, p.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(errors="replace")


def first_error(text):
    for line in text.splitlines():
        if "error" in line.lower():
            return line.strip()[:200]
    lines = [l for l in text.splitlines() if l.strip()]
    return lines[0].strip()[:200] if lines else "(no message)"


# --- Program source ---------------------------------------------------------

BITFIELD = re.compile(r"^(\s*(?:const\s+)?(?:volatile\s+)?)(signed|unsigned)(\s+f\d+\s*:\s*)(\d+)\s*;", re.M)


def fit_bitfields(source):
    """The generator writes bit-fields of type int up to 32 bits wide; with
    a 16-bit int, those wider than 16 bits become long ones."""
    def widen(m):
        if int(m.group(4)) <= 16:
            return m.group(0)
        return "%s%s long%s%s;" % (m.group(1), m.group(2), m.group(3), m.group(4))
    return BITFIELD.sub(widen, source)


def generate(seed, path):
    # csmith leaves a platform.info in its working directory.
    code, out = run([CSMITH, "--seed", str(seed)] + CSMITH_OPTIONS + ["-o", path], cwd=os.path.dirname(path))
    if code != 0:
        raise RuntimeError("csmith failed for seed %d: %s" % (seed, first_error(out)))
    with open(path) as f:
        source = f.read()
    with open(path, "w") as f:
        f.write(fit_bitfields(source))


# --- The DOS build ------------------------------------------------------------

# The register kept in BP: the translator's own choice, or one forced on
# every function (translate.py --bp), so that the code around it runs in
# every function and not only where the translator finds it worth it.
BP_CHOICE = None
# The saves and restores of the callee-saved registers through the
# runtime's shared code (translate.py --shared-saves), as the programs
# that are not packed have them.
SHARED_SAVES = False


def translator_options():
    return ((["--shared-saves"] if SHARED_SAVES else []) +
            (["--bp=" + BP_CHOICE] if BP_CHOICE else []))


# Options given to clang after the level, in the DOS build of the programs
# and of the files every one links, and in the third opinion: a change of
# the DOS build's flags (cmake/dos_flags.cmake) tried before it is made.
EXTRA_FLAGS = []


def level_flags(opt):
    """The optimisation options of a program's DOS build at level `opt`:
    at the DOS build's own level, its options with it (the product as it
    is built); at another, the level alone (the reduced cases of clang's
    faults name plain levels)."""
    build = dos_opt_flags()
    return (build if opt == build[0] else [opt]) + EXTRA_FLAGS


def translator(source, output):
    """The command that translates one file."""
    return [PYTHON, TRANSLATOR] + translator_options() + [source, output]


def build_dos_base(work):
    """The objects every DOS test program links: the start-up code, the run
    time and the DOS platform, as cmake/dos.cmake builds them, the extra
    64-bit helpers, and the glue that calls the program. Built once per run."""
    base = os.path.join(work, "dos-base")
    os.makedirs(base, exist_ok=True)
    objects = []
    for source in dos_base_sources() + ["tests/csmith/runtime64.S", "tests/csmith/dos_main.cpp"]:
        name = os.path.join(base, source.replace("/", "_"))
        path = os.path.join(ROOT, source)
        if source.endswith(".S"):
            steps = [[CLANG, "-E", "-x", "assembler-with-cpp", "-P", path, "-o", name + ".s"],
                     [AS, "--32", "-o", name + ".o", name + ".s"]]
        else:
            steps = [[CLANGXX] + dos_cxx_flags() + EXTRA_FLAGS
                     + ["-I" + ROOT, "-S", path, "-o", name + ".msp430.s"],
                     translator(name + ".msp430.s", name + ".8086.s"),
                     [AS, "--32", "-o", name + ".o", name + ".8086.s"]]
        for step in steps:
            code, out = run(step)
            if code != 0:
                raise RuntimeError("building %s failed: %s" % (source, out))
        objects.append(name + ".o")
    return objects


def build_dos(source, opt, outdir, base_objects, com_name):
    """Builds the .COM; (None, com path) or (failure text, None)."""
    stem = os.path.join(outdir, "dos")
    steps = [
        ("compile", [CLANG, "--target=msp430", "-x", "c"] + dos_c_flags() + level_flags(opt)
         + ["-Dmain=csmith_main"] + INCLUDES + ["-S", source, "-o", stem + ".msp430.s"]),
        ("translate", translator(stem + ".msp430.s", stem + ".8086.s")),
        ("assemble", [AS, "--32", "-o", stem + ".o", stem + ".8086.s"]),
        ("link", [LD, "-m", "elf_i386", "--no-warn-rwx-segments", "--gc-sections", "-T", LINKER_SCRIPT,
                  "-o", stem + ".elf"] + base_objects + [stem + ".o"]),
        ("objcopy", [OBJCOPY, "-O", "binary", stem + ".elf", os.path.join(outdir, com_name)]),
    ]
    for stage, args in steps:
        code, out = run(args)
        if code is None:
            return "%s: timed out" % stage, None
        if code != 0:
            if stage == "link":
                missing = sorted(set(re.findall(r"undefined reference to `([^']+)'", out)))
                if missing:
                    return "link: undefined " + ", ".join(missing), None
                if "do not fit" in out or "no room left" in out or "truncated to fit" in out:
                    return TOO_LARGE, None
            return "%s: %s" % (stage, first_error(out)), None
    return None, os.path.join(outdir, com_name)


def dosbox_session(directory, names):
    """Runs the .COM programs `names` in one DOSBox session, each one's
    standard output to NAME.OUT; {name: checksum or None}. The session is
    ended when it makes no progress (no program starts or finishes) for
    DOS_PROGRAM_LIMIT seconds (DOSBOX_START_LIMIT before the first)."""
    batch = "@ECHO OFF\r\n" + "".join("%s.COM > %s.OUT\r\n" % (n, n) for n in names) + "EXIT\r\n"
    with open(os.path.join(directory, "RUN.BAT"), "w") as f:
        f.write(batch)
    outputs = [os.path.join(directory, n + ".OUT") for n in names]
    for out in outputs:
        if os.path.exists(out):
            os.remove(out)

    def progress():
        state = []
        for out in outputs:
            if not os.path.exists(out):
                break
            state.append(os.path.getsize(out))
        return state

    env = dict(os.environ, HOME=directory, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    dosbox = subprocess.Popen([DOSBOX, "-conf", DOSBOX_CONF, "-c", "mount c " + directory, "-c", "c:",
                               "-c", "RUN.BAT"], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    last, since, limit = None, time.time(), DOSBOX_START_LIMIT
    while dosbox.poll() is None:
        time.sleep(0.1)
        state = progress()
        if state != last:
            last, since = state, time.time()
            limit = DOS_PROGRAM_LIMIT if state else DOSBOX_START_LIMIT
        elif time.time() - since > limit:
            dosbox.kill()
            dosbox.wait()
            break
    results = {}
    for n, path in zip(names, outputs):
        text = open(path, errors="replace").read() if os.path.exists(path) else ""
        m = CHECKSUM.search(text)
        results[n] = m.group(1) if m else None
    return results


def run_dos(directory, names):
    """All `names` in as few DOSBox sessions as it takes: a program that hangs
    ends its session, and the programs after it run in a new one.
    {name: checksum or None}."""
    results = {}
    pending = list(names)
    while pending:
        got = dosbox_session(directory, pending)
        # The first program without a checksum is the one that hung or crashed.
        done = 0
        for n in pending:
            if got[n] is None:
                break
            results[n] = got[n]
            done += 1
        if done < len(pending):
            results[pending[done]] = None
            done += 1
        pending = pending[done:]
    return results


# --- The reference ------------------------------------------------------------

def build_reference(source, opt, outdir, strict=False, tag="ref"):
    elf = os.path.join(outdir, tag + ".elf")
    flags = STRICT_WARNINGS if strict else ["-w"]
    mcu = "-mmcu=" + AVR_MCU
    code, out = run([AVR_GCC, mcu, opt, "-Dmain=csmith_main"] + flags + INCLUDES
                    + ["-c", source, "-o", elf + ".o"])
    if code != 0:
        return first_error(out), None
    code, out = run([AVR_GCC, mcu, "-Os", "-I" + HERE, os.path.join(HERE, "reference_main.c"),
                     elf + ".o", "-o", elf])
    if code != 0:
        return "link: " + first_error(out), None
    return None, elf


def run_reference(elf):
    code, out = run([SIMAVR, "-m", AVR_MCU, "-f", "16000000", elf], limit=REFERENCE_LIMIT)
    if code is None:
        return None, "timeout"
    m = CHECKSUM.search(out)
    if not m:
        return None, "no checksum (exit %s)" % code
    return m.group(1), None


def reference_checksums(source, opt, outdir, strict=False):
    """The reference's checksum at -Os and at -O0: (checksum, None) when
    they agree, else (None, why)."""
    sums = []
    for level in ("-Os", "-O0"):
        failure, elf = build_reference(source, level, outdir, strict, "ref" + level)
        if failure:
            return None, "reference build %s: %s" % (level, failure)
        checksum, failure = run_reference(elf)
        if failure:
            return None, "reference run %s: %s" % (level, failure)
        sums.append(checksum)
    if sums[0] != sums[1]:
        return None, "reference unstable: -Os %s, -O0 %s" % tuple(sums)
    return sums[0], None


# --- The third opinion on a mismatch -------------------------------------------

def msp430_checksum(source, opt, outdir):
    """clang's MSP430 code of the program, as the DOS build compiles it,
    with a run time of its own (tests/csmith/msp430/), run in mspdebug's
    simulator: (checksum, None) or (None, why). Where it agrees with the DOS
    build, clang's code computes the wrong value; where it agrees with the
    reference, the fault lies in the translation or the DOS run time."""
    if not shutil.which(LLD) or not shutil.which(MSPDEBUG):
        return None, "ld.lld or mspdebug not found"
    sim = os.path.join(HERE, "msp430")
    stem = os.path.join(outdir, "msp430")
    objects = []
    steps = [[CLANG, "--target=msp430", "-x", "c"] + dos_c_flags() + level_flags(opt) + ["-Dmain=csmith_main"]
             + INCLUDES + ["-c", source, "-o", stem + ".o"]]
    objects.append(stem + ".o")
    for name in ("main.c", "runtime.c", "start.s", "runtime_wrap.s"):
        obj = "%s.%s.o" % (stem, name)
        language = ["-x", "c"] if name.endswith(".c") else []
        steps.append([CLANG, "--target=msp430", "-O1", "-ffreestanding", "-fno-builtin", "-w"] + language
                     + ["-c", os.path.join(sim, name), "-o", obj])
        objects.append(obj)
    steps.append([LLD, "-T", os.path.join(sim, "msp430.ld"), "-o", stem + ".elf"] + objects)
    for step in steps:
        code, out = run(step)
        if code != 0:
            return None, "MSP430 build: " + first_error(out)
    code, out = run([NM, stem + ".elf"])
    symbols = dict((m.group(2), m.group(1)) for m in re.finditer(r"^([0-9a-f]+) \w (\w+)$", out, re.M))
    code, out = run([MSPDEBUG, "-q", "sim", "prog " + stem + ".elf", "setbreak 0x" + symbols["done"], "run",
                     "md 0x%s 32" % symbols["csmith_output"]], limit=MSP430_LIMIT)
    if code is None:
        return None, "MSP430 simulation: timeout"
    text = ""
    for m in re.finditer(r"^\s+[0-9a-f]+:((?: [0-9a-f]{2})+)", out, re.M):
        text += "".join(chr(int(b, 16)) for b in m.group(1).split())
    m = CHECKSUM.search(text)
    if not m:
        return None, "MSP430 simulation: no checksum"
    return m.group(1), None


# --- One program --------------------------------------------------------------

class Program:
    def __init__(self, seed, opt, directory, source):
        self.seed, self.opt, self.dir, self.source = seed, opt, directory, source
        self.cls = None        # the class, see the module's comment
        self.detail = ""
        self.reference = None  # its checksum
        self.dos = None
        self.com = None
        self.name = None       # the DOS file name, without .COM


def prepare(program, base_objects):
    """Reference and DOS build of one program (run in a worker)."""
    os.makedirs(program.dir, exist_ok=True)
    if program.seed is not None:
        generate(program.seed, program.source)
    failure, elf = build_reference(program.source, "-Os", program.dir)
    dos_failure, com = build_dos(program.source, program.opt, program.dir, base_objects, program.name + ".COM")
    if failure:
        program.cls = "skipped"
        program.detail = "reference build: " + failure
        if dos_failure and dos_failure.startswith("compile:"):
            program.detail = "rejected by both compilers: " + failure
        return program
    if dos_failure == TOO_LARGE:
        program.cls, program.detail = "skipped", dos_failure
        return program
    if dos_failure:
        program.cls, program.detail = "dos-build", dos_failure
        return program
    program.reference, failure = run_reference(elf)
    if failure:
        program.cls, program.detail = "skipped", "reference run: " + failure
        return program
    program.com = com
    return program


def confirm_mismatch(program):
    """A mismatch counts only when the reference agrees with itself at -O0."""
    checksum, failure = reference_checksums(program.source, "-Os", program.dir)
    if failure:
        program.cls, program.detail = "skipped", failure
    else:
        program.cls = "mismatch"
        program.detail = "DOS %s, reference %s" % (program.dos, checksum)
        third, failure = msp430_checksum(program.source, program.opt, program.dir)
        if failure:
            program.detail += "; %s" % failure
        elif third == program.dos:
            program.detail += "; clang's MSP430 code gives %s too: %s" % (third, CAUSE_CLANG)
        elif third == checksum:
            program.detail += "; clang's MSP430 code gives %s: %s" % (third, CAUSE_TRANSLATION)
        else:
            program.detail += "; clang's MSP430 code gives %s, a third value" % third


# --- Reduction ------------------------------------------------------------------

def failure_signature(detail):
    """What a translator refusal says without its file, line, instruction and
    labels, so that a reduced program, and another program refused for the
    same reason, count as the same refusal."""
    text = re.sub(r"^translate: \S+: line \d+: ", "translate: ", detail)
    m = re.search(r"with flags .*", text)
    if m:
        return "translate: a flag read " + m.group(0)
    return re.sub(r"\s+", " ", re.sub(r"\.L\w+", ".L", text)).strip()


def known_refusals(cases_dir):
    """The refusals that a case of cases_dir is marked with, not fixed yet."""
    known = {}
    if cases_dir and os.path.isdir(cases_dir):
        for f in sorted(os.listdir(cases_dir)):
            if f.endswith(".c"):
                m = re.search(r"expect: (translate: .*)", open(os.path.join(cases_dir, f)).read(600))
                if m:
                    known[m.group(1).strip()] = f
    return known


def interesting(path, opt, expect):
    """True when `path` builds cleanly for the reference, whose checksum is
    the same at -Os and -O0, and the DOS build still fails as `expect` says:
    "mismatch" (another checksum; with a cause, clang's MSP430 code run in
    mspdebug still agrees with the same side) or the signature of a
    refusal."""
    code, out = run([CLANG, "--target=msp430", "-x", "c", "-ffreestanding", "-fsyntax-only", "-Dmain=csmith_main"]
                    + CLANG_STRICT_WARNINGS + INCLUDES + [path])
    if code != 0:
        return False
    # Inside cvise's own folder of the test, which it removes also after a
    # test that it stops.
    with tempfile.TemporaryDirectory(prefix="csmith-test-", dir=os.path.dirname(path)) as d:
        if not sanitizers_clean(path, d):
            return False
        checksum, failure = reference_checksums(path, opt, d, strict=True)
        if failure:
            return False
        objects = dos_base_objects(os.environ["REDUCE_BASE"])
        failure, com = build_dos(path, opt, d, objects, "T.COM")
        if not expect.startswith("mismatch"):
            return failure is not None and failure_signature(failure) == expect
        if failure:
            return False
        dos = run_dos(d, ["T"])["T"]
        if dos is None or dos == checksum:
            return False
        if expect == "mismatch":
            return True
        # The cause stays what it was: clang's own code computes the DOS
        # build's value, or the reference's.
        third, failure = msp430_checksum(path, opt, d)
        return third == (dos if expect.endswith(CAUSE_CLANG) else checksum)


def sanitizers_clean(path, directory):
    """The program built for this machine runs to its checksum under
    AddressSanitizer and UndefinedBehaviorSanitizer, and under
    MemorySanitizer: no read out of bounds or of uninitialised memory, the
    faults a reduction most often brings in."""
    for sanitizer in ("address,undefined", "memory"):
        exe = os.path.join(directory, "host-" + sanitizer.split(",")[0])
        code, out = run([HOST_CLANG, "-O1", "-w", "-fsanitize=" + sanitizer, "-fno-sanitize-recover=all",
                         "-Dmain=csmith_main"] + INCLUDES + ["-c", path, "-o", exe + ".o"])
        if code != 0:
            return False
        code, out = run([HOST_CLANG, "-fsanitize=" + sanitizer, os.path.join(HERE, "host_main.c"), exe + ".o",
                         "-o", exe])
        if code != 0:
            return False
        code, out = run([exe], limit=REFERENCE_LIMIT)
        if code != 0 or not CHECKSUM.search(out):
            return False
    return True


def dos_base_objects(work):
    base = os.path.join(work, "dos-base")
    return [os.path.join(base, f) for f in sorted(os.listdir(base)) if f.endswith(".o")]


def reducible(program):
    """What a reduction of this program must keep, or None for a finding
    that is not reduced (a missing helper names itself)."""
    if program.cls == "mismatch":
        for cause in (CAUSE_CLANG, CAUSE_TRANSLATION):
            if program.detail.endswith(": " + cause):
                return "mismatch: " + cause
        return "mismatch"
    if program.cls == "dos-build" and program.detail.startswith("translate:"):
        return failure_signature(program.detail)
    return None


def reduce(program, cases_dir, work, minutes, jobs):
    """Reduces a finding with cvise into cases_dir; the path or None."""
    expect = reducible(program)
    if not shutil.which(CVISE):
        print("  cvise not found: not reduced", flush=True)
        return None
    rdir = os.path.join(program.dir, "reduce")
    os.makedirs(rdir, exist_ok=True)
    target = os.path.join(rdir, "case.c")
    shutil.copy(program.source, target)
    test = os.path.join(rdir, "test.sh")
    extra = "".join(" " + option for option in translator_options()) + (
        " --flags=" + shlex.quote(" ".join(EXTRA_FLAGS)) if EXTRA_FLAGS else "")
    with open(test, "w") as f:
        f.write("#!/bin/sh\nexec env REDUCE_BASE=%s %s %s --interesting case.c --opt=%s --expect=%s%s\n"
                % (shlex.quote(work), shlex.quote(PYTHON), shlex.quote(os.path.abspath(__file__)),
                   program.opt, shlex.quote(expect), extra))
    os.chmod(test, 0o755)
    os.environ["REDUCE_BASE"] = work
    if not interesting(target, program.opt, expect):
        print("  the finding does not hold under the strict reference build (or the reference"
              " does not finish): not reduced", flush=True)
        return None
    # cvise in a process group of its own: at the time limit, its workers
    # end with it.
    with open(os.path.join(rdir, "cvise.log"), "w") as log:
        cvise = subprocess.Popen([CVISE, "--n", str(jobs), "--timeout", "120", test, "case.c"], cwd=rdir,
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        try:
            cvise.wait(timeout=minutes * 60)
        except subprocess.TimeoutExpired:
            os.killpg(cvise.pid, signal.SIGKILL)
            cvise.wait()
            print("  cvise ran out of time; the case is as far as it got", flush=True)
    os.makedirs(cases_dir, exist_ok=True)
    name = "seed%d%s.c" % (program.seed, program.opt.replace("-", "_"))
    out = os.path.join(cases_dir, name)
    with open(target) as f:
        body = f.read()
    with open(out, "w") as f:
        f.write("/* opt: %s\n   expect: %s\n   csmith seed %d, reduced. */\n%s"
                % (program.opt, expect, program.seed, body))
    return out


# --- Campaign -------------------------------------------------------------------

def run_batch(programs, base_objects, jobs, session_size):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        programs = list(pool.map(lambda p: prepare(p, base_objects), programs))
    runnable = [p for p in programs if p.cls is None]
    sessions = [runnable[i:i + session_size] for i in range(0, len(runnable), session_size)]

    def session(group):
        directory = os.path.join(os.path.dirname(group[0].dir), "dosbox-%s" % group[0].name)
        os.makedirs(directory, exist_ok=True)
        for p in group:
            shutil.copy(p.com, os.path.join(directory, p.name + ".COM"))
        return run_dos(directory, [p.name for p in group])

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for group, results in zip(sessions, pool.map(session, sessions)):
            for p in group:
                p.dos = results[p.name]
    for p in runnable:
        if p.dos is None:
            p.cls, p.detail = "dos-timeout", "no checksum from DOS (reference %s)" % p.reference
        elif p.dos == p.reference:
            p.cls, p.detail = "ok", p.dos
        else:
            confirm_mismatch(p)
    return programs


def campaign(args):
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    base_objects = build_dos_base(work)
    start = time.time()
    seed = args.seed
    results = []
    per_round = args.jobs * args.session
    while True:
        if args.count is not None:
            n = min(per_round, args.seed + args.count - seed)
            if n <= 0:
                break
        else:
            if time.time() - start >= args.minutes * 60:
                break
            n = per_round
        programs = []
        for s in range(seed, seed + n):
            opt = args.opt or OPT_LEVELS[s % len(OPT_LEVELS)]
            p = Program(s, opt, os.path.join(work, "seed%d" % s), os.path.join(work, "seed%d" % s, "program.c"))
            p.name = "P%d" % (s - seed)
            programs.append(p)
        seed += n
        for p in run_batch(programs, base_objects, args.jobs, args.session):
            print("seed %d %s: %s %s" % (p.seed, p.opt, p.cls, p.detail), flush=True)
            results.append(p)
    elapsed = time.time() - start
    known = known_refusals(args.known_cases)
    for p in results:
        if p.cls == "dos-build" and failure_signature(p.detail) in known:
            p.cls = "known"
            p.detail += " (not fixed yet: case %s)" % known[failure_signature(p.detail)]
    reduced = []
    if not args.no_reduce:
        for p in results:
            if reducible(p) and p.cls != "known":
                print("reducing seed %d %s ..." % (p.seed, p.opt), flush=True)
                case = reduce(p, os.path.abspath(args.cases_out), work, args.reduce_minutes, args.jobs)
                if case:
                    print("  reduced to %s" % case, flush=True)
                    reduced.append(case)
    classes = {}
    for p in results:
        classes[p.cls] = classes.get(p.cls, 0) + 1
    print("%d programs in %.1f s (%.1f per minute): %s" % (
        len(results), elapsed, len(results) * 60.0 / max(elapsed, 1e-9),
        ", ".join("%s %d" % (c, classes[c]) for c in sorted(classes))))
    for p in results:
        if p.cls not in ("ok",):
            print("  seed %d %s: %s: %s" % (p.seed, p.opt, p.cls, p.detail))
    bad = sum(classes.get(c, 0) for c in ("mismatch", "dos-build", "dos-timeout"))
    compared = classes.get("ok", 0) + classes.get("mismatch", 0)
    if compared * 2 < len(results):
        print("fewer than half of the programs were compared: the test proves too little")
        return 1
    return 1 if bad else 0


LEVEL = r"-O[0-3sz]"


def case_levels(head):
    """[(level, expected failure or None)] of a case, from its first lines:
    "opt:" names one level or several (-Os by default); "expect: ..." marks
    a fault not fixed yet at all of them, "expect at -O1 -Oz: ..." at those
    levels only."""
    m = re.search(r"opt: ((?:%s\s*)+)" % LEVEL, head)
    levels = m.group(1).split() if m else ["-Os"]
    m = re.search(r"expect: (.*)", head)
    expect = {level: m.group(1).strip() if m else None for level in levels}
    for m in re.finditer(r"expect at ((?:%s\s*)+): (.*)" % LEVEL, head):
        for level in m.group(1).split():
            expect[level] = m.group(2).strip()
    return [(level, expect[level]) for level in levels]


def check_cases(args):
    """Builds and compares every reduced case. A case passes when both builds
    give the same checksum; one marked "expect: ..." is a fault not fixed
    yet, an expected failure while it still fails that way, and a failure
    of this test once it passes (so that the mark goes)."""
    # Each case is known to end within seconds: the limits only guard
    # against a hang, so on a loaded machine they are generous rather than
    # a cause of a false failure.
    global REFERENCE_LIMIT, DOS_PROGRAM_LIMIT, DOSBOX_START_LIMIT
    REFERENCE_LIMIT, DOS_PROGRAM_LIMIT, DOSBOX_START_LIMIT = 60, 120, 60
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    base_objects = build_dos_base(work)
    files = sorted(f for f in os.listdir(args.cases) if f.endswith(".c"))
    if not files:
        print("no cases in %s" % args.cases)
        return 1
    programs = []
    for f in files:
        path = os.path.join(os.path.abspath(args.cases), f)
        for opt, expect in case_levels(open(path).read(1000)):
            p = Program(None, opt, os.path.join(work, f[:-2] + opt.replace("-", "_")), path)
            p.name = "C%d" % len(programs)
            p.expect = expect
            p.file = f
            programs.append(p)
    failed = 0
    for p in run_batch(programs, base_objects, args.jobs, args.session):
        if p.expect is None:
            verdict = "passed" if p.cls == "ok" else "FAILED"
        elif p.cls == "ok":
            verdict = "FAILED: passes now, remove its expect line"
        elif reducible(p) == p.expect:
            verdict = "expected failure, not fixed yet"
        else:
            verdict = "FAILED: expected %s" % p.expect
        if verdict.startswith("FAILED"):
            failed += 1
        print("%s %s: %s %s (%s)" % (p.file, p.opt, p.cls, p.detail, verdict), flush=True)
    print("%d cases, %d failed" % (len(programs), failed))
    return 1 if failed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1, help="first csmith seed (default 1)")
    parser.add_argument("--count", type=int, help="number of programs")
    parser.add_argument("--minutes", type=float, help="run for this long instead of a count")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    parser.add_argument("--session", type=int, default=8, help="programs per DOSBox session")
    parser.add_argument("--opt", help="one optimisation level for all (default: by seed, -Os -O2 -O1 -Oz -O0)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "csmith"), help="work directory")
    parser.add_argument("--cases-out", default=os.path.join(HERE, "cases"), help="where reduced cases go")
    parser.add_argument("--known-cases", default=os.path.join(HERE, "cases"),
                        help="a refusal that a case here is marked with is known, not a failure")
    parser.add_argument("--no-reduce", action="store_true", help="leave mismatches unreduced")
    parser.add_argument("--reduce-minutes", type=float, default=30, help="time limit of one reduction")
    parser.add_argument("--cases", help="compare the cases in this folder instead")
    parser.add_argument("--bp", choices=["none", "most-used", "random"],
                        help="force the register kept in BP in every function (translate.py --bp)")
    parser.add_argument("--flags", default="",
                        help="more options for clang after the level, in the DOS build only (the reference is"
                             " avr-gcc's): a change of the DOS build's flags tried out, e.g."
                             " --flags='-mllvm -inline-threshold=40'")
    parser.add_argument("--shared-saves", action="store_true",
                        help="the callee-saved registers saved and restored through the runtime's "
                             "shared code (translate.py --shared-saves)")
    parser.add_argument("--interesting", help=argparse.SUPPRESS)
    parser.add_argument("--expect", default="mismatch", help=argparse.SUPPRESS)
    args = parser.parse_args()
    global BP_CHOICE, EXTRA_FLAGS, SHARED_SAVES
    BP_CHOICE = args.bp
    EXTRA_FLAGS = shlex.split(args.flags)
    SHARED_SAVES = args.shared_saves
    if args.interesting:
        return 0 if interesting(os.path.abspath(args.interesting), args.opt or "-Os", args.expect) else 1
    if args.cases:
        return check_cases(args)
    if (args.count is None) == (args.minutes is None):
        parser.error("give --count or --minutes")
    return campaign(args)


if __name__ == "__main__":
    sys.exit(main())
