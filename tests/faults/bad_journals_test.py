"""What may lie where a store's journal goes, and what a store may be asked
to take in besides: each bad journal is refused, named as the journal, and
nothing of the store is written (nor the journal removed); a store's own
whole journal is still played back, and the journal of the store's
creation empties it again."""

import os
import pathlib
import shutil
import signal
import socket
import sqlite3
import stat
import struct
import subprocess
import sys
import time

import fault_run
from fault_run import host

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent /
                       "robustness"))
from killed_host_test import cut_off_commit  # noqa: E402

JOURNAL_MAGIC = bytes.fromhex("d9d505f920a163d7")
HEADER = 28


def groups(tag, count, items=3):
    lines = []
    for g in range(count):
        lines.append(f'ADD_GROUP "{tag}{g:05d}","Group {g} of {tag}"')
        lines += [f'ADD_ITEM {n},"Item {n}",5,{n}' for n in range(1, items + 1)]
    return "\n".join(lines) + "\n"


def files_of(folder):
    return {p.name: (p.read_bytes() if p.is_file() and not p.is_symlink()
                     else None)
            for p in pathlib.Path(folder).iterdir()}


# What to put where the journal goes, given the store's own cut-off
# journal (its bytes) and the folder, and the words its refusal must hold.
def cut_short(path, own):
    path.write_bytes(own[:len(own) // 2])


def a_record_damaged(path, own):
    _, _, _, sector, page_size = struct.unpack(">IIIII", own[8:HEADER])
    damaged = bytearray(own)
    # A byte of the first record's page that its checksum covers.
    damaged[sector + 4 + page_size - 200] ^= 0xff
    path.write_bytes(bytes(damaged))


def shorter_than_a_header(path, own):
    path.write_bytes(own[:20])


def not_a_journal(path, own):
    path.write_bytes(b"these are somebody's notes, not a journal\n" * 50)


def a_fifo(path, own):
    os.mkfifo(path)


def a_folder(path, own):
    path.mkdir()


def a_link(path, own):
    real = path.with_name("elsewhere")
    real.write_bytes(own)
    path.symlink_to(real)


def a_socket(path, own):
    holder = socket.socket(socket.AF_UNIX)
    holder.bind(str(path))
    holder.close()


def unreadable(path, own):
    path.write_bytes(own)
    path.chmod(0)


def read_only(path, own):
    path.write_bytes(own)
    path.chmod(stat.S_IRUSR)


BAD_JOURNALS = {
    "cut short": (cut_short, "it is cut short"),
    "a record damaged": (a_record_damaged, "fails its checksum"),
    "shorter than a header": (shorter_than_a_header,
                              "shorter than a journal's header"),
    "not a journal": (not_a_journal, "it is not a journal"),
    "a FIFO": (a_fifo, "it is a FIFO"),
    "a folder": (a_folder, "it is a folder"),
    "a symbolic link": (a_link, "symbolic link"),
    "a socket": (a_socket, "a device or a socket"),
    "unreadable": (unreadable, "cannot be read"),
    "read-only": (read_only, "cannot be written"),
}
NEEDS_PERMISSIONS = {"unreadable", "read-only"}
CONTENTS = {"cut short", "a record damaged", "not a journal", "unreadable",
            "read-only", "shorter than a header"}


class BadJournalsTest(host.StoreTestCase):

    def store_with(self, name, tag, count=20):
        store = self.dir / name
        self.apply(store, self.write(f"{name}.upd", groups(tag, count)))
        return store

    def assert_refused(self, args, folder, *words):
        """Ends promptly with status 1, saying words, and leaves every file
        in folder as it was."""
        before = files_of(folder)
        done = host.run(args, timeout=60)
        self.assert_ended_cleanly(done, (1,))
        for word in words:
            self.assertIn(str(word).encode(), done.stderr)
        self.assertEqual(files_of(folder), before)
        return done

    def runs_on(self, store):
        more = self.write("more.upd", groups("M", 1))
        return {"apply": ["--store", store, more],
                "dump": ["dump", "--store", store],
                "dry run": ["--dry-run", "--store", store, more]}

    def test_each_bad_journal_is_refused_named_and_left_as_it_is(self):
        for what, (make, words) in BAD_JOURNALS.items():
            if what in NEEDS_PERMISSIONS and os.geteuid() == 0:
                continue  # the superuser reads and writes any file
            with self.subTest(what):
                folder = self.dir / what.replace(" ", "-")
                folder.mkdir()
                store = self.store_with(f"{folder.name}/s.db", "S")
                before = self.dump(store)
                cut_off_commit(store)
                journal = pathlib.Path(f"{store}-journal")
                own = journal.read_bytes()
                journal.unlink()
                make(journal, own)
                for run, args in self.runs_on(store).items():
                    with self.subTest(run=run):
                        # A dry run refuses any journal it would have to
                        # play back, before the store looks at it.
                        self.assert_refused(args, folder, journal,
                                            *([] if run == "dry run" and
                                              what in CONTENTS else [words]))
                # Taken away (or put right), the journal is the store's own
                # cut-off session, and is undone.
                if journal.is_dir():
                    journal.rmdir()
                else:
                    journal.unlink()
                journal.write_bytes(own)
                self.assertEqual(self.dump(store), before)
                self.assert_sound(store)

    def test_a_journal_beside_an_empty_store_is_not_deleted_unless_a_journal(self):
        for what in ("not a journal", "a FIFO", "a folder"):
            with self.subTest(what):
                folder = self.dir / what.replace(" ", "-")
                folder.mkdir()
                store = folder / "s.db"
                store.write_bytes(b"")
                journal = pathlib.Path(f"{store}-journal")
                BAD_JOURNALS[what][0](journal, b"")
                self.assert_refused(["--store", store, self.write(
                    "x.upd", groups("X", 1))], folder, journal)

    def test_a_journal_from_one_commit_earlier_is_refused(self):
        """A killed session's journal is saved, the store is recovered and
        one more run commits; the saved journal, put back, would undo pages
        of that run into the store's new state."""
        store = self.store_with("s.db", "S")
        cut_off_commit(store)
        saved = pathlib.Path(f"{store}-journal").read_bytes()
        self.dump(store)  # undoes the killed session
        self.assertFalse(pathlib.Path(f"{store}-journal").exists())
        self.apply(store, self.write("one.upd", groups("O", 5)))
        after = self.dump(store)
        pathlib.Path(f"{store}-journal").write_bytes(saved)
        for run, args in self.runs_on(store).items():
            with self.subTest(run=run):
                self.assert_refused(args, self.dir, f"{store}-journal",
                                    *(["another state of this store",
                                       "nothing was written"]
                                      if run != "dry run" else []))
        pathlib.Path(f"{store}-journal").unlink()
        self.assertEqual(self.dump(store), after)
        self.assert_sound(store)

    def test_the_journal_of_a_killed_run_of_ours_undoes_it(self):
        """Killed while it writes its pages into the file, a run's own
        journal is whole and carries its stamp: it is played back."""
        store = self.store_with("s.db", "S")
        before = self.dump(store)
        big = self.write("big.upd", groups("B", 30000, 6))
        for attempt in range(20):
            run = host.start(["--store", store, "--quiet", big])
            journal = pathlib.Path(f"{store}-journal")
            while run.poll() is None:
                try:
                    if journal.read_bytes()[:8] == JOURNAL_MAGIC:
                        break  # synced: the file is being written
                except OSError:
                    pass
                time.sleep(0.002)
            run.send_signal(signal.SIGKILL)
            run.wait()
            if journal.exists() and run.returncode == -signal.SIGKILL:
                break
            self.assertEqual(self.dump(store), before)
        else:
            self.skipTest("no run was caught writing the file")
        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)

    def test_the_journal_of_a_stores_creation_empties_it(self):
        """A creation cut while its pages were being written: the header
        never reached the disk, and the journal counts no page."""
        store = self.dir / "s.db"
        store.write_bytes(bytes(65536 * 3))
        header = (JOURNAL_MAGIC + struct.pack(">IIIII", 0, 12345, 0, 4096,
                                              65536))
        journal = pathlib.Path(f"{store}-journal")
        journal.write_bytes(header + bytes(4096 - len(header)))
        self.apply(store, self.write("new.upd", groups("N", 2)))
        self.assertFalse(journal.exists())
        self.assertEqual(self.dump(store),
                         self.dump(self.store_with("clean.db", "N", 2)))
        self.assert_sound(store)

    def test_a_creation_journal_beside_a_used_store_is_refused(self):
        store = self.store_with("s.db", "S")
        self.apply(store, self.write("more.upd", groups("M", 2)))
        header = (JOURNAL_MAGIC + struct.pack(">IIIII", 0, 12345, 0, 4096,
                                              65536))
        journal = pathlib.Path(f"{store}-journal")
        journal.write_bytes(header + bytes(4096 - len(header)))
        self.assert_refused(["dump", "--store", store], self.dir, journal,
                            "the transaction that made the store")

    def test_a_dry_run_beside_a_hot_journal_changes_no_file(self):
        store = self.store_with("s.db", "S")
        before = self.dump(store)
        cut_off_commit(store)
        done = self.assert_refused(
            ["--dry-run", "--store", store,
             self.write("x.upd", groups("X", 1))], self.dir,
            f"{store}-journal", "a dry run does not play back",
            f"update-apply dump --store {store}")
        self.assertIn(b"nothing was applied", done.stderr)
        # What it says to run undoes the session; the dry run then works.
        self.dump(store)
        self.assertEqual(self.dump(store), before)
        done = host.run(["--dry-run", "--store", store,
                         self.write("x.upd", groups("X", 1))])
        self.assert_ended_cleanly(done, (0,))

    def test_a_store_in_wal_mode_is_refused_before_it_is_read(self):
        store = self.store_with("s.db", "S")
        connection = sqlite3.connect(store, isolation_level=None)
        self.assertEqual(connection.execute(
            "PRAGMA journal_mode=WAL").fetchone()[0], "wal")
        connection.close()
        for run, args in self.runs_on(store).items():
            with self.subTest(run=run):
                self.assert_refused(args, self.dir, "WAL mode",
                                    "journal_mode=DELETE")

    def test_a_wal_file_of_another_store_is_never_played_in(self):
        store = self.store_with("s.db", "S", 200)
        before = self.dump(store)
        other = self.store_with("other.db", "O", 2)
        writer = (
            "import os, signal, sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('PRAGMA journal_mode=WAL')\n"
            "c.execute('PRAGMA wal_autocheckpoint=0')\n"
            "c.execute('DELETE FROM record_item')\n"
            "os.kill(os.getpid(), signal.SIGKILL)\n")
        subprocess.run([sys.executable, "-c", writer, str(other)])
        shutil.copyfile(f"{other}-wal", f"{store}-wal")
        for run, args in self.runs_on(store).items():
            with self.subTest(run=run):
                self.assert_refused(args, self.dir, f"{store}-wal")
        os.unlink(f"{store}-wal")
        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)

    def test_a_fifo_journal_never_blocks_a_run(self):
        """However long the wait allowed, a FIFO is never opened."""
        store = self.store_with("s.db", "S")
        os.mkfifo(f"{store}-journal")
        for run, args in self.runs_on(store).items():
            with self.subTest(run=run):
                self.assert_refused(["--wait", "600000", *args]
                                    if run != "dump" else
                                    ["dump", "--wait", "600000", *args[1:]],
                                    self.dir, "FIFO")


if __name__ == "__main__":
    import unittest
    unittest.main()
