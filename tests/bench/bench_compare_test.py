#!/usr/bin/env python3
"""A small run of bench/compare/compare.py (1,000 and 2,000 rows, one round, the loads timed at
1,000 rows only) makes the page and its plots.

    bench_compare_test.py BUILD_DIR

Ends with 77 (skipped) when matplotlib (scripts/setup.sh bench) or the bench-data scripts are
missing. The times themselves are not checked."""
import os
import re
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SKIP = 77
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def fail(message):
    print(f"FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def main():
    build = sys.argv[1]
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("python3-matplotlib is not installed (scripts/setup.sh bench)")
        sys.exit(SKIP)
    bench_data = os.environ.get("BENCH_DATA", os.path.join(REPO, "..", "shared", "bench-data"))
    if not os.path.exists(os.path.join(bench_data, "make_data.py")):
        print(f"no bench-data scripts in {bench_data}")
        sys.exit(SKIP)
    with tempfile.TemporaryDirectory(prefix="kestrow-compare-test-") as folder:
        os.chmod(folder, 0o755)  # the PostgreSQL server's own user goes in below it
        out = os.path.join(folder, "docs")
        run = subprocess.run([sys.executable, os.path.join(REPO, "bench", "compare", "compare.py"),
                              "--build", build, "--sizes", "1000,2000", "--loads-up-to", "1000",
                              "--repeat", "1", "--out", out,
                              "--work", os.path.join(folder, "work"),
                              "--cache", os.path.join(folder, "cache"), "--bench-data", bench_data],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"compare.py ended with {run.returncode}:\n{run.stderr[-4000:]}")
        with open(os.path.join(out, "benchmarks.md")) as page_file:
            page = page_file.read()
        for plot in ("benchmarks-rows-per-second.png", "benchmarks-max-rss.png"):
            with open(os.path.join(out, plot), "rb") as image:
                if image.read(8) != PNG_SIGNATURE:
                    fail(f"{plot} is not a PNG")
            if f"]({plot})" not in page:
                fail(f"the page does not show {plot}")
        for heading in ("## Machine", "## How", "## Headline", "## Figures", "| Memory |",
                        "| Processor |", "| sqlite3 |", "## This run"):
            if heading not in page:
                fail(f"the page lacks {heading!r}")
        # The finished run gives its own total, and the timed runs among its steps.
        if not re.search(r"The whole run took [\d.]+ (s|min)", page) or \
                not re.search(r"^\| timed generate runs \| ", page, re.MULTILINE):
            fail("the page does not give the run's own time and its steps")
        # Every tool that ran has a row at its size with a time, a rate and its max RSS.
        rows = re.findall(r"^\| (\w+) \| `([^`]+)` \| (\w+) \| ([\d,]+) \| 1 \| ([\d.]+) \| "
                          r"([\d,]+) \| ([\d.-]+) \| ([\d.]+) \|$", page, re.MULTILINE)
        for engine, tool, _, _, seconds, _, _, rss in rows:
            if float(seconds) <= 0 or float(rss) <= 0:
                fail(f"{engine} {tool}: no time or no max RSS")
        tools = {size: {(engine, tool, kind) for engine, tool, kind, at, *_ in rows if at == size}
                 for size in ("1,000", "2,000")}
        generation = {("SQLite", "kestrow classic", "generate"),
                      ("SQLite", "kestrow sqlite 500/stmt", "generate"),
                      ("SQLite", "sqlite3 .mode insert", "generate"),
                      ("SQLite", "sqlite3 .dump", "generate"),
                      ("SQLite", "sqlite3 select (floor)", "floor")}
        loads = {("SQLite", "kestrow exec", "load"), ("SQLite", "sqlite3 < script", "load")}
        if not generation | loads <= tools["1,000"]:
            fail(f"missing rows at 1,000: {sorted(generation | loads - tools['1,000'])}")
        # Above the loads' limit every engine has the same generation and floors, and no loads.
        if {t for t in tools["1,000"] if t[2] != "load"} != tools["2,000"]:
            fail(f"at 2,000 rows the tools differ: {sorted(tools['1,000'] ^ tools['2,000'])}")
        for line in ("timed at the sizes up to 1,000 rows only",
                     "- SQLite, 1,000 rows: `kestrow exec` takes",
                     "- SQLite, 2,000 rows: `kestrow classic` takes"):
            if line not in page:
                fail(f"the page lacks {line!r}")
        # The data of both sizes stays for the next run.
        if len(os.listdir(os.path.join(folder, "cache"))) != 2:
            fail(f"the cache holds {os.listdir(os.path.join(folder, 'cache'))}")
        engines = {engine for engine, *_ in rows}
        print(f"made the page with {len(rows)} rows for {', '.join(sorted(engines))}")


if __name__ == "__main__":
    main()
