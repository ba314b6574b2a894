"""The page of a comparison (docs/benchmarks.md) and its two plots."""
import collections
import os
import platform
import subprocess

from steps import duration

Result = collections.namedtuple("Result", "engine tool kind rows seconds bytes max_rss_kib rounds")

PLOT_RATE = "benchmarks-rows-per-second.png"
PLOT_RSS = "benchmarks-max-rss.png"
ENGINE_TITLES = {"sqlite": "SQLite", "postgres": "PostgreSQL", "mariadb": "MariaDB"}
# The headline ratios: our time over theirs, at the largest size both were timed at (below 1:
# Kestrow is faster).
HEADLINES = [
    ("sqlite", "kestrow classic", "sqlite3 .mode insert"),
    ("sqlite", "kestrow sqlite", "sqlite3 .mode insert"),
    ("postgres", "kestrow postgres", "pg_dump --column-inserts"),
    ("postgres", "kestrow postgres", "psql COPY (floor)"),
    ("mariadb", "kestrow mysql", "mariadb-dump one-row"),
    ("mariadb", "kestrow mysql 500/stmt", "mariadb-dump extended"),
    ("mariadb", "kestrow mysql", "mariadb --quick -B (floor)"),
    ("sqlite", "kestrow exec", "sqlite3 < script"),
    ("postgres", "kestrow exec", "psql -f script"),
    ("mariadb", "kestrow exec", "mariadb < script"),
]


def _first_line(args):
    try:
        out = subprocess.run(args, capture_output=True, text=True, timeout=30)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "not found"


def _memory_gib():
    with open("/proc/meminfo") as lines:
        for line in lines:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) / 1024 / 1024
    return 0.0


def _cpu_model():
    with open("/proc/cpuinfo") as lines:
        for line in lines:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def machine(cli):
    """The machine and the versions of every tool, as (name, value) rows (asked for once a run:
    it starts a dozen programs)."""
    try:
        import matplotlib
        plotting = f"matplotlib {matplotlib.__version__}"
    except ImportError:
        plotting = "matplotlib not installed"
    return [
        ("Processor", f"{_cpu_model()}, {os.cpu_count()} cores"),
        ("Memory", f"{_memory_gib():.1f} GiB"),
        ("System", f"{platform.system()} {platform.release()}"),
        ("kestrow-cli", _first_line([cli, "--version"])),
        ("Compiler", _first_line(["g++", "--version"])),
        ("sqlite3", _first_line(["sqlite3", "--version"])),
        ("PostgreSQL", _first_line(["pg_dump", "--version"])),
        ("psql", _first_line(["psql", "--version"])),
        ("MariaDB", _first_line(["mariadb", "--version"])),
        ("mariadb-dump", _first_line(["mariadb-dump", "--version"])),
        ("Python", f"{platform.python_version()}, {plotting}"),
    ]


def _by_key(results):
    return {(r.engine, r.tool, r.rows): r for r in results}


def _headline_lines(results):
    found = _by_key(results)
    lines = []
    for engine, ours, theirs in HEADLINES:
        both = [r.rows for r in results if r.engine == engine and r.tool == ours
                and (engine, theirs, r.rows) in found]
        if both:
            largest = max(both)
            a, b = found[(engine, ours, largest)], found[(engine, theirs, largest)]
            lines.append(f"- {ENGINE_TITLES[engine]}, {largest:,} rows: `{ours}` takes "
                         f"{a.seconds / b.seconds:.2f} times the time of `{theirs}` "
                         f"(max RSS {a.max_rss_kib / 1024:.0f} MB against "
                         f"{b.max_rss_kib / 1024:.0f} MB).")
    return lines


