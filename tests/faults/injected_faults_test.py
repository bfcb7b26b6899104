"""Each read, write, sync, truncate and unlink that a representative run
makes on the store's files is failed in turn (EIO and ENOSPC; once, and from
that call on).  After each: the status and message say what the file holds,
the file is sound and is the old or the new store, and a clean rerun gives
the clean result."""

import itertools
import os
import shutil
import sys
import unittest

import fault_run
from fault_run import host


BEFORE = fault_run.script(5, 3, "before") + 'ADD_GROUP "OLD","kept"\n'
# Enough pages that the commit writes several, and groups both old and new.
RUN = fault_run.script(60, 12, "run")
CLASSES = ("write", "read", "sync", "truncate", "unlink")


class InjectedFaultsTest(host.StoreTestCase):

    def prepare(self, existing):
        """The clean result, and a way to set the store up afresh."""
        self.script = self.write("run.upd", RUN)
        self.seed = self.write("before.upd", BEFORE)
        self.folder = self.dir / "store"
        self.store = self.folder / "s.db"
        reference = self.dir / "reference"
        reference.mkdir()
        if existing:
            self.apply(reference / "s.db", self.seed)
            self.before = self.dump(reference / "s.db")
        else:
            self.before = None
        self.pristine = reference / "pristine"
        shutil.copytree(reference, self.pristine, ignore=lambda *_: ["pristine"])
        self.apply(reference / "s.db", self.script)
        self.after = self.dump(reference / "s.db")

    def reset(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.copytree(self.pristine, self.folder)

    def sweep(self, existing):
        self.prepare(existing)
        self.reset()
        args = ["--store", self.store, "--quiet", self.script]
        counts = fault_run.call_counts(args, self.folder)
        tried = 0
        for fault in CLASSES:
            errnos = ("EIO", "ENOSPC") if fault in ("write", "sync") else ("EIO",)
            for errno, mode, at in itertools.product(
                    errnos, ("once", "from"), fault_run.sample(counts[fault])):
                with self.subTest(fault=fault, errno=errno, mode=mode, at=at):
                    self.reset()
                    done = fault_run.run_with_shim(
                        args, self.folder, **{"class": fault, "at": at,
                                              "mode": mode, "errno": errno})
                    held = fault_run.ground(self, self.store, self.before,
                                            self.after)
                    fault_run.assert_told_the_truth(self, done, held)
                    # A read that failed is not a damaged store, and the
                    # system's words are not said twice.
                    if fault == "read":
                        self.assertNotIn(b"damaged", done.stderr)
                    self.assertNotIn(b"error: Input/output error",
                                     done.stderr)
                    # A failed create takes its file away again, unless the
                    # system fails the removal too, or no read could tell
                    # whether the session was stored.
                    if held == "before" and self.before is None and \
                            fault != "unlink" and not (
                                fault == "read" and
                                fault_run.UNKNOWN in done.stderr):
                        self.assertFalse(self.store.exists(),
                                         "a failed create left a file")
                    self.apply(self.store, self.script)
                    self.assertEqual(self.dump(self.store), self.after)
                    tried += 1
        print(f"\n{tried} faulty runs over {counts}", file=sys.stderr)

    @unittest.skipIf(os.environ.get("FAULT_MALLOC") == "0",
                     "the sanitizers' runtime owns malloc")
    def test_running_out_of_memory_anywhere(self):
        """Each allocation of the whole process in turn, from before main to
        the exit, on an existing store and on one the run makes: a message
        and status 1, the truth about the file, and no store left that the
        run made and did not keep."""
        base = self.dir
        for existing in (True, False):
            self.dir = base / ("existing" if existing else "new")
            self.dir.mkdir()
            self.prepare(existing=existing)
            self.reset()
            args = ["--store", self.store, "--quiet", self.script]
            count = fault_run.call_counts(args, self.folder,
                                          every="malloc")["malloc"]
            # Every one of them: the run is short, and few of them fail
            # late.
            for at in range(1, count + 1):
                with self.subTest(existing=existing, at=at):
                    self.reset()
                    done = fault_run.run_with_shim(
                        args, self.folder, **{"class": "malloc", "at": at})
                    left = self.store.exists()
                    held = fault_run.ground(self, self.store, self.before,
                                            self.after)
                    fault_run.assert_told_the_truth(self, done, held)
                    if held == "before" and not existing and \
                            fault_run.UNKNOWN not in done.stderr:
                        self.assertFalse(left, "a failed create left a file: " +
                                         done.stderr.decode(errors="replace"))

    def test_faults_in_a_run_on_an_existing_store(self):
        self.sweep(existing=True)

    def test_faults_in_a_run_that_creates_the_store(self):
        self.sweep(existing=False)


if __name__ == "__main__":
    unittest.main()
