"""A host killed (SIGKILL) at many points of a large run leaves the store
sound and exactly as it was before the run, or, if the kill came after the
commit, exactly as a whole run leaves it; and running the scripts again then
gives what one clean run gives."""

import os
import pathlib
import signal
import subprocess
import sys
import time
import unittest

import host

KILLS = 20
GROUPS = 2000
ITEMS_PER_GROUP = 49  # with its group line, 100,000 lines


def item_line(group, number):
    kind = 1 + (group + number) % 6
    values = {1: "", 2: "", 3: f",{group * number:X}", 4: f",0x{number:X}",
              5: f",{-number}", 6: f",{group},{number},{group - number}"}
    return f'ADD_ITEM {number},"Item {number} of {group}",{kind}{values[kind]}'


def big_script_halves():
    """Two scripts of one run: the second adds items to groups the first
    made, so the session spans both."""
    first, second = [], []
    for group in range(GROUPS):
        first.append(f'ADD_GROUP "G{group:06d}","Group {group}"')
        half = ITEMS_PER_GROUP // 2
        first += [item_line(group, n) for n in range(1, half + 1)]
        second.append(f'ADD_GROUP "G{group:06d}","Group {group} again"')
        second += [item_line(group, n)
                   for n in range(half + 1, ITEMS_PER_GROUP + 1)]
    return "\n".join(first) + "\n", "\n".join(second) + "\n"


# What the store holds before each run: some of the run's groups and items,
# and one of its own.
BEFORE = "".join(
    [f'ADD_GROUP "G{g:06d}","Group {g} from before"\n{item_line(g, 1)}\n'
     for g in range(0, GROUPS, 97)] +
    ['ADD_GROUP "OLD","Not in the run"\nADD_ITEM 1,"Old item",5,7\n'])


class KilledHostTest(host.StoreTestCase):

    def test_a_killed_run_is_all_or_nothing(self):
        first, second = big_script_halves()
        scripts = [self.write("first.upd", first),
                   self.write("second.upd", second)]
        base = self.store("base.db")
        self.apply(base, self.write("before.upd", BEFORE))
        before = self.dump(base)

        # Clean runs: what a whole run leaves, and how long one takes once
        # the files are in the page cache.
        durations = []
        for attempt in range(2):
            clean = self.copy_store(base, f"clean-{attempt}.db")
            started = time.monotonic()
            self.apply(clean, *scripts)
            durations.append(time.monotonic() - started)
        duration = min(durations)
        after = self.dump(clean)
        self.assertNotEqual(before, after)

        outcomes = {"killed before commit": 0, "killed after commit": 0,
                    "finished first": 0, "left a journal": 0}
        for kill in range(KILLS):
            # Spread over the whole run, startup and commit included, and a
            # little past its end, since no two runs take the same time.
            delay = duration * 1.2 * (kill + 0.5) / KILLS
            with self.subTest(kill=kill, delay=f"{delay:.3f}s"):
                store = self.copy_store(base, f"killed-{kill}.db")
                process = host.start(["--store", store, "--quiet", *scripts])
                time.sleep(delay)
                if process.poll() is None:
                    os.kill(process.pid, signal.SIGKILL)
                process.communicate()
                self.assertIn(process.returncode, (0, -signal.SIGKILL))
                if not host.SERVER and pathlib.Path(f"{store}-journal").exists():
                    outcomes["left a journal"] += 1

                # First, as the next writer would, undo what was cut off.
                self.assert_sound(store)
                now = self.dump(store)
                self.assertTrue(now in (before, after),
                                "the store holds part of the run")
                if process.returncode == 0:
                    self.assertEqual(now, after)
                    outcomes["finished first"] += 1
                else:
                    outcomes["killed before commit" if now == before
                             else "killed after commit"] += 1

                self.apply(store, *scripts)
                self.assertEqual(self.dump(store), after)
        print(f"\n{KILLS} kills over a {duration:.2f}s run: " +
              ", ".join(f"{n} {what}" for what, n in outcomes.items()),
              file=sys.stderr)

    @unittest.skipIf(host.SERVER, "about SQLite files only")
    def test_a_session_cut_off_in_its_commit_is_undone(self):
        """A kill while the commit writes leaves a journal beside the store.
        Whatever opens the store next, a dump included, must undo it."""
        store = self.dir / "store.db"
        self.apply(store, self.write("before.upd", BEFORE))
        before = self.dump(store)
        cut_off_commit(store)
        self.assertTrue(pathlib.Path(f"{store}-journal").exists())

        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)
        self.apply(store, self.write("more.upd", 'ADD_GROUP "NEW","n"\n'))
        self.assertIn(b'ADD_GROUP "NEW"', self.dump(store))


def cut_off_commit(store):
    """Kills a process in the middle of writing a transaction's pages into
    the store, after its journal is on disk: the state a host killed during
    its commit leaves."""
    writer = (
        "import os, signal, sqlite3, sys\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('PRAGMA cache_size = 1')\n"
        "c.execute('BEGIN IMMEDIATE')\n"
        "c.execute('CREATE TABLE cut_off (x BLOB)')\n"
        "for _ in range(200):\n"
        "    c.execute('INSERT INTO cut_off VALUES (zeroblob(4000))')\n"
        "os.kill(os.getpid(), signal.SIGKILL)\n")
    done = subprocess.run([sys.executable, "-c", writer, str(store)])
    assert done.returncode == -signal.SIGKILL, done


if __name__ == "__main__":
    unittest.main()