def _table(results):
    lines = ["| Engine | Tool | Work | Rows | Runs | Best s | Rows/s | MB/s | Max RSS MB |",
             "|---|---|---|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        rate = r.rows / r.seconds if r.seconds else 0
        mbs = f"{r.bytes / r.seconds / 1e6:.1f}" if r.bytes and r.seconds else "-"
        lines.append(f"| {ENGINE_TITLES[r.engine]} | `{r.tool}` | {r.kind} | {r.rows:,} | {r.rounds} | "
                     f"{r.seconds:.3f} | {rate:,.0f} | {mbs} | {r.max_rss_kib / 1024:.1f} |")
    return lines


def draw_plots(out, results):
    """Writes the two plots; False when matplotlib is missing."""
    os.makedirs(out, exist_ok=True)
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return False
    engines = [e for e in ENGINE_TITLES if any(r.engine == e for r in results)]
    for name, value, label in ((PLOT_RATE, lambda r: r.rows / r.seconds, "rows per second"),
                               (PLOT_RSS, lambda r: r.max_rss_kib / 1024, "max RSS (MB)")):
        figure, axes = plt.subplots(1, max(len(engines), 1), figsize=(6 * max(len(engines), 1), 5),
                                    squeeze=False)
        for axis, engine in zip(axes[0], engines):
            tools = []
            for r in results:
                if r.engine == engine and r.tool not in tools:
                    tools.append(r.tool)
            for tool in tools:
                points = sorted((r.rows, value(r)) for r in results
                                if r.engine == engine and r.tool == tool)
                style = "-" if tool.startswith("kestrow") else "--"
                axis.plot([p[0] for p in points], [p[1] for p in points], style, marker="o",
                          label=tool)
            axis.set_xscale("log")
            axis.set_yscale("log")
            axis.set_title(ENGINE_TITLES[engine])
            axis.set_xlabel("rows")
            axis.set_ylabel(label)
            axis.grid(True, which="both", alpha=0.3)
            axis.legend(fontsize="small")
        figure.tight_layout()
        figure.savefig(os.path.join(out, name), dpi=80)
        plt.close(figure)
    return True


def _run_time_lines(run_time):
    total, summary = run_time
    lines = [f"This run took {duration(total)} in all. Its steps, the costliest first (the ones "
             "that are not timed run side by side where they can, so their time is the wall time "
             "they held the run up):", "",
             "| Step | Time | Share | Longest single step |", "|---|---:|---:|---|"]
    for kind, seconds, (label, longest) in summary:
        lines.append(f"| {kind} | {duration(seconds)} | {100 * seconds / total:.0f}% | "
                     f"{label}: {duration(longest)} |")
    rest = total - sum(seconds for _, seconds, _ in summary)
    lines.append(f"| the rest (tool versions, starting each run, the last page) | "
                 f"{duration(rest)} | {100 * rest / total:.0f}% | |")
    return lines + [""]


def write_page(out, results, machine_rows, engines, started, finished, loads, repeat, note, loads_up_to,
               plotted=None, run_time=None):
    """Writes the page. `plotted`: whether draw_plots() drew them (None: not yet, as a page of a
    run still going does without; drawing them takes seconds). `run_time` gives (seconds, steps)
    of a finished run."""
    os.makedirs(out, exist_ok=True)
    sizes = sorted({r.rows for r in results})
    lines = [
        "# Benchmarks: writing and loading INSERT scripts",
        "",
        f"Measured {started:%Y-%m-%d %H:%M} to {finished:%H:%M} UTC by `make bench-compare` "
        f"(`bench/compare/compare.py`), on {', '.join(f'{s:,}' for s in sizes)} rows of the "
        "bench-data table `t` in " + ", ".join(ENGINE_TITLES[e] for e in engines) + "." + (
            f" The whole run took {duration(run_time[0])} (see [This run](#this-run))."
            if run_time else ""),
        "",
        "## Machine",
        "",
        "| | |",
        "|---|---|",
    ]
    lines += [f"| {k} | {v} |" for k, v in machine_rows]
    lines += [
        f"| Load average | {loads[0][0]:.1f} at the start, {loads[1][0]:.1f} at the end |",
        "",
    ]
    if note:
        lines += [note, ""]
    lines += [
        "## How",
        "",
        f"Every tool runs once in turn, {repeat} rounds, interleaved; the table gives the best "
        "time of its runs (Runs: how many it had; fewer than the rounds asked for when the run "
        "was stopped part way) and the highest max RSS (`wait4`, the client program only: the "
        "server's own memory is not counted). Outputs go to a file in the temporary folder "
        "(MB/s is its size over the time), removed as soon as it is measured; the floors write to "
        "`/dev/null`. The servers are "
        "throwaway ones started for the run (`scripts/pg_test_server.sh`, "
        "`scripts/mariadb_test_server.sh`: on a socket, durability off), the client on the same "
        "machine; PostgreSQL with 512 MB of shared buffers, no autovacuum (the source tables are "
        "vacuumed and analysed once, after their `COPY`) and no checkpoint within a run, MariaDB "
        "with a 1 GB buffer pool and a 512 MB redo log, so that every table of the run stays in "
        "the server's memory. The bench data is made once per size by `make_data.py` and kept "
        "for later runs (`BUILD/bench-data`, by size and the script's checksum); the engines load "
        "it with `COPY` and `LOAD DATA` before anything is timed, and drop it when the size is "
        "done. Nothing else of the run goes on while a tool is timed.",
        "",
        "- Kestrow: `kestrow-cli generate --alias SRC --table t --as t [--dialect D] --output F`, "
        "for each engine in every dialect, and in the engine's own dialect with "
        "`--rows-per-statement 500 --transaction` (the script the loads read).",
        "- SQLite: `sqlite3 t.db '.mode insert t' 'select * from t'`, `sqlite3 t.db .dump`; "
        "floor `sqlite3 t.db 'select * from t' > /dev/null`.",
        "- PostgreSQL: `pg_dump --data-only -t t` with `--inserts`, `--column-inserts`, "
        "`--rows-per-insert 500`; floor `psql -c 'copy t to stdout' > /dev/null`.",
        "- MariaDB: `mariadb-dump --no-create-info` with `--skip-extended-insert "
        "--complete-insert` (one-row) and `--extended-insert`; floor "
        "`mariadb --quick -B -e 'SELECT * FROM t ORDER BY id' > /dev/null`.",
        "- Loading the 500-rows-a-statement script into an empty table: `kestrow-cli exec "
        "--alias LOAD script` against `sqlite3 -bail new.db < script`, `psql -f script`, "
        "`mariadb db < script` (the row count is checked after every load)" + (
            f"; timed at the sizes up to {loads_up_to:,} rows only, as a round of loads at the "
            "larger sizes costs minutes." if any(s > loads_up_to for s in sizes) else "."),
        "",
        "## Headline",
        "",
    ]
    lines += _headline_lines(results) or ["(no results)"]
    lines += ["", "## Plots", ""]
    if plotted:
        lines += [f"![Rows per second against rows]({PLOT_RATE})", "",
                  f"![Max RSS against rows]({PLOT_RSS})", ""]
    elif plotted is None:
        lines += ["The plots are drawn when the run ends.", ""]
    else:
        lines += ["matplotlib is not installed (`scripts/setup.sh bench`): no plots.", ""]
    lines += ["## Figures", ""] + _table(results) + [""]
    if run_time:
        lines += ["## This run", ""] + _run_time_lines(run_time)
    with open(os.path.join(out, "benchmarks.md"), "w") as page:
        page.write("\n".join(lines))
