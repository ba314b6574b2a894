"""The engines a comparison runs on: throwaway PostgreSQL and MariaDB servers started from the
test server scripts, and the bench-data table loaded into each at every size.

The servers keep the test servers' settings (on a socket, durability off) and get more memory, so
that the 1,000,000-row table and its load copy stay in the server's cache, and no background work
of their own: PostgreSQL's autovacuum would otherwise vacuum every freshly loaded table while the
next tool is timed, and a checkpoint in the middle of a load would stretch that one run."""
import os
import shutil
import subprocess


def _env_file(path):
    values = {}
    with open(path) as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            if key:
                values[key] = value
    return values


def _run(args, env=None, stdin=None):
    subprocess.run(args, check=True, env=env, stdin=stdin, stdout=subprocess.DEVNULL)


class ThrowawayServer:
    """A server started by one of the test server scripts (`script`) in its own folder; its
    settings come from the folder's env file."""
    script = ""
    programs = ()
    options_variable, options = "", ""

    def __init__(self, repo, work):
        self.script_path = os.path.join(repo, "scripts", self.script)
        self.dir = os.path.join(work, self.name)
        self.env = None
        self.script_env = dict(os.environ, **{self.options_variable: self.options})

    @classmethod
    def available(cls):
        return all(shutil.which(tool) for tool in cls.programs)

    def start(self):
        # A start that fails on a busy machine (a server set-up that ran out of time) gets one
        # more try in a clean folder.
        try:
            _run(["bash", self.script_path, "start", self.dir], env=self.script_env)
        except subprocess.CalledProcessError:
            self.stop()
            _run(["bash", self.script_path, "start", self.dir], env=self.script_env)
        self.started(_env_file(os.path.join(self.dir, "env")))

    def stop(self):
        subprocess.run(["bash", self.script_path, "stop", self.dir], stdout=subprocess.DEVNULL)


class Postgres(ThrowawayServer):
    name = "postgres"
    client = "psql"
    login = ["--user", "postgres"]
    script = "pg_test_server.sh"
    programs = ("pg_dump", "psql")
    options_variable = "KESTROW_TEST_PG_OPTIONS"
    # The source tables are vacuumed and analysed by load_pg.sh itself.
    options = ("-c shared_buffers=512MB -c autovacuum=off -c max_wal_size=4GB "
               "-c checkpoint_timeout=1h -c wal_level=minimal -c max_wal_senders=0")

    def started(self, settings):
        self.env = dict(os.environ, PGHOST=settings["PGHOST"], PGPORT=settings["PGPORT"],
                        PGUSER="postgres")
        self.env.pop("PGDATABASE", None)
        self.env.pop("PGPASSWORD", None)

    def alias(self, section, database):
        return (f"[{section}]\nDRIVER=POSTGRES\nSERVER NAME={self.env['PGHOST']}\n"
                f"PORT={self.env['PGPORT']}\nDATABASE NAME={database}\nUSER NAME=postgres\n")

    def psql(self, database, sql):
        _run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, "-c", sql], env=self.env)

    def load(self, bench_data, copy_file, database):
        _run(["bash", os.path.join(bench_data, "load_pg.sh"), copy_file, database], env=self.env)

    def make_empty(self, database):
        self.psql("postgres", f"DROP DATABASE IF EXISTS {database}")
        self.psql("postgres", f"CREATE DATABASE {database}")
        self.psql(database, "CREATE TABLE t(id integer PRIMARY KEY, name text, city text, "
                            "amount numeric(12,4), ratio double precision, born date, "
                            "updated timestamp, active boolean)")

    def empty(self, database):
        self.psql(database, "TRUNCATE t")

    def drop(self, database):
        self.psql("postgres", f"DROP DATABASE IF EXISTS {database}")

    def count(self, database):
        out = subprocess.run(["psql", "-X", "-At", "-d", database, "-c", "SELECT count(*) FROM t"],
                             env=self.env, check=True, capture_output=True, text=True)
        return int(out.stdout.strip())

    def tools(self, database):
        dump = ["pg_dump", "--data-only", "-t", "t"]
        return [
            ("pg_dump --inserts", dump + ["--inserts", database]),
            ("pg_dump --column-inserts", dump + ["--column-inserts", database]),
            ("pg_dump --rows-per-insert 500", dump + ["--rows-per-insert", "500", database]),
        ]

    def floor(self, database):
        return ("psql COPY (floor)", ["psql", "-X", "-d", database, "-c", "copy t to stdout"])

    def shell_load(self, database):
        return ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", database, "-f"]


