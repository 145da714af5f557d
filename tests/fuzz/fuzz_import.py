#!/usr/bin/env python3
"""A fuzz loop over an import program, process by process.

Mutates seed files (bytes flipped, inserted, deleted and repeated; runs of
the format's words from a dictionary put in; two seeds spliced), runs
`PROGRAM IN OUT` on each with a time limit and sorts the outcomes:

  converted   exit 0 and OUT exists
  refused     exit 1, a message on stderr and no OUT, nor any other file
  too large   a sanitized build stopped on an allocation past the memory
              limit: AddressSanitizer reports it and aborts where the plain
              build's memory cap turns it into a refusal
  fault       anything else: a signal, another exit status, a refusal that
              leaves a file or says nothing, a hang past the limit, or a
              sanitizer's report whatever the status (they exit with 1 too)

Each input keeps the file name suffix of the seed it was made from (or the
one --suffix gives), since some programs choose the reader by it. Faulting
inputs are kept in FINDINGS with what happened. Examples:

  tests/fuzz/fuzz_import.py build-asan/plugins/mevix-vrml-import \\
      tests/fuzz/vrml --dict tests/fuzz/vrml.dict --minutes 10 --findings /tmp/vrml-findings
  tests/fuzz/fuzz_import.py build-asan/plugins/mevix-import \\
      tests/fuzz/import/dae --dict tests/fuzz/dae.dict --minutes 10 --findings /tmp/dae-findings
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def mutate(data, seeds, words, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        op = rng.randrange(7)
        pos = rng.randrange(len(data) + 1)
        if op == 0 and data:  # flip bits
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif op == 1:  # insert random bytes
            data[pos:pos] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif op == 2 and data:  # delete a run
            data[pos:pos + rng.randint(1, 64)] = b""
        elif op == 3 and data:  # repeat a run
            n = rng.randint(1, 64)
            data[pos:pos] = data[pos:pos + n] * rng.randint(1, 20)
        elif op == 4 and words:  # a word of the format
            data[pos:pos] = b" " + rng.choice(words) + b" "
        elif op == 5:  # an interesting number
            data[pos:pos] = rng.choice([b"-1", b"0", b"2147483647", b"-2147483648",
                                        b"1e38", b"nan", b"1e-45", b"65536", b"99999999999"])
        elif op == 6 and seeds:  # splice another seed
            other = rng.choice(seeds)
            cut = rng.randrange(len(other) + 1)
            data = data[:pos] + bytearray(other[cut:])
    return bytes(data)


# What a sanitizer's report starts with; a sanitized build exits with status
# 1 after one, the same status as a refusal.
SANITIZER_REPORTS = (b"ERROR: AddressSanitizer", b"ERROR: LeakSanitizer",
                     b"ERROR: UndefinedBehaviorSanitizer", b": runtime error: ")


# An allocation AddressSanitizer would not make: too large, or past memory.
SANITIZER_MEMORY = (b"SUMMARY: AddressSanitizer: out-of-memory",
                    b"SUMMARY: AddressSanitizer: allocation-size-too-big")


def dictionary_word(line):
    """A word of a dictionary line: bare, or quoted as libFuzzer writes them
    (name="word", with \\xNN, \\\\ and \\" escapes inside the quotes)."""
    if not line.startswith(b'"') and b'="' in line:
        line = line.split(b"=", 1)[1]
    if len(line) < 2 or not (line.startswith(b'"') and line.endswith(b'"')):
        return line
    body, word, i = line[1:-1], bytearray(), 0
    while i < len(body):
        if body[i:i + 1] == b"\\" and body[i + 1:i + 2] == b"x" and i + 4 <= len(body):
            word.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif body[i:i + 1] == b"\\" and i + 1 < len(body):
            word += body[i + 1:i + 2]
            i += 2
        else:
            word += body[i:i + 1]
            i += 1
    return bytes(word)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("program")
    ap.add_argument("seeds")
    ap.add_argument("--dict", help="one word per line (libFuzzer dictionaries are read too)")
    ap.add_argument("--minutes", type=float, default=10)
    ap.add_argument("--timeout", type=float, default=20, help="seconds per run")
    ap.add_argument("--findings", default="fuzz-findings")
    ap.add_argument("--suffix", help="the input's file name suffix (default: the seed's)")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--memory-limit", default="256M",
                    help="the programs' MEVIX_IMPORT_MEMORY_LIMIT: seeds that stand for models "
                    "too large to read are then refused at once instead of running into the "
                    "time limit (default 256M)")
    args = ap.parse_args()
    env = dict(os.environ, MEVIX_IMPORT_MEMORY_LIMIT=args.memory_limit)
    # Allocations past 4 GiB, the largest the plain build's cap allows by
    # default, fail at once instead of after the machine's memory is used.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "max_allocation_size_mb=4096"]))

    rng = random.Random(args.seed)
    seeds, suffixes = [], []
    for name in sorted(os.listdir(args.seeds)):
        with open(os.path.join(args.seeds, name), "rb") as f:
            seeds.append(f.read())
        suffixes.append(args.suffix if args.suffix is not None else os.path.splitext(name)[1])
    words = []
    if args.dict:
        for line in open(args.dict, "rb"):
            line = line.strip()
            if not line or line.startswith(b"#"):
                continue
            words.append(dictionary_word(line))
    os.makedirs(args.findings, exist_ok=True)
    counts = {"converted": 0, "refused": 0, "too large": 0, "fault": 0}
    work = tempfile.mkdtemp(prefix="fuzz-import-")
    end = time.time() + args.minutes * 60
    runs = 0
    try:
        while time.time() < end:
            pick = rng.randrange(len(seeds))
            data = mutate(seeds[pick], seeds, words, rng)
            suffix = suffixes[pick]
            src = os.path.join(work, "in" + suffix)
            out_dir = os.path.join(work, "out")
            shutil.rmtree(out_dir, ignore_errors=True)
            os.mkdir(out_dir)
            with open(src, "wb") as f:
                f.write(data)
            out = os.path.join(out_dir, "m.mevix")
            try:
                p = subprocess.run([args.program, src, out], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, timeout=args.timeout, env=env)
                code, err = p.returncode, p.stderr
            except subprocess.TimeoutExpired:
                code, err = "hang", b""
            left = os.listdir(out_dir)
            reported = any(mark in err for mark in SANITIZER_REPORTS)
            if not reported and code == 0 and left == ["m.mevix"]:
                kind = "converted"
            elif not reported and code == 1 and not left and err.strip():
                kind = "refused"
            elif reported and code == 1 and not left and any(m in err for m in SANITIZER_MEMORY) \
                    and err.count(b"ERROR: ") == 1:
                kind = "too large"
            else:
                kind = "fault"
                what = "signal %s" % signal.Signals(-code).name if isinstance(code, int) and code < 0 \
                    else "exit %s, files %s" % (code, left)
                if reported:
                    what = "sanitizer report, " + what
                name = os.path.join(args.findings, "fault-%06d%s" % (runs, suffix))
                with open(name, "wb") as f:
                    f.write(data)
                with open(name + ".txt", "wb") as f:
                    # The start of a report holds the faulting stack.
                    f.write(what.encode() + b"\n" + err[:32000])
                print("fault:", name, what, file=sys.stderr)
            counts[kind] += 1
            runs += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("runs %d in %.1f minutes: converted %d, refused %d, too large %d, faults %d (seed %d)" %
          (runs, args.minutes, counts["converted"], counts["refused"], counts["too large"],
           counts["fault"], args.seed))
    return 1 if counts["fault"] else 0


if __name__ == "__main__":
    sys.exit(main())
