"""One timed run of a program: wall time, and the program's max RSS as GNU time reads it from
wait4. The program is started by /usr/bin/time, a small process: a child forked from this Python
process would count Python's own pages in its peak."""
import os
import subprocess
import tempfile
import time


class RunFailed(Exception):
    pass


def run_once(args, stdout_path=None, stdin_path=None, env=None):
    """Runs `args` with standard output to `stdout_path` (else /dev/null) and standard input from
    `stdin_path`; returns (seconds, max RSS in KiB). A failing run raises RunFailed with the
    program's messages."""
    with open(stdout_path or os.devnull, "wb") as out, \
         open(stdin_path or os.devnull, "rb") as inp, \
         tempfile.TemporaryFile() as err:
        rss = tempfile.NamedTemporaryFile("r", prefix="kestrow-rss-")
        with rss:
            start = time.perf_counter()
            status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss.name, *args],
                                     stdout=out, stdin=inp, stderr=err, env=env)
            seconds = time.perf_counter() - start
            if status != 0:
                err.seek(0)
                message = err.read()[-2000:].decode(errors="replace")
                raise RunFailed(f"{' '.join(args)} ended with {status}: {message}")
            # GNU time writes "Command exited ..." first when the program fails; here it did not.
            max_rss_kib = int(rss.read().split()[-1])
    return seconds, max_rss_kib
