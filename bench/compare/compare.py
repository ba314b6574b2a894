#!/usr/bin/env python3
"""Kestrow's generation and script loading side by side with the engines' own tools.

    python3 bench/compare/compare.py --build build [--sizes 10000,100000,1000000] [--full]
        [--repeat 3] [--engines sqlite,postgres,mariadb] [--loads-up-to 1000000] [--out docs]
        [--work DIR] [--cache DIR] [--fresh-data]

The bench-data rows of every size are made once and kept in `--cache` for later runs (the
generator is deterministic; a changed generator makes them again). For every size they are loaded
into each engine the machine has; then every tool runs, interleaved (one run of each tool in turn,
`--repeat` rounds), and the best time and the highest max RSS of its runs are kept. The loads are
timed at the sizes up to `--loads-up-to` rows: a round of them at 1,000,000 rows costs three
minutes or more (psql alone takes a minute to load the script), at 10,000,000 rows half an hour;
`--loads-up-to 100000` halves the time of a default run. The page and the plots go to `--out`.
Nothing else runs while a tool is timed; the steps that are not timed (making the data, starting
the servers, loading them) run side by side.
"""
import argparse
import concurrent.futures
import datetime
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from cases import kestrow_cases, load_cases, Case  # noqa: E402
from datacache import DataCache  # noqa: E402
from report import draw_plots, machine, write_page  # noqa: E402
from servers import ENGINES  # noqa: E402
from steps import Steps, log  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def side_by_side(*jobs):
    """Runs the callables two at a time (the machine's cores, and nothing is timed meanwhile);
    the first failure is raised once all have ended."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        futures = [pool.submit(job) for job in jobs]
    for future in futures:
        future.result()


class Size:
    """The data of one size in every engine, and the cases timed on it."""

    def __init__(self, rows, settings, engines, data):
        self.rows, self.settings, self.engines = rows, settings, engines
        self.folder = os.path.join(settings.work, str(rows))
        self.copy_file, self.cached_lite = data.files(rows)
        self.lite = os.path.join(self.folder, "t.db")
        self.sources, self.targets = {}, {}

    def load(self, steps):
        """Loads the data into every engine (the servers side by side) and makes the empty
        tables the loads fill."""
        os.makedirs(self.folder, exist_ok=True)
        rows = f"{self.rows:,} rows"

        def load_one(engine):
            def job():
                with steps.step(None, f"{rows}: loading {engine.name}"):
                    if engine.name == "sqlite":
                        # A copy: the cached file stays as the generator made it.
                        source = self.lite
                        shutil.copyfile(self.cached_lite, source)
                        target = os.path.join(self.folder, "load.db")
                    else:
                        source, target = f"bench_{self.rows}", f"load_{self.rows}"
                        engine.load(self.settings.bench_data, self.copy_file, source)
                    if self.rows <= self.settings.loads_up_to:
                        engine.make_empty(target)
                    self.sources[engine.name], self.targets[engine.name] = source, target
            return job

        with steps.step("loading the engines", f"{rows}: loading every engine"):
            side_by_side(*[load_one(engine) for engine in self.engines])

    def cases(self, cli, env):
        """The generation cases and, at the sizes the loads are timed at, the load cases."""
        aliases = os.path.join(self.folder, "aliases.conf")
        alias_text, generation, loads = "", [], []
        for engine in self.engines:
            source, target = self.sources[engine.name], self.targets[engine.name]
            alias_text += engine.alias(f"SRC_{engine.name}", source)
            alias_text += engine.alias(f"LOAD_{engine.name}", target)
            cases, script = kestrow_cases(engine, cli, aliases, f"SRC_{engine.name}", self.folder,
                                          env)
            for tool, args in engine.tools(source):
                output = os.path.join(self.folder, f"{engine.name}-{tool.split()[-1]}.out")
                cases.append(Case(engine.name, tool, "generate", args, output=output,
                                  env=engine.env))
            tool, args = engine.floor(source)
            cases.append(Case(engine.name, tool, "floor", args, env=engine.env))
            generation += cases
            if self.rows <= self.settings.loads_up_to:
                loads += load_cases(engine, cli, aliases, f"LOAD_{engine.name}", target, script,
                                    self.rows, env)
        with open(aliases, "w") as out:
            out.write(alias_text)
        return generation, loads

    def drop(self, steps):
        """Drops every engine's copies of this size, once nothing needs them any more."""
        with steps.step("dropping the data", f"{self.rows:,} rows: dropping the data"):
            for engine in self.engines:
                for made in (self.sources, self.targets):
                    if engine.name in made:
                        engine.drop(made[engine.name])
            shutil.rmtree(self.folder)


