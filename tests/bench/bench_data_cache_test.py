#!/usr/bin/env python3
"""The bench data kept between comparison runs (bench/compare/datacache.py) is taken again only
when it is whole and made by the same generator.

A stand-in generator writes the two files and notes every call in a log beside it, so each case
sees whether the data was made again. Ends with 1 and the failed cases on a fault."""
import os
import shutil
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "bench", "compare"))

from datacache import DataCache  # noqa: E402

GENERATOR = """import os, sys
rows, copy_file, lite = sys.argv[1:4]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "calls"), "a") as calls:
    calls.write(rows + "\\n")
if {fail}:
    open(copy_file, "w").write("half")
    sys.exit(3)
open(copy_file, "w").write("{version} " + rows)
open(lite, "w").write("{version} " + rows)
"""


class Folder:
    """A generator script and a cache folder in a temporary folder."""

    def __init__(self, root):
        self.root = root
        self.generator = os.path.join(root, "make_data.py")
        self.cache = os.path.join(root, "cache")
        self.write_generator("v1")

    def write_generator(self, version, fail=False):
        with open(self.generator, "w") as script:
            script.write(GENERATOR.format(version=version, fail=fail))

    def calls(self):
        path = os.path.join(self.root, "calls")
        if not os.path.exists(path):
            return []
        with open(path) as lines:
            return [int(line) for line in lines.read().split()]

    def content(self, rows):
        copy_file, lite = DataCache(self.cache, self.generator).files(rows)
        with open(copy_file) as first, open(lite) as second:
            return first.read(), second.read()


def made_once_and_kept(folder):
    for _ in range(2):
        DataCache(folder.cache, folder.generator).make(100)
    assert folder.calls() == [100], folder.calls()
    assert folder.content(100) == ("v1 100", "v1 100")


def sizes_kept_apart(folder):
    for rows in (100, 200, 100):
        DataCache(folder.cache, folder.generator).make(rows)
    assert folder.calls() == [100, 200], folder.calls()
    assert folder.content(200) == ("v1 200", "v1 200")


def changed_generator_makes_it_again(folder):
    DataCache(folder.cache, folder.generator).make(100)
    DataCache(folder.cache, folder.generator).make(200)
    folder.write_generator("v2")
    cache = DataCache(folder.cache, folder.generator)
    assert not cache.ready(100)
    cache.make(100)
    assert folder.calls() == [100, 200, 100], folder.calls()
    assert folder.content(100) == ("v2 100", "v2 100")
    # The old generator's data of that size is gone; the other size's stays until it is asked for.
    assert sorted(name.split("-")[0] for name in os.listdir(folder.cache)) == ["100", "200"]


def fresh_data_makes_it_again(folder):
    DataCache(folder.cache, folder.generator).make(100)
    DataCache(folder.cache, folder.generator, fresh=True).make(100)
    assert folder.calls() == [100, 100], folder.calls()


def interrupted_make_is_not_taken(folder):
    folder.write_generator("v1", fail=True)
    cache = DataCache(folder.cache, folder.generator)
    try:
        cache.make(100)
    except Exception:  # noqa: BLE001 - the failure itself is what is expected here
        pass
    else:
        raise AssertionError("a failing generator went unnoticed")
    assert not cache.ready(100)
    folder.write_generator("v1")
    cache = DataCache(folder.cache, folder.generator)
    assert not cache.ready(100)
    cache.make(100)
    assert folder.content(100) == ("v1 100", "v1 100")
    assert os.listdir(folder.cache) == [os.path.basename(cache.entry(100))]


CASES = [made_once_and_kept, sizes_kept_apart, changed_generator_makes_it_again,
         fresh_data_makes_it_again, interrupted_make_is_not_taken]


def main():
    failed = []
    for case in CASES:
        root = tempfile.mkdtemp(prefix="kestrow-data-cache-test-")
        try:
            case(Folder(root))
        except Exception as error:  # noqa: BLE001 - every failing case is reported
            failed.append(f"{case.__name__}: {type(error).__name__} {error}")
        finally:
            shutil.rmtree(root)
    for line in failed:
        print(f"FAILED {line}", file=sys.stderr)
    print(f"{len(CASES) - len(failed)} of {len(CASES)} cases hold")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
