"""A power cut at any point of a run: every write, sync, truncate and unlink
that a run makes on the store's folder is recorded, and each prefix of them
is replayed into a fresh folder as a disk would keep it after a cut.

At each cut the disk keeps, in turn: everything written so far; only what
was synced (a file's bytes as of its last sync, the folder's names as of its
last sync); or what was synced plus a torn first part of each later write.
Every replayed store must be the store before the run or after it, and
sound, once the next reader has undone what needs undoing; a store the run
was making is then either made or none at all, and the next run makes it."""

import os
import pathlib
import shutil
import sys

import fault_run
from fault_run import host


def parse(log):
    """The recorded operations: (kind, path, a, b, bytes)."""
    data = pathlib.Path(log).read_bytes()
    ops, at = [], 0
    while at < len(data):
        end = data.index(b"\n", at)
        kind, a, b, path = data[at:end].decode().split(" ", 3)
        at = end + 1
        payload = b""
        if kind == "W":
            payload = data[at:at + int(b)]
            at += int(b)
        ops.append((kind, path, int(a), int(b), payload))
    return ops


def write_into(content, offset, payload):
    if len(content) < offset:
        content.extend(b"\0" * (offset - len(content)))
    content[offset:offset + len(payload)] = payload


class Disk:
    """What a folder holds, and what of it would survive a cut."""

    def __init__(self, folder):
        self.folder = str(folder)
        self.current = {p.name: bytearray(p.read_bytes())
                        for p in pathlib.Path(folder).iterdir()}
        self.synced = {n: bytearray(c) for n, c in self.current.items()}
        self.synced_names = set(self.current)
        self.pending = {n: [] for n in self.current}

    def copy(self):
        other = Disk.__new__(Disk)
        other.folder = self.folder
        other.current = {n: bytearray(c) for n, c in self.current.items()}
        other.synced = {n: bytearray(c) for n, c in self.synced.items()}
        other.synced_names = set(self.synced_names)
        other.pending = {n: list(p) for n, p in self.pending.items()}
        return other

    def apply(self, kind, path, a, b, payload):
        if path == self.folder:
            if kind == "S":
                self.synced_names = set(self.current)
            return
        name = os.path.basename(path)
        if kind == "W":
            content = self.current.setdefault(name, bytearray())
            write_into(content, a, payload)
            self.pending.setdefault(name, []).append((a, payload))
        elif kind == "T":
            del self.current.setdefault(name, bytearray())[a:]
            self.pending.setdefault(name, []).append((a, None))
        elif kind == "S" and name in self.current:
            self.synced[name] = bytearray(self.current[name])
            self.pending[name] = []
        elif kind == "U":
            self.current.pop(name, None)
            self.pending.pop(name, None)

    def kept(self, how):
        """The files a cut leaves, by name."""
        if how == "everything":
            return dict(self.current)
        files = {}
        names = self.synced_names if how == "synced" else set(self.current)
        for name in names:
            content = bytearray(self.synced.get(name, b""))
            if how == "torn":
                for offset, payload in self.pending.get(name, []):
                    if payload is None:
                        del content[offset:]
                    else:
                        torn = payload[:max(512, len(payload) // 2) // 512 * 512]
                        write_into(content, offset, torn)
            files[name] = content
        return files


class PowerCutTest(host.StoreTestCase):

    def test_every_cut_leaves_the_old_or_the_new_store(self):
        self.cut_everywhere(BEFORE)

    def test_every_cut_of_a_stores_creation_leaves_it_made_or_none(self):
        """None: no file, an empty one, or one that holds nothing, which the
        next run takes as a store to make."""
        self.cut_everywhere(None)

    def cut_everywhere(self, before_script):
        folder = self.dir / "store"
        folder.mkdir()
        store = folder / "s.db"
        before = None
        if before_script is not None:
            self.apply(store, self.write("before.upd", before_script))
            before = self.dump(store)
        pristine = Disk(folder)
        log = self.dir / "log"
        script = self.write("run.upd", RUN)
        done = fault_run.run_with_shim(["--store", store, "--quiet", script],
                                       folder, record=log)
        self.assert_ended_cleanly(done, (0,))
        after = self.dump(store)
        ops = parse(log)
        self.assertTrue(any(op[0] == "S" for op in ops))

        cuts = fault_run.sample(len(ops) + 1, dense=40)
        states = {"before": 0, "after": 0}
        for cut in [c - 1 for c in cuts]:
            disk = pristine.copy()
            for op in ops[:cut]:
                disk.apply(*op)
            for how in ("everything", "synced", "torn"):
                with self.subTest(cut=cut, kept=how):
                    replay = self.dir / f"replay-{cut}-{how}"
                    replay.mkdir()
                    for name, content in disk.kept(how).items():
                        (replay / name).write_bytes(bytes(content))
                    held = fault_run.ground(self, replay / "s.db", before, after)
                    if before is None and held == "before":
                        self.assert_made_afresh(replay / "s.db", script,
                                                after)
                    states[held] += 1
                    shutil.rmtree(replay)
        print(f"\n{len(ops)} operations, {len(cuts)} cuts: {states}",
              file=sys.stderr)
        self.assertGreater(states["after"], 0)
        self.assertGreater(states["before"], 0)
        return states

    def assert_made_afresh(self, store, script, after):
        """Where a cut left no store, the next run makes it."""
        done = host.run(["--store", store, "--quiet", script])
        self.assert_ended_cleanly(done, (0,))
        self.assertEqual(self.dump(store), after)


BEFORE = fault_run.script(30, 5, "before")
RUN = fault_run.script(80, 10, "run")

if __name__ == "__main__":
    import unittest
    unittest.main()
