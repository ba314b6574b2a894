"""The timed runs of a comparison at one size: Kestrow's generation in every dialect, the engines'
own dump tools and fastest reads, and the loads of one script through both programs."""
import os

from measure import RunFailed, run_once
from report import Result

DIALECTS = ("classic", "sqlite", "postgres", "mysql")
# The dialect whose scripts each engine loads, written many rows to a statement in one transaction.
OWN_DIALECT = {"sqlite": "sqlite", "postgres": "postgres", "mariadb": "mysql"}


class Case:
    """One tool at one size: how to run it, and what it measured.

    `writes` is the file the tool writes (its standard output when `output` names one); its size
    is taken after every run and the file removed at once unless it is to be `kept` (the script
    the loads read), so that the outputs are neither written back to the disk while the next
    tool is timed nor piled up (a round writes gigabytes at 1,000,000 rows). `size_of` gives the
    bytes of a tool that writes nothing (a load: its script)."""

    def __init__(self, engine, tool, kind, args, output=None, stdin=None, env=None,
                 before=None, check=None, writes=None, kept=False, size_of=None):
        self.engine, self.tool, self.kind = engine, tool, kind
        self.args, self.output, self.stdin, self.env = args, output, stdin, env
        self.before, self.check, self.size_of = before, check, size_of
        self.writes, self.kept = writes or output, kept
        self.best = None
        self.max_rss = 0
        self.bytes = None

    def run(self, steps, rows):
        name = f"{rows:,} rows, {self.engine} {self.tool}"
        if self.before:
            with steps.step("emptying the load targets", f"{name}: emptying the target"):
                self.before()
        seconds, rss = run_once(self.args, self.output, self.stdin, self.env)
        steps.add(f"timed {self.kind} runs", name, seconds)
        if self.writes:
            self.bytes = os.path.getsize(self.writes)
            if not self.kept:
                os.remove(self.writes)
        if self.check:
            with steps.step("counting the loaded rows", f"{name}: counting the rows"):
                self.check()
        self.best = seconds if self.best is None else min(self.best, seconds)
        self.max_rss = max(self.max_rss, rss)

    def result(self, rows, rounds):
        size = self.size_of() if self.size_of else self.bytes
        return Result(self.engine, self.tool, self.kind, rows, self.best, size, self.max_rss,
                      rounds)


def kestrow_cases(engine, cli, aliases, source, folder, env):
    """Kestrow's generation of table t in every dialect, and in the engine's own dialect as the
    script the loads read. Returns the cases and that script."""
    def case(tool, options, output, kept=False):
        args = [cli, "--aliases", aliases, "generate", "--alias", source, "--table", "t",
                "--as", "t", *engine.login, *options, "--output", output]
        return Case(engine.name, tool, "generate", args, env=env, writes=output, kept=kept)

    cases = []
    for dialect in DIALECTS:
        options = [] if dialect == "classic" else ["--dialect", dialect]
        cases.append(case(f"kestrow {dialect}", options,
                          os.path.join(folder, f"{engine.name}-{dialect}.sql")))
    own = OWN_DIALECT[engine.name]
    script = os.path.join(folder, f"{engine.name}-load.sql")
    cases.append(case(f"kestrow {own} 500/stmt",
                      ["--dialect", own, "--rows-per-statement", "500", "--transaction"], script,
                      kept=True))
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
