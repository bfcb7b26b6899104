"""The built update-apply as the robustness tests drive it: real processes,
real stores in a temporary directory.

The build passes two paths in the environment (see CMakeLists.txt):
  UPDATE_APPLY    the update-apply executable (update-apply.exe on Windows,
                  run by the command UPDATE_APPLY_RUNNER: wine in its prefix)
  UPDATE_LIB_DIR  the build's lib folder, put first on the library path so
                  that the plug-in binds the store built with it
and, for the runs against a server, the folder of the throwaway PostgreSQL
cluster in RECORD_STORE_TEST_SERVER: each store a test makes is then a new
database there rather than a SQLite file.
"""

import json
import os
import pathlib
import shlex
import shutil
import sqlite3
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import pg_cluster  # noqa: E402

SERVER = os.environ.get("RECORD_STORE_TEST_SERVER") or None

PROGRAM = os.environ["UPDATE_APPLY"]
LIB_DIR = os.environ["UPDATE_LIB_DIR"]
RUNNER = shlex.split(os.environ.get("UPDATE_APPLY_RUNNER", ""))
WINDOWS = PROGRAM.endswith(".exe")

# What a sanitizer build prints when it finds something, whatever the exit
# status it was told to use.
SANITIZER_REPORTS = (b"AddressSanitizer", b"LeakSanitizer",
                     b"runtime error:")

# Hosts waiting for one another must not give up in a slow CI run.
STORE_WAIT_MS = "120000"


def environment(extra=None):
    env = {k: v for k, v in os.environ.items() if k != "RECORD_STORE"}
    env["LD_LIBRARY_PATH"] = os.pathsep.join(
        p for p in (LIB_DIR, os.environ.get("LD_LIBRARY_PATH")) if p)
    env["RECORD_STORE_WAIT"] = STORE_WAIT_MS
    env.update(extra or {})
    return env


def command(args):
    return [*RUNNER, PROGRAM, *map(str, args)]


def start(args, **popen_args):
    """Starts update-apply without waiting for it."""
    return subprocess.Popen(command(args), env=environment(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            **popen_args)


def run(args, timeout=300, **run_args):
    """Runs update-apply to its end: a CompletedProcess with bytes output."""
    return subprocess.run(command(args), env=environment(),
                          capture_output=True, timeout=timeout, **run_args)


def integrity_problems(store):
    """What SQLite finds wrong with the database file, or [] when nothing:
    the integrity check, and items whose group does not exist.  Like any
    SQLite connection that may write, it first undoes a session that was cut
    off, if the file has one."""
    if not pathlib.Path(store).is_file():
        return [f"{store} is not there"]
    connection = sqlite3.connect(f"file:{store}?mode=rw", uri=True)
    try:
        rows = connection.execute("PRAGMA integrity_check").fetchall()
        problems = [r[0] for r in rows if r[0] != "ok"]
        problems += [f"foreign key: {r}" for r in
                     connection.execute("PRAGMA foreign_key_check")]
        return problems
    finally:
        connection.close()


def server_problems(store):
    """What is wrong with a server store: items whose group is missing."""
    database = store.rsplit("/", 1)[1]
    orphans = pg_cluster.psql(
        SERVER, "SELECT count(*) FROM record_item AS i LEFT JOIN"
        " record_group AS g ON g.id = i.group_id WHERE g.id IS NULL",
        database).strip()
    return [] if orphans == "0" else [f"{orphans} items without a group"]


def exact(holder, name):
    """The bytes of a code or text in a JSON dump: the hex companion where
    there is one, else the string."""
    if name + "_hex" in holder:
        return bytes.fromhex(holder[name + "_hex"])
    return holder[name].encode("utf-8")


class StoreTestCase(unittest.TestCase):
    """A temporary directory per test, stores in it (or on the server), and
    checks on how a run ended."""

    databases = 0

    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="robustness-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def new_database(self, template=None):
        StoreTestCase.databases += 1
        name = f"robust_{os.getpid()}_{StoreTestCase.databases}"
        pg_cluster.psql(SERVER, f"CREATE DATABASE {name}" +
                        (f" TEMPLATE {template.rsplit('/', 1)[1]}"
                         if template else ""))
        return pg_cluster.uri(SERVER, name)

    def store(self, name):
        """A new store's name: a file in the test's folder, or a new
        database on the server."""
        return self.new_database() if SERVER else self.dir / name

    def write(self, name, content):
        path = self.dir / name
        path.write_bytes(content if isinstance(content, bytes)
                         else content.encode())
        return path

    def copy_store(self, source, name):
        if SERVER:
            return self.new_database(template=source)
        target = self.dir / name
        shutil.copyfile(source, target)
        return target

    def assert_ended_cleanly(self, done, allowed=(0, 1)):
        """Exited by itself with an allowed status (a signal shows as a
        negative one), said why when it failed, and no sanitizer spoke."""
        err = done.stderr.decode(errors="replace")
        self.assertIn(done.returncode, allowed, err[-2000:])
        for report in SANITIZER_REPORTS:
            self.assertNotIn(report, done.stderr, err[-4000:])
        if done.returncode != 0:
            self.assertRegex(err, r"(?m)^update-apply: .+",
                             "a failure without a message")

    def apply(self, store, *scripts, expect=0):
        done = run(["--store", store, "--quiet", *scripts])
        self.assert_ended_cleanly(done, (expect,))
        return done

    def dump(self, store, fmt="script"):
        done = run(["dump", "--store", store, "--format", fmt])
        self.assert_ended_cleanly(done, (0,))
        return done.stdout

    def contents(self, store):
        return json.loads(self.dump(store, "json"))["groups"]

    def assert_sound(self, store):
        self.assertEqual(server_problems(store) if SERVER
                         else integrity_problems(store), [])
