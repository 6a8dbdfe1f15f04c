#!/usr/bin/env python3
"""Sizes of the DOS programs built with other compiler options.

  bench/dos_flag_sizes.py BUILD_DIR [--jobs J] [--per-file] [-- OPTION...]

Takes the commands that build CARDPEEK.COM and CARDMAP.COM from the
configured build in BUILD_DIR (ninja -t commands), puts each output under a
folder of BUILD_DIR/flag_sizes named after the options instead, gives clang
for the MSP430 OPTION... in place of the build's optimisation options
(CARDPEEK_DOS_OPT_FLAGS in cmake/dos_flags.cmake), runs them (the compiles
J at a time) and prints one line: the image of CARDPEEK.COM, CARDPEEK.COM
packed, CARDMAP.COM, and the zeroed data of each. Without OPTION..., the
build's own options, as a base for a comparison. The build itself is left
as it is. --per-file also prints what each object brings into
CARDPEEK.COM's image (its sections kept by the link, from the link map;
strings that the link merges count in each object that has them), for a
comparison of two option sets file by file.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGETS = ["CARDPEEK.COM", "CARDMAP.COM"]


def build_options():
    """The build's optimisation options, from their one definition."""
    text = open(os.path.join(ROOT, "cmake", "dos_flags.cmake")).read()
    return re.search(r"^set\(CARDPEEK_DOS_OPT_FLAGS(.*?)\)", text, re.S | re.M).group(1).split()


def commands(build):
    out = subprocess.run(["ninja", "-C", build, "-t", "commands"] + TARGETS, check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    seen, result = set(), []
    for line in out.splitlines():
        if line not in seen:
            seen.add(line)
            result.append(line)
    return result


def rewrite(line, build, scratch, options):
    # The depfile step writes into the build's own CMakeFiles: not needed.
    line = re.sub(r" && \S+ -E cmake_transform_depfile .*", "", line)
    line = line.replace(build + "/", scratch + "/")
    if "--target=msp430" in line:
        own = " %s " % " ".join(build_options())
        if own not in line:
            sys.exit("the build's optimisation options%snot found in: %s" % (own, line[:300]))
        line = line.replace(own, " %s " % " ".join(options), 1)
    return line


def run(line):
    p = subprocess.run(line, shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if p.returncode != 0:
        sys.exit("failed: %s\n%s" % (line[:300], p.stdout.decode(errors="replace")[-3000:]))
    return p.stdout.decode(errors="replace")


def symbols(nm, elf):
    out = subprocess.run([nm, elf], check=True, stdout=subprocess.PIPE).stdout.decode()
    return dict((m.group(2), int(m.group(1), 16)) for m in re.finditer(r"^([0-9a-f]+) \w (\S+)$", out, re.M))


def per_file(map_path):
    """{object name: bytes of the image} from the link map's kept input
    sections of .text, .rodata and .data."""
    sizes = {}
    text = open(map_path).read()
    text = text[text.index("Linker script and memory map"):]
    output = None
    pending = None
    for line in text.splitlines():
        m = re.match(r"^(\.\w+)\s", line)
        if m:
            output = m.group(1)
            continue
        if output not in (".text", ".rodata", ".data"):
            continue
        m = re.match(r"^ (\S+)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\S+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+) (\S+\.o)$", line)
        if m and (m.group(1) or pending):
            name = os.path.basename(m.group(3))
            name = re.sub(r"\.(cpp|S)\.o$", "", name)
            sizes[name] = sizes.get(name, 0) + int(m.group(2), 16)
        pending = None
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--per-file", action="store_true")
    parser.add_argument("--nm", default=shutil.which("nm") or "nm")
    parser.add_argument("options", nargs="*")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    options = args.options or build_options()
    name = " ".join(options)
    scratch = os.path.join(build, "flag_sizes", re.sub(r"[^A-Za-z0-9_.=-]", "_", name))
    lines = [rewrite(l, build, scratch, options) for l in commands(build)]
    os.makedirs(scratch, exist_ok=True)
    # The objects first, any number at a time; then the links and the packing
    # in their order.
    compiles = [l for l in lines if re.search(r" -o \S+\.o \S+\.s$", l) or "--target=msp430" in l]
    rest = [l for l in lines if l not in compiles]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        list(pool.map(run, compiles))
    for line in rest:
        run(line)
    img = os.path.join(scratch, "cardpeek_com.dos", "cardpeek_com.img")
    sizes = [os.path.getsize(img), os.path.getsize(os.path.join(scratch, "CARDPEEK.COM")),
             os.path.getsize(os.path.join(scratch, "CARDMAP.COM"))]
    zeroed = []
    for target in ("cardpeek_com", "cardmap_com"):
        s = symbols(args.nm, os.path.join(scratch, target + ".dos", target + ".elf"))
        zeroed.append(s["__bss_end"] - s["__bss_start"])
    print("%-40s image %6d  packed %6d  CARDMAP %6d  zeroed %5d %5d" % ((name,) + tuple(sizes) + tuple(zeroed)))
    if args.per_file:
        for name, size in sorted(per_file(os.path.join(scratch, "cardpeek_com.dos", "cardpeek_com.map")).items()):
            print("  %-50s %6d" % (name, size))
    return 0


if __name__ == "__main__":
    sys.exit(main())
