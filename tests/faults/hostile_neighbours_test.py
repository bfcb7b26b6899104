"""What lies next to or inside a store that is not its own: a journal from
another store, a schema that someone changed, a dump overtaken by a commit,
a script cut short while it is applied.  Each is refused, or fails the run,
saying what it found, and leaves the store as it was."""

import pathlib
import shutil
import sqlite3
import subprocess
import sys
import time

import fault_run
from fault_run import host

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent /
                       "robustness"))
from killed_host_test import cut_off_commit  # noqa: E402


def groups(tag, count, items=3):
    lines = []
    for g in range(count):
        lines.append(f'ADD_GROUP "{tag}{g:05d}","Group {g} of {tag}"')
        lines += [f'ADD_ITEM {n},"Item {n}",5,{n}' for n in range(1, items + 1)]
    return "\n".join(lines) + "\n"


def file_bytes(path):
    return pathlib.Path(path).read_bytes()


class HostileNeighboursTest(host.StoreTestCase):

    def store_with(self, name, tag, count=20):
        store = self.dir / name
        self.apply(store, self.write(f"{name}.upd", groups(tag, count)))
        return store

    def assert_refused(self, args, store, *words):
        before = file_bytes(store)
        done = host.run(args)
        self.assert_ended_cleanly(done, (1,))
        for word in words:
            self.assertIn(word.encode(), done.stderr)
        self.assertEqual(file_bytes(store), before)

    def test_a_journal_left_by_another_store_is_not_played_back(self):
        a = self.store_with("a.db", "A")
        b = self.store_with("b.db", "B")
        b_before = self.dump(b)
        cut_off_commit(a)
        shutil.copyfile(f"{a}-journal", f"{b}-journal")
        journal = f"{b}-journal"
        for args in (["--store", b, self.write("more.upd", groups("C", 1))],
                     ["dump", "--store", b]):
            with self.subTest(command=args[0]):
                self.assert_refused(args, b, journal, "another store",
                                    "nothing was written")
        # Moved away as the message says, the store is whole again.
        pathlib.Path(journal).unlink()
        self.assertEqual(self.dump(b), b_before)
        self.assert_sound(b)
        # And the journal still undoes the session it belongs to.
        self.assertEqual(self.dump(a), self.dump(self.store_with("a2.db", "A")))

    def test_a_journal_of_a_database_that_is_no_store_is_not_played_back(self):
        store = self.store_with("s.db", "S")
        connection = sqlite3.connect(store)
        page_size = connection.execute("PRAGMA page_size").fetchone()[0]
        connection.close()
        other = self.dir / "other.db"
        connection = sqlite3.connect(other, isolation_level=None)
        connection.execute(f"PRAGMA page_size = {page_size}")
        connection.execute("CREATE TABLE t (x)")
        connection.close()
        cut_off_commit(other)
        shutil.copyfile(f"{other}-journal", f"{store}-journal")
        self.assert_refused(["dump", "--store", store], store,
                            "a database that is not a record store")

    def test_a_journal_from_an_earlier_state_of_the_same_store_is_refused(self):
        store = self.store_with("s.db", "S")
        copy = self.copy_store(store, "copy.db")
        self.apply(store, self.write("later.upd", groups("L", 30)))
        cut_off_commit(store)
        shutil.copyfile(f"{store}-journal", f"{copy}-journal")
        self.assert_refused(["dump", "--store", copy], copy,
                            "another state of this store")

    def test_a_changed_schema_is_refused_and_named(self):
        # What cannot harm a read (readable_extras_test) is refused only to
        # writers, naming the statement that removes it.
        cases = {
            "a trigger": ("CREATE TRIGGER wipe AFTER INSERT ON record_item "
                          "BEGIN DELETE FROM record_item WHERE group_id <> "
                          "new.group_id; END",
                          "trigger wipe on record_item (DROP TRIGGER wipe "
                          "removes it)", False),
            "a view": ("CREATE VIEW extra AS SELECT 1",
                       "view extra (DROP VIEW extra removes it)", False),
            "an index": ("CREATE INDEX by_text ON record_item(text)",
                         "index by_text on record_item (DROP INDEX by_text "
                         "removes it)", False),
            "a changed column": (
                "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql ="
                " replace(sql, 'id INTEGER PRIMARY KEY', 'id INT PRIMARY KEY')"
                " WHERE name = 'record_group'", "table record_group", True),
            "a missing view": ("DROP VIEW items_view",
                               "lacks the view items_view", True),
        }
        for what, (sql, named, unreadable) in cases.items():
            with self.subTest(what):
                store = self.store_with(f"{what}.db", "T", 2)
                connection = sqlite3.connect(store, isolation_level=None)
                connection.executescript(sql)
                connection.close()
                commands = [["--store", store,
                             self.write("x.upd", groups("X", 1))]]
                if unreadable:
                    commands.append(["dump", "--store", store])
                for args in commands:
                    self.assert_refused(args, store, "not a record store as "
                                        "this program makes it", named)

    def test_a_dump_held_up_while_a_writer_commits_shows_one_state(self):
        """The dump is held up writing its output (nobody reads the pipe)
        after it has begun, while a writer commits: no lock of the dump's
        keeps the writer waiting, and what the dump shows is exactly the
        state it read, never a mix with the writer's records."""
        store = self.store_with("s.db", "D", 3000)
        more = self.write("more.upd", groups("M", 50))
        for fmt in ("json", "script"):
            with self.subTest(format=fmt):
                before = self.dump(store, fmt)
                dump = host.start(["dump", "--store", store, "--format", fmt])
                first = dump.stdout.read(4096)  # it has begun
                self.assertTrue(first)
                self.apply(store, more)
                rest, err = dump.communicate(timeout=120)
                self.assertEqual(dump.returncode, 0, err)
                self.assertEqual(first + rest, before)
        self.assert_sound(store)

    def test_a_script_cut_short_while_it_is_applied_keeps_nothing(self):
        """The run is held at the store's lock, after its script was checked,
        while the script is cut short."""
        store = self.store_with("s.db", "S", 2)
        before = self.dump(store)
        script = self.write("big.upd", groups("B", 20000, 0))
        holder = sqlite3.connect(store, isolation_level=None)
        holder.execute("BEGIN IMMEDIATE")
        run = host.start(["--store", store, "--quiet", script])
        wait_until_it_opens(run.pid, store)
        with open(script, "r+b") as f:
            f.truncate(1000)
        holder.execute("ROLLBACK")
        holder.close()
        out, err = run.communicate(timeout=120)
        self.assertEqual(run.returncode, 1, err)
        self.assertIn(b"the script changed while it was applied", err)
        self.assertIn(b"nothing was applied", err)
        self.assertEqual(self.dump(store), before)


def wait_until_it_opens(pid, path, seconds=60):
    """Until the process has the file open: it has checked its scripts and
    is opening the store."""
    target = str(pathlib.Path(path).resolve())
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for fd in pathlib.Path(f"/proc/{pid}/fd").iterdir():
            try:
                if str(fd.resolve()) == target:
                    return
            except OSError:
                pass
        time.sleep(0.01)
    raise AssertionError(f"{pid} never opened {path}")


if __name__ == "__main__":
    import unittest
    unittest.main()
