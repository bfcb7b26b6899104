"""Signals in the first moments of a run, while it makes a new store, and a
dry run killed outright: no file is left that the run made and did not
keep, and the status says what happened."""

import os
import pathlib
import random
import signal
import subprocess
import sys
import time

import fault_run
from fault_run import host

SCRIPT = "".join(f'ADD_GROUP "G{g:04d}","group"\n' +
                 "".join(f'ADD_ITEM {n},"item",5,{n}\n' for n in range(1, 50))
                 for g in range(200))


class EarlySignalsTest(host.StoreTestCase):

    def test_a_signal_while_a_new_store_is_made_leaves_no_file(self):
        script = self.write("run.upd", SCRIPT)
        clean = self.dir / "clean.db"
        self.apply(clean, script)
        expected = self.dump(clean)
        random.seed(29)
        outcomes = {}
        for attempt in range(60):
            folder = self.dir / f"run-{attempt}"
            folder.mkdir()
            store = folder / "s.db"
            run = host.start(["--store", store, "--quiet", script])
            time.sleep(random.uniform(0, 0.008))
            run.send_signal(random.choice(
                (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)))
            out, err = run.communicate(timeout=120)
            outcomes[run.returncode] = outcomes.get(run.returncode, 0) + 1
            with self.subTest(attempt=attempt, status=run.returncode):
                if run.returncode < 0:
                    # Before the program was loaded far enough to run any
                    # of its own code, it made nothing.
                    self.assertEqual(sorted(os.listdir(folder)), [])
                elif run.returncode == 0:
                    self.assertEqual(self.dump(store), expected)
                else:
                    self.assertIn(run.returncode, (128 + signal.SIGTERM,
                                                   128 + signal.SIGINT,
                                                   128 + signal.SIGHUP), err)
                    self.assertIn(b"nothing was applied", err)
                    self.assertEqual(sorted(os.listdir(folder)), [])
        print(f"\nstatuses: {outcomes}", file=sys.stderr)
        self.assertGreater(sum(n for s, n in outcomes.items() if s > 128), 0,
                           outcomes)

    def test_a_dry_run_killed_outright_leaves_its_copy_for_the_next_to_take(self):
        scratch = self.dir / "tmp"
        scratch.mkdir()
        store = self.dir / "s.db"
        script = self.write("run.upd", SCRIPT)
        self.apply(store, script)
        env = host.environment({"TMPDIR": str(scratch)})
        run = subprocess.Popen(host.command(["--dry-run", "--store", store,
                                             "--quiet", script]),
                               env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not list(scratch.glob("update-apply-dry-run.*/records.db")):
            self.assertLess(time.monotonic(), deadline, "no copy was made")
            time.sleep(0.001)
        run.kill()
        run.wait()
        # A copy is taken for abandoned once it has been left a minute.
        an_hour_ago = time.time() - 3600
        for folder in scratch.glob("update-apply-dry-run.*"):
            os.utime(folder, (an_hour_ago, an_hour_ago))
        done = subprocess.run(host.command(["--dry-run", "--store", store,
                                            "--quiet", script]),
                              env=env, capture_output=True, timeout=120)
        self.assert_ended_cleanly(done, (0,))
        # (SQLite's own scratch files, unlinked as soon as made, may be
        # caught by the kill between the two.)
        self.assertEqual(list(scratch.glob("update-apply-dry-run.*")), [])


if __name__ == "__main__":
    import unittest
    unittest.main()