class MariaDB(ThrowawayServer):
    name = "mariadb"
    client = "mariadb"
    login = ["--user", "root"]
    script = "mariadb_test_server.sh"
    programs = ("mariadb", "mariadb-dump", "mariadb-install-db")
    options_variable = "KESTROW_TEST_MARIADB_OPTIONS"
    options = "--innodb-buffer-pool-size=1G --innodb-log-file-size=512M"
    socket = None

    def started(self, settings):
        self.socket = settings["MARIADB_SOCKET"]
        self.env = dict(os.environ, MYSQL_UNIX_PORT=self.socket)

    def alias(self, section, database):
        return (f"[{section}]\nDRIVER=MARIADB\nSOCKET={self.socket}\nDATABASE NAME={database}\n"
                f"USER NAME=root\n")

    def sql(self, database, text):
        _run(["mariadb", "--no-defaults", "-uroot", database, "-e", text], env=self.env)

    def load(self, bench_data, copy_file, database):
        _run(["bash", os.path.join(bench_data, "load_mariadb.sh"), copy_file, database],
             env=self.env)

    def make_empty(self, database):
        self.sql("mysql", f"DROP DATABASE IF EXISTS `{database}`; CREATE DATABASE `{database}` "
                          "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
        self.sql(database, "CREATE TABLE t(id int PRIMARY KEY, name text, city text, "
                           "amount decimal(12,4), ratio double, born date, updated datetime, "
                           "active boolean) ENGINE=InnoDB")

    def empty(self, database):
        self.sql(database, "TRUNCATE t")

    def drop(self, database):
        self.sql("mysql", f"DROP DATABASE IF EXISTS `{database}`")

    def count(self, database):
        out = subprocess.run(["mariadb", "--no-defaults", "-uroot", "-N", "-B", database, "-e",
                              "SELECT count(*) FROM t"],
                             env=self.env, check=True, capture_output=True, text=True)
        return int(out.stdout.strip())

    def tools(self, database):
        dump = ["mariadb-dump", "--no-defaults", "-uroot", "--no-create-info"]
        return [
            ("mariadb-dump one-row", dump + ["--skip-extended-insert", "--complete-insert",
                                             database, "t"]),
            ("mariadb-dump extended", dump + ["--extended-insert", database, "t"]),
        ]

    def floor(self, database):
        return ("mariadb --quick -B (floor)",
                ["mariadb", "--no-defaults", "-uroot", "--quick", "-B", "-e",
                 "SELECT * FROM t ORDER BY id", database])

    def shell_load(self, database):
        return ["mariadb", "--no-defaults", "-uroot", database, "<"]


class SQLite:
    name = "sqlite"
    client = "sqlite3"
    login = []
    env = None

    def __init__(self, repo, work):
        self.work = work

    @staticmethod
    def available():
        return shutil.which("sqlite3") is not None

    def start(self):
        pass

    def stop(self):
        pass

    def alias(self, section, path):
        return f"[{section}]\nDRIVER=SQLITE\nPATH={path}\n"

    def make_empty(self, path):
        if os.path.exists(path):
            os.remove(path)
        _run(["sqlite3", path, "CREATE TABLE t(id integer PRIMARY KEY, name text, city text, "
                               "amount real, ratio double precision, born date, "
                               "updated timestamp, active boolean)"])

    def empty(self, path):
        # A new file: emptying a table of a million rows in place costs more than the load.
        self.make_empty(path)

    @staticmethod
    def drop(path):
        if os.path.exists(path):
            os.remove(path)

    def count(self, path):
        out = subprocess.run(["sqlite3", path, "SELECT count(*) FROM t"], check=True,
                             capture_output=True, text=True)
        return int(out.stdout.strip())

    def tools(self, path):
        return [
            ("sqlite3 .mode insert", ["sqlite3", path, ".mode insert t", "select * from t"]),
            ("sqlite3 .dump", ["sqlite3", path, ".dump"]),
        ]

    def floor(self, path):
        return ("sqlite3 select (floor)", ["sqlite3", path, "select * from t"])

    def shell_load(self, path):
        return ["sqlite3", "-bail", path, "<"]


ENGINES = {"sqlite": SQLite, "postgres": Postgres, "mariadb": MariaDB}
