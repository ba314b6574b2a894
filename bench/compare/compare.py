#!/usr/bin/env python3
"""Kestrow's generation and script loading side by side with the engines' own tools.

    python3 bench/compare/compare.py --build build [--sizes 10000,100000,1000000] [--full]
        [--repeat 3] [--engines sqlite,postgres,mariadb] [--out docs] [--work DIR]

For every size the bench-data rows are made and loaded into each engine the machine has; then
every tool runs, interleaved (one run of each tool in turn, `--repeat` rounds), and the best time
and the highest max RSS of its runs are kept. The page and the plots go to `--out`.
"""
import argparse
import datetime
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from measure import RunFailed, run_once  # noqa: E402
from report import Result, write_page  # noqa: E402
from servers import ENGINES  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DIALECTS = ("classic", "sqlite", "postgres", "mysql")
# The dialect whose scripts each engine loads, written many rows to a statement in one transaction.
OWN_DIALECT = {"sqlite": "sqlite", "postgres": "postgres", "mariadb": "mysql"}


def log(text):
    print(f"[{datetime.datetime.now():%H:%M:%S}] {text}", file=sys.stderr, flush=True)


class Case:
    """One tool at one size: how to run it, and what it measured."""

    def __init__(self, engine, tool, kind, args, output=None, stdin=None, env=None,
                 before=None, check=None, size_of=None):
        self.engine, self.tool, self.kind = engine, tool, kind
        self.args, self.output, self.stdin, self.env = args, output, stdin, env
        self.before, self.check, self.size_of = before, check, size_of
        self.best = None
        self.max_rss = 0

    def run(self):
        if self.before:
            self.before()
        seconds, rss = run_once(self.args, self.output, self.stdin, self.env)
        if self.check:
            self.check()
        self.best = seconds if self.best is None else min(self.best, seconds)
        self.max_rss = max(self.max_rss, rss)

    def result(self, rows, rounds):
        size = self.size_of() if self.size_of else (
            os.path.getsize(self.output) if self.output else None)
        return Result(self.engine, self.tool, self.kind, rows, self.best, size, self.max_rss,
                      rounds)


def kestrow_cases(engine, cli, aliases, source, folder, env):
    """Kestrow's generation of table t in every dialect, and in the engine's own dialect as the
    script the loads read. Returns the cases and that script."""
    def case(tool, options, output):
        args = [cli, "--aliases", aliases, "generate", "--alias", source, "--table", "t",
                "--as", "t", *engine.login, *options, "--output", output]
        return Case(engine.name, tool, "generate", args, env=env,
                    size_of=lambda: os.path.getsize(output))

    cases = []
    for dialect in DIALECTS:
        options = [] if dialect == "classic" else ["--dialect", dialect]
        cases.append(case(f"kestrow {dialect}", options,
                          os.path.join(folder, f"{engine.name}-{dialect}.sql")))
    own = OWN_DIALECT[engine.name]
    script = os.path.join(folder, f"{engine.name}-load.sql")
    cases.append(case(f"kestrow {own} 500/stmt",
                      ["--dialect", own, "--rows-per-statement", "500", "--transaction"], script))
    return cases, script


def load_cases(engine, cli, aliases, target_alias, target, script, rows, env):
    def empty():
        engine.empty(target)

    def check():
        loaded = engine.count(target)
        if loaded != rows:
            raise RunFailed(f"{engine.name}: the load left {loaded} rows, not {rows}")

    size = lambda: os.path.getsize(script)  # noqa: E731
    shell = engine.shell_load(target)
    if shell[-1] == "<":
        shell_case = Case(engine.name, f"{engine.client} < script", "load", shell[:-1],
                          stdin=script, env=engine.env, before=empty, check=check, size_of=size)
    else:
        shell_case = Case(engine.name, f"{engine.client} -f script", "load", shell + [script],
                          env=engine.env, before=empty, check=check, size_of=size)
    ours = Case(engine.name, "kestrow exec", "load",
                [cli, "--aliases", aliases, "exec", "--alias", target_alias, *engine.login, script],
                env=env, before=empty, check=check, size_of=size)
    return [ours, shell_case]


