#!/usr/bin/env python3
"""A small run of bench/compare/compare.py (1,000 rows, one round) makes the page and its plots.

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
                              "--build", build, "--sizes", "1000", "--repeat", "1", "--out", out,
                              "--work", os.path.join(folder, "work"), "--bench-data", bench_data],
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
                        "| Processor |", "| sqlite3 |"):
            if heading not in page:
                fail(f"the page lacks {heading!r}")
        # Every tool that ran has a row at 1,000 rows with a time, a rate and its max RSS.
        rows = re.findall(r"^\| (\w+) \| `([^`]+)` \| (\w+) \| 1,000 \| 1 \| ([\d.]+) \| ([\d,]+) \| "
                          r"([\d.-]+) \| ([\d.]+) \|$", page, re.MULTILINE)
        tools = {(engine, tool) for engine, tool, *_ in rows}
        expected = {("SQLite", "kestrow classic"), ("SQLite", "kestrow sqlite 500/stmt"),
                    ("SQLite", "sqlite3 .mode insert"), ("SQLite", "sqlite3 .dump"),
                    ("SQLite", "sqlite3 select (floor)"), ("SQLite", "kestrow exec"),
                    ("SQLite", "sqlite3 < script")}
        if not expected <= tools:
            fail(f"missing rows: {sorted(expected - tools)}")
        for engine, tool, _, seconds, _, _, rss in rows:
            if float(seconds) <= 0 or float(rss) <= 0:
                fail(f"{engine} {tool}: no time or no max RSS")
        engines = {engine for engine, _ in tools}
        print(f"made the page with {len(rows)} rows for {', '.join(sorted(engines))}")


if __name__ == "__main__":
    main()
