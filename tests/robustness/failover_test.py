"""A store on a primary server with a synchronous hot standby (two
throwaway clusters on Unix sockets, commits waiting until the standby has
applied them), named by one multi-host URI that finds whichever of them
takes writes.

The primary is killed at many points of runs (before, during and after
their commits) and the standby promoted: what the host said of each run
must be what the new primary holds, and a second run completes the store.
A commit left waiting for a standby that never comes ends at a signal with
the truth; the standby serves dumps and dry runs."""

import os
import signal
import subprocess
import tempfile
import time
import unittest

import host
from host import pg_cluster

GROUPS = 40
ITEMS = 250  # a group
# How long the standby waits before applying a commit, and so how long
# each commit waits for it: a window to kill the primary in.
APPLY_DELAY_MS = 300


def script(first_group, groups):
    return "".join(
        f'ADD_GROUP "F{g:05d}","Group {g}"\n' +
        "".join(f'ADD_ITEM {n},"Item {n} of {g}",5,{n}\n'
                for n in range(1, ITEMS + 1))
        for g in range(first_group, first_group + groups))


@unittest.skipIf(host.WINDOWS, "no server store on Windows")
class FailoverTest(host.StoreTestCase):

    @classmethod
    def setUpClass(cls):
        cls.top = tempfile.mkdtemp(prefix="update-failover-", dir="/tmp")
        os.chmod(cls.top, 0o755)  # for the servers' own user
        cls.addClassCleanup(os.rmdir, cls.top)
        # Two folders the clusters swap between: the primary's and the
        # standby's, which is made again from each new primary.
        cls.folders = [os.path.join(cls.top, "a"), os.path.join(cls.top, "b")]
        for folder in cls.folders:
            cls.addClassCleanup(pg_cluster.stop, folder)
        pg_cluster.start(cls.folders[0])
        pg_cluster.psql(cls.folders[0], "CREATE DATABASE records")
        pg_cluster.make_primary(cls.folders[0])
        pg_cluster.start_standby(cls.folders[0], cls.folders[1], APPLY_DELAY_MS)
        cls.primary = 0

    def uri(self):
        hosts = ",".join(self.folders)
        return (f"postgresql:///records?host={hosts}&user=postgres"
                "&target_session_attrs=read-write")

    def on_primary(self, sql):
        return pg_cluster.psql(self.folders[self.primary], sql, "records")

    def fail_over(self):
        """Kills the primary at once, promotes the standby, and makes a new
        standby of the new primary in the old one's folder."""
        old = self.folders[self.primary]
        pg_cluster.server_ctl(old, "-m", "immediate", "stop")
        self.primary = 1 - self.primary
        new = self.folders[self.primary]
        pg_cluster.promote(new)
        pg_cluster.make_primary(new)
        pg_cluster.start_standby(new, old, APPLY_DELAY_MS)

    def groups_stored(self):
        return int(self.on_primary("SELECT count(*) FROM record_group"))

    def wait_for_commit(self, process, within=60):
        """Until the run's session is in its COMMIT on the primary."""
        deadline = time.monotonic() + within
        while time.monotonic() < deadline and process.poll() is None:
            if "COMMIT" in self.on_primary(
                    "SELECT query FROM pg_stat_activity WHERE"
                    " application_name = 'record_store'"):
                return
            time.sleep(0.005)

    def test_what_the_host_says_of_a_killed_primary_is_what_the_new_one_holds(self):
        # Each run adds groups of its own; the primary dies at these
        # points of it, seconds after it started or at its commit.
        kills = [0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.8, "after", "after",
                 *["commit"] * 6]
        told_stored = 0
        self.apply(self.uri(), self.write("empty.upd", ""))
        for round_number, kill_at in enumerate(kills):
            with self.subTest(round=round_number, kill=kill_at):
                first = round_number * GROUPS
                path = self.write(f"run{round_number}.upd",
                                  script(first, GROUPS))
                before = self.groups_stored()
                process = host.start(["--store", self.uri(), "--quiet", path])
                if kill_at == "commit":
                    self.wait_for_commit(process)
                elif kill_at == "after":
                    process.wait(timeout=120)
                else:
                    time.sleep(kill_at)
                self.fail_over()
                out, err = process.communicate(timeout=120)
                process.stderr = err
                self.assert_ended_cleanly(process, (0, 1))
                said = err.decode(errors="replace")
                if os.environ.get("FAILOVER_SHOW"):
                    print(kill_at, process.returncode, said.strip()[-160:])
                after = self.groups_stored()
                if process.returncode == 0:
                    told_stored += 1
                    self.assertEqual(after, before + GROUPS, said)
                elif "could not be found out" in said:
                    self.assertIn(after, (before, before + GROUPS), said)
                else:
                    self.assertRegex(said, "nothing (of this session )?was")
                    self.assertEqual(after, before, said)
                # Running it again completes the store, whatever happened.
                self.apply(self.uri(), path)
                self.assertEqual(self.groups_stored(), before + GROUPS)
                self.assertEqual(int(self.on_primary(
                    "SELECT count(*) FROM record_item")),
                    (before + GROUPS) * ITEMS)
        self.assertGreater(told_stored, 0)

    def test_a_commit_waiting_for_a_missing_standby_ends_at_a_signal(self):
        standby = self.folders[1 - self.primary]
        self.apply(self.uri(), self.write("first.upd", script(1000, 1)))
        pg_cluster.psql(self.folders[self.primary], "CREATE DATABASE fresh")
        pg_cluster.server_ctl(standby, "-m", "immediate", "stop")
        try:
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(signal=sig):
                    path = self.write("more.upd", script(2000 + sig, 1))
                    process = host.start(["--store", self.uri(), path])
                    self.wait_for_commit(process)
                    time.sleep(0.2)  # waiting for the standby by now
                    sent = time.monotonic()
                    process.send_signal(sig)
                    out, err = process.communicate(timeout=30)
                    self.assertLess(time.monotonic() - sent, 1.0)
                    process.stderr = err
                    self.assert_ended_cleanly(process, (1,))
                    self.assertIn(b"stored on the primary, and not yet "
                                  b"confirmed by its standby", err)
                    # Nothing claimed before the outcome was known.
                    self.assertNotIn(b"added", err)
                    self.assertEqual(self.on_primary(
                        "SELECT count(*) FROM record_group WHERE code ="
                        f" convert_to(rpad('F{2000 + sig:05d}', 8), 'UTF8')"
                        ).strip(), "1")
            # A new store is made without waiting for the standby: the run
            # then waits in its own commit, where a signal tells the truth.
            fresh = self.uri().replace("/records?", "/fresh?")
            process = host.start(["--store", fresh, path])
            self.wait_for_commit(process)
            time.sleep(0.2)
            process.send_signal(signal.SIGTERM)
            out, err = process.communicate(timeout=30)
            process.stderr = err
            self.assert_ended_cleanly(process, (1,))
            self.assertIn(b"not yet confirmed by its standby", err)
        finally:
            pg_cluster.server_ctl(standby, "start")

    def test_the_standby_serves_dumps_and_dry_runs(self):
        self.apply(self.uri(), self.write("some.upd", script(3000, 2)))
        standby = self.folders[1 - self.primary]
        on_standby = pg_cluster.uri(standby, "records")
        on_primary = pg_cluster.uri(self.folders[self.primary], "records")
        self.assertEqual(self.dump(on_standby), self.dump(on_primary))
        standby_note = b"note: the server is a hot standby"
        dumped = host.run(["dump", "--store", on_standby])
        self.assertIn(standby_note, dumped.stderr)
        self.assertNotIn(standby_note, host.run(
            ["dump", "--store", on_primary]).stderr)
        path = self.write("dry.upd", script(3001, 2))
        told = host.run(["--store", on_standby, "--dry-run", path])
        self.assert_ended_cleanly(told, (0,))
        self.assertIn(b"1 group", told.stderr)
        self.assertIn(standby_note, told.stderr)
        # A session that would write there is refused, and says why.
        done = host.run(["--store", on_standby, path])
        self.assert_ended_cleanly(done, (1,))
        self.assertIn(b"read-only", done.stderr)


if __name__ == "__main__":
    unittest.main()