def prepare_size(engines, rows, work, bench_data, cli, env):
    """Makes the data of `rows` rows, loads it into every engine and returns the cases."""
    folder = os.path.join(work, str(rows))
    os.makedirs(folder, exist_ok=True)
    copy_file, lite = os.path.join(folder, "t.copy"), os.path.join(folder, "t.db")
    log(f"{rows} rows: making the data")
    run_once([sys.executable, os.path.join(bench_data, "make_data.py"), str(rows), copy_file, lite])
    aliases = os.path.join(folder, "aliases.conf")
    alias_text, generation, loads = "", [], []
    for engine in engines:
        if engine.name == "sqlite":
            source, target = lite, os.path.join(folder, "load.db")
        else:
            source, target = f"bench_{rows}", f"load_{rows}"
            log(f"{rows} rows: loading {engine.name}")
            engine.load(bench_data, copy_file, source)
        engine.make_empty(target)
        alias_text += engine.alias(f"SRC_{engine.name}", source)
        alias_text += engine.alias(f"LOAD_{engine.name}", target)
        cases, script = kestrow_cases(engine, cli, aliases, f"SRC_{engine.name}", folder, env)
        for tool, args in engine.tools(source):
            output = os.path.join(folder, f"{engine.name}-{tool.split()[-1]}.out")
            cases.append(Case(engine.name, tool, "generate", args, output=output, env=engine.env))
        tool, args = engine.floor(source)
        cases.append(Case(engine.name, tool, "floor", args, env=engine.env))
        generation += cases
        loads += load_cases(engine, cli, aliases, f"LOAD_{engine.name}", target, script, rows, env)
    with open(aliases, "w") as out:
        out.write(alias_text)
    os.remove(copy_file)
    return generation, loads


def run_size(engines, rows, args, work, cli, env, publish):
    """Runs every round at `rows` rows; after each one `publish` gets the figures so far, so that
    a run stopped part way still leaves a page of what it measured."""
    generation, loads = prepare_size(engines, rows, work, args.bench_data, cli, env)
    results = []
    for round_number in range(args.repeat):
        log(f"{rows} rows: round {round_number + 1} of {args.repeat}")
        # The load scripts are made by the generation cases, so loads follow in the same round.
        for case in generation + loads:
            case.run()
        results = [case.result(rows, round_number + 1) for case in generation + loads]
        publish(results)
    shutil.rmtree(os.path.join(work, str(rows)))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--full", action="store_true", help="also 10,000,000 rows")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--engines", default="sqlite,postgres,mariadb")
    parser.add_argument("--out", default=os.path.join(REPO, "docs"))
    parser.add_argument("--work", help="folder for the data and the servers (a temporary one)")
    parser.add_argument("--bench-data", default=os.environ.get(
        "BENCH_DATA", os.path.join(REPO, "..", "shared", "bench-data")))
    parser.add_argument("--note", default="", help="a line for the page about the machine's load")
    args = parser.parse_args()

    cli = os.path.abspath(os.path.join(args.build, "cli", "kestrow-cli"))
    if not os.access(cli, os.X_OK):
        sys.exit(f"no {cli}: build the target kestrow-cli first")
    if not os.path.exists(os.path.join(args.bench_data, "make_data.py")):
        sys.exit(f"no bench-data scripts in {args.bench_data} (set BENCH_DATA)")
    sizes = [int(size) for size in args.sizes.split(",")]
    if args.full:
        sizes.append(10_000_000)
    work = args.work or tempfile.mkdtemp(prefix="kestrow-compare-")
    os.makedirs(work, exist_ok=True)
    # As root the PostgreSQL server runs as its own user, which must reach its folder in here.
    os.chmod(work, 0o755)
    engines = []
    for name in args.engines.split(","):
        engine = ENGINES[name](REPO, work)
        if engine.available():
            engines.append(engine)
        else:
            log(f"{name}: not on this machine, left out")
    # The password of every login is empty: the servers let their superuser in on the socket.
    env = dict(os.environ, KESTROW_PASSWORD="")
    load_before = os.getloadavg()
    started = datetime.datetime.now(datetime.timezone.utc)
    results = []

    def publish(latest):
        write_page(args.out, results + latest, cli=cli, engines=[e.name for e in engines],
                   started=started, finished=datetime.datetime.now(datetime.timezone.utc),
                   loads=(load_before, os.getloadavg()), repeat=args.repeat, note=args.note)
        log(f"wrote {os.path.join(args.out, 'benchmarks.md')}")

    try:
        for engine in engines:
            log(f"starting {engine.name}")
            engine.start()
        for rows in sizes:
            results += run_size(engines, rows, args, work, cli, env, publish)
    finally:
        for engine in engines:
            engine.stop()
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
