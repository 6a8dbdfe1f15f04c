#!/usr/bin/env python3
"""Every function of the given C++ files, compiled by clang for the MSP430
at one optimisation level, is translated to 8086 code and assembled.

The DOS build uses one level; this checks that the translator refuses
nothing that clang emits for the same sources at the others, so that a
change of level (or a clang that arranges its code differently) does not
meet an instruction sequence the translator has never seen.

usage: translate_at_level.py --level=-O2 --clang CLANG --as AS
           --source-dir DIR [--jobs N] -- FLAG... -- SOURCE...
FLAG... are the DOS build's compiler flags; its optimisation level is
replaced by --level.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "tools", "msp430_to_8086"))

import translate  # noqa: E402

LEVELS = ("-O0", "-O1", "-O2", "-O3", "-Os", "-Oz", "-Og")


def check(source, arguments, flags, work):
    """None if the file compiles, translates and assembles; else the error."""
    base = os.path.join(work, source.replace("/", "_"))
    compiled = subprocess.run([arguments.clang] + flags + ["-I" + arguments.source_dir, "-S",
                               os.path.join(arguments.source_dir, source), "-o",
                               base + ".msp430.s"], capture_output=True, text=True)
    if compiled.returncode != 0:
        return "%s: clang failed at %s:\n%s" % (source, arguments.level, compiled.stderr)
    with open(base + ".msp430.s", encoding="latin-1") as f:
        text = f.read()
    try:
        result = translate.translate(text)
    except translate.TranslationError as error:
        return "%s at %s, in clang's MSP430 assembly: %s" % (source, arguments.level, error)
    with open(base + ".8086.s", "w", encoding="latin-1") as f:
        f.write(result)
    assembled = subprocess.run([arguments.assembler, "--32", "-o", base + ".o", base + ".8086.s"],
                               capture_output=True, text=True)
    if assembled.returncode != 0:
        return "%s: the translation at %s does not assemble:\n%s" % (source, arguments.level,
                                                                     assembled.stderr)
    return None


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--level", required=True, choices=LEVELS)
    parser.add_argument("--clang", required=True)
    parser.add_argument("--as", dest="assembler", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("rest", nargs=argparse.REMAINDER)
    arguments = parser.parse_args(argv)
    rest = arguments.rest
    if rest[:1] != ["--"] or rest[1:].count("--") != 1:
        parser.error("expected -- FLAG... -- SOURCE...")
    split = rest.index("--", 1)
    flags = [f for f in rest[1:split] if f not in LEVELS] + [arguments.level]
    sources = rest[split + 1:]
    if not sources:
        parser.error("no sources")
    with tempfile.TemporaryDirectory(prefix="translate_at_level.") as work:
        with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
            errors = [e for e in pool.map(lambda s: check(s, arguments, flags, work), sources)
                      if e is not None]
    for error in errors:
        sys.stderr.write(error + "\n")
    print("%d of %d files translated at %s" % (len(sources) - len(errors), len(sources),
                                               arguments.level))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