def run_size(size, settings, cli, env, steps, publish):
    """Runs every round at one size; after each one `publish` gets the figures so far, so that a
    run stopped part way still leaves a page of what it measured."""
    size.load(steps)
    generation, loads = size.cases(cli, env)
    results = []
    for round_number in range(settings.repeat):
        log(f"{size.rows:,} rows: round {round_number + 1} of {settings.repeat}")
        # The load scripts are made by the generation cases, so loads follow in the same round.
        for case in generation + loads:
            case.run(steps, size.rows)
        results = [case.result(size.rows, round_number + 1) for case in generation + loads]
        publish(results)
    size.drop(steps)
    return results


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--full", action="store_true", help="also 10,000,000 rows")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--engines", default="sqlite,postgres,mariadb")
    parser.add_argument("--loads-up-to", type=int, default=1_000_000,
                        help="time the loads at the sizes up to this many rows only")
    parser.add_argument("--out", default=os.path.join(REPO, "docs"))
    parser.add_argument("--work", help="folder for the data and the servers (a temporary one)")
    parser.add_argument("--cache", help="folder that keeps the bench data between runs "
                                        "(BUILD/bench-data)")
    parser.add_argument("--fresh-data", action="store_true",
                        help="make the bench data again even when the cache holds it")
    parser.add_argument("--bench-data", default=os.environ.get(
        "BENCH_DATA", os.path.join(REPO, "..", "shared", "bench-data")))
    parser.add_argument("--note", default="", help="a line for the page about the machine's load")
    return parser.parse_args()


def main():
    settings = parse_arguments()
    steps = Steps()
    cli = os.path.abspath(os.path.join(settings.build, "cli", "kestrow-cli"))
    if not os.access(cli, os.X_OK):
        sys.exit(f"no {cli}: build the target kestrow-cli first")
    generator = os.path.join(settings.bench_data, "make_data.py")
    if not os.path.exists(generator):
        sys.exit(f"no bench-data scripts in {settings.bench_data} (set BENCH_DATA)")
    sizes = [int(size) for size in settings.sizes.split(",")]
    if settings.full:
        sizes.append(10_000_000)
    data = DataCache(settings.cache or os.path.join(settings.build, "bench-data"), generator,
                     settings.fresh_data)
    temporary = not settings.work
    settings.work = settings.work or tempfile.mkdtemp(prefix="kestrow-compare-")
    os.makedirs(settings.work, exist_ok=True)
    # As root the PostgreSQL server runs as its own user, which must reach its folder in here.
    os.chmod(settings.work, 0o755)
    engines = []
    for name in settings.engines.split(","):
        engine = ENGINES[name](REPO, settings.work)
        if engine.available():
            engines.append(engine)
        else:
            log(f"{name}: not on this machine, left out")
    # The password of every login is empty: the servers let their superuser in on the socket.
    env = dict(os.environ, KESTROW_PASSWORD="")
    load_before = os.getloadavg()
    started = datetime.datetime.now(datetime.timezone.utc)
    results = []
    machine_rows = machine(cli)

    def publish(latest, final=False):
        """Writes the page; the plots (seconds of work each time) are drawn at the end."""
        plotted = None
        if final:
            with steps.step("drawing the plots", "the plots"):
                plotted = draw_plots(settings.out, results)
        with steps.step("writing the page", "the page"):
            write_page(settings.out, results + latest, machine_rows,
                       engines=[e.name for e in engines], started=started,
                       finished=datetime.datetime.now(datetime.timezone.utc),
                       loads=(load_before, os.getloadavg()), repeat=settings.repeat,
                       note=settings.note, loads_up_to=settings.loads_up_to, plotted=plotted,
                       run_time=(steps.total(), steps.summary()) if final else None)
        log(f"wrote {os.path.join(settings.out, 'benchmarks.md')}")

    def make_data(rows):
        def job():
            if data.ready(rows) and not settings.fresh_data:
                log(f"{rows:,} rows: the data made earlier, from {data.entry(rows)}")
                return
            with steps.step(None, f"{rows:,} rows: making the data"):
                data.make(rows)
        return job

    def start_servers():
        for engine in engines:
            with steps.step(None, f"starting {engine.name}"):
                engine.start()

    try:
        # The largest size's data takes longest to make: it starts first.
        with steps.step("making the data and starting the servers",
                        "the data and the servers, side by side"):
            side_by_side(start_servers, *[make_data(rows) for rows in sorted(sizes, reverse=True)])
        for rows in sizes:
            results += run_size(Size(rows, settings, engines, data), settings, cli, env, steps,
                                publish)
        publish([], final=True)
        steps.log_summary()
    finally:
        for engine in engines:
            engine.stop()
        if temporary:
            shutil.rmtree(settings.work, ignore_errors=True)


if __name__ == "__main__":
    main()
