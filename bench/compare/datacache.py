"""The bench-data rows of every size, made once and kept between runs.

make_data.py is deterministic: the same script and row count always give the same files. So the
files are kept in a folder named for the row count and the script's checksum, and made again only
when the script changes (or when a run asks for fresh data). A folder only gets its name once both
files are complete, so an interrupted make leaves nothing that a later run would take."""
import hashlib
import os
import shutil
import subprocess
import sys

COPY_FILE, SQLITE_FILE = "t.copy", "t.db"


def generator_checksum(script):
    with open(script, "rb") as source:
        return hashlib.sha256(source.read()).hexdigest()[:16]


class DataCache:
    def __init__(self, folder, generator, fresh=False):
        self.folder, self.generator, self.fresh = folder, generator, fresh
        self.checksum = generator_checksum(generator)

    def entry(self, rows):
        return os.path.join(self.folder, f"{rows}-{self.checksum}")

    def files(self, rows):
        """(COPY text file, SQLite file) of `rows` rows; valid once `ready(rows)`."""
        entry = self.entry(rows)
        return os.path.join(entry, COPY_FILE), os.path.join(entry, SQLITE_FILE)

    def ready(self, rows):
        return os.path.isdir(self.entry(rows))

    def make(self, rows):
        """Makes the files of `rows` rows (again when fresh data was asked for, or when the
        generator changed) and drops the ones an older generator made for this size."""
        if self.ready(rows) and not self.fresh:
            return
        os.makedirs(self.folder, exist_ok=True)
        for name in os.listdir(self.folder):
            if name.split("-")[0] == str(rows):
                shutil.rmtree(os.path.join(self.folder, name))
        partial = os.path.join(self.folder, f"{rows}-{self.checksum}.partial")
        os.makedirs(partial)
        subprocess.run([sys.executable, self.generator, str(rows),
                        os.path.join(partial, COPY_FILE), os.path.join(partial, SQLITE_FILE)],
                       check=True, stdout=subprocess.DEVNULL)
        os.rename(partial, self.entry(rows))
