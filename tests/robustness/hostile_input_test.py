"""Hostile input through the real host: scripts no one should write, and
stores that are missing, damaged, foreign, read-only or out of room.  Each
has a defined result: the host exits 0 or 1 (with a message), never by a
signal or a sanitizer report, and a store that was sound stays sound and
keeps what it held."""

import json
import os
import random
import re
import resource
import shutil
import signal
import sqlite3
import subprocess
import unittest

import host

MEGABYTE = 1 << 20

BEFORE = ('ADD_GROUP "KEEP","Kept group"\nADD_ITEM 1,"Kept item",6,1,2,3\n'
          'ADD_GROUP "G","Group G"\nADD_ITEM 2,"Second",3,FF\n')

# Every byte but NUL; the line ends among them cut the lines where they fall.
EVERY_BYTE = bytes(range(1, 256))
EVERY_BYTE_UNQUOTED = EVERY_BYTE.replace(b'"', b"")


def random_bytes(seed, size, nul):
    data = bytearray(random.Random(seed).randbytes(size))
    if not nul:
        data = data.replace(b"\0", b"\1")
    else:
        data[size // 2] = 0
    return bytes(data)


# (name, script, exit status).  Only a NUL byte makes a script fail; every
# other line is applied as far as it goes or ignored.
SCRIPTS = [
    ("a megabyte line of text", b"x" * MEGABYTE + b"\n", 0),
    ("a megabyte group code", b'ADD_GROUP "' + b"C" * MEGABYTE + b'","t"\n', 0),
    ("a megabyte group text", b'ADD_GROUP "BIG","' + b"T" * MEGABYTE + b'"\n', 0),
    ("a megabyte item text",
     b'ADD_GROUP "G","g"\nADD_ITEM 9,"' + b"T" * MEGABYTE + b'",1\n', 0),
    ("a megabyte of values",
     b'ADD_GROUP "G","g"\nADD_ITEM 8,"v",6' + b",1" * (MEGABYTE // 2) + b"\n", 0),
    ("a megabyte keyword", b"ADD_GROUP" * (MEGABYTE // 9) + b' "K","k"\n', 0),
    ("a megabyte number without a line end", b"ADD_ITEM " + b"9" * MEGABYTE, 0),
    ("only quotes", b'"' * 65536 + b'\nADD_GROUP ' + b'"' * 65536 + b"\n", 0),
    ("only commas", b"," * 65536 + b"\nADD_ITEM " + b"," * 65536 + b"\n", 0),
    ("only tabs", b"\t" * 65536 + b"\nADD_GROUP" + b"\t" * 65536 + b"\n", 0),
    ("every byte value",
     EVERY_BYTE + b"\n" +
     b'ADD_GROUP "' + EVERY_BYTE_UNQUOTED + b'","' + EVERY_BYTE_UNQUOTED + b'"\n'
     b'ADD_GROUP "BYTES","' + EVERY_BYTE_UNQUOTED[::-1] + b'"\n'
     b'ADD_ITEM 3,"' + EVERY_BYTE_UNQUOTED + b'",4,' + EVERY_BYTE + b"\n"
     b"ADD_ITEM " + EVERY_BYTE + b"\n", 0),
    ("unterminated quotes",
     b'ADD_GROUP "OPEN\nADD_GROUP "U","open text\nADD_ITEM 4,"open item\n'
     b'ADD_ITEM 5,"open, with commas,1,2\nADD_GROUP "LAST","no line end', 0),
    ("hundreds of digits",
     b'ADD_GROUP "D","d"\n'
     b"ADD_ITEM " + b"9" * 300 + b',"number",1\n'
     b"ADD_ITEM -" + b"9" * 300 + b',"negative",1\n'
     b'ADD_ITEM 6,"type",' + b"5" * 300 + b",1\n"
     b'ADD_ITEM 7,"decimal",5,' + b"1" * 300 + b"\n"
     b'ADD_ITEM 8,"hex",3,0x' + b"F" * 300 + b"\n"
     b'ADD_ITEM 9,"three",6,' + b",".join([b"7" * 300] * 3) + b"\n"
     b'ADD_ITEM 10,"zeros",5,' + b"0" * 300 + b"1\n", 0),
    ("random bytes", random_bytes(1, 256 * 1024, nul=False), 0),
    ("an empty file", b"", 0),
]


class HostileScriptTest(host.StoreTestCase):

    def setUp(self):
        super().setUp()
        self.base = self.dir / "base.db"
        self.apply(self.base, self.write("before.upd", BEFORE))
        self.before = self.dump(self.base)

    def test_scripts(self):
        for name, content, status in SCRIPTS:
            with self.subTest(name):
                script = self.write("hostile.upd", content)
                store = self.copy_store(self.base, "store.db")
                self.check_apply(store, script, status)

                store = self.copy_store(self.base, "dry-run.db")
                done = host.run(["--store", store, "--dry-run", "--explain",
                                 script])
                self.assert_ended_cleanly(done, (status,))
                self.assertEqual(self.dump(store), self.before)

    def test_a_script_with_a_nul_byte_is_refused_before_anything_is_applied(self):
        good = self.write("good.upd", 'ADD_GROUP "NEW","New"\n')
        for name, content in [
                ("random bytes", random_bytes(2, 64 * 1024, nul=True)),
                ("a NUL after good lines",
                 b'ADD_GROUP "NEW2","n"\nADD_ITEM 1,"i",1\nADD_ITEM 2,"\0",1\n')]:
            with self.subTest(name):
                # Not "nul.upd": Windows takes that for its NUL device.
                script = self.write("has-nul.upd", content)
                store = self.copy_store(self.base, "store.db")
                done = host.run(["--store", store, good, script])
                self.assert_ended_cleanly(done, (1,))
                self.assertRegex(done.stderr.decode(errors="replace"),
                                 rf"update-apply: {re.escape(str(script))}:\d+:")
                self.assertEqual(self.dump(store), self.before)
                self.assert_sound(store)

    def check_apply(self, store, script, status):
        done = host.run(["--store", store, script])
        self.assert_ended_cleanly(done, (status,))
        self.assert_sound(store)
        self.assert_kept(store)
        for fmt in ("table", "csv", "json"):
            self.dump(store, fmt)
        # Some contents cannot be written as a script; dump says so.
        self.assert_ended_cleanly(
            host.run(["dump", "--store", store, "--format", "script"]))

    def assert_kept(self, store):
        """Nothing the store held before was changed or removed."""
        after = {host.exact(g, "code"): g for g in self.contents(store)}
        for group in json.loads(self.dump(self.base, "json"))["groups"]:
            kept = after.get(host.exact(group, "code"))
            self.assertIsNotNone(kept, f"group {group['code']} is gone")
            self.assertEqual(host.exact(kept, "text"), host.exact(group, "text"))
            for item in group["items"]:
                self.assertIn(item, kept["items"])


class HostileStoreTest(host.StoreTestCase):
    """Each case: the run fails with a message naming the store, and leaves
    the file as it found it."""

    def setUp(self):
        super().setUp()
        self.script = self.write("add.upd", 'ADD_GROUP "NEW","New"\n'
                                            'ADD_ITEM 1,"Item",5,1\n')

    def assert_refused(self, store, *, dump_status=1):
        original = store.read_bytes() if store.is_file() else None
        done = host.run(["--store", store, self.script], timeout=60)
        self.assert_ended_cleanly(done, (1,))
        self.assertIn(store.name, done.stderr.decode(errors="replace"))
        dumped = host.run(["dump", "--store", store], timeout=60)
        self.assert_ended_cleanly(dumped, (dump_status,))
        if original is not None:
            self.assertEqual(store.read_bytes(), original, "the file changed")

    def test_a_store_in_a_folder_that_does_not_exist(self):
        store = self.dir / "missing" / "deeper" / "store.db"
        self.assert_refused(store)
        self.assertFalse((self.dir / "missing").exists())

    def test_a_file_that_is_not_a_store(self):
        os.mkfifo(self.dir / "fifo")
        (self.dir / "folder").mkdir()
        self.write("text.db", "ADD_GROUP is not a database\n" * 100)
        self.write("random.db", random_bytes(3, 64 * 1024, nul=True))
        shutil.copyfile(host.PROGRAM, self.dir / "program.db")
        connection = sqlite3.connect(self.dir / "other.db")
        connection.execute("CREATE TABLE record_group (x)")
        connection.commit()
        connection.close()
        for name in ("fifo", "folder", "text.db", "random.db", "program.db",
                     "other.db"):
            with self.subTest(name):
                self.assert_refused(self.dir / name)

    def test_a_truncated_store(self):
        store = self.dir / "full.db"
        self.apply(store, self.write("many.upd", "".join(
            f'ADD_GROUP "G{g:05d}","Group {g}"\nADD_ITEM 1,"Item",1\n'
            for g in range(3000))))
        size = store.stat().st_size
        for cut in (50, 100, 4096, size // 2, size - 4096):
            with self.subTest(cut=cut):
                truncated = self.copy_store(store, "truncated.db")
                os.truncate(truncated, cut)
                self.assert_refused(truncated)

    def test_a_store_truncated_to_nothing_is_a_new_store(self):
        store = self.dir / "empty.db"
        store.write_bytes(b"")
        self.apply(store, self.script)
        self.assertIn(b'ADD_GROUP "NEW"', self.dump(store))
        self.assert_sound(store)

    def test_a_read_only_store_file(self):
        store = self.sound_store()
        if os.geteuid() != 0:
            os.chmod(store, 0o444)
        else:
            # chmod does not stop root; the immutable flag does.
            try:
                made = subprocess.run(["chattr", "+i", store],
                                      capture_output=True)
                problem = made.stderr.decode().strip() if made.returncode else ""
            except FileNotFoundError:
                problem = "there is no chattr"
            if problem:
                self.skipTest("running as root, and chattr +i is not possible "
                              f"here: {problem}")
            self.addCleanup(subprocess.run, ["chattr", "-i", store])
        self.check_unwritable(store)

    def test_a_store_on_a_read_only_file_system(self):
        folder = self.mount_tmpfs("read-only", 4 * MEGABYTE)
        store = folder / "store.db"
        shutil.copyfile(self.sound_store(), store)
        remounted = subprocess.run(
            ["mount", "-o", "remount,ro", folder], capture_output=True)
        if remounted.returncode != 0:
            self.skipTest("cannot remount the tmpfs read-only: "
                          f"{remounted.stderr.decode().strip()}")
        self.check_unwritable(store)

    def test_a_store_on_a_full_disk(self):
        folder = self.mount_tmpfs("full", 2 * MEGABYTE)
        store = folder / "store.db"
        shutil.copyfile(self.sound_store(), store)
        before = self.dump(store)
        big = self.write("big.upd", "".join(
            f'ADD_GROUP "F{g:05d}","{"x" * 70}"\nADD_ITEM 1,"{"y" * 70}",1\n'
            for g in range(20000)))
        with self.subTest("fills up during the run"):
            self.check_failed_write(store, before, big)
        with self.subTest("full before the run"):
            (folder / "filler").write_bytes(b"\0" * (folder_free(folder) - 4096))
            self.check_failed_write(store, before, self.script)

    def test_a_file_size_limit(self):
        """The other way to run out of room: RLIMIT_FSIZE, with SIGXFSZ
        ignored so that writes past it fail instead of killing the host."""
        store = self.sound_store()
        before = self.dump(store)
        limit = store.stat().st_size + 64 * 1024
        big = self.write("big.upd", "".join(
            f'ADD_GROUP "F{g:05d}","{"x" * 70}"\nADD_ITEM 1,"{"y" * 70}",1\n'
            for g in range(20000)))

        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        done = host.run(["--store", store, big], preexec_fn=limit_file_size)
        self.assert_ended_cleanly(done, (1,))
        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)

    def sound_store(self):
        store = self.dir / "sound.db"
        if not store.exists():
            self.apply(store, self.write("before.upd", BEFORE))
        return store

    def check_unwritable(self, store):
        before = self.dump(store)
        done = host.run(["--store", store, self.script])
        self.assert_ended_cleanly(done, (1,))
        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)

    def check_failed_write(self, store, before, script):
        done = host.run(["--store", store, script])
        self.assert_ended_cleanly(done, (1,))
        self.assertEqual(self.dump(store), before)
        self.assert_sound(store)

    def mount_tmpfs(self, name, size):
        """A small file system of our own; skips unless it can be mounted."""
        folder = self.dir / name
        folder.mkdir()
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs",
             folder], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: "
                          f"{mounted.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        return folder


def folder_free(folder):
    disk = os.statvfs(folder)
    return disk.f_bfree * disk.f_frsize


if __name__ == "__main__":
    unittest.main()
