#!/usr/bin/env python3
"""Sums the step times of a Ninja build by kind of step.

    python3 scripts/build_times.py [BUILD_DIR or .ninja_log] [--top N]
    python3 scripts/build_times.py --cpu STEP_TIMES [--top N]

Reads BUILD_DIR/.ninja_log (build/ by default). A step built more than once counts with its last
run only, so the figures describe the build as the log's last run of each output saw it. Steps are
sorted into test compiles, test links, program and library compiles, program links and the rest
(code generation, precompiled headers); --top N also lists the N longest steps.

Wall-clock step times grow with the load of the machine. With --cpu the table sums the processor
time of each compile and link instead, as written by scripts/timed_step.sh (see there).
"""
import os
import sys


def is_test(output):
    return output.startswith("tests/") or "/tests/" in output


def kind(outputs):
    """The kind of one build step, from the files it writes."""
    names = [o.split("/")[-1] for o in outputs]
    test = any(is_test(o) for o in outputs)
    if any("cmake_pch" in n for n in names):
        return "precompiled headers"
    if any(n.endswith(".o") for n in names):
        return "test compiles" if test else "program/library compiles"
    if any(n.endswith(".a") for n in names):
        return "static libraries"
    if any(n.endswith("_autogen") or n == "timestamp" or n.endswith(".pb.cc") for n in names) \
            and not any("_tests.cmake" in n for n in names):
        return "code generation"
    if any("." not in n or n.endswith(".so") for n in names):
        return "test links" if test else "program links"
    return "other"


def read_log(path):
    """{step: seconds}, a step named by its outputs; each output's last run only."""
    last = {}
    with open(path, encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start, end, output, command = int(fields[0]), int(fields[1]), fields[3], fields[4]
            # Ninja writes one line per output of a step; a later line for an output is a rebuild.
            last[output] = (start, end, command)
    steps = {}
    for output, run in last.items():
        steps.setdefault(run, []).append(output)
    root = os.path.dirname(os.path.abspath(path)) + "/"
    return {tuple(sorted(o[len(root):] if o.startswith(root) else o for o in outputs)):
            (run[1] - run[0]) / 1000.0 for run, outputs in steps.items()}


def read_cpu_times(path):
    """{(output,): seconds} from the lines of timed_step.sh; an output's last line counts."""
    last = {}
    with open(path, encoding="utf-8") as log:
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 2 and fields[1]:
                last[fields[1]] = float(fields[0])
    return {(output,): seconds for output, seconds in last.items()}


def main(argv):
    top = 0
    cpu = None
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--top":
            top = int(argv[i + 1])
            i += 2
            continue
        if argv[i] == "--cpu":
            cpu = argv[i + 1]
            i += 2
            continue
        args.append(argv[i])
        i += 1
    path = args[0] if args else "build"
    if not cpu and os.path.isdir(path):
        path = os.path.join(path, ".ninja_log")
    steps = read_cpu_times(cpu) if cpu else read_log(path)
    sums = {}
    for outputs, seconds in steps.items():
        count, total = sums.get(kind(outputs), (0, 0.0))
        sums[kind(outputs)] = (count + 1, total + seconds)
    order = ["test compiles", "test links", "program/library compiles", "program links",
             "precompiled headers", "code generation", "static libraries", "other"]
    print(f"| {'Steps':<26} | {'Count':>5} | {'Seconds':>8} |")
    print(f"|{'-' * 28}|{'-' * 7}|{'-' * 10}|")
    for name in order:
        if name in sums:
            count, total = sums[name]
            print(f"| {name:<26} | {count:>5} | {total:>8.1f} |")
    print(f"| {'all steps':<26} | {len(steps):>5} | {sum(steps.values()):>8.1f} |")
    if top:
        print()
        for outputs, seconds in sorted(steps.items(), key=lambda s: -s[1])[:top]:
            print(f"{seconds:8.1f}  {outputs[0]}")


if __name__ == "__main__":
    main(sys.argv[1:])
