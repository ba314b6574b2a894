"""The wall time of every step of a comparison run: each step is logged as it ends, and the run
sums them up by kind at the end, so that a slow run shows where its time went."""
import collections
import contextlib
import datetime
import sys
import threading
import time


def log(text):
    print(f"[{datetime.datetime.now():%H:%M:%S}] {text}", file=sys.stderr, flush=True)


def duration(seconds):
    """`seconds` as people read it: "48.2 s", "3 min 05 s"."""
    if seconds < 60:
        return f"{seconds:.1f} s"
    minutes, rest = divmod(round(seconds), 60)
    return f"{minutes} min {rest:02d} s"


class Steps:
    """The steps of one run. `kind` groups steps for the summary ("making the data", "timed runs",
    ...); `label` names the one step in the log. A step that runs side by side with others has no
    kind: it is logged, and the step that waits for all of them counts their wall time."""

    def __init__(self):
        self.started = time.perf_counter()
        self.spent = collections.OrderedDict()
        self.longest = {}
        self.lock = threading.Lock()

    @contextlib.contextmanager
    def step(self, kind, label):
        start = time.perf_counter()
        try:
            yield
        finally:
            self.add(kind, label, time.perf_counter() - start)

    def add(self, kind, label, seconds):
        log(f"{label}: {duration(seconds)}")
        if kind is None:
            return
        with self.lock:
            self.spent[kind] = self.spent.get(kind, 0.0) + seconds
            if seconds > self.longest.get(kind, (None, -1.0))[1]:
                self.longest[kind] = (label, seconds)

    def total(self):
        return time.perf_counter() - self.started

    def summary(self):
        """(kind, seconds, its longest step) for every kind, the costliest first."""
        return [(kind, seconds, self.longest[kind])
                for kind, seconds in sorted(self.spent.items(), key=lambda item: -item[1])]

    def log_summary(self):
        total = self.total()
        for kind, seconds, (label, longest) in self.summary():
            log(f"  {kind}: {duration(seconds)} ({100 * seconds / total:.0f}%), longest "
                f"{label} {duration(longest)}")
        log(f"the whole run: {duration(total)}")
